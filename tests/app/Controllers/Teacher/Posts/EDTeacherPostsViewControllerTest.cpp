// The teacher's Posts tab over a taught course as the web API delivers it: the bars of each mode
// (browsing, a published post or a draft in the editor, the list in the reorder screen) by
// orientation and sidebar row, Add and Edit by what the course holds, the saving title, a saved
// post brought into view once the refetched course holds it, navigation URLs, and the place the
// tab records. The editor and the reorder screen come through their makers; here they are plain
// screens that keep what the tab gave them.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "../../Posts/PostsScenarioFixture.h"
#include "../../Posts/PostsThemeIdiom.h"
#include "LumoraTest.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Posts/EDAssignmentCellData.h"
#include "Controllers/Posts/EDAssignmentWidgetDetail.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"
#include "Controllers/Teacher/Posts/EDTeacherMaterialView.h"
#include "Controllers/Posts/EDPostsUberBrowseViewController.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"
#include "Device/QVDevice.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Tables/EDBrowseTableViewCell.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRPost.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

// What the tab handed to its editor or reorder screen.
struct EDTeacherPostsTest_Opened {
  std::shared_ptr<LMRPost> post;
  UIBarButtonItemPtr postItem, saveDraftItem;
  std::int32_t publishedState = 0;
  bool allowReorder = false;
  UIViewControllerPtr screen;
};

} // namespace

class EDTeacherPostsViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
    platform::resetTouches();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
    course = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        postsScenarioJSON("teacher-course.json"));
    ASSERT_TRUE(course);
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(course);
    EDTeacherPostsViewController::setPostEditorMaker(
        [this](const std::shared_ptr<LMRPost> &post, const EDTeacherPostsViewControllerPtr &,
               const UIBarButtonItemPtr &postItem, const UIBarButtonItemPtr &saveDraftItem) {
          editors.push_back({post, postItem, saveDraftItem, 0, false, std::make_shared<UIViewController>()});
          return editors.back().screen;
        });
    EDTeacherPostsViewController::setPostReorderMaker(
        [this](std::int32_t state, bool allowReorder, const EDTeacherPostsViewControllerPtr &,
               const UIBarButtonItemPtr &done) {
          reorders.push_back({nullptr, done, nullptr, state, allowReorder, std::make_shared<UIViewController>()});
          return reorders.back().screen;
        });
    tab = EDTeacherPostsViewController::initForTeacher();
    other = std::make_shared<UIViewController>();
    tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({other, tab});
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    tabs.reset();
    tab.reset();
    processEvents();
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    processEvents();
    LMRQXSession::setSharedInstance(nullptr);
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  void show(UIInterfaceOrientation orientation = UIInterfaceOrientationLandscapeLeft) {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(orientation, false);
    tabs->setSelectedViewController(tab);
    window->layoutIfNeeded();
    refresh();
  }
  // The container's refresh after a refetch.
  void refresh() {
    tab->currentCourseDidUpdate();
    processEvents();
    window->layoutIfNeeded();
    advance(1);
  }
  // The items as the bar lists them: "Add", "Edit", "Done", "Cancel", a title, "space W",
  // "switcher"; the base's own items left out.
  QStringList described(const std::vector<UIBarButtonItemPtr> &items) const {
    QStringList out;
    for (const auto &item : items) {
      if (item == tab->addBarButtonItem()) out << "Add";
      else if (item == tab->editBarButtonItem()) out << "Edit";
      else if (item == tab->doneBarButtonItem()) out << "Done";
      else if (item == tab->cancelBarButtonItem()) out << "Cancel";
      else if (item == tab->postBarButtonItem() || item == tab->saveDraftBarButtonItem()) out << item->title();
      else if (item == tab->popBarItem()) out << "switcher";
      else if (item == tab->cancelButtonSpacerBarButtonItem() || item == tab->postAndSaveDraftSpacerBarButtonItem() ||
               (item->isFixedSpace() && item->width() == EDTeacherPostsViewController::kSwitcherSpace))
        out << QStringLiteral("space %1").arg(item->width());
    }
    return out;
  }
  QStringList right() { return described(tab->rightItems()); }
  QStringList left() { return described(tab->leftItems()); }
  bool tabBarEnabled() const { return other->tabBarItem()->isEnabled(); }
  QString place() const {
    const auto url = EDCurrentUIContext::sharedCurrentUIContext()->uiNavigationURL();
    return url ? url->string() : QString();
  }
  EDPostDataSourcePtr adapterOf(const QString &postID) const {
    for (const auto &post : tab->teacherCourseObject()->postsSet())
      if (post->postID() == postID) return post;
    return nullptr;
  }
  UIViewControllerPtr rightPane() const { return tab->splitPopViewController()->rightViewController(); }
  const EDPostsUberBrowseViewControllerPtr &sidebar() const {
    return tab->postBrowseViewController()->uberBrowseViewController();
  }

  LaunchedScreens screens;
  PostsThemeIdiom idiom;
  LMRCoursePtr course;
  std::vector<EDTeacherPostsTest_Opened> editors, reorders;
  EDTeacherPostsViewControllerPtr tab;
  UIViewControllerPtr other;
  std::shared_ptr<UITabBarController> tabs;
  UIWindowPtr window;
};

TEST_F(EDTeacherPostsViewControllerTest, EachModeHasItsBarsPaneAndTitle) {
  show();
  EXPECT_EQ(tab->editMode(), 1);
  EXPECT_EQ(tab->title(), "Posts");
  EXPECT_EQ(tab->courseTitleString(), "TOPT: Teaching Optics");
  EXPECT_EQ(left(), (QStringList{"space 18", "switcher"}));
  EXPECT_EQ(right(), (QStringList{"Add", "Edit"}));
  EXPECT_TRUE(tab->addBarButtonItem()->isEnabled());
  EXPECT_TRUE(tab->editBarButtonItem()->isEnabled());
  EXPECT_EQ(rightPane(), tab->postDetailNavigationController());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("teacher-posts-browsing"), QStringLiteral("teacher")));

  // Edit with no post open: the list's reorder screen, published posts, reordering allowed.
  tab->didTapEdit(nullptr);
  EXPECT_EQ(tab->editMode(), 8);
  ASSERT_EQ(reorders.size(), 1u);
  EXPECT_EQ(reorders[0].publishedState, 1);
  EXPECT_TRUE(reorders[0].allowReorder);
  EXPECT_EQ(reorders[0].postItem, tab->doneBarButtonItem());
  EXPECT_EQ(rightPane(), reorders[0].screen);
  EXPECT_EQ(tab->postReorderViewController(), reorders[0].screen);
  EXPECT_EQ(left(), (QStringList{"space 320", "Cancel"}));
  EXPECT_EQ(right(), (QStringList{"Done"}));
  ASSERT_TRUE(tab->editNavigationTitle());
  EXPECT_EQ(tab->editNavigationTitle()->text(), "Edit Posts");
  EXPECT_EQ(tab->editNavigationTitle()->edgeInsets().left, 228);
  EXPECT_EQ(tab->titleView(), tab->editNavigationTitle());
  EXPECT_TRUE(tab->courseTitleString().isEmpty());
  EXPECT_FALSE(tabBarEnabled());

  // The saving title turns Cancel off; afterwards the edit title and Cancel come back.
  tab->addActivityIndicatorWithTitle(QStringLiteral("Saving"));
  EXPECT_FALSE(tab->cancelBarButtonItem()->isEnabled());
  EXPECT_EQ(tab->titleView(), tab->progressView());
  tab->removeActivityIndicator();
  EXPECT_TRUE(tab->cancelBarButtonItem()->isEnabled());
  EXPECT_EQ(tab->titleView(), tab->editNavigationTitle());

  // A save of the reorder screen leaves edit mode.
  tab->postReorderViewControllerDidSave();
  EXPECT_EQ(tab->editMode(), 1);
  EXPECT_EQ(tab->navigationItem()->title(), "TOPT: Teaching Optics");
  EXPECT_FALSE(tab->editNavigationTitle());
  EXPECT_FALSE(tab->titleView());
  EXPECT_EQ(rightPane(), tab->postDetailNavigationController());
  EXPECT_TRUE(tabBarEnabled());
  EXPECT_EQ(right(), (QStringList{"Add", "Edit"}));

  // A published post open: its web-API post (not the adapter) with Done; a draft with Post and
  // Save Draft, 26 points apart.
  struct Case {
    const char *postID;
    std::int32_t mode;
    QStringList right;
  };
  for (const Case &c : {Case{"P1", 2, {"Done"}}, Case{"D1", 4, {"Post", "space 26", "Save Draft"}}}) {
    SCOPED_TRACE(c.postID);
    const auto post = adapterOf(c.postID);
    ASSERT_TRUE(post);
    tab->postDetailViewController()->drillIntoPost(post);
    processEvents();
    ASSERT_EQ(tab->postDetailViewController()->drilledDownPostID(), c.postID);
    tab->didTapEdit(nullptr);
    EXPECT_EQ(tab->editMode(), c.mode);
    ASSERT_FALSE(editors.empty());
    const auto &opened = editors.back();
    ASSERT_TRUE(opened.post);
    EXPECT_EQ(opened.post->externalId(), c.postID);
    EXPECT_FALSE(std::dynamic_pointer_cast<EDTeacherPost>(opened.post));
    EXPECT_EQ(opened.postItem, c.mode == 2 ? tab->doneBarButtonItem() : tab->postBarButtonItem());
    EXPECT_EQ(opened.saveDraftItem, c.mode == 2 ? nullptr : tab->saveDraftBarButtonItem());
    EXPECT_EQ(rightPane(), opened.screen);
    EXPECT_EQ(tab->editNavigationTitle()->text(), "Edit Post");
    EXPECT_EQ(right(), c.right);
    EXPECT_EQ(left(), (QStringList{"space 320", "Cancel"}));
    // The editor's save in place: the content pane's spinner, browsing again.
    tab->postEditorViewControllerDidSave();
    EXPECT_EQ(tab->editMode(), 1);
    EXPECT_EQ(rightPane(), tab->postDetailNavigationController());
    tab->postDetailNavigationController()->popToRootViewControllerAnimated(false);
    processEvents();
  }
  EXPECT_EQ(tab->postBarButtonItem()->title(), "Post");

  // An open post that the refetched course no longer holds: Edit does nothing.
  tab->postDetailViewController()->drillIntoPost(adapterOf("P2"));
  processEvents();
  auto without = course->posts();
  without.erase(std::remove_if(without.begin(), without.end(), [](auto &p) { return p->externalId() == "P2"; }),
                without.end());
  auto shrunk = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
      postsScenarioJSON("teacher-course.json"));
  shrunk->setPosts(without);
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(shrunk);
  processEvents();
  const auto before = editors.size();
  tab->didTapEdit(nullptr);
  EXPECT_EQ(tab->editMode(), 1);
  EXPECT_EQ(editors.size(), before);
}

TEST_F(EDTeacherPostsViewControllerTest, PortraitCancelSpaceAndTheRotatedTitle) {
  show(UIInterfaceOrientationPortrait);
  // The base's list button is the switcher here.
  EXPECT_EQ(left(), (QStringList{"space 18", "switcher"}));
  EXPECT_EQ(tab->splitPopBarButton(), tab->popBarItem());
  tab->didTapEdit(nullptr);
  EXPECT_EQ(left(), (QStringList{"space 0", "Cancel"}));
  EXPECT_EQ(tab->editNavigationTitle()->edgeInsets().left, 0);
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  window->layoutIfNeeded();
  EXPECT_EQ(tab->editNavigationTitle()->edgeInsets().left, 228);
  EXPECT_EQ(tab->titleView(), tab->editNavigationTitle());
  EXPECT_EQ(left(), (QStringList{"space 320", "Cancel"}));
  tab->didTapCancel(nullptr);
  EXPECT_EQ(tab->editMode(), 1);
}

TEST_F(EDTeacherPostsViewControllerTest, AddAndEditFollowTheCourseAndTheSidebarRow) {
  show();
  // Assignments or discussions in the list: neither; the calendar brings them back.
  for (const QString &key : {kEDPostsUberSelectionKeyAssignments, kEDPostsUberSelectionKeyDiscussions}) {
    sidebar()->selectWithKey(key);
    tab->coursePostsBrowseViewControllerDidSelectKey(tab->postBrowseViewController().get(), key);
    EXPECT_EQ(right(), QStringList{}) << key.toStdString();
  }
  // As the switcher's segments send them.
  tab->segmentedControl()->setSelectedIndex(1);
  tab->onCalendarViewTapped(nullptr);
  EXPECT_TRUE(tab->calendarViewSelected());
  EXPECT_EQ(right(), (QStringList{"Add", "Edit"}));
  tab->segmentedControl()->setSelectedIndex(0);
  tab->onListViewTapped(nullptr);
  sidebar()->selectWithKey(kEDPostsUberSelectionKeyAssignments);
  tab->coursePostsBrowseViewControllerDidSelectKey(tab->postBrowseViewController().get(), sidebar()->selectionKey());
  EXPECT_EQ(right(), QStringList{});

  // Drafts selected: the reorder screen lists drafts without reordering.
  sidebar()->selectWithKey(kEDPostsUberSelectionKeyDrafts);
  tab->didTapEdit(nullptr);
  ASSERT_EQ(reorders.size(), 1u);
  EXPECT_EQ(reorders[0].publishedState, 2);
  EXPECT_FALSE(reorders[0].allowReorder);
  tab->dismissEditMode();

  // No topics: no Add; no posts: no Edit. Out of session: no switcher, never the calendar.
  auto bare = std::make_shared<LMRCourse>();
  bare->setExternalId(QStringLiteral("T9"));
  bare->setLongName(QStringLiteral("Empty"));
  bare->setInSession(false);
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(bare);
  refresh();
  EXPECT_FALSE(tab->editBarButtonItem()->isEnabled());
  EXPECT_FALSE(tab->addBarButtonItem()->isEnabled());
  tab->segmentedControl()->setSelectedIndex(1);
  EXPECT_FALSE(tab->calendarViewSelected());
  EXPECT_EQ(left(), QStringList{});
  EXPECT_NE(tab->splitPopBarButton(), tab->popBarItem());
}

// The sidebar reloads once per refetched course: its rows, counts and shown cells are the new
// course's, never the previous one's.
TEST_F(EDTeacherPostsViewControllerTest, TheSidebarShowsTheRefetchedCourse) {
  show();
  ASSERT_TRUE(sidebar()->hasDrafts());
  const auto topicRows = [&] {
    QStringList rows;
    for (const auto &topic : sidebar()->orderedTopicsList())
      rows << QStringLiteral("%1 %2 %3").arg(topic.topicID, topic.name).arg(topic.numberOfPosts);
    return rows;
  };
  const auto shownTopicCells = [&] {
    QStringList cells;
    const auto table = sidebar()->tableView();
    for (NSInteger row = 0; row < table->numberOfRowsInSection(1); ++row)
      if (const auto cell = std::dynamic_pointer_cast<EDBrowseTableViewCell>(
              table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1))))
        cells << cell->titleLabel()->text() + QLatin1Char(' ') + cell->countLabel()->text();
    return cells;
  };
  EXPECT_EQ(topicRows(), (QStringList{"tb Basics 2", "tp Practice 1", "tr Review 0"}));
  const QStringList before = shownTopicCells();

  // Refetched: a topic renamed, a post moved to another topic, the drafts published.
  QVariantMap json = postsScenarioJSON("teacher-course.json");
  QVariantList topics = json.value("topics").toList();
  QVariantMap basics = topics[0].toMap();
  basics["name"] = QStringLiteral("Basics again");
  topics[0] = basics;
  json["topics"] = topics;
  QVariantList posts = json.value("posts").toList();
  for (auto &value : posts) {
    QVariantMap post = value.toMap();
    if (post.value("externalId") == "P3") post["topic"] = QStringLiteral("tr");
    if (post.value("postState") == "DRAFT") {
      post["postState"] = QStringLiteral("PUBLISHED");
      post["publishDate"] = QStringLiteral("2014-03-05T09:00:00.000 +0000");
    }
    value = post;
  }
  json["posts"] = posts;
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(
      LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(json));
  refresh();
  EXPECT_FALSE(sidebar()->hasDrafts());
  EXPECT_EQ(sidebar()->postCountForDrafts(), 0u);
  EXPECT_EQ(topicRows(), (QStringList{"tb Basics again 2", "tp Practice 1", "tr Review 2"}));
  const QStringList after = shownTopicCells();
  EXPECT_NE(after, before);
  EXPECT_TRUE(after.contains("Basics again 2")) << after.join(", ").toStdString();
  EXPECT_TRUE(after.contains("Review 2")) << after.join(", ").toStdString();
  EXPECT_FALSE(after.contains("Drafts 2")) << after.join(", ").toStdString();
}

TEST_F(EDTeacherPostsViewControllerTest, ASavedPostIsShownOnceTheRefetchHoldsIt) {
  show();
  // Not in the course yet: kept for a later refresh.
  auto pending = std::make_shared<LMRPost>();
  pending->setExternalId(QStringLiteral("NEW"));
  tab->postEditorViewControllerDidAddOrUpdatePost(pending);
  refresh();
  EXPECT_EQ(tab->newlyAddedOrUpdatedPostId(), "NEW");

  struct Case {
    const char *postID;
    QString key;
    int contentType;
  };
  const Case cases[] = {
      {"D1", kEDPostsUberSelectionKeyDrafts, EDCoursePostsDetailViewController::Posts},
      {"P3", QStringLiteral("tp"), EDCoursePostsDetailViewController::Posts},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.postID);
    auto saved = std::make_shared<LMRPost>();
    saved->setExternalId(QString::fromLatin1(c.postID));
    tab->postEditorViewControllerDidAddOrUpdatePost(saved);
    refresh();
    EXPECT_TRUE(tab->newlyAddedOrUpdatedPostId().isEmpty());
    EXPECT_EQ(sidebar()->selectionKey(), c.key);
    EXPECT_EQ(tab->postDetailViewController()->contentType(), c.contentType);
    EXPECT_EQ(tab->postDetailViewController()->drilledDownPostID(), c.postID);
    tab->postDetailNavigationController()->popToRootViewControllerAnimated(false);
    processEvents();
  }
}

TEST_F(EDTeacherPostsViewControllerTest, NavigationURLsAndTheRecordedPlace) {
  show();
  const auto open = [&](const QString &options) {
    tab->setNavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDOptions(QStringLiteral("T1"), options));
    processEvents();
    window->layoutIfNeeded();
    advance(1);
  };
  open(QStringLiteral("tab=posts&postID=P2"));
  EXPECT_EQ(tab->postDetailViewController()->contentType(), EDCoursePostsDetailViewController::Posts);
  EXPECT_EQ(tab->postDetailViewController()->drilledDownPostID(), "P2");
  EXPECT_TRUE(place().contains("&drilldown=true&postID=P2")) << place().toStdString();

  open(QStringLiteral("tab=posts&topicID=tb"));
  EXPECT_EQ(sidebar()->selectionKey(), "tb");
  EXPECT_EQ(tab->postDetailViewController()->topicID(), "tb");
  EXPECT_EQ(tab->postBrowseViewController()->postViewType(), 1);
  EXPECT_EQ(tab->segmentedControl()->selectedIndex(), 0);
  EXPECT_TRUE(place().contains("tab=posts&postView=list&detail=posts")) << place().toStdString();

  // Discussions of a course that allows none: all topics, the discussions content type.
  course->setAllowsDiscussion(false);
  refresh();
  open(QStringLiteral("tab=posts&displayDiscussions=true"));
  EXPECT_EQ(tab->postDetailViewController()->contentType(), EDCoursePostsDetailViewController::Discussions);
  EXPECT_TRUE(tab->postDetailViewController()->topicID().isEmpty());

  // Anything else only goes back to the list's root.
  open(QStringLiteral("tab=posts"));
  EXPECT_EQ(tab->postDetailNavigationController()->viewControllers().size(), 1u);
}

TEST_F(EDTeacherPostsViewControllerTest, ATeachersAssignmentPanelShowsItsAttachedMaterialRow) {
  const auto post = EDTeacherPost::initWithPost(course->posts()[0]);
  const auto assignment = post->assignments().front();
  auto video = std::make_shared<LMRMaterial>();
  video->setName(QStringLiteral("Lenses &amp; Mirrors"));
  video->setArtistName(QStringLiteral("R. Vance"));
  video->setMediaType(QStringLiteral("video_mp4"));
  assignment->setMaterialsList(QList<LMRMaterialPtr>{video});
  const auto panel = EDAssignmentWidgetDetail::detailWithFrame(CGRectMake(0, 0, 530, 88));
  panel->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
  panel->layoutIfNeeded();
  const auto row = std::dynamic_pointer_cast<EDTeacherMaterialView>(panel->teacherMaterialView());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->superview().get(), panel.get());
  EXPECT_EQ(row->frame(), CGRectMake(0, 0, 530, 88));
  EXPECT_EQ(row->title(), "Lenses & Mirrors");
  EXPECT_EQ(row->subtitleAuthorLabel()->text().endsWith("R. Vance"), true);
  EXPECT_FALSE(panel->materialCell());

  // Without a material the panel is empty again.
  assignment->setMaterialsList(QList<LMRMaterialPtr>{});
  panel->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
  EXPECT_FALSE(panel->teacherMaterialView());
  EXPECT_FALSE(row->superview());
}

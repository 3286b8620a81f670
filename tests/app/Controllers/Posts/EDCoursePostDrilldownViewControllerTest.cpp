// The post drill-down and its full post header over the posts scenario's course synced by the
// library, in a window and tapped as a user would: the sections by what the post has, follow over
// the fixture's follow route (queued, answered, refused), the first discussion shrinking the
// actions row, the viewed toggle and ticks saved at once, teacher mode, and a teacher's change
// reaching the student's next sync.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../LaunchedScreens.h"
#include "PostsListFixture.h"

#include "Controllers/Discussions/EDDiscussionCell.h"
#include "Controllers/Discussions/EDDiscussionComposeViewController.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Posts/EDAttributedPostMessageCache.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDPostFullView.h"

#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Library/EDUtil.h"
#include "Model/EDTopic.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Sync/EDFetchRows.h"

#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/NSStringDrawing.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"

using namespace lumora::test;

namespace {

std::string str(const QString &text) { return text.toStdString(); }

const QString kFollowPath = QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/posts/c1-p4/follow");

} // namespace

class EDCoursePostDrilldownViewControllerTest : public PostsListTest {
protected:
  void SetUp() override {
    PostsListTest::SetUp();
    networkStatus = platform::currentNetworkStatus();
    platform::setNetworkStatus(2);
    UITableView::setRaisesOnInconsistentUpdate(true);
    EDDiscussionScreens::install();
  }
  void TearDown() override {
    drilldown.reset();
    UITableView::setRaisesOnInconsistentUpdate(false);
    platform::setNetworkStatus(networkStatus);
    PostsListTest::TearDown();
  }
  std::shared_ptr<EDPost> post(const QString &id) {
    for (const auto &p : course()->posts())
      if (p->postID() == id) return p;
    return nullptr;
  }
  void show(const QString &postID, bool teacherMode = false, bool hideDiscussions = false) {
    drilldown = EDCoursePostDrilldownViewController::make(teacherMode);
    drilldown->setHideDiscussions(hideDiscussions);
    showInWindow(std::make_shared<UINavigationController>(drilldown));
    drilldown->setPost(post(postID));
    window->layoutIfNeeded();
    advance(1);
  }
  // "type:rows" per section, as the table has them.
  QStringList sections() {
    QStringList out;
    const auto table = drilldown->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s)
      out << QStringLiteral("%1:%2").arg(drilldown->sectionTypeForIndex(s)).arg(table->numberOfRowsInSection(s));
    return out;
  }
  CGFloat rowHeight(NSInteger row, NSInteger section) {
    return *drilldown->heightForRowAtIndexPath(drilldown->tableView(), NSIndexPath::indexPathForRow(row, section));
  }
  EDPostFullViewPtr fullView() {
    window->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<EDPostFullCell>(
        drilldown->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    return cell ? cell->postView() : nullptr;
  }
  const UIButtonPtr &followButton() { return drilldown->discussionTopLevelActionsCell()->followButton(); }

  EDCoursePostDrilldownViewControllerPtr drilldown;
  int networkStatus = 0;
};

// Which sections a post gets: the post always; its assignments in their set order; the
// discussions when the course allows them and they are not hidden (the card). Headers 26 points
// below the post; the last assignment keeps its separator when no discussions follow.
TEST_F(EDCoursePostDrilldownViewControllerTest, SectionsFollowWhatThePostHas) {
  struct Case {
    const char *post;
    bool allowDiscussion, hide;
    QStringList sections;
  };
  const Case cases[] = {
      {"c1-p2", true, false, {"0:1", "1:2", "2:1"}},
      {"c1-p8", true, false, {"0:1", "2:1"}},
      {"c1-p2", false, false, {"0:1", "1:2"}},
      {"c1-p2", true, true, {"0:1", "1:2"}},
      {"c1-p8", true, true, {"0:1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.post) + (c.allowDiscussion ? " allowed" : " not allowed") + (c.hide ? " hidden" : ""));
    course()->setAllowsDiscussion(c.allowDiscussion);
    show(QString::fromLatin1(c.post), false, c.hide);
    EXPECT_EQ(sections(), c.sections);
    const auto table = drilldown->tableView();
    EXPECT_EQ(*drilldown->heightForHeaderInSection(table, 0), 0);
    for (NSInteger s = 1; s < table->numberOfSections(); ++s) {
      EXPECT_EQ(*drilldown->heightForHeaderInSection(table, s), 26);
      const auto header = std::dynamic_pointer_cast<EDTableSectionHeaderView>(drilldown->viewForHeaderInSection(table, s));
      ASSERT_TRUE(header);
      EXPECT_EQ(header->label()->text(),
                drilldown->sectionTypeForIndex(s) == 1 ? QStringLiteral("Assignments") : QStringLiteral("Discussions"));
    }
    if (drilldown->hasAssignmentSection()) {
      QStringList order;
      for (const auto &a : drilldown->orderedPostAssignments()) order << a->assignmentID();
      EXPECT_EQ(order, (QStringList{"c1-a3", "c1-a9"}));
      const auto last = std::dynamic_pointer_cast<EDTableViewCell>(
          table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 1)));
      ASSERT_TRUE(last);
      EXPECT_EQ(last->hideCustomSeparator(), drilldown->hasDiscussionSection());
    }
    EXPECT_EQ(drilldown->sectionIndexForSectionType(9), EDCoursePostDrilldownViewController::kNoSection);
  }
}

// Follow goes to the fixture's route: disabled while queued, "Unfollow" once the stored flag
// changed; a refused follow keeps "Follow" and enables the button again.
TEST_F(EDCoursePostDrilldownViewControllerTest, FollowQueuedAnsweredAndRefused) {
  const QString host = QString::fromLatin1(FixtureHost::kDirectory);
  server->setFault(host, "POST", kFollowPath, FixtureFault::delay(5).once());
  show(QStringLiteral("c1-p4"));
  const auto table = drilldown->tableView();
  rowWhere(table, [](const NSIndexPath &p) { return p.section() == 2 && p.row() == 0; });
  EXPECT_EQ(followButton()->titleForState(UIControlStateNormal), QStringLiteral("Follow"));
  ASSERT_TRUE(followButton()->isEnabled());
  tapView(followButton());
  EXPECT_FALSE(followButton()->isEnabled());
  EXPECT_EQ(followButton()->titleForState(UIControlStateNormal), QStringLiteral("Follow"));
  // The answer comes 5 s later on the virtual clock; the stored flag follows it.
  ASSERT_TRUE(runUntil([&] { return !library->hasQueuedFollowOperationWithPostID("c1-p4"); }));
  ASSERT_TRUE(runUntil([&] { return post("c1-p4")->isFollowed(); }, 0));
  EXPECT_TRUE(runUntil([&] { return followButton()->isEnabled(); }, 0));
  EXPECT_EQ(followButton()->titleForState(UIControlStateNormal), QStringLiteral("Unfollow"));

  server->setFault(host, "DELETE", QStringLiteral("/Servalon/QXStudent.svx/ra/courses/c1/posts/c1-p4/unfollow"),
                   FixtureFault::withStatus(500));
  tapView(followButton());
  EXPECT_FALSE(followButton()->isEnabled());
  ASSERT_TRUE(runUntil([&] { return !library->hasQueuedFollowOperationWithPostID("c1-p4"); }));
  // The refusal's notice is posted after the operation has left the queue.
  EXPECT_TRUE(runUntil([&] { return followButton()->isEnabled(); }, 0));
  EXPECT_TRUE(post("c1-p4")->isFollowed());
  EXPECT_EQ(followButton()->titleForState(UIControlStateNormal), QStringLiteral("Unfollow"));

  // Offline: no follow at all.
  platform::setNetworkStatus(0);
  drilldown->updateFollowButtonState();
  EXPECT_FALSE(followButton()->isEnabled());
}

// The first discussion of a post arrives through a sync: the actions row goes from 240 to 40
// points in the same table update as the row's insertion (an inconsistent update raises here).
TEST_F(EDCoursePostDrilldownViewControllerTest, FirstDiscussionShrinksTheActionsRow) {
  show(QStringLiteral("c1-p4"));
  ASSERT_EQ(sections().last(), QStringLiteral("2:1"));
  EXPECT_TRUE(drilldown->discussionTopLevelActionsCell()->showNoDiscussionsMessage());
  EXPECT_EQ(rowHeight(0, 2), 240);

  discussions->addDiscussion({{"externalId", "c1-d40"},
                              {"courseId", "c1"},
                              {"createDate", "2015-01-05T09:00:00.000 +0000"},
                              {"title", "Which lens?"},
                              {"body", "About lenses"},
                              {"parentEntity", "POST"},
                              {"postId", "c1-p4"},
                              {"author", QVariantMap{{"firstName", "Ada"}, {"lastName", "Lens"}, {"personId", "p-ada"},
                                                     {"role", "OWNER"}}}});
  library->syncDiscussionsWithCourseID("c1", true, true);
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  advance(1);
  EXPECT_EQ(sections().last(), QStringLiteral("2:2"));
  EXPECT_FALSE(drilldown->discussionTopLevelActionsCell()->showNoDiscussionsMessage());
  EXPECT_EQ(rowHeight(0, 2), 40);
  const auto row = std::dynamic_pointer_cast<EDDiscussionCell>(
      rowWhere(drilldown->tableView(), [](const NSIndexPath &p) { return p.section() == 2 && p.row() == 1; }));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title(), QStringLiteral("Which lens?"));
  EXPECT_TRUE(drilldown->isCellSelectableAtIndexPath(NSIndexPath::indexPathForRow(1, 2)));
  EXPECT_FALSE(drilldown->isCellSelectableAtIndexPath(NSIndexPath::indexPathForRow(0, 2)));
}

// Start a Discussion opens the compose form for this post.
TEST_F(EDCoursePostDrilldownViewControllerTest, StartADiscussionOpensTheForm) {
  show(QStringLiteral("c1-p4"));
  rowWhere(drilldown->tableView(), [](const NSIndexPath &p) { return p.section() == 2 && p.row() == 0; });
  tapView(drilldown->discussionTopLevelActionsCell()->startDiscussionButton());
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(drilldown->presentedViewController());
  ASSERT_TRUE(navigation);
  const auto form = std::dynamic_pointer_cast<EDDiscussionComposeViewController>(navigation->topViewController());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->post()->postID(), QStringLiteral("c1-p4"));
}

// The toggle marks read and unread, saved at once; a request the post already answers writes
// nothing. A tick is saved at once too.
TEST_F(EDCoursePostDrilldownViewControllerTest, ViewedToggleAndTicksSavedAtOnce) {
  show(QStringLiteral("c1-p2"));
  const auto p2 = post("c1-p2");
  ASSERT_FALSE(p2->isRead());
  const auto view = fullView();
  ASSERT_TRUE(view && view->markAsViewedButton());
  tapView(view->markAsViewedButton());
  EXPECT_TRUE(p2->isRead());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  tapView(view->markAsViewedButton());
  EXPECT_FALSE(p2->isRead());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());

  // The post was marked elsewhere; the toggle still shows unviewed: asking "unviewed" writes nothing.
  p2->setRead(true);
  p2->saveChanges();
  view->markAsViewedButton()->setSelected(true);
  const auto changesBefore = p2->changedValues().size();
  drilldown->postFullViewMarkAsViewed(view.get());
  EXPECT_TRUE(p2->isRead());
  EXPECT_EQ(p2->changedValues().size(), changesBefore);

  const auto row = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(
      rowWhere(drilldown->tableView(), [](const NSIndexPath &p) { return p.section() == 1 && p.row() == 1; }));
  ASSERT_TRUE(row);
  tapView(row->assignmentView()->checkButton());
  const auto fresh = library->libraryDb()->newManagedObjectContext();
  bool seen = false;
  for (const auto &a : ED::fetchRows<EDAssignment>(fresh, EDAssignment::entityName, nullptr))
    if (a->assignmentID() == QLatin1String("c1-a9")) seen = a->isCompleted();
  EXPECT_TRUE(seen);
}

// Teacher mode: no toggle, inert unchecked boxes, no 28-point toggle line on the phone.
TEST_F(EDCoursePostDrilldownViewControllerTest, TeacherModeHasNoToggleAndInertBoxes) {
  post("c1-p2")->assignments().front()->setCompleted(true);
  show(QStringLiteral("c1-p2"), true);
  const auto view = fullView();
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->markAsViewedButton());
  const auto row = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(
      rowWhere(drilldown->tableView(), [](const NSIndexPath &p) { return p.section() == 1 && p.row() == 0; }));
  ASSERT_TRUE(row);
  const auto &check = row->assignmentView()->checkButton();
  EXPECT_FALSE(check->isUserInteractionEnabled());
  EXPECT_FALSE(check->isSelected());

  useDevice(QStringLiteral("phone"));
  QV::testing::resetDeviceAnswers();
  const auto p = post("c1-p2");
  EXPECT_EQ(EDPostFullView::heightForPost(p, 320, false) - EDPostFullView::heightForPost(p, 320, true), 28);
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
}

// A teacher retitles a post and removes one of its assignments: the student's next sync brings
// both, and the drill-down shows them when the post is set again.
TEST_F(EDCoursePostDrilldownViewControllerTest, TeachersChangeReachesTheNextSync) {
  show(QStringLiteral("c1-p2"));
  ASSERT_EQ(drilldown->orderedPostAssignments().size(), 2u);
  auto c1 = server->scenario().course("c1");
  QString error;
  ASSERT_GT(c1.appendChange({{"modify", "posts"}, {"id", "c1-p2"}, {"fields", QVariantMap{{"title", "Rays, revised"}}}},
                            &error),
            0)
      << str(error);
  ASSERT_GT(c1.appendChange({{"delete", "activities"}, {"id", "c1-a3"}}, &error), 0) << str(error);
  library->refreshEnhancedCourseWithID("c1");
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  drilldown->setPost(post("c1-p2"));
  window->layoutIfNeeded();
  EXPECT_EQ(sections(), (QStringList{"0:1", "1:1", "2:1"}));
  EXPECT_EQ(fullView()->titleLabel()->text(), QStringLiteral("Rays, revised"));
}

// The header's texts and measure: the date only in session (its term gone from the height), the
// announcement's date line, the measure's terms, and one conversion per message text.
TEST_F(EDCoursePostDrilldownViewControllerTest, FullHeaderTextsAndHeight) {
  const auto p4 = post("c1-p4");
  const CGFloat w = 600, c = w - 65;
  const auto measure = [c](const NSAttributedStringPtr &t) {
    return std::ceil(boundingRectWithSize(*t, CGSizeMake(c, 1e9), NSStringDrawingUsesLineFragmentOrigin).size.height);
  };
  const auto topic = EDPostFullView::attributedTopicWithPost(p4);
  const auto title = EDPostFullView::attributedTitleWithPost(p4);
  const auto date = EDPostFullView::attributedDateWithPost(p4);
  const auto message = EDPostFullView::attributedMessageWithPost(p4);
  ASSERT_TRUE(topic && title && date && message);
  EXPECT_EQ(topic->string(), QStringLiteral("Lenses"));
  EXPECT_EQ(message->string().trimmed(), QStringLiteral("Thin lenses."));
  const CGFloat inSession = std::ceil(measure(topic) + 26 + measure(title) + 16 + measure(date) + 16 + measure(message) + 30);
  EXPECT_EQ(EDPostFullView::heightForPost(p4, w, false), inSession);
  course()->setInSession(false);
  EXPECT_EQ(EDPostFullView::heightForPost(p4, w, false), inSession - measure(date) - 16);
  course()->setInSession(true);

  // No title, no topic: 16 + 30 and the message.
  const auto p5 = post("c1-p5");
  p5->setTitle(QString());
  p5->setPublishTime(std::nullopt);
  EXPECT_EQ(EDUtil::localizedRootTopicNameWithPostDataSource(p5).isEmpty(),
            EDPostFullView::attributedTopicWithPost(p5) == nullptr);
  if (!EDPostFullView::attributedTopicWithPost(p5)) {
    EXPECT_EQ(EDPostFullView::heightForPost(p5, w, false),
              std::ceil(16 + measure(EDPostFullView::attributedMessageWithPost(p5)) + 30));
  }
  EXPECT_EQ(EDPostFullView::attributedDateWithPost(p5)->length(), 0u);

  p4->rootTopic()->setTopicID(EDPost::announcementTopicIDForCourseID(QStringLiteral("c1")));
  EXPECT_TRUE(EDPostFullView::attributedDateWithPost(p4)->string().startsWith(QStringLiteral("Announcement - ")));

  // Equal messages share one conversion; a different one is converted anew.
  const auto p8 = post("c1-p8");
  p8->setMessage(p4->message());
  EXPECT_EQ(EDPostFullView::attributedMessageWithPost(p8), EDPostFullView::attributedMessageWithPost(p4));
  p8->setMessage(QStringLiteral("<p><b>Bold</b> <i>lean</i></p>"));
  const auto converted = EDPostFullView::attributedMessageWithPost(p8);
  EXPECT_NE(converted, EDPostFullView::attributedMessageWithPost(p4));
  const auto bold = converted->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>();
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->pointSize(), 16);
  EXPECT_EQ(bold->fontName(), UIFont::boldSystemFontOfSize(16)->fontName());
  EXPECT_EQ(converted->attributeAtIndex(NSObliquenessAttributeName, 5).toDouble(), 0.25);
}

// Pictures of the drill-down, tablet and phone: a post with its assignments and its discussion.
TEST_F(EDCoursePostDrilldownViewControllerTest, DrilldownPictures) {
  struct Case {
    const char *device;
    const char *golden;
  };
  for (const Case &c : {Case{"tablet", "drilldown-tablet"}, Case{"phone", "drilldown-phone"}}) {
    SCOPED_TRACE(c.device);
    useDevice(QString::fromLatin1(c.device));
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
    show(QStringLiteral("c1-p2"));
    if (std::string(c.device) == "tablet") {
      ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
    }
    window->layoutIfNeeded();
    advance(1);
    EXPECT_TRUE(matchesGolden(screenPicture(*window), QString::fromLatin1(c.golden), QStringLiteral("posts")));
  }
}

// The course posts list over the posts scenario's course synced by the library, shown in a window
// and tapped as a user would: week and topic sections, read marks and ticks saved at once, the
// course's expanded assignments shared by its lists, the empty texts, navigation URLs that arrive
// while hidden, and a background sync's changes reaching the open list.

#include "PostsListFixture.h"

#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDPostCell.h"

#include "Library/EDCourseSessionInfo.h"
#include "Library/EDDatabase.h"
#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDPost.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"

using namespace lumora::test;

namespace {

class Selections : public EDCoursePostsViewControllerDelegate {
public:
  QStringList posts;
  // Whether the store had unsaved changes when the delegate heard of the post.
  std::vector<bool> unsavedAtSelection;
  NSManagedObjectContextPtr context;
  void coursePostsViewControllerDidSelectPost(EDCoursePostsViewController *, const EDPostDataSourcePtr &post,
                                              const CGRect &) override {
    posts << post->postID();
    unsavedAtSelection.push_back(context->hasChanges());
  }
};

} // namespace

class EDCoursePostsViewControllerTest : public PostsListTest {
protected:
  void SetUp() override {
    PostsListTest::SetUp();
    selections->context = library->libraryMoc();
  }
  void TearDown() override {
    lists.clear();
    PostsListTest::TearDown();
  }

  // A list of c1 in its own window (the latest list shows).
  EDCoursePostsViewControllerPtr show(NSInteger sectionHeaderType = 0) {
    auto list = EDCoursePostsViewController::make();
    list->setPostDelegate(selections);
    showInWindow(list);
    list->setSectionHeaderType(sectionHeaderType);
    list->setCourse(course());
    window->layoutIfNeeded();
    advance(1);
    lists.push_back(list);
    return list;
  }
  // Each section's header text and post IDs.
  static QStringList sections(const EDCoursePostsViewControllerPtr &list) {
    QStringList out;
    const auto table = list->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
      const auto header = std::dynamic_pointer_cast<EDTableSectionHeaderView>(list->viewForHeaderInSection(table, s));
      QStringList ids;
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
        ids << list->dataController()->postForIndexPath(NSIndexPath::indexPathForRow(r, s))->postID();
      out << header->label()->text() + ": " + ids.join(' ');
    }
    return out;
  }
  EDPostCellPtr rowOf(const EDCoursePostsViewControllerPtr &list, const QString &postID) {
    return std::dynamic_pointer_cast<EDPostCell>(rowWhere(list->tableView(), [&](const NSIndexPath &p) {
      return list->dataController()->postForIndexPath(p)->postID() == postID;
    }));
  }

  std::shared_ptr<Selections> selections = std::make_shared<Selections>();
  std::vector<EDCoursePostsViewControllerPtr> lists;
};

// Week sections never merged across New Year, each post showing its topic; topic sections with the
// two equal-rank topics apart and the topicless post under "Announcements"; a course out of
// session switches to topics.
TEST_F(EDCoursePostsViewControllerTest, WeekAndTopicSections) {
  auto list = show(0);
  EXPECT_EQ(sections(list), (QStringList{"Week of January 3, 2021: c1-p7", "Week of December 27, 2020: c1-p6 c1-p5",
                                         "Week of January 4, 2015: c1-p3",
                                         "Week of December 28, 2014: c1-p10 c1-p9 c1-p2 c1-p8 c1-p4 c1-p1"}));
  EXPECT_TRUE(list->postCellsShouldShowTopic());
  EXPECT_TRUE(rowOf(list, QStringLiteral("c1-p3"))->postView()->showsTopic());

  list->setSectionHeaderType(1);
  EXPECT_EQ(sections(list), (QStringList{"Announcements: c1-p5", "Light: c1-p1 c1-p2 c1-p8 c1-p9",
                                         "Mirrors: c1-p3 c1-p6 c1-p10", "Lenses: c1-p4 c1-p7"}));
  EXPECT_FALSE(rowOf(list, QStringLiteral("c1-p3"))->postView()->showsTopic());

  course()->setInSession(false);
  auto outOfSession = show(0);
  EXPECT_EQ(outOfSession->sectionHeaderType(), 1);
  // The container's later choice still wins.
  outOfSession->setSectionHeaderType(0);
  EXPECT_EQ(sections(outOfSession).size(), 4);
  EXPECT_TRUE(sections(outOfSession).front().startsWith("Week of"));
}

// A tapped unread post is marked read and saved before the delegate hears of it; a read one is
// passed on with nothing to save. A tick in a row is saved at once.
TEST_F(EDCoursePostsViewControllerTest, ReadMarksAndTicksAreSavedAtOnce) {
  auto list = show(1);
  const auto p2 = post(QStringLiteral("c1-p2"));
  ASSERT_FALSE(p2->isRead());
  const auto row = rowOf(list, QStringLiteral("c1-p2"));
  ASSERT_TRUE(row);
  tapView(row->postView()->titleLabel());
  EXPECT_EQ(selections->posts, QStringList{"c1-p2"});
  EXPECT_EQ(selections->unsavedAtSelection, std::vector<bool>{false});
  EXPECT_TRUE(p2->isRead());
  tapView(rowOf(list, QStringLiteral("c1-p2"))->postView()->titleLabel());
  EXPECT_EQ(selections->posts, (QStringList{"c1-p2", "c1-p2"}));

  const auto widget = rowOf(list, QStringLiteral("c1-p2"))->postView()->assignmentWidgets().at(1);
  tapView(widget->checkButton());
  const auto warmUp = std::dynamic_pointer_cast<EDAssignment>(widget->assignment());
  ASSERT_TRUE(warmUp);
  EXPECT_EQ(warmUp->assignmentID(), QStringLiteral("c1-a9"));
  EXPECT_TRUE(warmUp->isCompleted());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
}

// Expanding a row's assignment in one list of the course shows it expanded in every list of the
// course, with the taller row.
TEST_F(EDCoursePostsViewControllerTest, ExpandedAssignmentsAreTheCourses) {
  const QString longMessage = QStringLiteral(
      "Draw the ray diagrams of all six cases in the chapter, label every focal point and bring them to class");
  for (const auto &a : post(QStringLiteral("c1-p2"))->assignments())
    if (a->assignmentID() == QLatin1String("c1-a3")) a->setMessage(longMessage);
  auto first = show(1);
  const auto row = rowOf(first, QStringLiteral("c1-p2"));
  const auto widget = row->postView()->assignmentWidgets().at(0);
  const CGFloat collapsed = row->frame().size.height;
  tapView(widget->titleLabel());
  EXPECT_TRUE(widget->isExpanded());
  EXPECT_TRUE(library->sessionInfoForCourseID("c1")->expandedAssignments().contains("c1-a3"));
  window->layoutIfNeeded();
  EXPECT_GT(rowOf(first, QStringLiteral("c1-p2"))->frame().size.height, collapsed);

  auto second = show(0);
  const auto other = rowOf(second, QStringLiteral("c1-p2"));
  EXPECT_TRUE(other->postView()->assignmentWidgets().at(0)->isExpanded());
  EXPECT_FALSE(other->postView()->assignmentWidgets().at(1)->isExpanded());
  tapView(other->postView()->assignmentWidgets().at(0)->titleLabel());
  EXPECT_FALSE(library->sessionInfoForCourseID("c1")->expandedAssignments().contains("c1-a3"));
}

// The empty list's text by filter.
TEST_F(EDCoursePostsViewControllerTest, EmptyTexts) {
  auto list = show(1);
  list->setTopicID(QStringLiteral("c1-t2"));
  ASSERT_EQ(list->tableView()->numberOfSections(), 0);
  const auto empty = std::dynamic_pointer_cast<UILabel>(list->tableView()->emptyContentView());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text(), QStringLiteral("This topic has no posts yet."));
  EXPECT_FALSE(empty->isHidden());
  list->setTopicID(QString());
  EXPECT_GT(list->tableView()->numberOfSections(), 0);
  EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(list->tableView()->emptyContentView())->text(),
            QStringLiteral("This course has no posts yet."));
  EXPECT_TRUE(list->tableView()->emptyContentView()->isHidden());
}

// A list shown before it has a course, or whose course is taken away, has no rows: its fetch
// would otherwise read the posts of every course in the library.
TEST_F(EDCoursePostsViewControllerTest, WithoutACourseTheListIsEmpty) {
  auto list = EDCoursePostsViewController::make();
  showInWindow(list);
  window->layoutIfNeeded();
  EXPECT_EQ(list->tableView()->numberOfSections(), 0);
  list->setCourse(course());
  window->layoutIfNeeded();
  EXPECT_EQ(sections(list).size(), 4);
  list->setCourse(nullptr);
  window->layoutIfNeeded();
  EXPECT_EQ(list->tableView()->numberOfSections(), 0);
  lists.push_back(list);
}

// Every row is as tall as its post measured alone, counting its own discussions and assignments,
// whether it has either or not; a discussion saved after the reload makes its row taller at the
// next measure: the counts the reload made for all rows at once are not kept past it.
TEST_F(EDCoursePostsViewControllerTest, RowHeightsCountEachPostsOwnDiscussionsAndAssignments) {
  const auto moc = library->libraryMoc();
  const auto discuss = [&](const QString &postID, const QString &id) {
    auto discussion = NSEntityDescription::insertNewObjectForEntityForName<EDDiscussion>(EDDiscussion::entityName, moc);
    discussion->setDiscussionID(id);
    discussion->setCourse(course());
    discussion->setPost(post(postID));
    NSErrorPtr error;
    ASSERT_TRUE(moc->save(&error));
  };
  discuss(QStringLiteral("c1-p4"), QStringLiteral("rows-d1"));
  discuss(QStringLiteral("c1-p4"), QStringLiteral("rows-d2"));
  auto list = show(0);
  // Counted at once: nothing unsaved.
  const auto counts = list->dataController()->rowCounts();
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->countOf(post(QStringLiteral("c1-p4")))->discussions, 2u);
  EXPECT_EQ(counts->countOf(post(QStringLiteral("c1-p2")))->assignments,
            post(QStringLiteral("c1-p2"))->assignmentsCount());
  const auto table = list->tableView();
  const CGFloat width = table->bounds().size.width;
  const auto rowHeight = [&](const QString &postID) {
    for (NSInteger s = 0; s < table->numberOfSections(); ++s)
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const NSIndexPath path = NSIndexPath::indexPathForRow(r, s);
        if (list->dataController()->postForIndexPath(path)->postID() == postID)
          return table->rectForRowAtIndexPath(path).size.height;
      }
    return CGFloat(-1);
  };
  int discussed = 0, assigned = 0, plain = 0;
  for (const auto &p : course()->posts()) {
    const CGFloat alone = EDCoursePostsViewController::heightForPostRow(p, width, true, QStringLiteral("c1"));
    EXPECT_EQ(rowHeight(p->postID()), alone) << p->postID().toStdString();
    discussed += p->discussionsCount() > 0;
    assigned += p->assignmentsCount() > 0;
    plain += p->discussionsCount() == 0 && p->assignmentsCount() == 0;
  }
  EXPECT_GT(discussed, 0);
  EXPECT_GT(assigned, 0);
  EXPECT_GT(plain, 0);

  ASSERT_EQ(post(QStringLiteral("c1-p7"))->discussionsCount(), 0u);
  const CGFloat undiscussed = rowHeight(QStringLiteral("c1-p7"));
  discuss(QStringLiteral("c1-p7"), QStringLiteral("rows-d3"));
  table->reloadData();
  EXPECT_GT(rowHeight(QStringLiteral("c1-p7")), undiscussed);
}

// The counts a reload made are kept for the rows shown after it, never once stale: a discussion
// saved after the reload in the list's context or in another, or one still unsaved, shows on its
// row (strip and height) the next time the row is made, without a new reload of the list.
TEST_F(EDCoursePostsViewControllerTest, KeptRowCountsNeverShowStaleCounts) {
  auto list = show(0);
  const auto table = list->tableView();
  std::vector<QString> undiscussed;
  for (const auto &p : course()->posts())
    if (p->discussionsCount() == 0) undiscussed.push_back(p->postID());
  ASSERT_GE(undiscussed.size(), 3u);
  const auto pathOf = [&](const QString &postID) {
    for (NSInteger s = 0; s < table->numberOfSections(); ++s)
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const NSIndexPath path = NSIndexPath::indexPathForRow(r, s);
        if (list->dataController()->postForIndexPath(path)->postID() == postID) return path;
      }
    return NSIndexPath::indexPathForRow(-1, -1);
  };
  // The row made again as a table does after its rows changed: heights and cells asked anew.
  const auto shownRow = [&](const QString &postID) {
    table->reloadData();
    const NSIndexPath path = pathOf(postID);
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
    window->layoutIfNeeded();
    const auto cell = std::dynamic_pointer_cast<EDPostCell>(table->cellForRowAtIndexPath(path));
    const bool strip = cell && !cell->postView()->discussionSummaryView()->isHidden();
    return std::pair{strip, table->rectForRowAtIndexPath(path).size.height};
  };
  const struct {
    const char *name;
    bool otherContext, saved;
  } cases[] = {{"saved in the list's context", false, true},
               {"saved in another context", true, true},
               {"not saved yet", false, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(c.name);
    const QString postID = undiscussed[i];
    const auto before = shownRow(postID);
    EXPECT_FALSE(before.first);
    const auto moc = c.otherContext ? library->libraryDb()->newManagedObjectContext() : library->libraryMoc();
    NSErrorPtr error;
    const auto target = std::dynamic_pointer_cast<EDPost>(moc->existingObjectWithID(post(postID)->objectID(), &error));
    ASSERT_TRUE(target);
    auto discussion = NSEntityDescription::insertNewObjectForEntityForName<EDDiscussion>(EDDiscussion::entityName, moc);
    discussion->setDiscussionID(QStringLiteral("kept-counts-d%1").arg(i));
    discussion->setPost(target);
    if (c.saved) {
      ASSERT_TRUE(moc->save(&error));
    }
    const auto after = shownRow(postID);
    EXPECT_TRUE(after.first);
    EXPECT_EQ(after.second, before.second + 44);
    if (!c.saved) library->libraryMoc()->rollback();
  }
}

// A URL that comes while the list is hidden waits for the next appearance, a later one replacing
// it; shown, the named post is selected (only the posts container drills into it).
TEST_F(EDCoursePostsViewControllerTest, NavigationURLsWhileHidden) {
  auto list = EDCoursePostsViewController::make();
  list->setPostDelegate(selections);
  list->view();
  list->setSectionHeaderType(1);
  list->setCourse(course());
  list->openWithUINavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDPostID("c1", "c1-p4"));
  list->openWithUINavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDPostID("c1", "c1-p6"));
  showInWindow(list);
  window->layoutIfNeeded();
  advance(1);
  EXPECT_EQ(list->dataController()->postForIndexPath(list->selectedIndexPath())->postID(), QStringLiteral("c1-p6"));
  EXPECT_TRUE(selections->posts.isEmpty());
  // Applied once.
  list->setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  list->reloadData();
  EXPECT_EQ(list->selectedIndexPath(), NSIndexPath::indexPathForRow(0, 0));
  // A topic: its section scrolled to the top.
  list->openWithUINavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDTopicID("c1", "c1-t1"));
  window->layoutIfNeeded();
  const auto visible = list->tableView()->indexPathsForVisibleRows();
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible.front().section(), 1);
  EXPECT_GT(list->tableView()->contentOffset().y, 0);
}

// The later change synced in the background reaches the open list: rows move, come and go, and
// the table agrees with its data controller.
TEST_F(EDCoursePostsViewControllerTest, BackgroundChangesReachTheList) {
  auto list = show(0);
  const QStringList before = sections(list);
  ASSERT_NO_FATAL_FAILURE(syncTheLaterChange());
  window->layoutIfNeeded();
  const QStringList after = sections(list);
  EXPECT_NE(after, before);
  const auto table = list->tableView();
  ASSERT_EQ(NSUInteger(table->numberOfSections()), list->dataController()->numberOfSections());
  for (NSInteger s = 0; s < table->numberOfSections(); ++s)
    EXPECT_EQ(NSUInteger(table->numberOfRowsInSection(s)), list->dataController()->numberOfRowsInSection(NSUInteger(s)));
}

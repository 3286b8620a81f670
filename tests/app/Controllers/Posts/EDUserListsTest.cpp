// The notepad's cross-course lists over the posts scenario's live courses: posts by week, newest
// first; assignments by due week with ticks saved (and none written when the box
// already agrees); only live courses; a tapped row's post for the delegate; a pull to refresh
// that starts nothing ends its spinner at once.

#include "PostsListFixture.h"

#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDUserPostsViewController.h"

#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"

#include <QRegularExpression>

using namespace lumora::test;

namespace {

class Picked : public EDUserListViewControllerDelegate {
public:
  QStringList posts;
  void didSelectPostFromRectWithController(const EDPostDataSourcePtr &post, const CGRect &,
                                           EDUserListViewController *) override {
    posts << post->postID();
  }
};

} // namespace

class EDUserListsTest : public PostsListTest {
protected:
  void TearDown() override {
    list.reset();
    PostsListTest::TearDown();
  }
  void show(const std::shared_ptr<EDUserListViewController> &controller) {
    list = controller;
    list->setPostDelegate(picked);
    showInWindow(list);
    window->layoutIfNeeded();
    advance(1);
  }
  // Each section's header and its rows' IDs.
  QStringList sections() {
    QStringList out;
    const auto table = list->tableView();
    const auto results = list->fetchedResultsController();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
      const auto header = std::dynamic_pointer_cast<EDTableSectionHeaderView>(list->viewForHeaderInSection(table, s));
      QStringList ids;
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const auto object = results->objectAtIndexPath(NSIndexPath::indexPathForRow(r, s));
        if (const auto p = std::dynamic_pointer_cast<EDPost>(object)) ids << p->postID();
        if (const auto a = std::dynamic_pointer_cast<EDAssignment>(object)) ids << a->assignmentID();
      }
      out << header->label()->text() + ": " + ids.join(' ');
    }
    return out;
  }
  UITableViewCellPtr rowOf(const QString &id) {
    const auto results = list->fetchedResultsController();
    return rowWhere(list->tableView(), [&](const NSIndexPath &p) {
      const auto object = results->objectAtIndexPath(p);
      if (const auto post = std::dynamic_pointer_cast<EDPost>(object)) return post->postID() == id;
      const auto a = std::dynamic_pointer_cast<EDAssignment>(object);
      return a && a->assignmentID() == id;
    });
  }

  std::shared_ptr<Picked> picked = std::make_shared<Picked>();
  std::shared_ptr<EDUserListViewController> list;
};

// Posts of the studied courses (c1, c2; not the taught c3) by week, newest first; a tapped unread
// post is read and saved and goes to the delegate; a course out of session leaves the list.
TEST_F(EDUserListsTest, PostsByWeekOfLiveCourses) {
  show(EDUserPostsViewController::make());
  EXPECT_EQ(sections(), (QStringList{"Week of Jan 3, 2021: c1-p7", "Week of Dec 27, 2020: c1-p6 c1-p5",
                                     "Week of Jan 4, 2015: c1-p3",
                                     "Week of Dec 28, 2014: c1-p10 c1-p9 c1-p2 c2-p1 c1-p8 c1-p4 c2-p2 c1-p1"}))
      << sections().join(" | ").toStdString();
  const auto row = std::dynamic_pointer_cast<EDPostCell>(rowOf(QStringLiteral("c1-p3")));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->isDetailed());
  tapView(row->postView()->titleLabel());
  EXPECT_EQ(picked->posts, QStringList{"c1-p3"});
  EXPECT_FALSE(library->libraryMoc()->hasChanges());

  course()->setInSession(false);
  ASSERT_TRUE(course()->saveContext());
  list->viewWillAppear(false);
  EXPECT_EQ(sections(), QStringList{"Week of Dec 28, 2014: c2-p1 c2-p2"}) << sections().join(" | ").toStdString();
}

// Assignments by due week, undated ones first; a tick is stored and
// saved, and a box that already agrees writes nothing; a row opens its post.
TEST_F(EDUserListsTest, AssignmentsByDueWeekAndTicks) {
  show(EDUserAssignmentsViewController::make());
  const QStringList all = sections();
  EXPECT_TRUE(all.front().startsWith(QStringLiteral("No Due Date: "))) << all.join(" | ").toStdString();
  EXPECT_EQ(list->tableView()->rowHeight(), 48);

  const auto row = std::dynamic_pointer_cast<EDAssignmentCell>(rowOf(QStringLiteral("c1-a2")));
  ASSERT_TRUE(row);
  tapView(row->checkButton());
  const auto a2 = row->assignment();
  ASSERT_TRUE(a2);
  EXPECT_TRUE(a2->isCompleted());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  // Already agreeing: nothing written.
  const auto stamp = a2->cloudSyncModificationDate();
  std::static_pointer_cast<EDUserAssignmentsViewController>(list)->assignmentCellCheckboxWasTapped(
      row.get(), row->checkButton().get());
  EXPECT_EQ(a2->cloudSyncModificationDate(), stamp);

  tapView(std::dynamic_pointer_cast<EDAssignmentCell>(rowOf(QStringLiteral("c1-a2")))->messageLabel());
  EXPECT_EQ(picked->posts, QStringList{"c1-p1"});
}

// The spinner shows a refresh started anywhere until it ends, also when the notices reach the
// main queue in the other order than the changes (a finish posted from a sync's thread after the
// next pass began on the main thread, or a start after its pass ended); a pull shows the pass it
// starts until the pass's last sync has completed.
TEST_F(EDUserListsTest, PullToRefreshSpinner) {
  show(EDUserPostsViewController::make());
  const auto &spinner = list->refreshControl();
  ASSERT_TRUE(spinner);
  auto center = NSNotificationCenter::defaultCenter();
  library->setRefreshingEnhancedCourses(true);
  processEvents();
  EXPECT_TRUE(spinner->isRefreshing());
  // The previous pass's finish, late.
  center->postNotificationName(kEDEnhancedCoursesDidFinishRefresh, NSNotificationObject(library.get()));
  processEvents();
  EXPECT_TRUE(spinner->isRefreshing());
  library->setRefreshingEnhancedCourses(false);
  processEvents();
  EXPECT_FALSE(spinner->isRefreshing());
  // A start whose pass has already ended.
  center->postNotificationName(kEDEnhancedCoursesDidStartRefresh, NSNotificationObject(library.get()));
  processEvents();
  EXPECT_FALSE(spinner->isRefreshing());

  // The course is due: the pull queues its sync, held until the queue runs.
  library->syncQueue()->setSuspended(true);
  spinner->beginRefreshing();
  std::static_pointer_cast<EDUserPostsViewController>(list)->pulledToRefresh();
  ASSERT_TRUE(library->refreshingEnhancedCourses());
  processEvents();
  EXPECT_TRUE(spinner->isRefreshing());
  // The pass ends in the last sync's completion, which runs after that sync has left the queue.
  ASSERT_TRUE(drainQueue(*library->syncQueue()));
  ASSERT_TRUE(runUntil([&] { return !library->refreshingEnhancedCourses() && !spinner->isRefreshing(); }, 0));

  // Nothing due (offline): no pass starts and the pull's own spinner ends at once.
  const int networkStatus = platform::currentNetworkStatus();
  platform::setNetworkStatus(0);
  processEvents();
  spinner->beginRefreshing();
  std::static_pointer_cast<EDUserPostsViewController>(list)->pulledToRefresh();
  EXPECT_FALSE(library->refreshingEnhancedCourses());
  EXPECT_FALSE(spinner->isRefreshing());
  // Online again for the tests after this one.
  platform::setNetworkStatus(networkStatus);
}

// A pull whose course answer is refused or dropped ends its spinner and loses none of the rows it
// showed; a slow answer keeps the spinner until it lands, with the teacher's new posts.
TEST_F(EDUserListsTest, PullToRefreshThroughCourseFaults) {
  show(EDUserPostsViewController::make());
  const auto &spinner = list->refreshControl();
  ASSERT_TRUE(spinner);
  const QString host = QString::fromLatin1(FixtureHost::kDirectory);
  const QString courses = QStringLiteral("/Servalon/QXDirectory.svx/ra/courses/*");
  auto shown = [&] { return sections().join(u'|'); };
  auto postIDs = [&] {
    QStringList ids;
    for (const QString &word : shown().split(QRegularExpression(QStringLiteral("[ |]"))))
      if (word.startsWith(QLatin1String("c1-p"))) ids << word;
    return ids;
  };
  struct Case {
    const char *name;
    FixtureFault fault;
    bool arrives;
  };
  const std::vector<Case> cases{{"refused", FixtureFault::withStatus(500).once(), false},
                                {"dropped", FixtureFault::drop().once(), false},
                                {"slow", FixtureFault::delay(5).once(), true}};
  int next = 20;
  QStringList added;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = shown();
    const QStringList beforeIDs = postIDs();
    const QString id = QStringLiteral("c1-p%1").arg(++next);
    added << id;
    QString error;
    ASSERT_GT(server->scenario().course("c1").appendChange(
                  {{QStringLiteral("put"), QStringLiteral("posts")},
                   {QStringLiteral("record"),
                    QVariantMap{{QStringLiteral("externalId"), id},
                                {QStringLiteral("title"), QStringLiteral("Late news")},
                                {QStringLiteral("message"), QStringLiteral("<p>Late news.</p>")},
                                {QStringLiteral("topic"), QStringLiteral("c1-t4")},
                                {QStringLiteral("publishDate"), QStringLiteral("2021-01-08T12:00:00.000 +0000")},
                                {QStringLiteral("rankForTopic"), next}}}},
                  &error),
              0)
        << error.toStdString();
    server->setFault(host, "GET", courses, c.fault);
    spinner->beginRefreshing();
    std::static_pointer_cast<EDUserPostsViewController>(list)->pulledToRefresh();
    if (c.arrives) {
      advance(2);
      processEvents();
      EXPECT_TRUE(spinner->isRefreshing()) << "the answer is still on its way";
      EXPECT_EQ(shown().toStdString(), before.toStdString());
    }
    ASSERT_TRUE(runUntil([&] { return !library->refreshingEnhancedCourses() && !spinner->isRefreshing(); }, 1));
    ASSERT_NO_FATAL_FAILURE(waitForSyncs());
    processEvents();
    if (c.arrives) {
      for (const QString &post : added) EXPECT_TRUE(shown().contains(post)) << post.toStdString() << " in " << shown().toStdString();
    } else {
      for (const QString &post : beforeIDs) EXPECT_TRUE(postIDs().contains(post)) << post.toStdString();
    }
  }
}

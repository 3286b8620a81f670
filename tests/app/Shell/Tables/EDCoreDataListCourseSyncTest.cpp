#include "CourseDirectoryFixture.h"
#include "FixtureCourse.h"
#include "StoreFixtureTest.h"

#include "Shell/Tables/EDCoreDataTableViewController.h"
#include "Shell/Tables/EDTableViewCell.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDPost.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

#include <QTimeZone>

using namespace lumora::test;

namespace {

class CoursePostsSetup : public EDFetchedResultsControllerSetupDelegate {
public:
  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *) override {
    return EDCourseLibrary::sharedInstance()->libraryMoc();
  }
  QString entityNameForController(EDCoreDataTableViewController *) override { return EDPost::entityName; }
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *) override {
    return NSPredicate::predicateWithFormat("course.courseID == %@", QStringLiteral("c1"));
  }
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *) override {
    return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("postID"), true)};
  }
  void clearCache() override { ++fetches; }
  int fetches = 0;
};

class CoursePostsList : public EDCoreDataTableViewController {
public:
  using EDCoreDataTableViewController::EDCoreDataTableViewController;
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &,
                                          const NSManagedObjectPtr &object) override {
    if (const auto post = std::dynamic_pointer_cast<EDPost>(object)) cell->textLabel()->setText(post->title());
  }
  QStringList shownTitles() {
    QStringList titles;
    const auto table = tableView();
    for (NSInteger r = 0; r < table->numberOfRowsInSection(0); ++r)
      if (auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)))
        titles << cell->textLabel()->text();
    return titles;
  }
};

} // namespace

class EDCoreDataListCourseSyncTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addCourseDirectoryRoutes(*server);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    raisedBefore = UITableView::raisesOnInconsistentUpdate();
    UITableView::setRaisesOnInconsistentUpdate(true);
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    list.reset();
    drainQueue(*library->syncQueue());
    UITableView::setRaisesOnInconsistentUpdate(raisedBefore);
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }
  void addPosts(int from, int to) {
    auto course = server->scenario().course(QStringLiteral("c1"));
    const QDateTime published(QDate(2014, 2, 20), QTime(9, 0), QTimeZone(0));
    for (int i = from; i < to; ++i)
      course.putRecord(CourseList::Posts, {{"externalId", QStringLiteral("p%1").arg(i, 2, 10, QChar('0'))},
                                           {"title", QStringLiteral("Post %1").arg(i)},
                                           {"message", "<p>Read</p>"},
                                           {"publishDate", published}});
  }
  void sync(const EDEnhancedCourseSyncPtr &operation) {
    library->syncQueue()->addOperation(operation);
    ASSERT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    processEvents();
    window->layoutIfNeeded();
  }

  std::shared_ptr<EDCourseLibrary> library;
  bool raisedBefore = false;
  UIWindowPtr window;
  std::shared_ptr<CoursePostsList> list;
};

// A list of the course's posts is on screen while the course syncs from the directory: the syncs'
// background inserts reach its rows through the change reports (no re-fetch while it shows),
// and the saves leave it stale for its next appearance, which fetches once.
TEST_F(EDCoreDataListCourseSyncTest, CourseSyncInsertsReachAVisibleList) {
  addPosts(0, 3);
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  auto setup = std::make_shared<CoursePostsSetup>();
  list = QVViewController::make<CoursePostsList>();
  list->setFetchedResultsControllerSetupDelegate(setup);
  window->setRootViewController(list);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  EXPECT_EQ(list->numberOfRows(), 0u);
  EXPECT_EQ(setup->fetches, 1);

  sync(std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(QStringLiteral("c1")))));
  sync(std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1")));
  EXPECT_EQ(list->shownTitles(), (QStringList{"Post 0", "Post 1", "Post 2"}));

  addPosts(3, 6);
  sync(std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1")));
  EXPECT_EQ(list->numberOfRows(), 6u);
  EXPECT_EQ(list->shownTitles().size(), 6);
  EXPECT_EQ(list->shownTitles().last(), "Post 5");
  EXPECT_EQ(setup->fetches, 1);
  // Every row's object is a live (fired) object of the main context.
  for (const auto &object : list->fetchedResultsController()->fetchedObjects()) {
    EXPECT_EQ(object->managedObjectContext(), library->libraryMoc());
    EXPECT_FALSE(object->isFault());
  }

  EXPECT_FALSE(list->resultsAreCurrent());
  list->viewWillAppear(false);
  EXPECT_EQ(setup->fetches, 2);
  EXPECT_EQ(list->numberOfRows(), 6u);
}

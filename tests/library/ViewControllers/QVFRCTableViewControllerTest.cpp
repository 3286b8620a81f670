#include "TouchWindowTest.h"

#include "ViewControllers/QVFRCTableViewController.h"
#include "ViewControllers/QVTableViewController.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <QDir>

#include <atomic>
#include <thread>

using namespace lumora::test;

namespace {

NSManagedObjectModelPtr QVFRCTableViewControllerTest_model() {
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("Course"))
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("term"), NSStringAttributeType)
      .attribute(QStringLiteral("rank"), NSInteger32AttributeType, {.defaultValue = 0});
  return b.build();
}

// The courses by rank, optionally in sections of their term.
class CourseSetup : public QVFRCTableViewControllerSetupSource {
public:
  QString entityNameForController(QVFRCTableViewController *) override { return entity; }
  NSManagedObjectContextPtr managedObjectContextForController(QVFRCTableViewController *) override {
    return context;
  }
  NSPredicatePtr predicateForController(QVFRCTableViewController *) override { return predicate; }
  std::vector<NSSortDescriptorPtr> sortDescriptorsForController(QVFRCTableViewController *) override {
    std::vector<NSSortDescriptorPtr> sort;
    if (!keyPath.isEmpty()) sort.push_back(NSSortDescriptor::sortDescriptorWithKey(keyPath, true));
    sort.push_back(NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true));
    return sort;
  }
  QString sectionNameKeyPathForController(QVFRCTableViewController *) override { return keyPath; }

  QString entity = QStringLiteral("Course");
  NSManagedObjectContextPtr context;
  NSPredicatePtr predicate;
  QString keyPath;
};

class CourseTable : public QVFRCTableViewController {
public:
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("course"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("course"));
    configureCellAtIndexPathWithObject(cell, path, fetchedResultsController()->objectAtIndexPath(path));
    return cell;
  }
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &,
                                          const NSManagedObjectPtr &object) override {
    ++configured;
    cell->textLabel()->setText(object->valueForKey(QStringLiteral("title")).toString());
  }
  // The titles on screen, section by section.
  QStringList shown() {
    tableView()->layoutIfNeeded();
    QStringList titles;
    for (const auto &cell : tableView()->visibleCells())
      titles << cell->textLabel()->text();
    return titles;
  }
  int configured = 0;
};

} // namespace

class QVFRCTableViewControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    QDir().mkpath(dataDir() + QStringLiteral("/Documents"));
    coordinator = std::make_shared<NSPersistentStoreCoordinator>(QVFRCTableViewControllerTest_model());
    NSErrorPtr error;
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, QString(),
                                                        dataDir() + QStringLiteral("/Documents/Courses.sqlite"), {},
                                                        &error));
    main = newContext();
    for (int i = 1; i <= 4; ++i)
      add(main, QStringLiteral("Course %1").arg(i), i * 10, i <= 2 ? QStringLiteral("Fall") : QStringLiteral("Spring"));
    save(main);
    setup = std::make_shared<CourseSetup>();
    setup->context = main;
    table = std::make_shared<CourseTable>();
    table->setFrcTableViewControllerSetupSource(setup);
  }
  void TearDown() override {
    window->setRootViewController(nullptr);
    table.reset();
    TouchWindowTest::TearDown();
  }
  NSManagedObjectContextPtr newContext() {
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
  }
  static NSManagedObjectPtr add(const NSManagedObjectContextPtr &context, const QString &title, int rank,
                                const QString &term = QStringLiteral("Fall")) {
    auto course = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Course"), context);
    course->setValue(title, QStringLiteral("title"));
    course->setValue(rank, QStringLiteral("rank"));
    course->setValue(term, QStringLiteral("term"));
    return course;
  }
  static void save(const NSManagedObjectContextPtr &context) {
    NSErrorPtr error;
    ASSERT_TRUE(context->save(&error));
  }
  void show() {
    window->setRootViewController(table);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  // Work in a context of its own on another thread; its save is merged into the main context on
  // the main thread, as the course library merges its operations' saves.
  void inBackground(const std::function<void(const NSManagedObjectContextPtr &)> &work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      auto context = newContext();
      int token = 0;
      NSNotificationCenter::defaultCenter()->addObserver(
          &token,
          [&](const NSNotification &n) {
            dispatch_sync(dispatch_get_main_queue(), [&] { main->mergeChangesFromContextDidSaveNotification(n); });
          },
          NSManagedObjectContextDidSaveNotification, NSNotificationObject(context).unowned());
      work(context);
      NSErrorPtr error;
      EXPECT_TRUE(context->save(&error));
      NSNotificationCenter::defaultCenter()->removeObserver(&token);
      done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
    worker.join();
  }

  NSPersistentStoreCoordinatorPtr coordinator;
  NSManagedObjectContextPtr main;
  std::shared_ptr<CourseSetup> setup;
  std::shared_ptr<CourseTable> table;
};

TEST_F(QVFRCTableViewControllerTest, TheTableFollowsABackgroundSaveMergedIntoItsContext) {
  show();
  EXPECT_EQ(table->shown(), (QStringList{"Course 1", "Course 2", "Course 3", "Course 4"}));
  EXPECT_EQ(table->numberOfRows(), 4u);
  inBackground([&](const NSManagedObjectContextPtr &context) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Course"));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true)});
    const auto courses = context->executeFetchRequest(request, nullptr);
    ASSERT_EQ(courses.size(), 4u);
    add(context, QStringLiteral("Course 2½"), 25);
    context->deleteObject(courses[0]);
    courses[2]->setValue(QStringLiteral("Course 3, renamed"), QStringLiteral("title"));
  });
  advance(1); // the rows' animations
  EXPECT_EQ(table->shown(), (QStringList{"Course 2", "Course 2½", "Course 3, renamed", "Course 4"}));
  EXPECT_EQ(table->tableView()->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table->indexForIndexPath(NSIndexPath::indexPathForRow(2, 0)), 2u);
}

TEST_F(QVFRCTableViewControllerTest, AMoveDeletesTheOldRowAndReloadsTheNewSectionInOneBatch) {
  setup->keyPath = QStringLiteral("term");
  show();
  ASSERT_EQ(table->tableView()->numberOfSections(), 2);
  EXPECT_EQ(table->shown(), (QStringList{"Course 1", "Course 2", "Course 3", "Course 4"}));
  EXPECT_EQ(table->indexForIndexPath(NSIndexPath::indexPathForRow(1, 1)), 3u);
  // Within a section: Course 1 goes after Course 2.
  auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Course"));
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true)});
  const auto courses = main->executeFetchRequest(request, nullptr);
  courses[0]->setValue(25, QStringLiteral("rank"));
  save(main);
  processEvents();
  advance(1);
  EXPECT_EQ(table->shown(), (QStringList{"Course 2", "Course 1", "Course 3", "Course 4"}));
  // Across sections, and a section that empties goes.
  courses[2]->setValue(QStringLiteral("Fall"), QStringLiteral("term"));
  courses[3]->setValue(QStringLiteral("Fall"), QStringLiteral("term"));
  save(main);
  processEvents();
  advance(1);
  EXPECT_EQ(table->tableView()->numberOfSections(), 1);
  EXPECT_EQ(table->shown(), (QStringList{"Course 2", "Course 1", "Course 3", "Course 4"}));
  // A section past the results is a programming error.
  EXPECT_THROW(table->numberOfRowsInSection(table->tableView(), 1), NSException);
}

TEST_F(QVFRCTableViewControllerTest, APredicateKeepsTheResultsCurrentAndNoneFetchesEveryTime) {
  table->view();
  table->performFetch();
  EXPECT_TRUE(table->resultsAreCurrent());
  table->fetchedResultsController();
  EXPECT_FALSE(table->resultsAreCurrent()); // no predicate: stale at every access
  table->reloadData(); // the table's own questions reach the controller too
  EXPECT_FALSE(table->resultsAreCurrent());

  setup->predicate = NSPredicate::predicateWithFormat("rank > %@", 15);
  table->reloadData();
  EXPECT_EQ(table->numberOfRows(), 3u);
  EXPECT_TRUE(table->resultsAreCurrent());
  setup->predicate = NSPredicate::predicateWithFormat("rank > %@", 15); // equal, another object
  table->fetchedResultsController();
  EXPECT_TRUE(table->resultsAreCurrent());
  // A save of the controller's context makes the results stale; another context's does not.
  auto other = newContext();
  add(other, QStringLiteral("Elsewhere"), 99);
  save(other);
  EXPECT_TRUE(table->resultsAreCurrent());
  add(main, QStringLiteral("Course 5"), 50);
  save(main);
  EXPECT_FALSE(table->resultsAreCurrent());
  table->resetFetchResultsCurrent(true);
  EXPECT_TRUE(table->resultsAreCurrent());

  // Another section key path makes another controller; the same source again changes nothing.
  const auto first = table->fetchedResultsController();
  setup->keyPath = QStringLiteral("term");
  const auto second = table->fetchedResultsController();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->sectionNameKeyPath(), "term");
  table->setFrcTableViewControllerSetupSource(setup);
  EXPECT_EQ(table->fetchedResultsController(), second);
  // Without an entity the controller is nil and the table empty.
  table->viewDidUnload();
  EXPECT_EQ(table->fetchedResultsController(), nullptr);
  auto lost = std::make_shared<CourseSetup>();
  table->setFrcTableViewControllerSetupSource(lost);
  lost->entity.clear();
  lost->context = main;
  EXPECT_EQ(table->fetchedResultsController(), nullptr);
  EXPECT_EQ(table->numberOfSectionsInTableView(table->tableView()), 0);
  EXPECT_EQ(table->numberOfRowsInSection(table->tableView(), 0), 0);
}

TEST_F(QVFRCTableViewControllerTest, ThePlainControllerOwnsItsTableAndANibMustGiveOne) {
  auto plain = std::make_shared<QVTableViewController>(UITableViewStyleGrouped);
  const auto tableView = std::dynamic_pointer_cast<UITableView>(plain->view());
  ASSERT_TRUE(tableView);
  EXPECT_EQ(plain->tableView(), tableView);
  EXPECT_EQ(tableView->style(), UITableViewStyleGrouped);
  EXPECT_EQ(plain->tableViewStyle(), UITableViewStyleGrouped);
  EXPECT_EQ(tableView->dataSource(), plain);
  EXPECT_EQ(tableView->delegate(), plain);
  EXPECT_FALSE(plain->clearsSelectionOnViewWillAppear());
  EXPECT_EQ(plain->numberOfRowsInSection(tableView, 0), 0);
  plain->setEditingAnimated(true, false);
  EXPECT_TRUE(tableView->isEditing());

  auto nib = std::make_shared<QVTableViewController>(QStringLiteral("CourseList"), nullptr);
  try {
    nib->view();
    FAIL() << "no exception";
  } catch (const NSException &e) {
    EXPECT_EQ(e.name(), NSInternalInconsistencyException);
    EXPECT_EQ(e.reason(), "-[UITableViewController loadView] loaded the \"CourseList\" nib but didn't get a UITableView.");
  }
}

TEST_F(QVFRCTableViewControllerTest, AppearingClearsTheSelectionOnlyWhenAsked) {
  class Numbers : public QVTableViewController {
  public:
    NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return 5; }
    UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override {
      return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("n"));
    }
  };
  auto numbers = std::make_shared<Numbers>();
  const auto reshow = [&] {
    window->setRootViewController(std::make_shared<UIViewController>());
    window->setRootViewController(numbers);
    window->layoutIfNeeded();
  };
  reshow();
  const auto tableView = numbers->tableView();
  ASSERT_EQ(tableView->numberOfRowsInSection(0), 5); // loaded as it first appeared
  const auto path = NSIndexPath::indexPathForRow(1, 0);
  tableView->selectRowAtIndexPathAnimatedScrollPosition(path, false, UITableViewScrollPositionNone);
  reshow();
  EXPECT_EQ(tableView->indexPathForSelectedRow(), path);
  numbers->setClearsSelectionOnViewWillAppear(true);
  reshow();
  EXPECT_FALSE(tableView->indexPathForSelectedRow());
  window->setRootViewController(nullptr);
}

#include "../../Library/CourseLibraryFixture.h"

#include "Shell/Tables/EDCoreDataTableViewController.h"
#include "Shell/Tables/EDSectionedEntitiesTableViewController.h"
#include "Shell/Tables/EDTableViewCell.h"

#include "CoreData/NSEntityDescription.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDTopic.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

#include <thread>

using namespace lumora::test;

namespace {

// The posts of one course, by title, optionally in sections of their week.
class PostListSetup : public EDFetchedResultsControllerSetupDelegate {
public:
  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *) override {
    return context;
  }
  QString entityNameForController(EDCoreDataTableViewController *) override { return entityName; }
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *) override { return predicate; }
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *) override {
    std::vector<NSSortDescriptorPtr> sort;
    if (!keyPath.isEmpty()) sort.push_back(NSSortDescriptor::sortDescriptorWithKey(keyPath, true));
    sort.push_back(NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true));
    return sort;
  }
  QString sectionNameKeyPathForController(EDCoreDataTableViewController *) override { return keyPath; }
  void clearCache() override { ++fetches; }
  void controllerDidReceiveDeleteForObject(EDCoreDataTableViewController *, const NSManagedObjectPtr &object) override {
    deleted.push_back(object->valueForKey(QStringLiteral("title")).toString());
  }

  NSManagedObjectContextPtr context;
  QString entityName = EDPost::entityName;
  NSPredicatePtr predicate = NSPredicate::predicateWithFormat("course.courseID == %@", QStringLiteral("c1"));
  QString keyPath;
  int fetches = 0;
  QStringList deleted;
};

class PostList : public EDCoreDataTableViewController {
public:
  using EDCoreDataTableViewController::EDCoreDataTableViewController;
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &path,
                                          const NSManagedObjectPtr &object) override {
    if (!object) return;
    cell->textLabel()->setText(object->valueForKey(QStringLiteral("title")).toString());
    configured.push_back(path);
  }
  // The titles the table's cells show, section by section.
  QStringList shownTitles() {
    QStringList titles;
    const auto table = tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s)
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
        if (auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, s)))
          titles << cell->textLabel()->text();
    return titles;
  }
  std::vector<NSIndexPath> configured;
};

// Lists over the shared course library's main context, shown in a window.
class CoreDataListTest : public CourseLibraryTest {
protected:
  void SetUp() override {
    CourseLibraryTest::SetUp();
    raisedBefore = UITableView::raisesOnInconsistentUpdate();
    UITableView::setRaisesOnInconsistentUpdate(true);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    setup = std::make_shared<PostListSetup>();
    setup->context = main;
    list = QVViewController::make<PostList>();
    list->setFetchedResultsControllerSetupDelegate(setup);
    course = addCourse(QStringLiteral("c1"));
  }
  void TearDown() override {
    window->setRootViewController(nullptr);
    list.reset();
    course.reset();
    UITableView::setRaisesOnInconsistentUpdate(raisedBefore);
    CourseLibraryTest::TearDown();
  }
  std::shared_ptr<EDPost> post(const QString &title, const QString &week = QStringLiteral("w1")) {
    auto p = addPost(course, title);
    p->setTitle(title);
    p->setWeekIdentifier(week);
    return p;
  }
  void show() {
    window->setRootViewController(list);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  std::shared_ptr<EDPost> postTitled(const QString &title) {
    for (const auto &o : list->fetchedResultsController()->fetchedObjects())
      if (o->valueForKey(QStringLiteral("title")).toString() == title) return std::dynamic_pointer_cast<EDPost>(o);
    return nullptr;
  }

  bool raisedBefore = false;
  UIWindowPtr window;
  std::shared_ptr<PostListSetup> setup;
  std::shared_ptr<PostList> list;
  std::shared_ptr<EDEnhancedCourse> course;
};

} // namespace

// Without a context or an entity name there is no controller: no section, no row.
TEST_F(CoreDataListTest, MissingContextOrEntityGivesAnEmptyList) {
  post("Intro");
  save();
  struct Case {
    bool context;
    QString entity;
  };
  for (const Case &c : {Case{false, EDPost::entityName}, Case{true, QString()}}) {
    auto setupCase = std::make_shared<PostListSetup>();
    setupCase->context = c.context ? main : nullptr;
    setupCase->entityName = c.entity;
    auto empty = QVViewController::make<PostList>();
    empty->setFetchedResultsControllerSetupDelegate(setupCase);
    empty->view();
    empty->reloadData();
    EXPECT_FALSE(empty->fetchedResultsController());
    EXPECT_EQ(empty->tableView()->numberOfSections(), 0);
    EXPECT_EQ(empty->numberOfRows(), 0u);
  }
}

// The results go stale with a new predicate, with a nil predicate at every access, with any
// context's save (this thread's or another's) and with the library's merge; a stale list fetches
// at its next reload (asking clearCache first), a current one does not.
TEST_F(CoreDataListTest, SavesAndPredicatesMakeTheResultsStale) {
  post("Intro");
  save();
  show();
  EXPECT_TRUE(list->resultsAreCurrent());
  EXPECT_EQ(setup->fetches, 1);
  list->reloadData();
  EXPECT_EQ(setup->fetches, 1);
  EXPECT_EQ(list->numberOfRows(), 1u);

  struct Case {
    const char *name;
    std::function<void()> trigger;
  };
  const Case cases[] = {
      {"another predicate",
       [&] { setup->predicate = NSPredicate::predicateWithFormat("course.courseID == %@", QStringLiteral("c2")); }},
      {"the same predicate again",
       [&] { setup->predicate = NSPredicate::predicateWithFormat("course.courseID == %@", QStringLiteral("c2")); }},
      {"a save of the main context",
       [&] {
         post("Later");
         save();
       }},
      {"a save on another thread",
       [&] {
         std::thread([&] {
           auto other = library->libraryDb()->newManagedObjectContext();
           auto course2 = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(
               EDEnhancedCourse::entityName, other);
           course2->setCourseID(QStringLiteral("c9"));
           NSErrorPtr error;
           EXPECT_TRUE(other->save(&error));
         }).join();
       }},
      {"the library's merge",
       [&] {
         NSNotificationCenter::defaultCenter()->postNotificationName(
             EDCourseLibaryManagedObjectContextDidMergeUpdateNotification, NSNotificationObject(main));
       }},
  };
  const bool staleAfter[] = {true, false, true, true, true};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    list->reloadData();
    ASSERT_TRUE(list->resultsAreCurrent());
    cases[i].trigger();
    list->fetchedResultsController();
    EXPECT_EQ(!list->resultsAreCurrent(), staleAfter[i]) << cases[i].name;
    const int before = setup->fetches;
    list->reloadData();
    EXPECT_EQ(setup->fetches - before, staleAfter[i] ? 1 : 0) << cases[i].name;
  }
  processEvents();

  // No predicate: stale after every access, so every reload fetches.
  setup->predicate = nullptr;
  for (int i = 0; i < 3; ++i) {
    const int before = setup->fetches;
    list->reloadData();
    EXPECT_EQ(setup->fetches, before + 1);
    EXPECT_FALSE(list->resultsAreCurrent() && (list->fetchedResultsController(), list->resultsAreCurrent()));
  }
}

// Changes reach the shown rows one by one within one batch the table checks: an insert comes in,
// a delete slides left and is told to the setup delegate, a move fades out and in, an update
// refills its cell.
TEST_F(CoreDataListTest, ChangesReachTheRowsOneByOne) {
  for (const char *title : {"B", "D", "F"})
    post(title);
  save();
  show();
  ASSERT_EQ(list->shownTitles(), (QStringList{"B", "D", "F"}));
  const auto table = list->tableView();
  const auto cellAt = [&](NSInteger row) { return table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)); };

  post("C");
  main->processPendingChanges();
  window->layoutIfNeeded();
  EXPECT_EQ(list->shownTitles(), (QStringList{"B", "C", "D", "F"}));

  const UITableViewCellPtr leaving = cellAt(3);
  main->deleteObject(postTitled("F"));
  main->processPendingChanges();
  EXPECT_EQ(setup->deleted, QStringList{"F"});
  EXPECT_EQ(leaving->frame().origin.x, -leaving->frame().size.width);
  EXPECT_EQ(leaving->alpha(), 1);
  advance(1);

  const UITableViewCellPtr moving = cellAt(0);
  postTitled("B")->setTitle(QStringLiteral("E"));
  main->processPendingChanges();
  EXPECT_EQ(moving->frame().origin.x, 0);
  EXPECT_EQ(moving->alpha(), 0);
  advance(1);
  window->layoutIfNeeded();
  EXPECT_EQ(list->shownTitles(), (QStringList{"C", "D", "E"}));

  list->configured.clear();
  postTitled("D")->setValue(true, QStringLiteral("read"));
  main->processPendingChanges();
  EXPECT_EQ(list->configured, std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(1, 0)});
  EXPECT_EQ(list->numberOfRows(), 3u);
  EXPECT_EQ(list->indexForIndexPath(NSIndexPath::indexPathForRow(2, 0)), 2u);
}

// Sections by week: after a change, the last row of every section but the last hides its
// separator; a new key path rebuilds the controller on the next access.
TEST_F(CoreDataListTest, SectionsHideTheirLastSeparatorAndAKeyPathRebuilds) {
  for (const auto &[title, week] : {std::pair{"A", "w1"}, {"B", "w1"}, {"C", "w2"}, {"D", "w2"}})
    post(title, week);
  save();
  list->setHidesLastSeparatorInSection(true);
  show();
  const NSFetchedResultsControllerPtr flat = list->fetchedResultsController();
  EXPECT_EQ(list->tableView()->numberOfSections(), 1);

  setup->keyPath = QStringLiteral("weekIdentifier");
  const NSFetchedResultsControllerPtr sectioned = list->fetchedResultsController();
  EXPECT_NE(sectioned, flat);
  EXPECT_EQ(sectioned->sectionNameKeyPath(), "weekIdentifier");
  EXPECT_EQ(list->fetchedResultsController(), sectioned);
  list->reloadData();
  window->layoutIfNeeded();
  ASSERT_EQ(list->tableView()->numberOfSections(), 2);
  EXPECT_EQ(list->indexForIndexPath(NSIndexPath::indexPathForRow(1, 1)), 3u);

  post("E", "w3");
  main->processPendingChanges();
  window->layoutIfNeeded();
  const auto table = list->tableView();
  ASSERT_EQ(table->numberOfSections(), 3);
  QStringList hidden;
  for (NSInteger s = 0; s < 3; ++s)
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
      if (auto cell = std::dynamic_pointer_cast<EDTableViewCell>(
              table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, s))))
        if (cell->hideCustomSeparator()) hidden << cell->textLabel()->text();
  EXPECT_EQ(hidden, (QStringList{"B", "D"}));
}

// Another context of the list's store saves new objects: each is looked up in the list's context
// on the main queue and its fault fired there; one deleted again before that is skipped.
TEST_F(CoreDataListTest, BackgroundInsertsAreTouchedOnTheMainQueue) {
  // A main-thread context of the store that merges nothing by itself.
  const NSManagedObjectContextPtr listContext = library->libraryDb()->newManagedObjectContext();
  setup->context = listContext;
  setup->predicate = nullptr;
  save();
  show();
  std::vector<NSManagedObjectIDPtr> kept, gone;
  std::thread([&] {
    auto other = library->libraryDb()->newManagedObjectContext();
    NSErrorPtr error;
    for (const char *title : {"One", "Two", "Gone"}) {
      auto p = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, other);
      p->setPostID(QString::fromLatin1(title));
      p->setTitle(QString::fromLatin1(title));
    }
    EXPECT_TRUE(other->save(&error));
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
    for (const auto &p : other->executeFetchRequest(request, &error))
      (p->valueForKey(QStringLiteral("title")).toString() == "Gone" ? gone : kept).push_back(p->objectID());
    other->deleteObject(other->existingObjectWithID(gone.front(), &error));
    EXPECT_TRUE(other->save(&error));
  }).join();
  ASSERT_EQ(kept.size(), 2u);
  for (const auto &id : kept)
    EXPECT_FALSE(listContext->objectRegisteredForID(id));
  processEvents();
  for (const auto &id : kept) {
    const auto object = listContext->objectRegisteredForID(id);
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->isFault());
  }
  EXPECT_FALSE(listContext->objectRegisteredForID(gone.front()));
}

// --- the sectioned variant

namespace {

class EntitiesSetup : public EDSectionedEntitiesControllerDelegate {
public:
  QStringList entityNamesForController(EDSectionedEntitiesTableViewController *) override { return names; }
  NSManagedObjectContextPtr managedObjectContextForController(EDSectionedEntitiesTableViewController *) override {
    return context;
  }
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForControllerSectionEntityName(EDSectionedEntitiesTableViewController *,
                                                const QString &entityName) override {
    return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(
        entityName == EDTopic::entityName ? QStringLiteral("name") : QStringLiteral("title"), true)};
  }
  QStringList names{EDPost::entityName, EDTopic::entityName, EDMaterial::entityName};
  NSManagedObjectContextPtr context;
};

class EntitiesList : public EDSectionedEntitiesTableViewController {
public:
  using EDSectionedEntitiesTableViewController::EDSectionedEntitiesTableViewController;
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &, const NSIndexPath &path,
                                          const NSManagedObjectPtr &object) override {
    const auto material = std::dynamic_pointer_cast<EDMaterial>(object);
    configured.emplace_back(path, material ? material->title() : QString());
  }
  std::vector<std::pair<NSIndexPath, QString>> configured;
};

} // namespace

// One section per entity with rows (an empty one gives none); an update report finds the section
// of its populated controller, and a report from a controller of an unknown entity is ignored.
TEST_F(CoreDataListTest, SectionedEntitiesMapReportsToPopulatedSections) {
  post("Intro");
  auto material =
      NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName, main);
  material->setTitle(QStringLiteral("Slides"));
  material->setCourse(course);
  save();
  auto entitiesSetup = std::make_shared<EntitiesSetup>();
  entitiesSetup->context = main;
  auto entities = QVViewController::make<EntitiesList>();
  entities->setSectionedEntitiesDelegate(entitiesSetup);
  window->setRootViewController(entities);
  window->makeKeyAndVisible();
  entities->viewDidAppear(false);
  window->layoutIfNeeded();
  ASSERT_EQ(entities->tableView()->numberOfSections(), 2);
  EXPECT_EQ(entities->entityNameForSectionIndex(0), EDPost::entityName);
  EXPECT_EQ(entities->entityNameForSectionIndex(1), EDMaterial::entityName);
  EXPECT_TRUE(entities->entityNameForSectionIndex(2).isNull());
  EXPECT_EQ(entities->numberOfRows(), 2u);
  EXPECT_FALSE(entities->objectAtIndexPath(NSIndexPath::indexPathForRow(0, 2)));

  entities->configured.clear();
  const auto &materials = entities->fetchedResultsControllers()[2];
  entities->didChangeObject(materials.get(), material, NSIndexPath::indexPathForRow(0, 0), NSFetchedResultsChangeUpdate,
                            NSIndexPath::indexPathForRow(0, 0));
  ASSERT_EQ(entities->configured.size(), 1u);
  EXPECT_EQ(entities->configured[0].first, NSIndexPath::indexPathForRow(0, 1));
  EXPECT_EQ(entities->configured[0].second, "Slides");

  entities->configured.clear();
  auto foreign = std::make_shared<NSFetchedResultsController>(
      NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName), main);
  entities->didChangeObject(foreign.get(), course, NSIndexPath::indexPathForRow(0, 0), NSFetchedResultsChangeUpdate,
                            NSIndexPath::indexPathForRow(0, 0));
  EXPECT_TRUE(entities->configured.empty());

  // A topic arrives: its section comes between the other two at the end of the batch.
  auto topic = NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName, main);
  topic->setName(QStringLiteral("Waves"));
  topic->setCourse(course);
  main->processPendingChanges();
  EXPECT_EQ(entities->tableView()->numberOfSections(), 3);
  EXPECT_EQ(entities->entityNameForSectionIndex(1), EDTopic::entityName);
}

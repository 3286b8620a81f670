// The library's course source over the course store: the abstract answers, building on the first
// question, rebuilding when the section key path changes, change messages, courses un-hidden by a
// background save and the manual order after a drag.

#include "../../Library/CourseLibraryFixture.h"

#include "Bookshelf/QVCoreDataLibraryBooksDataSource.h"
#include "Controllers/Library/EDLibraryViewDataSource.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"
#include "Foundation/NSNotificationCenter.h"
#include "Model/EDBaseCourse.h"

#include <atomic>

using namespace lumora::test;

namespace {

// A shelf or list screen: shown courses, by sortOrder (highest first) or by institution.
class ShelfDelegate : public QVLibraryBooksDataSourceDelegate {
public:
  QString sectionKeyPath;
  bool answersChanges = true;
  int sectionKeyPathQuestions = 0;
  int willChange = 0, didChange = 0;
  std::vector<std::pair<int, QString>> changes; // kind, course ID

  std::vector<NSSortDescriptorPtr> sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &) override {
    if (!sectionKeyPath.isNull()) return {NSSortDescriptor::sortDescriptorWithKey(sectionKeyPath, true),
                                          NSSortDescriptor::sortDescriptorWithKey("courseID", true)};
    return {NSSortDescriptor::sortDescriptorWithKey("sortOrder", false)};
  }
  QString sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &) override {
    ++sectionKeyPathQuestions;
    return sectionKeyPath;
  }
  NSPredicatePtr predicateForDataSource(const QVLibraryBooksDataSourcePtr &) override {
    return NSPredicate::predicateWithFormat("hidden == 0");
  }
  bool respondsToDataSourceWillChangeContent() const override { return answersChanges; }
  void dataSourceWillChangeContent(const QVLibraryBooksDataSourcePtr &) override { ++willChange; }
  bool respondsToDidChangeObject() const override { return answersChanges; }
  void didChangeObjectAtIndexPathForChangeTypeNewIndexPath(const QVLibraryBooksDataSourcePtr &,
                                                           const NSManagedObjectPtr &object,
                                                           const std::optional<NSIndexPath> &, int kind,
                                                           const std::optional<NSIndexPath> &) override {
    changes.emplace_back(kind, std::static_pointer_cast<EDBaseCourse>(object)->courseID());
  }
  bool respondsToDataSourceDidChangeContent() const override { return answersChanges; }
  void dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &) override { ++didChange; }
};

class EDLibraryViewDataSourceTest : public CourseLibraryTest {
protected:
  EDLibraryViewDataSourcePtr makeSource() {
    auto source = EDLibraryViewDataSource::make();
    source->setEntityName("EDBaseCourse");
    source->setMoc(main);
    return source;
  }
  static QStringList shelfIDs(const QVLibraryBooksDataSourcePtr &source) {
    QStringList ids;
    for (const auto &object : source->allObjects()) ids << std::static_pointer_cast<EDBaseCourse>(object)->courseID();
    return ids;
  }
  // Sets a course's hidden flag in a context of the sync queue's thread and saves it there; with
  // `merged` the course library merges that save as the syncs have it do.
  void unhideInBackground(const QString &courseID, bool merged) {
    std::atomic<bool> done{false};
    auto library = this->library;
    library->syncQueue()->addOperationWithBlock([library, courseID, merged, &done] {
      auto context = library->libraryDb()->newManagedObjectContext();
      const void *token = context.get();
      if (merged)
        NSNotificationCenter::defaultCenter()->addObserver(
            token, [library](const NSNotification &n) { library->mergeChangesFromContextDidSaveNotification(n); },
            NSManagedObjectContextDidSaveNotification, NSNotificationObject(context));
      auto request = NSFetchRequest::fetchRequestWithEntityName("EDBaseCourse");
      request->setPredicate(NSPredicate::predicateWithFormat("courseID == %@", courseID));
      NSErrorPtr error;
      for (const auto &object : context->executeFetchRequest(request, &error))
        std::static_pointer_cast<EDBaseCourse>(object)->setHidden(0);
      EXPECT_TRUE(context->save(&error));
      NSNotificationCenter::defaultCenter()->removeObserver(token);
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }, 0));
    processEvents();
  }
};

TEST_F(EDLibraryViewDataSourceTest, AbstractSourceAndMissingPiecesAnswerNothing) {
  auto abstract = std::make_shared<QVLibraryBooksDataSource>();
  abstract->reloadData();
  EXPECT_EQ(abstract->sectionsCount(), 0u);
  EXPECT_EQ(abstract->numberOfObjectsInSection(0), 0u);
  EXPECT_TRUE(abstract->allObjects().empty());
  EXPECT_EQ(abstract->objectAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), nullptr);

  addCourse("c1");
  save();
  auto delegate = std::make_shared<ShelfDelegate>();
  // The application's source builds nothing without a delegate...
  auto source = makeSource();
  EXPECT_EQ(source->sectionsCount(), 0u);
  EXPECT_EQ(source->fetchedResultsController(), nullptr);
  // ...nor the kit's without a context, which also drops the controller it had.
  auto plain = std::make_shared<QVCoreDataLibraryBooksDataSource>();
  plain->setEntityName("EDBaseCourse");
  plain->setDelegate(delegate);
  EXPECT_EQ(plain->sectionsCount(), 0u);
  plain->setMoc(main);
  EXPECT_EQ(plain->sectionsCount(), 1u);
  plain->setMoc(nullptr);
  EXPECT_EQ(plain->fetchedResultsController(), nullptr);
  EXPECT_TRUE(plain->currentSectionNameKeyPath().isNull());

  // Out-of-range sections answer 0 and nil.
  source->setDelegate(delegate);
  EXPECT_EQ(source->numberOfObjectsInSection(0), 1u);
  EXPECT_EQ(source->numberOfObjectsInSection(1), 0u);
  EXPECT_EQ(source->numberOfObjectsInSection(-1), 0u);
  EXPECT_TRUE(source->objectsInSection(5).empty());
  EXPECT_TRUE(source->nameForSection(-1).isNull());

  EXPECT_EQ(QVCoreDataLibraryBooksDataSource::changeKindForFetchedResultsChangeType(3), 3);
  EXPECT_EQ(QVCoreDataLibraryBooksDataSource::changeKindForFetchedResultsChangeType(9), 0);
}

// Shelf and list delegates share one source: swapping to a sectioned list rebuilds the controller
// once, swapping to another unsectioned delegate keeps it.
TEST_F(EDLibraryViewDataSourceTest, DelegatesSwapAndASectionKeyRebuildsOnce) {
  for (auto [id, order, institution] : {std::tuple{"c1", 3000, "Aldwick"}, {"c2", 2000, "Brennor"},
                                        {"c3", 1000, "Aldwick"}}) {
    auto course = addCourse(id);
    course->setSortOrder(order);
    course->setInstitutionName(institution);
  }
  addCourse("gone", 3)->setSortOrder(9000);
  save();
  auto source = makeSource();
  auto shelf = std::make_shared<ShelfDelegate>();
  source->setDelegate(shelf);
  source->reloadData(); // before the first question: nothing to reload
  EXPECT_EQ(source->existingFetchedResultsController(), nullptr);
  EXPECT_EQ(shelfIDs(source), QStringList({"c1", "c2", "c3"}));
  const auto shelfController = source->fetchedResultsController();

  auto otherShelf = std::make_shared<ShelfDelegate>();
  source->setDelegate(otherShelf);
  source->reloadData();
  EXPECT_EQ(source->fetchedResultsController(), shelfController);

  auto list = std::make_shared<ShelfDelegate>();
  list->sectionKeyPath = "institutionName";
  source->setDelegate(list);
  source->reloadData();
  const auto listController = source->fetchedResultsController();
  EXPECT_NE(listController, shelfController);
  EXPECT_EQ(source->currentSectionNameKeyPath(), "institutionName");
  ASSERT_EQ(source->sectionsCount(), 2u);
  EXPECT_EQ(source->nameForSection(0), "Aldwick");
  EXPECT_EQ(source->numberOfObjectsInSection(0), 2u);
  source->reloadData();
  EXPECT_EQ(source->fetchedResultsController(), listController);

  source->setDelegate(shelf);
  source->reloadData();
  EXPECT_TRUE(source->currentSectionNameKeyPath().isNull());
  EXPECT_EQ(source->sectionsCount(), 1u);

  // Changes go to the delegate that answers them, the new one after a swap.
  auto course = addCourse("c4");
  course->setSortOrder(5000);
  save();
  processEvents();
  ASSERT_EQ(shelf->changes.size(), 1u);
  EXPECT_EQ(shelf->changes[0], std::make_pair(int(QVLibraryBooksChangeInsert), QString("c4")));
  EXPECT_EQ(shelf->willChange, 1);
  EXPECT_EQ(shelf->didChange, 1);
  EXPECT_TRUE(list->changes.empty());
  EXPECT_EQ(shelfIDs(source).first(), "c4");
}

// A background sync un-hides a course: it joins the shelf once, whether the course library merged
// the save into the main context first or not. A save of other objects does nothing.
TEST_F(EDLibraryViewDataSourceTest, BackgroundSaveUnhidingACourseBringsItOntoTheShelf) {
  addCourse("shown")->setSortOrder(1000);
  addCourse("merged", 2)->setSortOrder(2000);
  addCourse("unmerged", 2)->setSortOrder(3000);
  save();
  auto source = makeSource();
  auto shelf = std::make_shared<ShelfDelegate>();
  source->setDelegate(shelf);
  EXPECT_EQ(shelfIDs(source), QStringList({"shown"}));

  unhideInBackground("merged", true);
  EXPECT_EQ(shelfIDs(source), QStringList({"merged", "shown"}));
  unhideInBackground("unmerged", false);
  EXPECT_EQ(shelfIDs(source), QStringList({"unmerged", "merged", "shown"}));
  int inserts = 0;
  for (const auto &[kind, id] : shelf->changes) inserts += kind == QVLibraryBooksChangeInsert;
  EXPECT_EQ(inserts, 2);

  // Without a delegate the application's source neither builds nor follows saves.
  auto idle = makeSource();
  addCourse("later", 2);
  save();
  unhideInBackground("later", false);
  EXPECT_EQ(idle->existingFetchedResultsController(), nullptr);
}

// A drag to a new place on the shelf writes one or two sort keys and the shelf shows the new order.
TEST_F(EDLibraryViewDataSourceTest, DragWritesOneOrTwoKeys) {
  const QStringList ids = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < ids.size(); ++i) addCourse(ids[i])->setSortOrder(5000 - 1000 * i);
  save();
  auto source = makeSource();
  auto shelf = std::make_shared<ShelfDelegate>();
  source->setDelegate(shelf);
  ASSERT_EQ(shelfIDs(source), ids);

  struct Case {
    QStringList order;
    int keysWritten;
  };
  for (const Case &drag : {Case{{"a", "d", "b", "c", "e"}, 1}, Case{{"d", "b", "a", "c", "e"}, 2}}) {
    std::vector<std::shared_ptr<EDBaseCourse>> courses;
    std::map<QString, quint64> before;
    for (const auto &object : source->allObjects()) {
      auto course = std::static_pointer_cast<EDBaseCourse>(object);
      before[course->courseID()] = course->sortOrder();
    }
    for (const QString &id : drag.order)
      for (const auto &object : source->allObjects())
        if (std::static_pointer_cast<EDBaseCourse>(object)->courseID() == id)
          courses.push_back(std::static_pointer_cast<EDBaseCourse>(object));
    library->reSortKeysForCourses(courses);
    processEvents();
    int written = 0;
    for (const auto &course : courses) written += course->sortOrder() != before[course->courseID()];
    EXPECT_EQ(written, drag.keysWritten) << drag.order.join(',').toStdString();
    EXPECT_EQ(shelfIDs(source), drag.order);
    EXPECT_FALSE(main->hasChanges());
  }
}

} // namespace

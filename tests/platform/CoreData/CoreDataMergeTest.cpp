// Conflicts between contexts, notifications, merging a background save and the fetched-results
// controller that follows it.

#include "CoreDataFixture.h"

#include "CoreData/NSFetchedResultsController.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace lumora::test {
namespace {

class CoreDataMergeTest : public CoreDataTest {
protected:
  // `main`'s materials saved with these titles, and a fetched controller over them by title that
  // reports to `delegate`.
  std::shared_ptr<NSFetchedResultsController>
  fetchedTitles(const NSManagedObjectContextPtr &main, std::initializer_list<const char *> titles,
                const std::shared_ptr<NSFetchedResultsControllerDelegate> &delegate) {
    for (const char *title : titles)
      insert(main, QStringLiteral("Material"), {{QStringLiteral("title"), QString::fromLatin1(title)}});
    mustSave(main);
    auto controller = std::make_shared<NSFetchedResultsController>(
        request(QStringLiteral("Material"), nullptr,
                {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)}),
        main);
    controller->setDelegate(delegate);
    EXPECT_TRUE(controller->performFetch(nullptr));
    return controller;
  }
};

// The did-save user info of `work`, done in a context of its own on another thread and saved.
QVariantMap savedOnAnotherThread(const std::function<NSManagedObjectContextPtr()> &newContext,
                                 const std::function<void(const NSManagedObjectContextPtr &)> &work) {
  QVariantMap saved;
  std::thread([&] {
    auto context = newContext();
    int token = 0;
    NSNotificationCenter::defaultCenter()->addObserver(
        &token, [&](const NSNotification &n) { saved = n.userInfo(); }, NSManagedObjectContextDidSaveNotification,
        NSNotificationObject(context).unowned());
    work(context);
    NSErrorPtr error;
    EXPECT_TRUE(context->save(&error));
    NSNotificationCenter::defaultCenter()->removeObserver(&token);
  }).join();
  return saved;
}

// The conflicts a failed save reports; none when it failed otherwise.
QVariantList saveConflicts(const NSErrorPtr &error) {
  if (!error || error->code() != NSManagedObjectMergeError) return {};
  return error->userInfo().value(NSPersistentStoreSaveConflictsErrorKey).toList();
}

TEST_F(CoreDataMergeTest, MergePoliciesSettleConcurrentSavesByRowVersion) {
  struct Case {
    NSMergePolicyType policy;
    bool saves;
    QString title;
    qlonglong size;
    int state;
  } cases[] = {
      {NSErrorMergePolicy, false, QStringLiteral("A"), 1, 1},
      {NSMergeByPropertyStoreTrumpMergePolicy, true, QStringLiteral("A"), 2, 1},
      {NSMergeByPropertyObjectTrumpMergePolicy, true, QStringLiteral("B"), 2, 1},
      {NSOverwriteMergePolicy, true, QStringLiteral("B"), 2, 0},
      {NSRollbackMergePolicy, true, QStringLiteral("A"), 1, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(int(c.policy));
    auto setup = newContext();
    auto row = insert(setup, QStringLiteral("Material"),
                      {{QStringLiteral("title"), QStringLiteral("t")},
                       {QStringLiteral("size"), 1},
                       {QStringLiteral("downloadState"), 0}});
    mustSave(setup);
    auto a = newContext();
    auto b = newContext();
    auto inA = a->existingObjectWithID(row->objectID(), nullptr);
    auto inB = b->existingObjectWithID(row->objectID(), nullptr);
    ASSERT_TRUE(inA && inB);
    inA->setValue(QStringLiteral("A"), QStringLiteral("title"));
    inA->setValue(1, QStringLiteral("downloadState"));
    mustSave(a);
    inB->setValue(QStringLiteral("B"), QStringLiteral("title"));
    inB->setValue(2, QStringLiteral("size"));
    b->setMergePolicy(c.policy);
    NSErrorPtr error;
    EXPECT_EQ(b->save(&error), c.saves);
    if (!c.saves) {
      EXPECT_EQ(saveConflicts(error).size(), 1);
      EXPECT_TRUE(b->hasChanges());
    }
    auto check = newContext()->existingObjectWithID(row->objectID(), nullptr);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->valueForKey(QStringLiteral("title")).toString(), c.title);
    EXPECT_EQ(check->valueForKey(QStringLiteral("size")).toLongLong(), c.size);
    EXPECT_EQ(check->valueForKey(QStringLiteral("downloadState")).toInt(), c.state);
    // After a successful save the context and the store agree and the next save has no conflict.
    if (c.saves) {
      EXPECT_EQ(inB->valueForKey(QStringLiteral("title")).toString(), c.title);
      inB->setValue(QStringLiteral("again"), QStringLiteral("title"));
      b->setMergePolicy(NSErrorMergePolicy);
      mustSave(b);
    }
  }
}

// A row whose only change is to a to-many set (a member added from the other side) still gets
// its next version, and a save that finds it moved on since settles it as any other conflict.
TEST_F(CoreDataMergeTest, ARowChangedOnlyInItsSetsGetsItsVersionAndItsConflicts) {
  struct Case {
    const char *what;
    bool movedOn; // another context saves the course first
    NSMergePolicyType policy;
    bool saves;
    qlonglong version; // the course's stored version afterwards
    const char *title;
  } cases[] = {
      {"alone", false, NSErrorMergePolicy, true, 2, "t"},
      {"moved on, error", true, NSErrorMergePolicy, false, 2, "A"},
      {"moved on, merged", true, NSMergeByPropertyObjectTrumpMergePolicy, true, 3, "A"},
      {"moved on, rolled back", true, NSRollbackMergePolicy, true, 2, "A"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = QString::fromLatin1(c.what);
    auto setup = newContext();
    auto course = insert(setup, QStringLiteral("EnhancedCourse"),
                         {{QStringLiteral("courseID"), id}, {QStringLiteral("title"), QStringLiteral("t")}});
    mustSave(setup);
    auto b = newContext();
    auto inB = b->existingObjectWithID(course->objectID(), nullptr);
    ASSERT_TRUE(inB);
    if (c.movedOn) {
      auto a = newContext();
      a->existingObjectWithID(course->objectID(), nullptr)->setValue(QStringLiteral("A"), QStringLiteral("title"));
      mustSave(a);
    }
    auto material = insert(b, QStringLiteral("Material"), {{QStringLiteral("title"), id}});
    material->setValue(inB, QStringLiteral("course"));
    b->setMergePolicy(c.policy);
    NSErrorPtr error;
    EXPECT_EQ(b->save(&error), c.saves);
    if (!c.saves) {
      const QVariantList conflicts = saveConflicts(error);
      ASSERT_EQ(conflicts.size(), 1);
      EXPECT_TRUE(NSManagedObjectIDEqual(
          conflicts.front().toMap().value(QStringLiteral("sourceObject")).value<NSManagedObjectIDPtr>(),
          course->objectID()));
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT c.Z_OPT, c.ZTITLE, (SELECT COUNT(*) FROM ZMATERIAL m WHERE m.ZR_COURSE = c.Z_PK) "
                       "FROM ZBASECOURSE c WHERE c.ZCOURSEID = ?",
                       -1, &st, nullptr);
    const QByteArray key = id.toUtf8();
    sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), c.version);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))), QString::fromLatin1(c.title));
    EXPECT_EQ(sqlite3_column_int(st, 2), c.saves ? 1 : 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Saved: the context holds the version it wrote, so its next change saves without a conflict.
    if (c.saves) {
      inB->setValue(QStringLiteral("again"), QStringLiteral("title"));
      b->setMergePolicy(NSErrorMergePolicy);
      mustSave(b);
    }
  }
}

TEST_F(CoreDataMergeTest, NotificationsCarryTheChangedObjects) {
  auto context = newContext();
  QStringList seen;
  QVariantMap didSave;
  auto center = NSNotificationCenter::defaultCenter();
  int marker = 0;
  center->addObserver(
      &marker,
      [&](const NSNotification &n) {
        seen << n.name();
        if (n.name() == NSManagedObjectContextDidSaveNotification) didSave = n.userInfo();
      },
      QString(), NSNotificationObject(context).unowned());
  auto course = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c")}});
  processEvents(); // the end of the event reports the insert
  ASSERT_EQ(seen, QStringList{NSManagedObjectContextObjectsDidChangeNotification});
  mustSave(context);
  EXPECT_EQ(seen.mid(1),
            (QStringList{NSManagedObjectContextWillSaveNotification, NSManagedObjectContextDidSaveNotification}));
  auto inserted = NSManagedObjectContext::objectsInUserInfo(didSave, NSInsertedObjectsKey);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_FALSE(inserted[0]->objectID()->isTemporaryID());
  course->setValue(QStringLiteral("x"), QStringLiteral("title"));
  context->deleteObject(course);
  mustSave(context);
  EXPECT_EQ(NSManagedObjectContext::objectsInUserInfo(didSave, NSDeletedObjectsKey).size(), 1u);
  EXPECT_TRUE(NSManagedObjectContext::objectsInUserInfo(didSave, NSUpdatedObjectsKey).empty());
  center->removeObserver(&marker);
}

// Records a controller's callbacks as text.
class Recorder : public NSFetchedResultsControllerDelegate {
public:
  QStringList calls;
  static QString path(const std::optional<NSIndexPath> &p) {
    return p ? QStringLiteral("%1.%2").arg(p->section()).arg(p->row()) : QStringLiteral("-");
  }
  void controllerWillChangeContent(NSFetchedResultsController *) override { calls << QStringLiteral("will"); }
  void didChangeSection(NSFetchedResultsController *, const NSFetchedResultsSectionInfoPtr &section, NSUInteger index,
                        NSFetchedResultsChangeType type) override {
    calls << QStringLiteral("section %1 %2 %3")
                 .arg(type == NSFetchedResultsChangeInsert ? "insert" : "delete")
                 .arg(index)
                 .arg(section->name());
  }
  void didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &from, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &to) override {
    static const char *names[] = {"", "insert", "delete", "move", "update"};
    calls << QStringLiteral("%1 %2 %3>%4")
                 .arg(names[type], object->valueForKey(QStringLiteral("title")).toString(), path(from), path(to));
  }
  void controllerDidChangeContent(NSFetchedResultsController *) override { calls << QStringLiteral("did"); }
};

TEST_F(CoreDataMergeTest, BackgroundSaveMergedIntoMainMovesSectionedResults) {
  auto main = newContext();
  main->setMergePolicy(NSMergeByPropertyStoreTrumpMergePolicy);
  auto physics = insert(main, QStringLiteral("EnhancedCourse"),
                        {{QStringLiteral("courseID"), QStringLiteral("p")},
                         {QStringLiteral("title"), QStringLiteral("Physics")},
                         {QStringLiteral("inSession"), true}});
  auto art = insert(main, QStringLiteral("LegacyCourse"),
                    {{QStringLiteral("courseID"), QStringLiteral("a")},
                     {QStringLiteral("title"), QStringLiteral("Art")},
                     {QStringLiteral("inSession"), true}});
  auto ann = insert(main, QStringLiteral("Instructor"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
  ann->addObjectForKey(physics, QStringLiteral("courses"));
  ann->addObjectForKey(art, QStringLiteral("courses"));
  for (auto [course, title] : {std::pair{physics, "a"}, std::pair{physics, "b"}, std::pair{art, "c"}})
    insert(main, QStringLiteral("Material"), {{QStringLiteral("title"), QString::fromUtf8(title)}})
        ->setValue(course, QStringLiteral("course"));
  mustSave(main);
  processEvents();

  auto fetch =
      request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("course.inSession == YES")),
              {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("course.title"), true),
               NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)});
  auto controller = std::make_shared<NSFetchedResultsController>(fetch, main, QStringLiteral("course.title"));
  auto recorder = std::make_shared<Recorder>();
  controller->setDelegate(recorder);
  ASSERT_TRUE(controller->performFetch(nullptr));
  ASSERT_EQ(controller->sections().size(), 2u);
  EXPECT_EQ(controller->sections()[0]->name(), QStringLiteral("Art"));
  EXPECT_EQ(controller->sections()[0]->indexTitle(), QStringLiteral("A"));
  EXPECT_EQ(controller->sections()[1]->numberOfObjects(), 2u);

  // A background writer on its own thread, merged into the main context on the main thread.
  auto runInBackground = [&](std::function<void(const NSManagedObjectContextPtr &)> work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      auto context = newContext();
      context->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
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
  };

  runInBackground([&](const NSManagedObjectContextPtr &context) {
    auto courses = context->executeFetchRequest(
        request(QStringLiteral("BaseCourse"), nullptr,
                {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("courseID"), true)}),
        nullptr);
    ASSERT_EQ(courses.size(), 2u); // a, p
    auto bgPhysics = courses[1];
    auto added = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Material"), context);
    added->setValue(QStringLiteral("aa"), QStringLiteral("title"));
    added->setValue(bgPhysics, QStringLiteral("course"));
    for (auto &m : bgPhysics->objectsForKey(QStringLiteral("materials")))
      if (m->valueForKey(QStringLiteral("title")) == QStringLiteral("b"))
        m->setValue(QStringLiteral("z"), QStringLiteral("title"));
    context->deleteObject(courses[0]); // Art and, by cascade, its material
    auto biology = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("EnhancedCourse"), context);
    biology->setValue(QStringLiteral("b"), QStringLiteral("courseID"));
    biology->setValue(QStringLiteral("Biology"), QStringLiteral("title"));
    biology->setValue(true, QStringLiteral("inSession"));
    auto cell = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Material"), context);
    cell->setValue(QStringLiteral("e"), QStringLiteral("title"));
    cell->setValue(biology, QStringLiteral("course"));
  });
  EXPECT_EQ(recorder->calls, (QStringList{"will", "section delete 0 Art", "section insert 0 Biology", "delete c 0.0>-",
                                          "insert e ->0.0", "insert aa ->1.1", "move z 1.1>1.2", "did"}));
  EXPECT_EQ(values(controller->fetchedObjects(), QStringLiteral("title")), (QStringList{"e", "a", "aa", "z"}));
  EXPECT_TRUE(art->isDeleted() || !art->managedObjectContext());
  EXPECT_EQ(ann->objectsForKey(QStringLiteral("courses")).size(), 1u);
  EXPECT_EQ(physics->objectsForKey(QStringLiteral("materials")).size(), 3u);

  // A related object's change moves its materials out of the predicate, and back in.
  recorder->calls.clear();
  // Only the ID crosses to the writer's thread.
  const auto physicsID = physics->objectID();
  runInBackground([&](const NSManagedObjectContextPtr &context) {
    context->existingObjectWithID(physicsID, nullptr)->setValue(false, QStringLiteral("inSession"));
  });
  EXPECT_EQ(recorder->calls, (QStringList{"will", "section delete 1 Physics", "delete a 1.0>-", "delete aa 1.1>-",
                                          "delete z 1.2>-", "did"}));
  recorder->calls.clear();
  physics->setValue(true, QStringLiteral("inSession"));
  processEvents();
  EXPECT_EQ(recorder->calls, (QStringList{"will", "section insert 1 Physics", "insert a ->1.0", "insert aa ->1.1",
                                          "insert z ->1.2", "did"}));
  EXPECT_EQ(controller->indexPathForObject(controller->objectAtIndexPath(NSIndexPath::indexPathForRow(2, 1))),
            NSIndexPath::indexPathForRow(2, 1));
  // A change in place is an update.
  recorder->calls.clear();
  controller->objectAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->setValue(4, QStringLiteral("downloadState"));
  processEvents();
  EXPECT_EQ(recorder->calls, (QStringList{"will", "update e 0.0>0.0", "did"}));
  EXPECT_FALSE(controller->objectAtIndexPath(NSIndexPath::indexPathForRow(5, 0)));
}

// A list re-asks its predicate of each object a change touches, walking key paths through to-one
// relationships on the objects themselves: whatever the predicate (nil on the way, options, lists,
// to-many steps, list values, compounds), the list holds what the predicate answers.
class CoreDataListPredicateTest : public CoreDataTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CoreDataListPredicateTest, AChangedOrMergedObjectIsInTheListWhenThePredicateSaysSo) {
  auto main = newContext();
  std::vector<NSManagedObjectPtr> courses;
  for (auto [id, title] : {std::pair{"c1", "Physics"}, std::pair{"c2", "Art"}})
    courses.push_back(insert(main, QStringLiteral("EnhancedCourse"),
                             {{QStringLiteral("courseID"), QString::fromLatin1(id)},
                              {QStringLiteral("title"), QString::fromLatin1(title)}}));
  for (int i = 0; i < 9; ++i) {
    auto m = insert(main, QStringLiteral("Material"),
                    {{QStringLiteral("title"), QStringLiteral("m%1").arg(i)}, {QStringLiteral("size"), i}});
    if (i % 3 < 2) m->setValue(courses[std::size_t(i % 3)], QStringLiteral("course"));
    if (i % 4 == 0) m->setValue(QVariantList{QStringLiteral("x")}, QStringLiteral("info"));
  }
  mustSave(main);
  const NSPredicatePtr predicate = NSPredicate::predicateWithFormat(QString::fromLatin1(GetParam()));
  auto controller = std::make_shared<NSFetchedResultsController>(
      request(QStringLiteral("Material"), predicate,
              {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)}),
      main);
  ASSERT_TRUE(controller->performFetch(nullptr));
  const auto answered = [&] {
    NSManagedObjectArray all =
        main->executeFetchRequest(request(QStringLiteral("Material"), nullptr,
                                          {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)}),
                                  nullptr);
    std::erase_if(all, [&](const NSManagedObjectPtr &o) { return !predicate->evaluateWithObject(o); });
    return values(all, QStringLiteral("title"));
  };

  // Every material's own value changes: half of them cross the predicate's line.
  for (auto &m : main->executeFetchRequest(request(QStringLiteral("Material")), nullptr))
    m->setValue(9 - m->valueForKey(QStringLiteral("size")).toInt(), QStringLiteral("size"));
  main->processPendingChanges();
  EXPECT_EQ(values(controller->fetchedObjects(), QStringLiteral("title")), answered()) << "after changes in place";

  // Materials inserted by another context, merged.
  const std::vector<NSManagedObjectIDPtr> courseIDs{courses[0]->objectID(), courses[1]->objectID()};
  const QVariantMap saved = savedOnAnotherThread(
      [&] { return newContext(); },
      [&](const NSManagedObjectContextPtr &background) {
        for (int i = 0; i < 6; ++i) {
          auto m = insert(background, QStringLiteral("Material"),
                          {{QStringLiteral("title"), QStringLiteral("n%1").arg(i)}, {QStringLiteral("size"), i * 2}});
          if (i % 3 < 2)
            m->setValue(background->existingObjectWithID(courseIDs[std::size_t(i % 3)], nullptr),
                        QStringLiteral("course"));
        }
      });
  ASSERT_FALSE(saved.isEmpty());
  main->mergeChangesFromSaveUserInfo(saved);
  EXPECT_EQ(values(controller->fetchedObjects(), QStringLiteral("title")), answered()) << "after a merge";
}

INSTANTIATE_TEST_SUITE_P(
    Predicates, CoreDataListPredicateTest,
    ::testing::Values("course.courseID == 'c1' AND size > 4", "course.courseID != 'c1' AND size > 4",
                      "course.title ==[c] 'physics' OR size < 2", "course.courseID IN {'c1', 'c2'} AND size >= 3",
                      "NOT (course.courseID == 'c2') AND size > 4", "course.courseID == nil OR size == 7",
                      "course.materials.title == 'm0' AND size > 4", "info CONTAINS 'x' OR size > 6",
                      "course.courseID BEGINSWITH 'c' AND size < 5"));

// Objects a merge brings in take their sorted places, whatever their texts share: long common
// beginnings, one text the beginning of another, characters outside the basic plane, none at all.
TEST_F(CoreDataMergeTest, MergedObjectsTakeTheirSortedPlacesUpAndDown) {
  const QStringList titles{QStringLiteral("chapter 10 notes"),
                           QStringLiteral("chapter 1"),
                           QStringLiteral("chapter 10"),
                           QStringLiteral("chapter 10 notes b"),
                           QStringLiteral("ab"),
                           QString::fromUtf8("a\xf0\x9f\x98\x80"
                                             "b"),
                           QString::fromUtf8("a\xef\xbd\x81"),
                           QStringLiteral("a"),
                           QString(),
                           QStringLiteral("abcdefgh1"),
                           QStringLiteral("abcdefgh0"),
                           QStringLiteral("Z")};
  // Without the character outside the basic plane every text's beginning is known, and texts
  // whose first eight characters are level ("chapter ") are told apart in full.
  QStringList basic = titles;
  basic.removeAt(5);
  for (const auto &round :
       {std::pair{true, titles}, std::pair{false, titles}, std::pair{true, basic}, std::pair{false, basic}}) {
    const bool ascending = round.first;
    const QStringList &inserted = round.second;
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    SCOPED_TRACE(inserted.size() == titles.size() ? "every text" : "basic plane only");
    auto main = newContext();
    auto controller = std::make_shared<NSFetchedResultsController>(
        request(QStringLiteral("Material"), nullptr,
                {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), ascending)}),
        main);
    ASSERT_TRUE(controller->performFetch(nullptr));
    const QVariantMap saved =
        savedOnAnotherThread([&] { return newContext(); },
                             [&](const NSManagedObjectContextPtr &background) {
                               for (const QString &title : inserted)
                                 insert(background, QStringLiteral("Material"), {{QStringLiteral("title"), title}});
                             });
    main->mergeChangesFromSaveUserInfo(saved);
    // As a fresh fetch of the store orders them.
    auto fresh = std::make_shared<NSFetchedResultsController>(controller->fetchRequest(), main);
    ASSERT_TRUE(fresh->performFetch(nullptr));
    EXPECT_EQ(values(controller->fetchedObjects(), QStringLiteral("title")),
              values(fresh->fetchedObjects(), QStringLiteral("title")));
    EXPECT_EQ(controller->fetchedObjects().size(), std::size_t(inserted.size()));
    // Every store of the test shares one file: the next round starts empty.
    auto all = main->executeFetchRequest(request(QStringLiteral("Material")), nullptr);
    for (auto &m : all)
      main->deleteObject(m);
    mustSave(main);
  }
}

// A list reads its sort key through the property it looked up for each entity: objects of two
// sub-entities share a key, and once the request sorts by another key, merged objects take the
// new key's places, never the old one's.
TEST_F(CoreDataMergeTest, MergedObjectsSortByTheRequestsCurrentKeyAcrossSubentities) {
  auto main = newContext();
  auto controller = std::make_shared<NSFetchedResultsController>(
      request(QStringLiteral("BaseCourse"), nullptr,
              {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)}),
      main);
  ASSERT_TRUE(controller->performFetch(nullptr));
  // Titles and IDs in opposite orders, the entities alternating.
  const auto insertCourses = [&](int from) {
    main->mergeChangesFromSaveUserInfo(
        savedOnAnotherThread([&] { return newContext(); }, [&](const NSManagedObjectContextPtr &background) {
          for (int i = from; i < from + 4; ++i)
            insert(background, i % 2 ? QStringLiteral("LegacyCourse") : QStringLiteral("EnhancedCourse"),
                   {{QStringLiteral("courseID"), QStringLiteral("c%1").arg(i)},
                    {QStringLiteral("title"), QStringLiteral("t%1").arg(9 - i)}});
        }));
  };
  insertCourses(0);
  EXPECT_EQ(values(controller->fetchedObjects(), QStringLiteral("courseID")),
            (QStringList{QStringLiteral("c3"), QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c0")}));
  controller->fetchRequest()->setSortDescriptors(
      {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("courseID"), true)});
  ASSERT_TRUE(controller->performFetch(nullptr));
  insertCourses(4);
  const QStringList byID{QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"),
                         QStringLiteral("c4"), QStringLiteral("c5"), QStringLiteral("c6"), QStringLiteral("c7")};
  EXPECT_EQ(values(controller->fetchedObjects(), QStringLiteral("courseID")), byID);
  auto fresh = std::make_shared<NSFetchedResultsController>(controller->fetchRequest(), main);
  ASSERT_TRUE(fresh->performFetch(nullptr));
  EXPECT_EQ(values(fresh->fetchedObjects(), QStringLiteral("courseID")), byID);
}

// The did-save user info of another thread's context that renamed materials by title (old to new,
// "" deletes) and inserted others.
QVariantMap materialsRenamedAndAdded(const std::function<NSManagedObjectContextPtr()> &newContext,
                                     const QMap<QString, QString> &renamed, const QStringList &added) {
  return savedOnAnotherThread(newContext, [&](const NSManagedObjectContextPtr &background) {
    for (auto &m : background->executeFetchRequest(
             NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Material")), nullptr)) {
      const QString title = m->valueForKey(QStringLiteral("title")).toString();
      if (!renamed.contains(title)) continue;
      if (renamed[title].isEmpty())
        background->deleteObject(m);
      else
        m->setValue(renamed[title], QStringLiteral("title"));
    }
    for (const QString &title : added)
      NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Material"), background)
          ->setValue(title, QStringLiteral("title"));
  });
}

// One merge that deletes, brings objects in out of order, moves and updates: each kind is reported
// in list order (deletions by their old place, the rest by their new one) and every new object once.
TEST_F(CoreDataMergeTest, AMergesChangesAreReportedKindByKindInListOrder) {
  auto main = newContext();
  auto recorder = std::make_shared<Recorder>();
  const auto controller = fetchedTitles(main, {"a", "c", "e", "g"}, recorder);
  const auto merge = [&](const QStringList &added, const QMap<QString, QString> &renamed) {
    recorder->calls.clear();
    main->mergeChangesFromSaveUserInfo(materialsRenamedAndAdded([&] { return newContext(); }, renamed, added));
  };
  merge({"f", "b", "h", "d"}, {{"g", "a0"}, {"c", ""}});
  EXPECT_EQ(recorder->calls, (QStringList{"will", "delete c 0.1>-", "insert b ->0.2", "insert d ->0.3",
                                          "insert f ->0.5", "insert h ->0.6", "move a0 0.3>0.1", "did"}));
  // Changes that keep their places are updates, in list order whatever order the save names them.
  merge({}, {{"h", "h!"}, {"a", "a!"}, {"d", "d!"}});
  EXPECT_EQ(recorder->calls,
            (QStringList{"will", "update a! 0.0>0.0", "update d! 0.3>0.3", "update h! 0.6>0.6", "did"}));
  const QStringList now{"a!", "a0", "b", "d!", "e", "f", "h!"};
  EXPECT_EQ(values(controller->fetchedObjects(), QStringLiteral("title")), now);
  auto fresh = std::make_shared<NSFetchedResultsController>(controller->fetchRequest(), main);
  ASSERT_TRUE(fresh->performFetch(nullptr));
  EXPECT_EQ(values(fresh->fetchedObjects(), QStringLiteral("title")), now);
}

// A changed sort key is read again each time, wherever the change comes from: a row renamed away and
// back moves both times, objects that come in where others left take keys of their own, and an
// object changed and deleted at once is reported deleted, once.
TEST_F(CoreDataMergeTest, AChangedSortKeyMovesItsRowEveryTime) {
  auto main = newContext();
  auto recorder = std::make_shared<Recorder>();
  const auto controller = fetchedTitles(main, {"a", "c", "e"}, recorder);
  const auto merge = [&](const QMap<QString, QString> &renamed, const QStringList &added) {
    recorder->calls.clear();
    main->mergeChangesFromSaveUserInfo(materialsRenamedAndAdded([&] { return newContext(); }, renamed, added));
  };
  const auto titles = [&] { return values(controller->fetchedObjects(), QStringLiteral("title")); };

  merge({{"c", ""}, {"a", "f"}}, {"d"});
  EXPECT_EQ(recorder->calls, (QStringList{"will", "delete c 0.1>-", "insert d ->0.0", "move f 0.0>0.2", "did"}));
  EXPECT_EQ(titles(), (QStringList{"d", "e", "f"}));
  // Back to the key it was first placed with.
  merge({{"f", "a"}}, {});
  EXPECT_EQ(recorder->calls, (QStringList{"will", "move a 0.2>0.0", "did"}));
  EXPECT_EQ(titles(), (QStringList{"a", "d", "e"}));
  merge({{"a", "g"}, {"e", ""}}, {"b", "h"});
  EXPECT_EQ(recorder->calls,
            (QStringList{"will", "delete e 0.2>-", "insert b ->0.0", "insert h ->0.3", "move g 0.0>0.2", "did"}));
  EXPECT_EQ(titles(), (QStringList{"b", "d", "g", "h"}));

  // The same in this context's own changes.
  recorder->calls.clear();
  const NSManagedObjectArray now = controller->fetchedObjects();
  now[0]->setValue(QStringLiteral("z"), QStringLiteral("title"));
  now[2]->setValue(QStringLiteral("a"), QStringLiteral("title"));
  now[3]->setValue(QStringLiteral("c"), QStringLiteral("title"));
  main->deleteObject(now[3]);
  insert(main, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("e")}});
  main->processPendingChanges();
  EXPECT_EQ(recorder->calls,
            (QStringList{"will", "delete c 0.3>-", "insert e ->0.2", "move a 0.2>0.0", "move z 0.0>0.3", "did"}));
  EXPECT_EQ(titles(), (QStringList{"a", "d", "e", "z"}));
  mustSave(main);
  auto fresh = std::make_shared<NSFetchedResultsController>(controller->fetchRequest(), main);
  ASSERT_TRUE(fresh->performFetch(nullptr));
  EXPECT_EQ(values(fresh->fetchedObjects(), QStringLiteral("title")), titles());
}

// A merge that changes a related object only in its to-many set: lists over a key of it stay right
// without re-reading the store, and a list that reads that set sees the objects it brings in.
TEST_F(CoreDataMergeTest, MergedToManyChangesReachListsThatReadThem) {
  auto main = newContext();
  auto course = insert(main, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c")}});
  for (const char *title : {"a", "b"})
    insert(main, QStringLiteral("Material"), {{QStringLiteral("title"), QString::fromUtf8(title)}})
        ->setValue(course, QStringLiteral("course"));
  mustSave(main);
  processEvents();
  const auto byTitle = std::vector{NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)};
  auto ofCourse = std::make_shared<NSFetchedResultsController>(
      request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == 'c'")),
              byTitle),
      main, QString());
  auto withQ = std::make_shared<NSFetchedResultsController>(
      request(QStringLiteral("Material"),
              NSPredicate::predicateWithFormat(QStringLiteral("ANY course.materials.title == 'q'")), byTitle),
      main, QString());
  for (auto &c : {ofCourse, withQ})
    ASSERT_TRUE(c->performFetch(nullptr));
  EXPECT_TRUE(withQ->fetchedObjects().empty());

  const auto courseID = course->objectID();
  const QVariantMap saved = savedOnAnotherThread(
      [&] { return newContext(); },
      [&](const NSManagedObjectContextPtr &context) {
        insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("q")}})
            ->setValue(context->existingObjectWithID(courseID, nullptr), QStringLiteral("course"));
      });
  main->mergeChangesFromSaveUserInfo(saved);
  processEvents();
  EXPECT_EQ(values(ofCourse->fetchedObjects(), QStringLiteral("title")), (QStringList{"a", "b", "q"}));
  EXPECT_EQ(values(withQ->fetchedObjects(), QStringLiteral("title")), (QStringList{"a", "b", "q"}));

  // A list given another predicate reads what the new one names: the course's materials now.
  ofCourse->fetchRequest()->setPredicate(
      NSPredicate::predicateWithFormat(QStringLiteral("ANY course.materials.title == 'z'")));
  ASSERT_TRUE(ofCourse->performFetch(nullptr));
  EXPECT_TRUE(ofCourse->fetchedObjects().empty());
  main->mergeChangesFromSaveUserInfo(savedOnAnotherThread(
      [&] { return newContext(); },
      [&](const NSManagedObjectContextPtr &context) {
        insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("z")}})
            ->setValue(context->existingObjectWithID(courseID, nullptr), QStringLiteral("course"));
      }));
  processEvents();
  EXPECT_EQ(values(ofCourse->fetchedObjects(), QStringLiteral("title")), (QStringList{"a", "b", "q", "z"}));
}

// Merged rows point at objects registered here, and sets never read stay unread: later saves
// elsewhere still show through both.
// The did-save user info of a save of `context`, on this thread.
QVariantMap savedBy(const NSManagedObjectContextPtr &context) {
  QVariantMap saved;
  int token = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      &token, [&](const NSNotification &n) { saved = n.userInfo(); }, NSManagedObjectContextDidSaveNotification,
      NSNotificationObject(context).unowned());
  NSErrorPtr error;
  EXPECT_TRUE(context->save(&error));
  NSNotificationCenter::defaultCenter()->removeObserver(&token);
  return saved;
}

// A merged object is named for this store's row: by the saved change's ID when that names it, by
// one of this store's own when the save was another store's.
TEST_F(CoreDataMergeTest, AMergedObjectIsNamedForThisStoresRow) {
  auto main = newContext();
  auto writer = newContext();
  auto note = insert(writer, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("here")}});
  main->mergeChangesFromSaveUserInfo(savedBy(writer));
  const auto id = note->objectID();
  auto merged = main->objectRegisteredForID(id);
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->objectID()->isEqual(*id));
  EXPECT_EQ(merged->valueForKey(QStringLiteral("text")).toString(), QStringLiteral("here"));
  EXPECT_EQ(main->objectWithID(id), merged);

  storePath = dataDir() + QStringLiteral("/Documents/Other.sqlite");
  auto otherCoordinator = openCoordinator(model);
  ASSERT_TRUE(otherCoordinator);
  auto foreignWriter = newContext(otherCoordinator);
  insert(foreignWriter, QStringLiteral("Note"), {});
  auto foreign = insert(foreignWriter, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("there")}});
  main->mergeChangesFromSaveUserInfo(savedBy(foreignWriter));
  const auto foreignID = foreign->objectID();
  ASSERT_NE(foreignID->storeIdentifier(), id->storeIdentifier());
  auto made = main->objectRegisteredForID(
      std::make_shared<NSManagedObjectID>(id->entity(), id->storeIdentifier(), foreignID->primaryKey()));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->objectID()->storeIdentifier(), id->storeIdentifier());
  EXPECT_FALSE(made->objectID()->isEqual(*foreignID));
}

TEST_F(CoreDataMergeTest, MergedRowsFollowLaterSavesThroughTheirTargetsAndUnreadSets) {
  auto main = newContext();
  auto first = insert(main, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("a")}});
  auto second = insert(main, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("b")}});
  mustSave(main);
  const auto firstID = first->objectID(), secondID = second->objectID();
  auto background = [&](const std::function<void(const NSManagedObjectContextPtr &)> &work) {
    main->mergeChangesFromSaveUserInfo(savedOnAnotherThread([&] { return newContext(); }, work));
  };

  // Set without the inverse's upkeep, so only the material's row is saved.
  background([&](const NSManagedObjectContextPtr &context) {
    insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("m")}})
        ->setPrimitiveValue(QVariant::fromValue(context->existingObjectWithID(firstID, nullptr)),
                            QStringLiteral("course"));
  });
  auto materials = main->executeFetchRequest(request(QStringLiteral("Material")), nullptr);
  ASSERT_EQ(materials.size(), 1u);
  const auto material = materials.front();
  EXPECT_EQ(material->objectForKey(QStringLiteral("course")), first);
  // The course's set was never read here before the merge.
  EXPECT_EQ(values(first->objectsForKey(QStringLiteral("materials")), QStringLiteral("title")), QStringList{"m"});
  EXPECT_TRUE(second->objectsForKey(QStringLiteral("materials")).empty());

  const auto materialID = material->objectID();
  background([&](const NSManagedObjectContextPtr &context) {
    context->existingObjectWithID(materialID, nullptr)
        ->setValue(context->existingObjectWithID(secondID, nullptr), QStringLiteral("course"));
  });
  EXPECT_EQ(material->objectForKey(QStringLiteral("course")), second);
  EXPECT_TRUE(first->objectsForKey(QStringLiteral("materials")).empty());
  EXPECT_EQ(values(second->objectsForKey(QStringLiteral("materials")), QStringLiteral("title")), QStringList{"m"});

  background([&](const NSManagedObjectContextPtr &context) {
    context->existingObjectWithID(materialID, nullptr)->setValue(QVariant(), QStringLiteral("course"));
  });
  EXPECT_FALSE(material->objectForKey(QStringLiteral("course")));
  EXPECT_TRUE(second->objectsForKey(QStringLiteral("materials")).empty());
}

TEST_F(CoreDataMergeTest, UseOffTheContextsThreadRaises) {
  auto context = newContext();
  auto course = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c")}});
  mustSave(context);
  const std::pair<const char *, std::function<void()>> calls[] = {
      {"fetch", [&] { (void)context->executeFetchRequest(request(QStringLiteral("BaseCourse")), nullptr); }},
      {"save", [&] { (void)context->save(nullptr); }},
      {"objectWithID", [&] { context->objectWithID(course->objectID()); }},
      {"hasChanges", [&] { context->hasChanges(); }},
      {"objectID", [&] { course->objectID(); }},
      {"valueForKey", [&] { course->valueForKey(QStringLiteral("title")); }},
      {"setValue", [&] { course->setValue(QStringLiteral("t"), QStringLiteral("title")); }},
      {"objectsForKey", [&] { course->objectsForKey(QStringLiteral("materials")); }},
  };
  for (auto &entry : calls) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(exceptionNameOnAnotherThread(entry.second), NSInternalInconsistencyException);
  }
  // Nothing was changed by the refused calls.
  EXPECT_FALSE(context->hasChanges());
  EXPECT_EQ(course->valueForKey(QStringLiteral("title")), QVariant());
}

// Two writers on their own threads save into one coordinator at the same time; a third context
// merges each save from its saved values alone.
TEST_F(CoreDataMergeTest, TwoThreadsSaveAtOnceOnOneCoordinator) {
  constexpr int kRounds = 20, kPerRound = 25;
  auto main = newContext();
  std::vector<QVariantMap> saves;
  std::mutex savesMutex;
  std::atomic<int> ready{0};
  auto writer = [&](const QString &prefix, QStringList *errors) {
    auto context = newContext();
    int token = 0;
    NSNotificationCenter::defaultCenter()->addObserver(
        &token,
        [&](const NSNotification &n) {
          std::lock_guard lock(savesMutex);
          saves.push_back(n.userInfo());
        },
        NSManagedObjectContextDidSaveNotification, NSNotificationObject(context).unowned());
    ++ready;
    while (ready.load() < 2) {
    }
    NSManagedObjectPtr first;
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kPerRound; ++i) {
        auto m = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Material"), context);
        m->setValue(QStringLiteral("%1-%2-%3").arg(prefix).arg(round).arg(i), QStringLiteral("title"));
        if (!first) first = m;
      }
      first->setValue(round, QStringLiteral("size"));
      NSErrorPtr error;
      if (!context->save(&error)) *errors << error->description();
    }
    NSNotificationCenter::defaultCenter()->removeObserver(&token);
  };
  QStringList errorsA, errorsB;
  std::thread a(writer, QStringLiteral("a"), &errorsA), b(writer, QStringLiteral("b"), &errorsB);
  a.join();
  b.join();
  EXPECT_TRUE(errorsA.isEmpty()) << errorsA.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(errorsB.isEmpty()) << errorsB.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(saves.size(), size_t(2 * kRounds));
  // Every row once, every key distinct.
  auto all = newContext()->executeFetchRequest(request(QStringLiteral("Material")), nullptr);
  ASSERT_EQ(all.size(), size_t(2 * kRounds * kPerRound));
  QSet<QString> titles;
  QSet<qint64> keys;
  for (auto &m : all) {
    titles.insert(m->valueForKey(QStringLiteral("title")).toString());
    keys.insert(m->objectID()->primaryKey());
  }
  EXPECT_EQ(titles.size(), int(all.size()));
  EXPECT_EQ(keys.size(), int(all.size()));
  // The writers and their objects are gone; the saved values still merge.
  for (auto &info : saves)
    main->mergeChangesFromSaveUserInfo(info);
  EXPECT_EQ(main->registeredObjects().size(), all.size());
  auto firsts = main->executeFetchRequest(
      request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("size == %d"), kRounds - 1)),
      nullptr);
  EXPECT_EQ(values(firsts, QStringLiteral("title")).size(), 2);
}

} // namespace
} // namespace lumora::test

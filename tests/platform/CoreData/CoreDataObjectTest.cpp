// Objects, relationships, delete rules and saving.

#include "CoreDataFixture.h"

#include "CoreData/NSPersistentStore.h"
#include "CoreData/SQLiteStore.h"
#include "Foundation/NSDate.h"

#include <sqlite3.h>

#include <map>
#include <random>

namespace lumora::test {
namespace {

using CoreDataObjectTest = CoreDataTest;

TEST_F(CoreDataObjectTest, SavesObjectsAndReadsThemBackInAnotherLaunch) {
  NSURL uri;
  {
    auto context = newContext();
    auto course = insert(context, QStringLiteral("EnhancedCourse"),
                         {{QStringLiteral("courseID"), QStringLiteral("c1")},
                          {QStringLiteral("title"), QStringLiteral("Physics")},
                          {QStringLiteral("lastUpdate"), QVariant::fromValue(NSDate(1000.5))}});
    auto material = std::dynamic_pointer_cast<TestMaterial>(insert(context, QStringLiteral("Material"), {}));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->awakened, 1);
    material->setTitle(QStringLiteral("The Atom"));
    material->setValue(course, QStringLiteral("course"));
    material->setValue(QByteArray("\x00\x01", 2), QStringLiteral("payload"));
    material->setValue(QVariantMap{{QStringLiteral("k"), 3}}, QStringLiteral("info"));
    material->setValue(qlonglong(1) << 40, QStringLiteral("size"));
    EXPECT_TRUE(course->objectID()->isTemporaryID());
    EXPECT_TRUE(material->isInserted());
    EXPECT_EQ(course->objectsForKey(QStringLiteral("materials")).size(), 1u);
    mustSave(context);
    EXPECT_FALSE(course->objectID()->isTemporaryID());
    EXPECT_FALSE(material->isInserted());
    EXPECT_FALSE(context->hasChanges());
    uri = material->objectID()->URIRepresentation();
    EXPECT_TRUE(uri.absoluteString().startsWith(QStringLiteral("x-coredata://")));
  }
  coordinator.reset();
  auto again = openCoordinator(model);
  ASSERT_TRUE(again);
  auto id = again->managedObjectIDForURIRepresentation(uri);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->URIRepresentation(), uri);
  auto context = newContext(again);
  NSErrorPtr error;
  auto material = context->existingObjectWithID(id, &error);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("The Atom"));
  EXPECT_EQ(material->valueForKey(QStringLiteral("sortTitle")).toString(), QStringLiteral("atom"));
  EXPECT_EQ(material->valueForKey(QStringLiteral("payload")).toByteArray(), QByteArray("\x00\x01", 2));
  EXPECT_EQ(material->valueForKey(QStringLiteral("info")).toMap().value(QStringLiteral("k")).toInt(), 3);
  EXPECT_EQ(material->valueForKey(QStringLiteral("size")).toLongLong(), qlonglong(1) << 40);
  EXPECT_EQ(material->valueForKeyPath(QStringLiteral("course.title")).toString(), QStringLiteral("Physics"));
  auto course = material->objectForKey(QStringLiteral("course"));
  ASSERT_TRUE(course);
  EXPECT_EQ(course->entity()->name(), QStringLiteral("EnhancedCourse"));
  EXPECT_EQ(course->valueForKey(QStringLiteral("lastUpdate")).value<NSDate>(), NSDate(1000.5));
  EXPECT_EQ(course->valueForKey(QStringLiteral("hidden")).toInt(), 0);
  ASSERT_EQ(course->objectsForKey(QStringLiteral("materials")).size(), 1u);
  EXPECT_EQ(course->objectsForKey(QStringLiteral("materials")).front(), material);
}

TEST_F(CoreDataObjectTest, UnknownKeysAndEntitiesAreErrorsNotCrashes) {
  auto context = newContext();
  EXPECT_FALSE(NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Nope"), context));
  EXPECT_FALSE(NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("BaseCourse"), context));
  auto course = insert(context, QStringLiteral("LegacyCourse"), {{QStringLiteral("courseID"), QStringLiteral("c")}});
  course->setValue(5, QStringLiteral("noSuchKey"));
  EXPECT_FALSE(course->valueForKey(QStringLiteral("noSuchKey")).isValid());
  NSErrorPtr error;
  EXPECT_TRUE(context->executeFetchRequest(request(QStringLiteral("Nope")), &error).empty());
  ASSERT_TRUE(error);
  error.reset();
  EXPECT_EQ(context->countForFetchRequest(
                request(QStringLiteral("Material"), NSPredicate::predicateWithFormat(QStringLiteral("nothing == 1"))),
                &error),
            NSNotFound);
  EXPECT_TRUE(error);
}

TEST_F(CoreDataObjectTest, ChangeTrackingAndCommittedValues) {
  auto context = newContext();
  auto course =
      insert(context, QStringLiteral("EnhancedCourse"),
             {{QStringLiteral("courseID"), QStringLiteral("c1")}, {QStringLiteral("title"), QStringLiteral("A")}});
  mustSave(context);
  EXPECT_FALSE(course->hasChanges());
  course->setValue(QStringLiteral("B"), QStringLiteral("title"));
  EXPECT_TRUE(course->isUpdated());
  EXPECT_TRUE(context->hasChanges());
  EXPECT_EQ(course->changedValues(), (QVariantMap{{QStringLiteral("title"), QStringLiteral("B")}}));
  EXPECT_EQ(course->committedValuesForKeys({QStringLiteral("title")}).value(QStringLiteral("title")).toString(),
            QStringLiteral("A"));
  EXPECT_EQ(context->updatedObjects().size(), 1u);
  context->rollback();
  EXPECT_EQ(course->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("A"));
  EXPECT_FALSE(context->hasChanges());
  course->setValue(QStringLiteral("C"), QStringLiteral("title"));
  context->refreshObject(course, false);
  EXPECT_TRUE(course->isFault());
  EXPECT_EQ(course->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("A"));
  context->deleteObject(course);
  EXPECT_TRUE(course->isDeleted());
  EXPECT_EQ(context->deletedObjects().size(), 1u);
  mustSave(context);
  NSErrorPtr error;
  EXPECT_FALSE(context->existingObjectWithID(course->objectID(), &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(course->managedObjectContext());
}

TEST_F(CoreDataObjectTest, ManyToManyKeepsBothSidesAcrossSaves) {
  auto context = newContext();
  auto a = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("a")}});
  auto b = insert(context, QStringLiteral("LegacyCourse"), {{QStringLiteral("courseID"), QStringLiteral("b")}});
  auto ann = insert(context, QStringLiteral("Instructor"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
  auto bob = insert(context, QStringLiteral("Instructor"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
  a->mutableSetValueForKey(QStringLiteral("instructors")).addObject(ann);
  a->mutableSetValueForKey(QStringLiteral("instructors")).addObject(bob);
  bob->mutableSetValueForKey(QStringLiteral("courses")).addObject(b);
  EXPECT_EQ(ann->objectsForKey(QStringLiteral("courses")).size(), 1u);
  EXPECT_EQ(bob->objectsForKey(QStringLiteral("courses")).size(), 2u);
  mustSave(context);
  a->mutableSetValueForKey(QStringLiteral("instructors")).removeObject(bob);
  EXPECT_EQ(bob->objectsForKey(QStringLiteral("courses")).size(), 1u);
  mustSave(context);

  auto other = newContext();
  auto found =
      other->executeFetchRequest(request(QStringLiteral("Instructor"), nullptr,
                                         {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("name"), true)}),
                                 nullptr);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(values(found[0]->objectsForKey(QStringLiteral("courses")), QStringLiteral("courseID")),
            QStringList{QStringLiteral("a")});
  EXPECT_EQ(values(found[1]->objectsForKey(QStringLiteral("courses")), QStringLiteral("courseID")),
            QStringList{QStringLiteral("b")});
  // Deleting a course nullifies it out of its instructors.
  auto courseB = found[1]->objectsForKey(QStringLiteral("courses")).front();
  other->deleteObject(courseB);
  mustSave(other);
  EXPECT_TRUE(found[1]->objectsForKey(QStringLiteral("courses")).empty());
  auto third = newContext();
  EXPECT_EQ(third->countForFetchRequest(
                request(QStringLiteral("Instructor"),
                        NSPredicate::predicateWithFormat(QStringLiteral("ANY courses.courseID == %@"), "b")),
                nullptr),
            0u);
}

TEST_F(CoreDataObjectTest, DeleteRulesCascadeNullifyAndDeny) {
  auto context = newContext();
  auto course = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c")}});
  auto m1 = insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("m1")}});
  auto m2 = insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("m2")}});
  m1->setValue(course, QStringLiteral("course"));
  m2->setValue(course, QStringLiteral("course"));
  auto note = insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("n")}});
  note->setValue(m2, QStringLiteral("material"));
  mustSave(context);

  // Deny: m2 has a note, so deleting the course (cascading to m2) fails and loses nothing.
  context->deleteObject(course);
  NSErrorPtr error;
  EXPECT_FALSE(context->save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSValidationRelationshipDeniedDeleteError);
  EXPECT_TRUE(course->isDeleted());
  EXPECT_TRUE(m1->isDeleted());
  EXPECT_EQ(newContext()->countForFetchRequest(request(QStringLiteral("Material")), nullptr), 2u);
  context->rollback();
  EXPECT_FALSE(course->isDeleted());

  // Nullify: deleting the note empties the material's notes; then the cascade goes through.
  context->deleteObject(note);
  context->processPendingChanges();
  EXPECT_TRUE(m2->objectsForKey(QStringLiteral("notes")).empty());
  context->deleteObject(course);
  mustSave(context);
  auto check = newContext();
  EXPECT_EQ(check->countForFetchRequest(request(QStringLiteral("Material")), nullptr), 0u);
  EXPECT_EQ(check->countForFetchRequest(request(QStringLiteral("Note")), nullptr), 0u);
  EXPECT_EQ(check->countForFetchRequest(request(QStringLiteral("BaseCourse")), nullptr), 0u);
}

TEST_F(CoreDataObjectTest, FailedValidationKeepsChangesAndStoredData) {
  auto context = newContext();
  insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("kept")}});
  mustSave(context);
  auto bad = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("title"), QStringLiteral("no id")}});
  auto bad2 = insert(context, QStringLiteral("LegacyCourse"), {});
  NSErrorPtr error;
  EXPECT_FALSE(context->save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSValidationMultipleErrorsError);
  EXPECT_EQ(error->detailedErrors().size(), 2u);
  EXPECT_TRUE(bad->isInserted());
  EXPECT_TRUE(bad->objectID()->isTemporaryID());
  bad->setValue(QStringLiteral("x"), QStringLiteral("courseID"));
  bad2->setValue(QStringLiteral("y"), QStringLiteral("courseID"));
  mustSave(context);
  EXPECT_EQ(newContext()->countForFetchRequest(request(QStringLiteral("BaseCourse")), nullptr), 3u);
}

// A value the store refuses to bind fails the statement: here the third write of a save, after
// an insert and an update went into its transaction, and a fetch.
TEST_F(CoreDataObjectTest, SaveFailingInsideItsTransactionLeavesNothingBehind) {
  auto context = newContext();
  auto kept = insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("kept")}});
  auto other =
      insert(context, QStringLiteral("Material"),
             {{QStringLiteral("title"), QStringLiteral("other")}, {QStringLiteral("payload"), QByteArray("p")}});
  mustSave(context);
  {
    auto probe = coordinator->store()->engine().prepare(QStringLiteral("SELECT 1"), nullptr);
    ASSERT_TRUE(probe);
    sqlite3_limit(sqlite3_db_handle(probe), SQLITE_LIMIT_LENGTH, 1000);
  }
  const QByteArray tooLong(2000, 'x');
  auto added = insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("added")}});
  kept->setValue(QStringLiteral("renamed"), QStringLiteral("title"));
  other->setValue(tooLong, QStringLiteral("payload"));
  NSErrorPtr error;
  EXPECT_FALSE(context->save(&error));
  ASSERT_TRUE(error);
  auto underlying = error->userInfo().value(NSUnderlyingErrorKey).value<NSErrorPtr>();
  ASSERT_TRUE(underlying);
  EXPECT_EQ(underlying->code(), SQLITE_TOOBIG);
  // The context keeps every change; the store has none of them.
  EXPECT_TRUE(added->isInserted());
  EXPECT_TRUE(added->objectID()->isTemporaryID());
  EXPECT_EQ(kept->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("renamed"));
  EXPECT_TRUE(context->hasChanges());
  auto fresh = newContext();
  auto all = request(QStringLiteral("Material"), nullptr,
                     {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)});
  auto stored = fresh->executeFetchRequest(all, &error);
  EXPECT_EQ(values(stored, QStringLiteral("title")), (QStringList{"kept", "other"}));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]->valueForKey(QStringLiteral("payload")).toByteArray(), QByteArray("p"));
  // A fetch with a refused value is an error, not an empty answer.
  error.reset();
  auto matching = fresh->executeFetchRequest(
      request(QStringLiteral("Material"),
              NSPredicate::predicateWithFormat(QStringLiteral("payload == %@"), QVariant(tooLong))),
      &error);
  EXPECT_TRUE(matching.empty());
  EXPECT_TRUE(error);
  // Once the value fits, the same changes save.
  other->setValue(QByteArray("q"), QStringLiteral("payload"));
  mustSave(context);
  EXPECT_EQ(values(newContext()->executeFetchRequest(all, nullptr), QStringLiteral("title")),
            (QStringList{"added", "other", "renamed"}));
}

// The index behind the object sets keeps every entry findable through inserts and removals in
// any order, including probe runs that wrap around the table's end.
TEST(CoreDataSerialIndexTest, MatchesAReferenceMapThroughInsertsAndRemovals) {
  coredata::SerialIndex index;
  std::map<std::uint64_t, std::size_t> reference;
  std::mt19937_64 random(7);
  for (int step = 0; step < 200000; ++step) {
    // Few distinct serials, so removals hit present entries and runs collide.
    const std::uint64_t serial = 1 + random() % (step < 100000 ? 3000 : 40);
    if (random() % 3) {
      const bool added = index.emplace(serial, std::size_t(step));
      EXPECT_EQ(added, reference.emplace(serial, std::size_t(step)).second);
    } else {
      EXPECT_EQ(index.erase(serial), reference.erase(serial) == 1);
    }
    if (step % 5000 == 0)
      for (std::uint64_t s = 1; s <= 3000; ++s) {
        auto *found = index.find(s);
        auto it = reference.find(s);
        ASSERT_EQ(found != nullptr, it != reference.end()) << "serial " << s << " at step " << step;
        if (found) EXPECT_EQ(*found, it->second);
      }
  }
  index.clear();
  EXPECT_FALSE(index.find(1));
  EXPECT_FALSE(index.erase(1));
}

} // namespace
} // namespace lumora::test

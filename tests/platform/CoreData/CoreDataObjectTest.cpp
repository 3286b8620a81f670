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

// A value equal to the one held (a text in another buffer included) is no change; a text that
// differs anywhere, in any byte of a character, is one.
TEST_F(CoreDataObjectTest, SettingTheHeldValueAgainIsNoChange) {
  const QString held = QStringLiteral("Atoms and \u0141ight, ") + QString(40, QLatin1Char('x'));
  const struct {
    const char *name;
    QVariant value;
    bool changes;
  } cases[] = {
      {"same buffer", held, false},
      {"another buffer", QString(held.constData(), held.size()), false},
      {"last character", QString(held).replace(held.size() - 1, 1, QLatin1Char('y')), true},
      {"high byte only", QString(held).replace(10, 1, QChar(0x0041)), true},
      {"longer", held + QLatin1Char('x'), true},
      {"shorter", held.left(held.size() - 1), true},
      {"nil", QVariant(), true},
  };
  for (const auto &c : cases) {
    auto context = newContext();
    auto course = insert(context, QStringLiteral("EnhancedCourse"),
                         {{QStringLiteral("courseID"), QStringLiteral("c1")}, {QStringLiteral("title"), held}});
    mustSave(context);
    course->setValue(c.value, QStringLiteral("title"));
    EXPECT_EQ(course->hasChanges(), c.changes) << c.name;
    EXPECT_EQ(context->hasChanges(), c.changes) << c.name;
    context->deleteObject(course);
    mustSave(context);
  }
}

// A value already of the attribute's kind is kept; a null one of that kind is no value, and
// other kinds convert, as an attribute's setter gives them.
TEST(AttributeValueOfTypeTest, KeptConvertedOrNoValue) {
  const struct {
    NSAttributeType type;
    QVariant given, expected;
    bool ok = true;
  } cases[] = {
      {NSInteger16AttributeType, QVariant(12), QVariant(12)},
      {NSInteger32AttributeType, QVariant(qlonglong(7)), QVariant(7)},
      {NSInteger64AttributeType, QVariant(qlonglong(1) << 40), QVariant(qlonglong(1) << 40)},
      {NSInteger64AttributeType, QVariant(QStringLiteral(" 42 ")), QVariant(qlonglong(42))},
      {NSBooleanAttributeType, QVariant(true), QVariant(true)},
      {NSBooleanAttributeType, QVariant(2), QVariant(true)},
      {NSDoubleAttributeType, QVariant(2.5), QVariant(2.5)},
      {NSDoubleAttributeType, QVariant(3), QVariant(3.0)},
      {NSInteger32AttributeType, QVariant(QMetaType::fromType<int>()), QVariant()},
      {NSDoubleAttributeType, QVariant(QMetaType::fromType<double>()), QVariant()},
      {NSBooleanAttributeType, QVariant(QMetaType::fromType<bool>()), QVariant()},
      {NSStringAttributeType, QVariant(QString()), QVariant(QString())},
      {NSInteger32AttributeType, QVariant(QStringLiteral("x")), QVariant(), false},
  };
  for (const auto &c : cases) {
    bool ok = false;
    const QVariant value = NSAttributeValueOfType(c.type, c.given, &ok);
    EXPECT_EQ(ok, c.ok) << c.given.typeName();
    EXPECT_EQ(value.metaType(), c.expected.metaType()) << c.given.typeName();
    EXPECT_EQ(value, c.expected) << c.given.typeName();
    EXPECT_EQ(value.isNull(), c.expected.isNull()) << c.given.typeName();
  }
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

// Inserted objects are found by their temporary IDs until they get permanent ones, then by
// those alone; the registered objects are the same set either way.
TEST_F(CoreDataObjectTest, ObjectsAreFoundByTheirCurrentIDsThroughInsertIDsAndSave) {
  auto context = newContext();
  auto other = newContext();
  auto a = insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("a")}});
  auto b = insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("b")}});
  auto gone = insert(context, QStringLiteral("Note"), {});
  auto elsewhere = insert(other, QStringLiteral("Note"), {});
  const auto tempA = a->objectID(), tempB = b->objectID(), tempGone = gone->objectID();
  EXPECT_EQ(context->objectRegisteredForID(tempA), a);
  EXPECT_EQ(context->objectWithID(tempB), b);
  EXPECT_FALSE(context->objectRegisteredForID(elsewhere->objectID()));
  EXPECT_FALSE(other->objectRegisteredForID(tempA));
  // A temporary ID made apart from any object names none of them.
  EXPECT_FALSE(context->objectRegisteredForID(std::make_shared<NSManagedObjectID>(a->entity())));
  context->deleteObject(gone);
  context->processPendingChanges();
  EXPECT_FALSE(context->objectRegisteredForID(tempGone));
  EXPECT_EQ(context->registeredObjects().size(), 2u);

  ASSERT_TRUE(context->obtainPermanentIDsForObjects({a}, nullptr));
  EXPECT_FALSE(a->objectID()->isTemporaryID());
  EXPECT_EQ(context->objectRegisteredForID(a->objectID()), a);
  EXPECT_FALSE(context->objectRegisteredForID(tempA));
  EXPECT_EQ(context->registeredObjects().size(), 2u);

  mustSave(context);
  EXPECT_FALSE(context->objectRegisteredForID(tempB));
  EXPECT_EQ(context->objectRegisteredForID(b->objectID()), b);
  EXPECT_EQ(context->objectRegisteredForID(a->objectID()), a);
  EXPECT_EQ(context->registeredObjects().size(), 2u);
  EXPECT_EQ(a->managedObjectContext(), context);

  auto c = insert(context, QStringLiteral("Note"), {});
  context->reset();
  EXPECT_TRUE(context->registeredObjects().empty());
  EXPECT_FALSE(context->objectRegisteredForID(c->objectID()));
  EXPECT_FALSE(a->managedObjectContext());
  EXPECT_FALSE(c->managedObjectContext());
}

// Change flags past the first 64 slots of an entity are kept and saved like the others.
TEST_F(CoreDataObjectTest, ChangesPastTheSixtyFourthAttributeAreTrackedAndSaved) {
  NSManagedObjectModelBuilder b;
  auto &wide = b.entity(QStringLiteral("Wide"));
  for (int i = 0; i < 70; ++i)
    wide.attribute(QStringLiteral("a%1").arg(i), NSInteger32AttributeType, {.defaultValue = 0});
  auto wideModel = b.build();
  storePath = dataDir() + QStringLiteral("/Documents/Wide.sqlite");
  auto wideCoordinator = openCoordinator(wideModel);
  ASSERT_TRUE(wideCoordinator);
  auto context = newContext(wideCoordinator);
  auto object = insert(context, QStringLiteral("Wide"), {{QStringLiteral("a65"), 5}});
  mustSave(context);
  EXPECT_FALSE(object->isUpdated());

  auto reader = newContext(wideCoordinator);
  auto copy = reader->existingObjectWithID(object->objectID(), nullptr);
  ASSERT_TRUE(copy);
  copy->setValue(7, QStringLiteral("a68"));
  EXPECT_TRUE(copy->isUpdated());
  EXPECT_EQ(copy->changedValues().keys(), QStringList{QStringLiteral("a68")});
  mustSave(reader);
  EXPECT_FALSE(copy->hasChanges());

  auto again = newContext(wideCoordinator)->existingObjectWithID(object->objectID(), nullptr);
  ASSERT_TRUE(again);
  for (int i = 0; i < 70; ++i)
    EXPECT_EQ(again->valueForKey(QStringLiteral("a%1").arg(i)).toInt(), i == 65 ? 5 : i == 68 ? 7 : 0) << i;
}

// A class registered for an entity after objects of it were made is used for the next ones.
TEST_F(CoreDataObjectTest, ClassRegisteredLaterMakesTheNextObjects) {
  class Probe : public NSManagedObject {};
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("RegistryProbeEntity")).attribute(QStringLiteral("n"), NSInteger32AttributeType);
  auto probeModel = b.build();
  storePath = dataDir() + QStringLiteral("/Documents/Probe.sqlite");
  auto probeCoordinator = openCoordinator(probeModel);
  ASSERT_TRUE(probeCoordinator);
  auto context = newContext(probeCoordinator);
  auto before = insert(context, QStringLiteral("RegistryProbeEntity"), {});
  EXPECT_FALSE(std::dynamic_pointer_cast<Probe>(before));
  NSManagedObjectClassRegistry::registerClass<Probe>(QStringLiteral("RegistryProbeEntity"));
  auto after = insert(context, QStringLiteral("RegistryProbeEntity"), {});
  EXPECT_TRUE(std::dynamic_pointer_cast<Probe>(after));
}

// However an entity's objects are made (a class, which gives them room for their relationships,
// a factory that ignores that room, or no class at all), their relationships keep their inverses
// through changes, a save and a read in another context.
enum class ShelfMaker { Class, FactoryWithoutRoom, NoClass };
class CoreDataObjectMakerTest : public CoreDataTest, public ::testing::WithParamInterface<ShelfMaker> {};

TEST_P(CoreDataObjectMakerTest, RelationshipsHoldHoweverTheObjectsWereMade) {
  class Shelf : public NSManagedObject {};
  NSManagedObjectModelBuilder b;
  auto &shelf = b.entity(QStringLiteral("Shelf"))
                    .attribute(QStringLiteral("name"), NSStringAttributeType)
                    .toMany(QStringLiteral("books"), QStringLiteral("Book"), {.inverse = QStringLiteral("shelf")})
                    .toOne(QStringLiteral("best"), QStringLiteral("Book"), {.inverse = QStringLiteral("bestOn")});
  if (GetParam() == ShelfMaker::Class) shelf.objectClass<Shelf>();
  if (GetParam() == ShelfMaker::FactoryWithoutRoom)
    shelf.factory([](std::size_t) { return std::make_shared<Shelf>(); });
  b.entity(QStringLiteral("Book"))
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .toOne(QStringLiteral("shelf"), QStringLiteral("Shelf"), {.inverse = QStringLiteral("books")})
      .toOne(QStringLiteral("bestOn"), QStringLiteral("Shelf"), {.inverse = QStringLiteral("best")});
  storePath = dataDir() + QStringLiteral("/Documents/Shelves.sqlite");
  auto shelves = openCoordinator(b.build());
  ASSERT_TRUE(shelves);

  auto context = newContext(shelves);
  auto left = insert(context, QStringLiteral("Shelf"), {{QStringLiteral("name"), QStringLiteral("left")}});
  auto right = insert(context, QStringLiteral("Shelf"), {{QStringLiteral("name"), QStringLiteral("right")}});
  EXPECT_EQ(GetParam() != ShelfMaker::NoClass, bool(std::dynamic_pointer_cast<Shelf>(left)));
  auto a = insert(context, QStringLiteral("Book"), {{QStringLiteral("title"), QStringLiteral("a")}});
  auto z = insert(context, QStringLiteral("Book"), {{QStringLiteral("title"), QStringLiteral("z")}});
  a->setValue(left, QStringLiteral("shelf"));
  left->addObjectForKey(z, QStringLiteral("books"));
  left->setValue(a, QStringLiteral("best"));
  right->setValue(a, QStringLiteral("best"));
  EXPECT_EQ(values(left->objectsForKey(QStringLiteral("books")), QStringLiteral("title")), QStringList({"a", "z"}));
  EXPECT_FALSE(left->objectForKey(QStringLiteral("best")));
  EXPECT_EQ(a->objectForKey(QStringLiteral("bestOn")), right);
  mustSave(context);

  auto reader = newContext(shelves);
  auto readLeft = reader->existingObjectWithID(left->objectID(), nullptr);
  auto readA = reader->existingObjectWithID(a->objectID(), nullptr);
  ASSERT_TRUE(readLeft && readA);
  EXPECT_EQ(GetParam() != ShelfMaker::NoClass, bool(std::dynamic_pointer_cast<Shelf>(readLeft)));
  auto books = values(readLeft->objectsForKey(QStringLiteral("books")), QStringLiteral("title"));
  books.sort();
  EXPECT_EQ(books, QStringList({"a", "z"}));
  EXPECT_EQ(readA->objectForKey(QStringLiteral("shelf")), readLeft);
  EXPECT_EQ(readA->objectForKey(QStringLiteral("bestOn"))->valueForKey(QStringLiteral("name")).toString(),
            QStringLiteral("right"));
  EXPECT_FALSE(readLeft->objectForKey(QStringLiteral("best")));
}

INSTANTIATE_TEST_SUITE_P(Makers, CoreDataObjectMakerTest,
                         ::testing::Values(ShelfMaker::Class, ShelfMaker::FactoryWithoutRoom, ShelfMaker::NoClass),
                         [](const ::testing::TestParamInfo<ShelfMaker> &info) {
                           return info.param == ShelfMaker::Class                ? std::string("Class")
                                  : info.param == ShelfMaker::FactoryWithoutRoom ? std::string("FactoryWithoutRoom")
                                                                                 : std::string("NoClass");
                         });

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
        if (found) {
          EXPECT_EQ(*found, it->second);
        }
      }
  }
  index.clear();
  EXPECT_FALSE(index.find(1));
  EXPECT_FALSE(index.erase(1));
}

// The registrations keep every object findable by its key through assignments and removals, and
// list each one once.
TEST(CoreDataSerialIndexTest, RegistrationsMatchAReferenceMap) {
  coredata::OrderedTable<coredata::IDKey, int, coredata::IDKeyHash> table;
  std::map<std::pair<const void *, std::uint64_t>, int> reference;
  const int roots[2] = {0, 0};
  std::mt19937_64 random(11);
  for (int step = 0; step < 100000; ++step) {
    const coredata::IDKey key{random() % 3 ? &roots[random() % 2] : nullptr, 1 + random() % 2000};
    const auto ref = std::make_pair(key.root, key.value);
    if (random() % 3) {
      table.assign(key, step);
      reference[ref] = step;
    } else {
      EXPECT_EQ(table.erase(key), reference.erase(ref) == 1);
    }
    if (step % 10000 == 0) {
      ASSERT_EQ(table.size(), reference.size());
      for (auto &[k, value] : reference) {
        auto *found = table.find({k.first, k.second});
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, value);
      }
    }
  }
  std::size_t listed = 0;
  table.forEach([&](const coredata::IDKey &key, int value) {
    ++listed;
    EXPECT_EQ(reference.at({key.root, key.value}), value);
  });
  EXPECT_EQ(listed, reference.size());
  EXPECT_FALSE(table.find({}));
}

} // namespace
} // namespace lumora::test

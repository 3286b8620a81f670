#include "LumoraTest.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSException.h"
#include "Library/EDDatabase.h"
#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"

#include <QDir>
#include <QFile>

#include <thread>

using namespace lumora::test;

namespace {

class EDDatabaseTest : public LumoraTest {
protected:
  QString documents() const { return dataDir() + QStringLiteral("/Documents"); }
  QString storePath() const { return documents() + QStringLiteral("/Lumora.sqlite"); }

  static NSUInteger count(const NSManagedObjectContextPtr &context, const QString &entity) {
    NSErrorPtr error;
    const NSUInteger n = context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity), &error);
    EXPECT_NE(n, NSNotFound) << (error ? error->description().toStdString() : std::string());
    return n;
  }

  static void mustSave(const NSManagedObjectContextPtr &context) {
    NSErrorPtr error;
    ASSERT_TRUE(context->save(&error)) << (error ? error->description().toStdString() : std::string());
  }

  template <class T> static std::shared_ptr<T> insert(const NSManagedObjectContextPtr &context) {
    return NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, context);
  }

  template <class T> static std::vector<std::shared_ptr<T>> fetchAll(const NSManagedObjectContextPtr &context) {
    NSErrorPtr error;
    auto objects = context->executeFetchRequestOf<T>(NSFetchRequest::fetchRequestWithEntityName(T::entityName), &error);
    EXPECT_FALSE(error) << error->description().toStdString();
    return objects;
  }
};

TEST_F(EDDatabaseTest, FirstLaunchMakesTheStoreInDocuments) {
  ASSERT_FALSE(QFile::exists(storePath()));
  EDDatabase db(QStringLiteral("Lumora"));
  EXPECT_EQ(db.dbName(), QStringLiteral("Lumora"));
  EXPECT_EQ(db.storePath(), storePath());
  EXPECT_TRUE(db.urlForStore().isFileURL());

  auto main = db.mainManagedObjectContext();
  ASSERT_TRUE(main);
  EXPECT_EQ(db.mainManagedObjectContext(), main);
  EXPECT_EQ(main->mergePolicy(), NSMergeByPropertyStoreTrumpMergePolicy);
  EXPECT_TRUE(QFile::exists(storePath()));
  EXPECT_TRUE(db.storeRecovery().movedAsidePath.isEmpty());
  EXPECT_FALSE(db.isStoreUnavailable());
  // Nothing was moved aside.
  EXPECT_TRUE(QDir(documents()).entryList({QStringLiteral("Lumora-*")}, QDir::Files).isEmpty());

  auto a = db.newManagedObjectContext();
  auto b = db.newManagedObjectContext();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_NE(a, main);
  EXPECT_EQ(a->persistentStoreCoordinator(), b->persistentStoreCoordinator());
  EXPECT_EQ(a->persistentStoreCoordinator(), db.persistentStoreCoordinator());
}

// A worker may be the first to ask for the main context (a sync starting under load); the context
// still belongs to the main thread, which fetches through it without a wrong-thread fault.
TEST_F(EDDatabaseTest, TheMainContextBelongsToTheMainThreadWhoeverAsksFirst) {
  EDDatabase db(QStringLiteral("Lumora"));
  NSManagedObjectContextPtr main;
  std::thread worker([&] {
    main = db.mainManagedObjectContext();
    EXPECT_EQ(db.newManagedObjectContext()->thread(), std::this_thread::get_id());
  });
  worker.join();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->thread(), std::this_thread::get_id());
  EXPECT_EQ(count(main, EDPost::entityName), 0u);
}

TEST_F(EDDatabaseTest, NilNameIsAProgrammingError) {
  try {
    EDDatabase db{QString()};
    FAIL() << "no exception";
  } catch (const NSException &e) {
    EXPECT_EQ(e.name(), QStringLiteral("[EDDatabase initWithName]"));
    EXPECT_EQ(e.reason(), QStringLiteral("nil filename"));
  }
}

TEST_F(EDDatabaseTest, ANameWithoutAModelGivesNoContexts) {
  EDDatabase db(QStringLiteral("Elsewhere"));
  EXPECT_FALSE(db.managedObjectModel());
  EXPECT_FALSE(db.persistentStoreCoordinator());
  EXPECT_FALSE(db.mainManagedObjectContext());
  EXPECT_FALSE(db.newManagedObjectContext());
}

TEST_F(EDDatabaseTest, ReopensWithItsRowsAndTheirClasses) {
  {
    EDDatabase db(QStringLiteral("Lumora"));
    auto context = db.mainManagedObjectContext();
    auto course = insert<EDEnhancedCourse>(context);
    course->setCourseID(QStringLiteral("C1"));
    course->setLongName(QStringLiteral("Cell Biology"));
    course->setTarvidID(18446744073709551615ull);
    course->setBinderColorHex(0xFF102030u);
    course->setStartDate(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
    auto book = insert<EDMaterialBook>(context);
    book->setMaterialID(QStringLiteral("M1"));
    book->setIsZelvarPub(true);
    book->setCourse(course);
    auto post = insert<EDPost>(context);
    post->setPostID(QStringLiteral("P1"));
    post->setCourse(course);
    auto assignment = insert<EDAssignment>(context);
    assignment->setPost(post);
    assignment->setMaterial(book);
    mustSave(context);
  }
  EDDatabase db(QStringLiteral("Lumora"));
  auto context = db.mainManagedObjectContext();
  EXPECT_TRUE(db.storeRecovery().movedAsidePath.isEmpty());
  auto courses = fetchAll<EDEnhancedCourse>(context);
  ASSERT_EQ(courses.size(), 1u);
  auto course = courses.front();
  EXPECT_EQ(course->longName(), QStringLiteral("Cell Biology"));
  EXPECT_EQ(course->tarvidID(), 18446744073709551615ull);
  EXPECT_EQ(course->binderColorHex(), 0xFF102030u);
  ASSERT_TRUE(course->startDate());
  EXPECT_EQ(course->startDate()->timeIntervalSinceReferenceDate(), 1000);
  EXPECT_FALSE(course->endDate());
  ASSERT_EQ(course->materials().size(), 1u);
  auto book = std::dynamic_pointer_cast<EDMaterialBook>(course->materials().front());
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->isZelvarPub());
  ASSERT_EQ(course->posts().size(), 1u);
  ASSERT_EQ(course->posts().front()->assignments().size(), 1u);
  EXPECT_EQ(course->posts().front()->assignments().front()->material(), course->materials().front());
}

TEST_F(EDDatabaseTest, ModelDefaultsOfANewCourse) {
  EDDatabase db(QStringLiteral("Lumora"));
  auto course = insert<EDEnhancedCourse>(db.mainManagedObjectContext());
  EXPECT_EQ(course->category(), QString(QLatin1String("")));
  EXPECT_FALSE(course->category().isNull());
  EXPECT_EQ(course->institutionName(), QString(QLatin1String("")));
  EXPECT_EQ(course->binderColorHex(), 0xFF5A5A5Au);
  EXPECT_EQ(course->coverArtSource(), 0);
  EXPECT_EQ(course->hidden(), 0);
  EXPECT_EQ(course->enrollState(), 0);
  // Booleans without a value read as NO.
  EXPECT_FALSE(course->subscribed());
  EXPECT_FALSE(course->inSession());
}

TEST_F(EDDatabaseTest, DeletingACourseTakesItsContentAndKeepsItsPeople) {
  EDDatabase db(QStringLiteral("Lumora"));
  auto context = db.mainManagedObjectContext();
  auto course = insert<EDEnhancedCourse>(context);
  course->setCourseID(QStringLiteral("C1"));
  auto instructor = insert<EDInstructor>(context);
  course->addObjectForKey(instructor, QStringLiteral("instructors"));
  auto material = insert<EDMaterialBook>(context);
  material->setCourse(course);
  auto topic = insert<EDTopic>(context);
  topic->setCourse(course);
  auto post = insert<EDPost>(context);
  post->setCourse(course);
  post->setTopic(topic);
  post->setAuthor(instructor);
  insert<EDAssignment>(context)->setPost(post);
  auto discussion = insert<EDDiscussion>(context);
  discussion->setCourse(course);
  discussion->setPost(post);
  discussion->setInstructorAuthor(instructor);
  auto reply = insert<EDDiscussionReply>(context);
  reply->setDiscussion(discussion);
  reply->setInstructorAuthor(instructor);
  mustSave(context);

  context->deleteObject(course);
  mustSave(context);
  for (const QString &entity :
       {EDBaseCourse::entityName, EDMaterial::entityName, EDTopic::entityName, EDPost::entityName,
        EDAssignment::entityName, EDDiscussion::entityName, EDDiscussionReply::entityName}) {
    SCOPED_TRACE(entity.toStdString());
    EXPECT_EQ(count(context, entity), 0u);
  }
  ASSERT_EQ(count(context, EDInstructor::entityName), 1u);
  EXPECT_TRUE(instructor->courses().empty());
  EXPECT_TRUE(instructor->posts().empty());
  EXPECT_TRUE(instructor->authoredReplies().empty());
}

TEST_F(EDDatabaseTest, MigratesAStoreOfAnOlderModel) {
  // The first model: courses with a few attributes, no posts or materials yet.
  NSManagedObjectModelBuilder builder;
  builder.entity(QStringLiteral("EDBaseCourse"))
      .abstract()
      .attribute(QStringLiteral("courseID"), NSStringAttributeType, {.optional = false, .defaultValue = {}})
      .attribute(QStringLiteral("longName"), NSStringAttributeType)
      .attribute(QStringLiteral("hidden"), NSInteger16AttributeType, {.defaultValue = 0});
  builder.entity(QStringLiteral("EDEnhancedCourse"))
      .parent(QStringLiteral("EDBaseCourse"))
      .attribute(QStringLiteral("courseURL"), NSStringAttributeType);
  builder.versionIdentifier(QStringLiteral("Lumora 0"));
  auto older = builder.build();
  {
    QDir().mkpath(documents());
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(older);
    NSErrorPtr error;
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, QString(), storePath(), {}, &error));
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    auto course = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("EDEnhancedCourse"), context);
    course->setValue(QStringLiteral("C7"), QStringLiteral("courseID"));
    course->setValue(QStringLiteral("Optics"), QStringLiteral("longName"));
    course->setValue(QStringLiteral("https://courses.example.com/C7"), QStringLiteral("courseURL"));
    course->setValue(2, QStringLiteral("hidden"));
    mustSave(context);
  }

  EDDatabase db(QStringLiteral("Lumora"));
  auto context = db.mainManagedObjectContext();
  ASSERT_TRUE(context);
  EXPECT_TRUE(db.storeRecovery().movedAsidePath.isEmpty());
  auto courses = fetchAll<EDEnhancedCourse>(context);
  ASSERT_EQ(courses.size(), 1u);
  EXPECT_EQ(courses.front()->courseID(), QStringLiteral("C7"));
  EXPECT_EQ(courses.front()->longName(), QStringLiteral("Optics"));
  EXPECT_EQ(courses.front()->courseURL(), QStringLiteral("https://courses.example.com/C7"));
  EXPECT_EQ(courses.front()->hidden(), 2);
  EXPECT_TRUE(courses.front()->versionSynced().isNull());
  // The migrated store takes the entities the older model lacked.
  auto post = insert<EDPost>(context);
  post->setCourse(courses.front());
  mustSave(context);
  EXPECT_EQ(count(context, EDPost::entityName), 1u);
}

TEST_F(EDDatabaseTest, AFileThatIsNotAStoreIsMovedAsideAndReplaced) {
  QDir().mkpath(documents());
  {
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a store, only a line of text that happens to sit where the store belongs");
  }
  EDDatabase db(QStringLiteral("Lumora"));
  auto context = db.mainManagedObjectContext();
  ASSERT_TRUE(context);
  EXPECT_FALSE(db.isStoreUnavailable());
  const QString moved = db.storeRecovery().movedAsidePath;
  ASSERT_FALSE(moved.isEmpty());
  QFile old(moved);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_TRUE(old.readAll().startsWith("not a store"));
  EXPECT_EQ(count(context, EDBaseCourse::entityName), 0u);
  insert<EDEnhancedCourse>(context)->setCourseID(QStringLiteral("C1"));
  mustSave(context);
}

TEST_F(EDDatabaseTest, WithoutAWritableDocumentsFolderTheLibraryRunsInMemory) {
  // A plain file where the Documents folder should be: no store can be made there.
  QDir(documents()).removeRecursively();
  {
    QFile blocker(documents());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
  }
  EDDatabase db(QStringLiteral("Lumora"));
  auto context = db.mainManagedObjectContext();
  ASSERT_TRUE(context);
  EXPECT_TRUE(db.isStoreUnavailable());
  insert<EDEnhancedCourse>(context)->setCourseID(QStringLiteral("C1"));
  mustSave(context);
  EXPECT_EQ(count(context, EDBaseCourse::entityName), 1u);
  QFile blocker(documents());
  ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
  EXPECT_EQ(blocker.readAll(), QByteArray("x"));
}

} // namespace

#pragma once
// A small course model (inheritance, a many-to-many, cascade, deny and nullify rules), a store in
// the test's data folder and contexts over it.

#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "Foundation/NSException.h"
#include "LumoraTest.h"

#include <QDir>

#include <functional>
#include <thread>

namespace lumora::test {

// A material that derives its sort title whenever its title changes.
class TestMaterial : public NSManagedObject {
public:
  QString title() const { return valueForKey(QStringLiteral("title")).toString(); }
  void setTitle(const QString &title) { setValue(title, QStringLiteral("title")); }
  void didChangeValueForKey(const QString &key) override {
    NSManagedObject::didChangeValueForKey(key);
    if (key == QLatin1String("title"))
      setPrimitiveValue(title().toLower().remove(QStringLiteral("the ")), QStringLiteral("sortTitle"));
  }
  void awakeFromInsert() override {
    NSManagedObject::awakeFromInsert();
    ++awakened;
  }
  int awakened = 0;
};

inline NSManagedObjectModelPtr makeCourseModel(bool withRating = true, bool sortTitleIndexed = false) {
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("BaseCourse"))
      .abstract()
      .attribute(QStringLiteral("courseID"), NSStringAttributeType, {.optional = false, .indexed = true})
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("hidden"), NSInteger16AttributeType, {.defaultValue = 0})
      .attribute(QStringLiteral("enrollState"), NSInteger32AttributeType, {.defaultValue = 0})
      .attribute(QStringLiteral("inSession"), NSBooleanAttributeType, {.defaultValue = false})
      .attribute(QStringLiteral("lastUpdate"), NSDateAttributeType)
      .toMany(QStringLiteral("materials"), QStringLiteral("Material"),
              {.inverse = QStringLiteral("course"), .deleteRule = NSCascadeDeleteRule})
      .toMany(QStringLiteral("instructors"), QStringLiteral("Instructor"), {.inverse = QStringLiteral("courses")});
  b.entity(QStringLiteral("EnhancedCourse"))
      .parent(QStringLiteral("BaseCourse"))
      .attribute(QStringLiteral("feedURL"), NSStringAttributeType);
  b.entity(QStringLiteral("LegacyCourse"))
      .parent(QStringLiteral("BaseCourse"))
      .attribute(QStringLiteral("albumID"), NSUnsignedInteger64AttributeType, {.defaultValue = 0});
  auto &material =
      b.entity(QStringLiteral("Material"))
          .objectClass<TestMaterial>()
          .attribute(QStringLiteral("title"), NSStringAttributeType)
          .attribute(QStringLiteral("sortTitle"), NSStringAttributeType, {.indexed = sortTitleIndexed})
          .attribute(QStringLiteral("downloadState"), NSInteger16AttributeType, {.defaultValue = 0})
          .attribute(QStringLiteral("size"), NSInteger64AttributeType)
          .attribute(QStringLiteral("payload"), NSBinaryDataAttributeType)
          .attribute(QStringLiteral("info"), NSTransformableAttributeType)
          .toOne(QStringLiteral("course"), QStringLiteral("BaseCourse"), {.inverse = QStringLiteral("materials")})
          .toMany(QStringLiteral("notes"), QStringLiteral("Note"),
                  {.inverse = QStringLiteral("material"), .deleteRule = NSDenyDeleteRule});
  if (withRating) material.attribute(QStringLiteral("rating"), NSDoubleAttributeType);
  b.entity(QStringLiteral("Note"))
      .attribute(QStringLiteral("text"), NSStringAttributeType)
      .toOne(QStringLiteral("material"), QStringLiteral("Material"), {.inverse = QStringLiteral("notes")});
  b.entity(QStringLiteral("Instructor"))
      .attribute(QStringLiteral("name"), NSStringAttributeType)
      .toMany(QStringLiteral("courses"), QStringLiteral("BaseCourse"), {.inverse = QStringLiteral("instructors")});
  return b.build();
}

inline const QVariantMap kMigrationOptions{{NSMigratePersistentStoresAutomaticallyOption, true},
                                           {NSInferMappingModelAutomaticallyOption, true}};

class CoreDataTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    storePath = dataDir() + QStringLiteral("/Documents/Test.sqlite");
    QDir().mkpath(dataDir() + QStringLiteral("/Documents"));
    model = makeCourseModel();
    coordinator = openCoordinator(model);
    ASSERT_TRUE(coordinator);
  }

  NSPersistentStoreCoordinatorPtr openCoordinator(const NSManagedObjectModelPtr &m, NSErrorPtr *error = nullptr) {
    auto c = std::make_shared<NSPersistentStoreCoordinator>(m);
    NSErrorPtr e;
    if (!c->addPersistentStoreWithType(NSSQLiteStoreType, QString(), storePath, kMigrationOptions, &e)) {
      if (error) *error = e;
      return nullptr;
    }
    return c;
  }

  NSManagedObjectContextPtr newContext(const NSPersistentStoreCoordinatorPtr &c = nullptr) {
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(c ? c : coordinator);
    return context;
  }

  NSManagedObjectPtr insert(const NSManagedObjectContextPtr &context, const QString &entity,
                            const QVariantMap &values) {
    auto object = NSEntityDescription::insertNewObjectForEntityForName(entity, context);
    for (auto it = values.begin(); it != values.end(); ++it)
      object->setValue(it.value(), it.key());
    return object;
  }

  static void mustSave(const NSManagedObjectContextPtr &context) {
    NSErrorPtr error;
    ASSERT_TRUE(context->save(&error)) << (error ? error->description().toStdString() : std::string());
  }

  static NSFetchRequestPtr request(const QString &entity, const NSPredicatePtr &predicate = nullptr,
                                   const std::vector<NSSortDescriptorPtr> &sort = {}) {
    auto r = NSFetchRequest::fetchRequestWithEntityName(entity);
    r->setPredicate(predicate);
    r->setSortDescriptors(sort);
    return r;
  }

  static QStringList values(const NSManagedObjectArray &objects, const QString &key) {
    QStringList list;
    for (auto &o : objects)
      list << o->valueForKey(key).toString();
    return list;
  }

  // The name of the exception `call` raised when run on a thread of its own (empty: none).
  static QString exceptionNameOnAnotherThread(const std::function<void()> &call) {
    QString raised;
    std::thread([&] {
      try {
        call();
      } catch (const NSException &e) {
        raised = e.name();
      }
    }).join();
    return raised;
  }

  QString storePath;
  NSManagedObjectModelPtr model;
  NSPersistentStoreCoordinatorPtr coordinator;
};

} // namespace lumora::test

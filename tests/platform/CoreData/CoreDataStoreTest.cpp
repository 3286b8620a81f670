// Opening, migrating and recovering store files; metadata.

#include "CoreDataFixture.h"

#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/SQLiteStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>

#include "Foundation/NSDate.h"

#include <sqlite3.h>

namespace lumora::test {
namespace {

using CoreDataStoreTest = CoreDataTest;

// A query's rows on the store's own connection, a line each, with `null` for NULL values.
QStringList storedRows(coredata::SQLiteStore &engine, const QString &sql, const QString &null) {
  QStringList out;
  auto st = engine.prepare(sql, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    QStringList row;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
      row << (sqlite3_column_type(st, c) == SQLITE_NULL
                  ? null
                  : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c))));
    out << row.join(QLatin1Char(' '));
  }
  return out;
}

TEST_F(CoreDataStoreTest, OpensInWalModeAndKeepsMetadata) {
  auto store = coordinator->store();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->type(), NSSQLiteStoreType);
  EXPECT_FALSE(store->identifier().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(storePath));
  auto metadata = coordinator->metadataForPersistentStore(store);
  EXPECT_EQ(metadata.value(NSStoreUUIDKey).toString(), store->identifier());
  EXPECT_TRUE(model->isConfigurationCompatibleWithStoreMetadata(metadata));
  metadata.insert(QStringLiteral("lastSync"), 42);
  ASSERT_TRUE(coordinator->setMetadata(metadata, store));
  auto context = newContext();
  insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("x")}});
  mustSave(context);
  EXPECT_TRUE(QFileInfo::exists(storePath + QStringLiteral("-wal")));
  const QString identifier = store->identifier();
  coordinator.reset();
  context.reset();
  auto read = NSPersistentStoreCoordinator::metadataForPersistentStoreOfType(NSSQLiteStoreType, storePath, nullptr);
  EXPECT_EQ(read.value(QStringLiteral("lastSync")).toInt(), 42);
  EXPECT_EQ(read.value(NSStoreUUIDKey).toString(), identifier);
}

TEST_F(CoreDataStoreTest, MigratesLightweightChangesKeepingRows) {
  // The old model has no rating and no Tag entity; the new one adds both and makes title required
  // with a default.
  coordinator.reset();
  QFile::remove(storePath);
  auto oldModel = makeCourseModel(false);
  {
    auto c = openCoordinator(oldModel);
    ASSERT_TRUE(c);
    auto context = newContext(c);
    auto m = insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("old")}});
    insert(context, QStringLiteral("Material"), {});
    mustSave(context);
  }
  NSManagedObjectModelBuilder b;
  auto built = makeCourseModel(true);
  // A model with the rating, a new entity and a required title with a default.
  NSManagedObjectModelBuilder nb;
  nb.entity(QStringLiteral("BaseCourse"))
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
  nb.entity(QStringLiteral("EnhancedCourse"))
      .parent(QStringLiteral("BaseCourse"))
      .attribute(QStringLiteral("feedURL"), NSStringAttributeType);
  nb.entity(QStringLiteral("LegacyCourse"))
      .parent(QStringLiteral("BaseCourse"))
      .attribute(QStringLiteral("albumID"), NSUnsignedInteger64AttributeType, {.defaultValue = 0});
  nb.entity(QStringLiteral("Material"))
      .attribute(QStringLiteral("title"), NSStringAttributeType,
                 {.optional = false, .defaultValue = QStringLiteral("untitled")})
      .attribute(QStringLiteral("sortTitle"), NSStringAttributeType)
      .attribute(QStringLiteral("downloadState"), NSInteger16AttributeType, {.defaultValue = 0})
      .attribute(QStringLiteral("size"), NSInteger64AttributeType)
      .attribute(QStringLiteral("payload"), NSBinaryDataAttributeType)
      .attribute(QStringLiteral("info"), NSTransformableAttributeType)
      .attribute(QStringLiteral("rating"), NSDoubleAttributeType, {.defaultValue = 2.5})
      .toOne(QStringLiteral("course"), QStringLiteral("BaseCourse"), {.inverse = QStringLiteral("materials")})
      .toMany(QStringLiteral("notes"), QStringLiteral("Note"),
              {.inverse = QStringLiteral("material"), .deleteRule = NSDenyDeleteRule});
  nb.entity(QStringLiteral("Note"))
      .attribute(QStringLiteral("text"), NSStringAttributeType)
      .toOne(QStringLiteral("material"), QStringLiteral("Material"), {.inverse = QStringLiteral("notes")});
  nb.entity(QStringLiteral("Instructor"))
      .attribute(QStringLiteral("name"), NSStringAttributeType)
      .toMany(QStringLiteral("courses"), QStringLiteral("BaseCourse"), {.inverse = QStringLiteral("instructors")});
  nb.entity(QStringLiteral("Tag")).attribute(QStringLiteral("label"), NSStringAttributeType);
  auto newModel = nb.build();
  EXPECT_NE(newModel->versionHash(), oldModel->versionHash());

  // Without the migration options the store is refused.
  {
    auto c = std::make_shared<NSPersistentStoreCoordinator>(newModel);
    NSErrorPtr error;
    EXPECT_FALSE(c->addPersistentStoreWithType(NSSQLiteStoreType, QString(), storePath, {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPersistentStoreIncompatibleVersionHashError);
  }
  auto c = openCoordinator(newModel);
  ASSERT_TRUE(c);
  auto context = newContext(c);
  auto materials =
      context->executeFetchRequest(request(QStringLiteral("Material"), nullptr,
                                           {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)}),
                                   nullptr);
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(values(materials, QStringLiteral("title")),
            (QStringList{QStringLiteral("old"), QStringLiteral("untitled")}));
  EXPECT_EQ(materials[0]->valueForKey(QStringLiteral("rating")).toDouble(), 2.5);
  insert(context, QStringLiteral("Tag"), {{QStringLiteral("label"), QStringLiteral("new")}});
  mustSave(context);
  EXPECT_TRUE(newModel->isConfigurationCompatibleWithStoreMetadata(c->metadataForPersistentStore(c->store())));
}

TEST_F(CoreDataStoreTest, UnopenableStoreIsMovedAsideWithItsJournal) {
  auto context = newContext();
  insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("x")}});
  mustSave(context);
  context.reset();
  coordinator.reset();
  // An incompatible model: an attribute changes its type.
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("BaseCourse")).attribute(QStringLiteral("courseID"), NSInteger64AttributeType);
  auto other = b.build();

  struct Case {
    const char *name;
    std::function<void()> prepare;
  } cases[] = {
      {"incompatible model", [] {}},
      {"not a database",
       [&] {
         QFile file(storePath);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write("this is not a store at all, just text that fills a page of nonsense");
         QFile wal(storePath + QStringLiteral("-wal"));
         ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
         wal.write("x");
       }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const QByteArray before = [&] {
      QFile f(storePath);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    auto fresh = std::make_shared<NSPersistentStoreCoordinator>(other);
    NSPersistentStoreRecovery recovery;
    NSErrorPtr error;
    auto store = fresh->addPersistentStoreRecoveringWithType(NSSQLiteStoreType, QString(), storePath, kMigrationOptions,
                                                             &recovery, &error);
    ASSERT_TRUE(store) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(recovery.openError);
    ASSERT_FALSE(recovery.movedAsidePath.isEmpty());
    EXPECT_TRUE(recovery.movedAsidePath.contains(NSDate::date().toQDateTime().toString(QStringLiteral("yyyyMMdd"))))
        << recovery.movedAsidePath.toStdString();
    QFile moved(recovery.movedAsidePath);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), before);
    if (std::string(c.name) != "incompatible model") {
      EXPECT_TRUE(QFileInfo::exists(recovery.movedAsidePath + QStringLiteral("-wal")));
    }
    EXPECT_EQ(newContext(fresh)->countForFetchRequest(request(QStringLiteral("BaseCourse")), nullptr), 0u);
    fresh.reset();
    // The next case starts from the store this one made.
    coordinator = openCoordinator(model);
    if (!coordinator) {
      // It has the other model's layout; a fresh file for the next case.
      QFile::remove(storePath);
      QFile::remove(storePath + QStringLiteral("-wal"));
      QFile::remove(storePath + QStringLiteral("-shm"));
    }
    coordinator.reset();
  }
}

TEST_F(CoreDataStoreTest, StatementCacheNeverFinalizesAStatementInUse) {
  auto context = newContext();
  for (auto title : {"a", "b", "c"})
    insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QString::fromUtf8(title)}});
  mustSave(context);
  auto &engine = coordinator->store()->engine();
  const QString sql = QStringLiteral("SELECT ZTEXT FROM ZNOTE ORDER BY Z_PK");
  auto text = [](sqlite3_stmt *st) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
  };
  auto outer = engine.prepare(sql, nullptr);
  ASSERT_TRUE(outer);
  ASSERT_EQ(sqlite3_step(outer), SQLITE_ROW);
  EXPECT_EQ(text(outer), QStringLiteral("a"));
  {
    // The same text up the stack: the inner user gets its own statement from the start.
    auto inner = engine.prepare(sql, nullptr);
    ASSERT_TRUE(inner);
    EXPECT_NE(static_cast<sqlite3_stmt *>(inner), static_cast<sqlite3_stmt *>(outer));
    ASSERT_EQ(sqlite3_step(inner), SQLITE_ROW);
    EXPECT_EQ(text(inner), QStringLiteral("a"));
  }
  // Far more statements than the cache holds, while the outer one is still stepping.
  for (std::size_t i = 0; i < 3 * coredata::SQLiteStore::kStatementCacheSize; ++i) {
    auto other = engine.prepare(QStringLiteral("SELECT %1").arg(i), nullptr);
    ASSERT_TRUE(other);
    ASSERT_EQ(sqlite3_step(other), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(other, 0), qint64(i));
  }
  EXPECT_LE(engine.cachedStatementCount(), coredata::SQLiteStore::kStatementCacheSize);
  ASSERT_EQ(sqlite3_step(outer), SQLITE_ROW);
  EXPECT_EQ(text(outer), QStringLiteral("b"));
  ASSERT_EQ(sqlite3_step(outer), SQLITE_ROW);
  EXPECT_EQ(text(outer), QStringLiteral("c"));
  EXPECT_EQ(sqlite3_step(outer), SQLITE_DONE);
}

// New rows of an entity share one insert statement: a value one row has and the next lacks
// stays the first row's, in every kind of column, within a save and in the next one.
TEST_F(CoreDataStoreTest, RowsInsertedTogetherKeepTheirOwnValues) {
  auto context = newContext();
  auto course = insert(context, QStringLiteral("LegacyCourse"),
                       {{QStringLiteral("courseID"), QStringLiteral("c1")},
                        {QStringLiteral("albumID"), qulonglong(1) << 40},
                        {QStringLiteral("inSession"), true},
                        {QStringLiteral("lastUpdate"), QVariant::fromValue(NSDate(1000.5))}});
  insert(context, QStringLiteral("LegacyCourse"), {{QStringLiteral("courseID"), QStringLiteral("c2")}});
  auto full = insert(context, QStringLiteral("Material"),
                     {{QStringLiteral("title"), QStringLiteral("full")},
                      {QStringLiteral("size"), qlonglong(7)},
                      {QStringLiteral("rating"), 2.5},
                      {QStringLiteral("payload"), QByteArray("p")}});
  full->setValue(course, QStringLiteral("course"));
  insert(context, QStringLiteral("Material"), {});
  mustSave(context);
  insert(context, QStringLiteral("Material"), {{QStringLiteral("size"), qlonglong(3)}});
  mustSave(context);

  auto rows = [&](const char *sql) {
    return storedRows(coordinator->store()->engine(), QString::fromLatin1(sql), QStringLiteral("null"));
  };
  EXPECT_EQ(rows("SELECT ZCOURSEID, ZALBUMID, ZINSESSION, ZLASTUPDATE FROM ZBASECOURSE ORDER BY Z_PK"),
            (QStringList{QStringLiteral("c1 1099511627776 1 1000.5"), QStringLiteral("c2 0 0 null")}));
  EXPECT_EQ(rows("SELECT ZTITLE, ZSORTTITLE, ZSIZE, ZRATING, ZPAYLOAD, ZR_COURSE IS NOT NULL, ZE_COURSE IS NOT NULL "
                 "FROM ZMATERIAL ORDER BY Z_PK"),
            (QStringList{QStringLiteral("full full 7 2.5 p 1 1"), QStringLiteral("null null null null null 0 0"),
                         QStringLiteral("null null 3 null null 0 0")}));
}

// New rows go to the store in batches of one statement: runs of every length around a batch,
// broken by another entity, keep their order, their own values (absent ones NULL) and links; a
// batch that fails fails the whole save, which can then be saved once the fault is gone.
TEST_F(CoreDataStoreTest, RowsWrittenInBatchesKeepTheirOrderAndValues) {
  auto &engine = coordinator->store()->engine();
  auto rows = [&](const QString &sql) { return storedRows(engine, sql, QStringLiteral("-")); };
  const QString materials = QStringLiteral("SELECT Z_PK, ZTITLE, ZSIZE, ZR_COURSE FROM ZMATERIAL ORDER BY Z_PK");
  auto context = newContext();
  auto course = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c")}});
  mustSave(context);
  const QString coursePK = rows(QStringLiteral("SELECT Z_PK FROM ZBASECOURSE")).value(0);
  QStringList expected;
  int made = 0;
  // Every third has a title, every other a size and a course.
  auto material = [&] {
    const int n = made++;
    QVariantMap values;
    if (n % 3 == 0) values.insert(QStringLiteral("title"), QStringLiteral("t%1").arg(n));
    if (n % 2 == 0) values.insert(QStringLiteral("size"), qlonglong(n));
    auto m = insert(context, QStringLiteral("Material"), values);
    if (n % 2 == 0) m->setValue(QVariant::fromValue(course), QStringLiteral("course"));
    expected << QStringLiteral("%1 %2 %3 %4")
                    .arg(n + 1)
                    .arg(n % 3 == 0 ? QStringLiteral("t%1").arg(n) : QStringLiteral("-"))
                    .arg(n % 2 == 0 ? QString::number(n) : QStringLiteral("-"))
                    .arg(n % 2 == 0 ? coursePK : QStringLiteral("-"));
  };
  const struct Case {
    const char *what;
    std::vector<int> runs; // materials, then a note, then the next run
  } cases[] = {
      {"one", {1}},
      {"one short of a batch", {15}},
      {"a batch", {16}},
      {"a batch and one", {17}},
      {"runs broken by another entity", {17, 16, 2}},
      {"two batches and some", {40}},
  };
  int notes = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int run : c.runs) {
      for (int i = 0; i < run; ++i)
        material();
      insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("n%1").arg(notes++)}});
    }
    mustSave(context);
    EXPECT_EQ(rows(materials), expected);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), MAX(Z_PK) FROM ZNOTE")),
              QStringList{QStringLiteral("%1 %1").arg(notes)});
  }

  // A row in the way of the fifth new one: the batch fails, and with it the whole save.
  auto run = [&](const QString &sql) {
    auto st = engine.prepare(sql, nullptr);
    return st && sqlite3_step(st) == SQLITE_DONE;
  };
  ASSERT_TRUE(run(QStringLiteral("INSERT INTO ZMATERIAL (Z_PK, Z_ENT, Z_OPT) VALUES (%1, 1, 1)").arg(made + 5)));
  const QStringList before = rows(materials);
  for (int i = 0; i < 20; ++i)
    material();
  NSErrorPtr error;
  EXPECT_FALSE(context->save(&error));
  EXPECT_TRUE(error);
  EXPECT_EQ(rows(materials), before);
  EXPECT_TRUE(context->hasChanges());
  ASSERT_TRUE(run(QStringLiteral("DELETE FROM ZMATERIAL WHERE Z_PK = %1").arg(made - 20 + 5)));
  mustSave(context);
  EXPECT_EQ(rows(materials), expected);
}

// The texts of rows written together are stored as QString::toUtf8() writes each, whatever
// stands before it in the batch: an empty text stays a text, a lone surrogate (at the end of one
// text too) is the "?" it always was, and batches after one of very long texts are whole.
TEST_F(CoreDataStoreTest, TextsOfRowsWrittenTogetherAreStoredAsQtWritesThem) {
  const QString longText(700000, QChar(0x20AC));
  const QString texts[] = {QStringLiteral(""),
                           QStringLiteral("plain"),
                           QStringLiteral("x") + QChar(0xD800),
                           QString(QChar(0xDC00)) + QStringLiteral("y"),
                           QString::fromUcs4(U"\U0001F600") + QChar(0xE9) + QChar(0x7FF),
                           QString::fromUtf8("n\0ul", 4),
                           longText};
  auto context = newContext();
  QStringList expected;
  // Two batches, then rows alone: the long text falls twice in the first batch, and an empty text
  // comes alone right after a long one.
  for (int i = 0; i < 36; ++i) {
    const QString &text = i == 3 ? longText : texts[i % std::size(texts)];
    insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), text}});
    expected << QStringLiteral("text ") + QString::fromLatin1(text.toUtf8().toHex().toUpper());
  }
  mustSave(context);
  EXPECT_EQ(storedRows(coordinator->store()->engine(),
                       QStringLiteral("SELECT typeof(ZTITLE), hex(ZTITLE) FROM ZMATERIAL ORDER BY Z_PK"),
                       QStringLiteral("null")),
            expected);
}

TEST_F(CoreDataStoreTest, NamesWithQuotesStayIdentifiers) {
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("Odd\"Entity"))
      .attribute(QStringLiteral("say\"when"), NSStringAttributeType, {.indexed = true})
      .attribute(QStringLiteral("rank"), NSInteger32AttributeType)
      .toMany(QStringLiteral("pals\""), QStringLiteral("Odd\"Entity"), {.inverse = QStringLiteral("fans\"")})
      .toMany(QStringLiteral("fans\""), QStringLiteral("Odd\"Entity"), {.inverse = QStringLiteral("pals\"")});
  auto odd = b.build();
  storePath = dataDir() + QStringLiteral("/Documents/Odd.sqlite");
  NSErrorPtr error;
  auto c = openCoordinator(odd, &error);
  ASSERT_TRUE(c) << (error ? error->description().toStdString() : std::string());
  auto context = newContext(c);
  const QString key = QStringLiteral("say\"when");
  auto x = insert(context, QStringLiteral("Odd\"Entity"),
                  {{key, QStringLiteral("x\" OR 1=1 --")}, {QStringLiteral("rank"), 2}});
  auto y = insert(context, QStringLiteral("Odd\"Entity"), {{key, QStringLiteral("y")}, {QStringLiteral("rank"), 1}});
  x->addObjectForKey(y, QStringLiteral("pals\""));
  mustSave(context);
  c.reset();
  context.reset();
  // Another launch reads the schema back and fetches by the quoted names.
  c = openCoordinator(odd, &error);
  ASSERT_TRUE(c) << (error ? error->description().toStdString() : std::string());
  context = newContext(c);
  auto fetch = request(QStringLiteral("Odd\"Entity"),
                       NSPredicate::predicateWithFormat(QStringLiteral("%K != %@"), key, QStringLiteral("none")),
                       {NSSortDescriptor::sortDescriptorWithKey(key, false)});
  auto found = context->executeFetchRequest(fetch, &error);
  ASSERT_FALSE(error) << error->description().toStdString();
  EXPECT_EQ(values(found, key), (QStringList{"y", "x\" OR 1=1 --"}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1]->objectsForKey(QStringLiteral("pals\"")).size(), 1u);
  EXPECT_EQ(found[0]->objectsForKey(QStringLiteral("fans\"")).size(), 1u);
}

// Fetches by a key must search that key's index: the kind's own index would read every row of the
// kind, which made each lookup of a sync cost a scan.
TEST_F(CoreDataStoreTest, FetchesByKeySearchTheKeysIndex) {
  auto context = newContext();
  for (int i = 0; i < 30; ++i) {
    auto course =
        insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c%1").arg(i)}});
    insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("m%1").arg(i)}})
        ->setValue(QVariant::fromValue(course), QStringLiteral("course"));
  }
  mustSave(context);
  auto &engine = coordinator->store()->engine();
  sqlite3 *db = sqlite3_db_handle(engine.prepare(QStringLiteral("SELECT 1"), nullptr));
  ASSERT_TRUE(db);
  auto selects = [db] {
    QSet<QString> texts;
    for (sqlite3_stmt *st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
      if (QString text = QString::fromUtf8(sqlite3_sql(st)); text.startsWith(QLatin1String("SELECT t0.")))
        texts.insert(text);
    return texts;
  };
  struct Case {
    const char *entity, *format;
    QVariantList args;
    int expected;
    QStringList searches; // what the plan must look up by
  };
  const Case cases[] = {
      {"EnhancedCourse",
       "courseID IN %@",
       {QVariant(QVariantList{QStringLiteral("c3"), QStringLiteral("c7"), QStringLiteral("x")})},
       2,
       {QStringLiteral("ZCOURSEID=?")}},
      {"BaseCourse", "courseID == %@", {QStringLiteral("c4")}, 1, {QStringLiteral("ZCOURSEID=?")}},
      {"Material",
       "course.courseID == %@ AND title != %@",
       {QStringLiteral("c5"), QStringLiteral("x")},
       1,
       {QStringLiteral("ZCOURSEID=?"), QStringLiteral("ZR_COURSE=?")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    const QSet<QString> before = selects();
    auto fresh = newContext();
    NSErrorPtr error;
    const auto rows = fresh->executeFetchRequest(
        request(QString::fromUtf8(c.entity),
                NSPredicate::predicateWithFormatArgumentArray(QString::fromUtf8(c.format), c.args)),
        &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(int(rows.size()), c.expected);
    const QSet<QString> made = selects() - before;
    ASSERT_EQ(made.size(), 1);
    auto plan = engine.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + *made.begin(), nullptr);
    ASSERT_TRUE(plan);
    QString steps;
    while (sqlite3_step(plan) == SQLITE_ROW)
      steps += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3))) + QLatin1Char('\n');
    for (const QString &search : c.searches)
      EXPECT_TRUE(steps.contains(search)) << steps.toStdString();
    EXPECT_FALSE(steps.contains(QLatin1String("Z_ENT=?"))) << steps.toStdString();
  }
}

// Fetches whose condition reads the same differ by entity, kind, limit and what they return; each
// must get a statement of its own from the cache.
TEST_F(CoreDataStoreTest, FetchesAlikeButForTheirShapeKeepTheirOwnStatements) {
  auto context = newContext();
  for (int i = 0; i < 3; ++i)
    insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c%1").arg(i)}});
  insert(context, QStringLiteral("LegacyCourse"), {{QStringLiteral("courseID"), QStringLiteral("c9")}});
  mustSave(context);
  auto fetch = [&](const char *entity, bool subentities, NSUInteger limit) {
    auto r = request(QString::fromUtf8(entity), NSPredicate::predicateWithFormat(QStringLiteral("courseID != %@"),
                                                                                 QStringLiteral("none")));
    r->setIncludesSubentities(subentities);
    r->setFetchLimit(limit);
    return r;
  };
  struct Case {
    const char *what, *entity;
    bool subentities;
    NSUInteger limit;
    std::size_t rows;
  } cases[] = {
      {"every kind", "BaseCourse", true, 0, 4},         {"the abstract kind alone", "BaseCourse", false, 0, 0},
      {"one kind", "EnhancedCourse", true, 0, 3},      {"the other kind", "LegacyCourse", true, 0, 1},
      {"every kind, limited", "BaseCourse", true, 2, 2}, {"one kind, limited", "EnhancedCourse", true, 1, 1},
  };
  // Twice over, so that the second round runs on cached statements.
  for (int round = 0; round < 2; ++round)
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (round ? " (cached)" : ""));
      auto fresh = newContext();
      NSErrorPtr error;
      EXPECT_EQ(fresh->executeFetchRequest(fetch(c.entity, c.subentities, c.limit), &error).size(), c.rows);
      EXPECT_EQ(fresh->executeFetchRequestForIDs(fetch(c.entity, c.subentities, c.limit), &error).size(), c.rows);
      EXPECT_EQ(fresh->countForFetchRequest(fetch(c.entity, c.subentities, c.limit), &error), c.rows);
      EXPECT_FALSE(error);
    }
}

// An update's statement is kept by the columns it writes: saves writing other columns, or the
// same ones again with other values, each store what they changed and bump the version once.
TEST_F(CoreDataStoreTest, UpdatesOfOtherColumnsKeepTheirOwnStatements) {
  auto context = newContext();
  auto first = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c1")}});
  auto second = insert(context, QStringLiteral("EnhancedCourse"), {{QStringLiteral("courseID"), QStringLiteral("c2")}});
  auto material = insert(context, QStringLiteral("Material"), {{QStringLiteral("title"), QStringLiteral("t0")}});
  mustSave(context);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto stored = [&] {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.Z_OPT, m.ZTITLE, m.ZDOWNLOADSTATE, m.ZSIZE, c.ZCOURSEID FROM ZMATERIAL m "
                       "LEFT JOIN ZBASECOURSE c ON c.Z_PK = m.ZR_COURSE",
                       -1, &st, nullptr);
    QStringList row;
    if (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < 5; ++i)
        row << (sqlite3_column_type(st, i) == SQLITE_NULL
                    ? QStringLiteral("-")
                    : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
    sqlite3_finalize(st);
    return row.join(QLatin1Char(' '));
  };
  EXPECT_EQ(stored(), QStringLiteral("1 t0 0 - -"));
  // Each round writes values of its own, so that every save changes what it names.
  struct Case {
    const char *what;
    std::function<void(int round)> change;
    const char *rows[2]; // by round: title, state, size, course
  } cases[] = {
      {"one attribute",
       [&](int round) { material->setValue(QStringLiteral("one%1").arg(round), QStringLiteral("title")); },
       {"one0 0 - -", "one1 3 70 -"}},
      {"another attribute", [&](int round) { material->setValue(3 + round, QStringLiteral("downloadState")); },
       {"one0 3 - -", "one1 4 70 -"}},
      {"both",
       [&](int round) {
         material->setValue(QStringLiteral("both%1").arg(round), QStringLiteral("title"));
         material->setValue(qlonglong(70 + round), QStringLiteral("size"));
       },
       {"both0 3 70 -", "both1 4 71 -"}},
      {"a to-one", [&](int) { material->setValue(QVariant::fromValue(first), QStringLiteral("course")); },
       {"both0 3 70 c1", "both1 4 71 c1"}},
      {"the to-one again", [&](int) { material->setValue(QVariant::fromValue(second), QStringLiteral("course")); },
       {"both0 3 70 c2", "both1 4 71 c2"}},
      {"the to-one cleared", [&](int) { material->setValue(QVariant(), QStringLiteral("course")); },
       {"both0 3 70 -", "both1 4 71 -"}},
  };
  // Twice over: the second round runs on the statements the first one made.
  int version = 1;
  for (int round = 0; round < 2; ++round)
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (round ? " (cached)" : ""));
      c.change(round);
      mustSave(context);
      EXPECT_EQ(stored(), QStringLiteral("%1 %2").arg(++version).arg(QString::fromUtf8(c.rows[round])));
    }
  sqlite3_close(db);
}

// Tables and columns spell the model's names in capitals, beyond ASCII too (where a capital may
// take two letters).
TEST_F(CoreDataStoreTest, NamesTablesAndColumnsInCapitals) {
  coordinator.reset();
  QFile::remove(storePath);
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("Box"))
      .attribute(QStringLiteral("label_2"), NSStringAttributeType)
      .attribute(QStringLiteral("ma\u00DFe"), NSInteger32AttributeType)
      .attribute(QStringLiteral("\u00E9tat"), NSStringAttributeType);
  b.entity(QStringLiteral("Crate")).toOne(QStringLiteral("boxOf"), QStringLiteral("Box"));
  ASSERT_TRUE(openCoordinator(b.build()));
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto columns = [&](const char *table) {
    QStringList names;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?) WHERE name NOT IN ('Z_PK', 'Z_ENT', 'Z_OPT')",
                           -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, table, -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return names;
  };
  EXPECT_EQ(columns("ZBOX"), QStringList({QStringLiteral("ZLABEL_2"), QStringLiteral("ZMASSE"),
                                          QStringLiteral("Z\u00C9TAT")}));
  EXPECT_EQ(columns("ZCRATE"), QStringList({QStringLiteral("ZR_BOXOF"), QStringLiteral("ZE_BOXOF")}));
  sqlite3_close(db);
}

// Reopening an unchanged store trusts the layout it recorded and runs none of its statements; any
// layout change the model hashes do not show, or a record in doubt, lays the layout out again and
// records it anew.
TEST_F(CoreDataStoreTest, ReopensOnItsRecordedLayoutAndLaysItOutAgainWhenInDoubt) {
  coordinator.reset();
  auto onFile = [&](const QString &sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
    sqlite3_close(db);
  };
  auto hasIndex = [&](const char *name) {
    sqlite3 *db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt *st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", -1, &st, nullptr) ==
          SQLITE_OK) {
        sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
        found = sqlite3_step(st) == SQLITE_ROW;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
  };
  const char *dropped = "ZNOTE_ZR_MATERIAL", *added = "ZMATERIAL_ZSORTTITLE";
  const struct Case {
    const char *what;
    const char *tamper; // besides dropping an index the layout wants
    bool sortTitleIndexed;
    bool laidOut;
  } cases[] = {
      {"unchanged: the record is trusted", "", false, false},
      {"an index added, which the model hashes do not show", "", true, true},
      {"a file from before the record", "DROP TABLE Z_LAYOUT", false, true},
      {"a record that does not match", "UPDATE Z_LAYOUT SET Z_SIGNATURE = 'x'", false, true},
      {"no record", "DELETE FROM Z_LAYOUT", false, true},
      {"a record that cannot be read", "DROP TABLE Z_LAYOUT; CREATE TABLE Z_LAYOUT (Z_OTHER)", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *suffix : {"", "-wal", "-shm"})
      QFile::remove(storePath + QLatin1String(suffix));
    {
      auto first = openCoordinator(makeCourseModel());
      ASSERT_TRUE(first);
      auto context = newContext(first);
      insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QStringLiteral("kept")}});
      mustSave(context);
    }
    ASSERT_TRUE(hasIndex(dropped));
    onFile(QStringLiteral("DROP INDEX %1; %2").arg(QLatin1String(dropped), QLatin1String(c.tamper)));
    const auto reopenedModel = makeCourseModel(true, c.sortTitleIndexed);
    EXPECT_EQ(reopenedModel->versionHash(), model->versionHash());
    {
      auto again = openCoordinator(reopenedModel);
      ASSERT_TRUE(again);
      EXPECT_EQ(newContext(again)->countForFetchRequest(request(QStringLiteral("Note")), nullptr), 1u);
    }
    EXPECT_EQ(hasIndex(dropped), c.laidOut);
    EXPECT_EQ(hasIndex(added), c.sortTitleIndexed);
    // What was laid out again is recorded: the next opening trusts it.
    onFile(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(dropped)));
    ASSERT_TRUE(openCoordinator(reopenedModel));
    EXPECT_FALSE(hasIndex(dropped));
  }
}

// Store files hold the digest of the layout they were laid out with: the same model must give the
// same digest from one version of the store to the next, or every file would be laid out again.
// The models take in sub-entities, to-ones, an indexed attribute, join tables, quotes and names
// beyond ASCII.
TEST_F(CoreDataStoreTest, TheLayoutRecordOfAModelStaysTheSame) {
  coordinator.reset();
  NSManagedObjectModelBuilder odd;
  odd.entity(QStringLiteral("Odd\"Entity"))
      .attribute(QStringLiteral("say\"when"), NSStringAttributeType, {.indexed = true})
      .toMany(QStringLiteral("pals\""), QStringLiteral("Odd\"Entity"), {.inverse = QStringLiteral("fans\"")})
      .toMany(QStringLiteral("fans\""), QStringLiteral("Odd\"Entity"), {.inverse = QStringLiteral("pals\"")});
  NSManagedObjectModelBuilder capitals;
  capitals.entity(QStringLiteral("Box"))
      .attribute(QStringLiteral("ma\u00DFe"), NSInteger32AttributeType, {.indexed = true})
      .attribute(QStringLiteral("\u00E9tat"), NSStringAttributeType);
  capitals.entity(QStringLiteral("Crate")).toOne(QStringLiteral("\u00FCberBox"), QStringLiteral("Box"));
  const struct Case {
    const char *what;
    NSManagedObjectModelPtr model;
    const char *digest;
  } cases[] = {
      {"courses", makeCourseModel(), "a809c8c68f27eb795a13c66ade00215f491f719ea8ba5b5139ab3c5c4fd2c87d"},
      {"quotes", odd.build(), "a6a35aba21717efa967ffbafa6f6adc91f32c77f2cc216647d021344a13520ac"},
      {"capitals", capitals.build(), "d920c58326c4794560998db4c77883b50fde2043365e71313f3e116877b9b58e"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    storePath = dataDir() + QStringLiteral("/Documents/Layout%1.sqlite").arg(n++);
    ASSERT_TRUE(openCoordinator(c.model));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    QString digest;
    if (sqlite3_prepare_v2(db, "SELECT Z_SIGNATURE FROM Z_LAYOUT", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      digest = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(digest.toStdString(), c.digest);
  }
}

// The kind index serves tables holding several entities. A table of one entity goes without it,
// files made with it still read the same, and a table that a migration gives a sub-entity gets it.
TEST_F(CoreDataStoreTest, KindIndexesServeTablesOfSeveralEntities) {
  auto indexes = [&] {
    QStringList names;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt *st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%Z_ENT'", -1, &st,
                             nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
          names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    names.sort();
    return names;
  };
  {
    auto context = newContext();
    for (const char *text : {"a", "b", "c"})
      insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), QString::fromUtf8(text)}});
    insert(context, QStringLiteral("LegacyCourse"), {{QStringLiteral("courseID"), QStringLiteral("l")}});
    mustSave(context);
  }
  EXPECT_EQ(indexes(), QStringList{QStringLiteral("ZBASECOURSE_Z_ENT")});
  coordinator.reset();

  // Each kind's rows in row order, as a fetch without an order answers them.
  auto texts = [&](const NSPersistentStoreCoordinatorPtr &c, const char *entity, bool subentities) {
    auto r = request(QString::fromUtf8(entity));
    r->setIncludesSubentities(subentities);
    NSErrorPtr error;
    QStringList found;
    for (const auto &o : newContext(c)->executeFetchRequest(r, &error))
      found << o->valueForKey(QStringLiteral("text")).toString();
    EXPECT_FALSE(error);
    return found;
  };
  const QStringList notes{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  for (bool madeWithIndex : {false, true}) {
    SCOPED_TRACE(madeWithIndex ? "a file made with the index" : "a file without it");
    if (madeWithIndex) {
      sqlite3 *db = nullptr;
      ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, "CREATE INDEX ZNOTE_Z_ENT ON ZNOTE (Z_ENT)", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    auto again = openCoordinator(model);
    ASSERT_TRUE(again);
    EXPECT_EQ(texts(again, "Note", true), notes);
    EXPECT_EQ(texts(again, "Note", false), notes);
  }
  // Notes alone, then with a kind of note added.
  auto notesModel = [](bool voice) {
    NSManagedObjectModelBuilder b;
    b.entity(QStringLiteral("Note")).attribute(QStringLiteral("text"), NSStringAttributeType);
    if (voice)
      b.entity(QStringLiteral("VoiceNote"))
          .parent(QStringLiteral("Note"))
          .attribute(QStringLiteral("seconds"), NSInteger32AttributeType, {.defaultValue = 0});
    return b.build();
  };
  for (const char *suffix : {"", "-wal", "-shm"})
    QFile::remove(storePath + QLatin1String(suffix));
  {
    auto first = openCoordinator(notesModel(false));
    ASSERT_TRUE(first);
    auto context = newContext(first);
    for (const QString &text : notes)
      insert(context, QStringLiteral("Note"), {{QStringLiteral("text"), text}});
    mustSave(context);
  }
  EXPECT_EQ(indexes(), QStringList());
  auto migrated = openCoordinator(notesModel(true));
  ASSERT_TRUE(migrated);
  EXPECT_TRUE(indexes().contains(QStringLiteral("ZNOTE_Z_ENT")));
  {
    auto context = newContext(migrated);
    insert(context, QStringLiteral("VoiceNote"), {{QStringLiteral("text"), QStringLiteral("v")}});
    mustSave(context);
  }
  EXPECT_EQ(texts(migrated, "Note", true), notes + QStringList{QStringLiteral("v")});
  EXPECT_EQ(texts(migrated, "Note", false), notes);
  EXPECT_EQ(texts(migrated, "VoiceNote", true), QStringList{QStringLiteral("v")});
}

// Long logs are copied back into the file on another thread while saves go on: every row stays,
// the file is sound, and closing the store still copies the rest and removes the log.
TEST_F(CoreDataStoreTest, TheLogIsCheckpointedBesideTheSavesWithNothingLost) {
  auto &engine = coordinator->store()->engine();
  auto context = newContext();
  const QByteArray payload(16 * 1024, 'p');
  constexpr int kSaves = 24, kPerSave = 40; // about 15 MB: several checkpoints' worth of log
  std::uint64_t checkpointsBefore = 0;
  for (int s = 0; s < kSaves; ++s) {
    for (int i = 0; i < kPerSave; ++i)
      insert(context, QStringLiteral("Material"),
             {{QStringLiteral("title"), QStringLiteral("m%1-%2").arg(s).arg(i)}, {QStringLiteral("payload"), payload}});
    mustSave(context);
    // Half way, one checkpoint has been asked for; the saves after it race it.
    if (s == kSaves / 2) checkpointsBefore = engine.waitForCheckpoints(1, std::chrono::seconds(20));
  }
  EXPECT_GE(checkpointsBefore, 1u);
  EXPECT_EQ(newContext()->countForFetchRequest(request(QStringLiteral("Material")), nullptr),
            std::size_t(kSaves * kPerSave));
  context.reset();
  coordinator.reset();
  EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral("-wal")));

  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto text = [db](const char *sql) {
    sqlite3_stmt *st = nullptr;
    QString answer;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return answer;
  };
  EXPECT_EQ(text("PRAGMA integrity_check"), QStringLiteral("ok"));
  EXPECT_EQ(text("SELECT COUNT(*) FROM ZMATERIAL WHERE length(ZPAYLOAD) = 16384").toInt(), kSaves * kPerSave);
  sqlite3_close(db);
}

// Saves in quick succession keep a long log from starting again; they must not each ask for a
// copy of it, or the file is copied and synced over and over while they go on.
TEST_F(CoreDataStoreTest, QuickSavesPastALongLogAskForACopyOncePerStretchOfIt) {
  auto &engine = coordinator->store()->engine();
  auto context = newContext();
  auto save = [&](int rows, int bytes, int s) {
    for (int i = 0; i < rows; ++i)
      insert(context, QStringLiteral("Material"),
             {{QStringLiteral("title"), QStringLiteral("m%1-%2").arg(s).arg(i)},
              {QStringLiteral("payload"), QByteArray(bytes, 'p')}});
    mustSave(context);
  };
  save(1, 16, 0);
  // A reader on another connection keeps its view of the file, so no copy can catch up and the
  // log cannot start again.
  sqlite3 *reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath).constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM ZMATERIAL", nullptr, nullptr, nullptr), SQLITE_OK);
  // Past 1 000 pages of log, then many small saves: a few pages each, under 2 000 in all.
  for (int s = 0; s < 13; ++s)
    save(40, 16 * 1024, 1 + s);
  for (int s = 0; s < 300; ++s)
    save(1, 1024, 100 + s);
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  const auto copies = engine.waitForCheckpoints(1, std::chrono::seconds(20));
  EXPECT_GE(copies, 1u);
  EXPECT_LE(copies, 3u); // one for each further 1 000 pages
  EXPECT_EQ(newContext()->countForFetchRequest(request(QStringLiteral("Material")), nullptr),
            std::size_t(1 + 13 * 40 + 300));
}

} // namespace
} // namespace lumora::test

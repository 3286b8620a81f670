#include "Database/QVUbiquitousPersistentStoreLoader.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "LumoraTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

class QVUbiquitousPersistentStoreLoaderTest : public lumora::test::LumoraTest {
protected:
  static QString storePath() {
    return QV::applicationDocumentsDirectory() + QStringLiteral("/storeFiles/AEAnnotation_v10312011_1727_local.sqlite");
  }
  static void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static QByteArray read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The name a file moved aside now gets.
  static QString movedName() {
    return storePath() + QStringLiteral(".%1.bak").arg(qlonglong(NSDate::date().timeIntervalSinceReferenceDate()));
  }
  static void addNote(const AEAnnotationProviderPtr &provider, const char *uuid) {
    auto moc = provider->newManagedObjectContext();
    AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("A"), kAEAnnotationCreatorIdentifierLumora,
                                              QString::fromLatin1(uuid), moc);
    ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  }
};

TEST_F(QVUbiquitousPersistentStoreLoaderTest, ALocalLoaderNamesItsFileAndNeverTakesCloudOptions) {
  auto loader = QVUbiquitousPersistentStoreLoader::initWithIdentifier(QStringLiteral("local"));
  loader->setStoreName(AEAnnotationProvider::storeName());
  EXPECT_EQ(loader->storeURL().path(), storePath());
  EXPECT_TRUE(QFileInfo(QFileInfo(storePath()).absolutePath()).isDir()) << "storeFiles is made";
  EXPECT_FALSE(loader->storeFileExists());
  const QVariantMap options = loader->optionsIncludingUbiquitousOptions(true);
  EXPECT_EQ(options, (QVariantMap{{NSMigratePersistentStoresAutomaticallyOption, true},
                                  {NSInferMappingModelAutomaticallyOption, true}}));
  loader->setUbiquitousStoreIdentifier(QStringLiteral("com.zelvar.lumora"));
  EXPECT_TRUE(loader->ubiquitousContainerURL().path().endsWith(
      QStringLiteral("Media/Books/Ubiquity/Library/Mobile Documents/com~zelvar~lumora")));

  const QString exact = dataDir() + QStringLiteral("/elsewhere/x.db");
  auto byURL = QVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(NSURL::fileURLWithPath(exact));
  byURL->setStoreName(QStringLiteral("Other"));
  EXPECT_EQ(byURL->storeURL().path(), exact);
}

TEST_F(QVUbiquitousPersistentStoreLoaderTest, UnreadableFilesAreMovedAsideWithTheirJournalAndAFreshStoreServes) {
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"not a database", QByteArray("these are not the pages of a database").repeated(50)},
      {"a database header over garbage", QByteArray("SQLite format 3\0", 16) + QByteArray(4096, '\xff')},
  };
  for (const auto &c : cases) {
    QFile::remove(storePath());
    write(storePath(), c.bytes);
    write(storePath() + QStringLiteral("-wal"), QByteArray("journal"));
    const QString moved = movedName();
    auto provider = std::make_shared<AEAnnotationProvider>(false);
    provider->loadCoreData();
    EXPECT_TRUE(provider->isReady()) << c.name;
    EXPECT_EQ(read(moved), c.bytes) << c.name << ": the old data stays in the .bak file";
    EXPECT_EQ(read(moved + QStringLiteral("-wal")), QByteArray("journal")) << c.name;
    EXPECT_EQ(provider->localPersistentStoreLoader()->movedAsidePath(), moved) << c.name;
    addNote(provider, "fresh");
    EXPECT_EQ(
        AEAnnotation::annotationsForAssetID(QStringLiteral("A"), true, provider->newManagedObjectContext()).size(), 1u)
        << c.name;
    advance(1);
  }
}

TEST_F(QVUbiquitousPersistentStoreLoaderTest, AStoreThatOpensButIsNotOursIsLeftAlone) {
  {
    sqlite3 *db = nullptr;
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE mine (x); INSERT INTO mine VALUES (42)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(QVUbiquitousPersistentStoreLoader::stateOfStoreFile(storePath()),
            QVUbiquitousPersistentStoreLoader::StoreFileState::Healthy);
  auto provider = std::make_shared<AEAnnotationProvider>(false);
  provider->loadCoreData();
  EXPECT_FALSE(provider->isReady()) << "the provider says it has no store";
  EXPECT_EQ(provider->currentPersistentStoreType(), QVUbiquitousDataProvider::None);
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM mine", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 42) << "its data is still there";
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  EXPECT_TRUE(QDir(QFileInfo(storePath()).absolutePath()).entryList({QStringLiteral("*.bak")}).isEmpty());
  EXPECT_FALSE(provider->metadataObjectForKey(QStringLiteral("k")).isValid());
  provider->setMetadataObject(1, QStringLiteral("k"));
  EXPECT_FALSE(provider->metadataObjectForKey(QStringLiteral("k")).isValid()) << "no store keeps no metadata";
  auto moc = provider->newManagedObjectContext();
  AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("A"), kAEAnnotationCreatorIdentifierLumora, {}, moc);
  EXPECT_FALSE(provider->saveManagedObjectContext(moc)) << "a save without store fails";
}

TEST_F(QVUbiquitousPersistentStoreLoaderTest, ALockedStoreIsLeftAloneAndItsDataKept) {
  {
    auto provider = std::make_shared<AEAnnotationProvider>(false);
    provider->loadCoreData();
    addNote(provider, "kept");
  }
  // Another process of the store's holds it: an exclusive lock that a reader cannot pass.
  sqlite3 *holder = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE hold (x)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(QVUbiquitousPersistentStoreLoader::stateOfStoreFile(storePath()),
            QVUbiquitousPersistentStoreLoader::StoreFileState::Locked);
  auto locked = std::make_shared<AEAnnotationProvider>(false);
  locked->loadCoreData();
  EXPECT_FALSE(locked->isReady());
  EXPECT_TRUE(QDir(QFileInfo(storePath()).absolutePath()).entryList({QStringLiteral("*.bak")}).isEmpty());
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  auto later = std::make_shared<AEAnnotationProvider>(false);
  later->loadCoreData();
  ASSERT_TRUE(later->isReady());
  EXPECT_TRUE(
      AEAnnotation::annotationWithUUID(QStringLiteral("kept"), QStringLiteral("A"), later->newManagedObjectContext()))
      << "once the lock is gone the same data is there";
}

} // namespace

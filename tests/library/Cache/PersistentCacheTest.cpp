#include "LumoraTest.h"

#include "Cache/QVPersistentCache.h"
#include "Database/QVAdminTable.h"
#include "Database/QVDatabaseHandle.h"
#include "Database/QVPlatformShims.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIScreen.h"

#include <QFile>

#include <QStringList>
#include <gmock/gmock.h>

using namespace lumora::test;

namespace {

class PersistentCacheTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    path = dataDir() + QStringLiteral("/test.cache");
    QV::shim::setLogObserver([this](const QString &line) {
      std::lock_guard lock(logMutex);
      logLines << line;
    });
  }
  void TearDown() override {
    QV::shim::setLogObserver({});
    LumoraTest::TearDown();
  }
  int logCount(const QString &text) {
    std::lock_guard lock(logMutex);
    int n = 0;
    for (const QString &line : std::as_const(logLines))
      n += line.contains(text) ? 1 : 0;
    return n;
  }
  // Opens the file without the cache, for setting it up or looking inside; the cache must be closed.
  QVariantList query(const QString &sql) {
    auto handle = QVDatabaseHandle::handleWithPath(path);
    return handle->arrayForQuery(sql, {}, true);
  }
  static QByteArray bytes(int size, char fill = 'x') { return QByteArray(size, fill); }

  QString path;
  std::mutex logMutex;
  QStringList logLines;
};

TEST_F(PersistentCacheTest, NewFileHasSchemaVersionAndSize) {
  {
    QVPersistentCache cache(path, 0);
    EXPECT_TRUE(cache.isConnected());
    EXPECT_EQ(cache.version(), 2);
    EXPECT_EQ(cache.cacheSize(), 0u);
    EXPECT_TRUE(cache.allKeys().isEmpty());
    ASSERT_TRUE(cache.insertData(bytes(10), QStringLiteral("k"), QStringLiteral("text/plain")));
    EXPECT_EQ(cache.cacheSize(), 10u);
  }
  const QVariantList names = query(QStringLiteral("select name from sqlite_master order by name"));
  QStringList found;
  for (const QVariant &row : names)
    found << row.toList().value(0).toString();
  EXPECT_EQ(found, (QStringList{QStringLiteral("admin"), QStringLiteral("items"), QStringLiteral("items_key_index")}));
  QVPersistentCache again(path, 0);
  EXPECT_EQ(again.version(), 2);
  EXPECT_EQ(again.cacheSize(), 10u);
  EXPECT_EQ(again.dataForKey(QStringLiteral("k"), QStringLiteral("text/plain")), bytes(10));
}

TEST_F(PersistentCacheTest, FileWithoutVersionIsMigrated) {
  useDevice(QStringLiteral("phone-large")); // screen scale 3
  {
    auto handle = QVDatabaseHandle::handleWithPath(path);
    ASSERT_TRUE(handle->runStatement(QStringLiteral(
        "create table items (pk integer primary key, key text, accessDate date, width integer, height integer, bpc "
        "integer, bpp integer, bpr integer, mimeType text, resourceSize integer, resourceData blob)")));
    ASSERT_TRUE(handle->runStatement(QStringLiteral(
        "insert into items (key, mimeType, resourceSize, resourceData) values ('old', 'a/b', 3, 'abc')")));
  }
  {
    QVPersistentCache cache(path, 0);
    EXPECT_EQ(cache.version(), 2);
    EXPECT_EQ(cache.dataForKey(QStringLiteral("old")), QByteArray("abc"));
    EXPECT_EQ(cache.metadataForKey(QStringLiteral("old")).value(QStringLiteral("scale")), QVariant(qlonglong(3)));
  }
  const QVariantList columns =
      query(QStringLiteral("select type from pragma_table_info('items') where name = 'scale'"));
  EXPECT_EQ(columns.value(0).toList().value(0).toString().toLower(), QStringLiteral("integer"));
}

TEST_F(PersistentCacheTest, FileThatIsNoCacheIsReplaced) {
  struct Case {
    const char *name;
    std::function<void()> make;
    const char *line;
  };
  const Case cases[] = {
      {"random bytes",
       [this] {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         for (int i = 0; i < 4096; ++i)
           file.putChar(char((i * 31 + 7) % 253));
       },
       "Corrupt cache file, reinitialized backing store"},
      {"foreign items table",
       [this] {
         auto handle = QVDatabaseHandle::handleWithPath(path);
         ASSERT_TRUE(handle->runStatement(QStringLiteral("create table items (x)")));
       },
       "Could not create cache structure, reinitialized backing store"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path);
    c.make();
    testing::internal::CaptureStdout();
    {
      QVPersistentCache cache(path, 0);
      EXPECT_TRUE(cache.isConnected());
      EXPECT_EQ(cache.version(), 2);
      EXPECT_TRUE(cache.insertData(bytes(4), QStringLiteral("k"), QStringLiteral("a/b")));
      EXPECT_EQ(cache.dataForKey(QStringLiteral("k")), bytes(4));
    }
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(logCount(QString::fromLatin1(c.line)), 1);
  }
}

TEST_F(PersistentCacheTest, EnvironmentSwitchRemovesTheFileAtEveryOpen) {
  {
    QVPersistentCache cache(path, 0);
    ASSERT_TRUE(cache.insertData(bytes(4), QStringLiteral("k"), QStringLiteral("a/b")));
  }
  qputenv("RemoveImageCacheFiles", "YES");
  for (int i = 0; i < 2; ++i) {
    QVPersistentCache cache(path, 0);
    EXPECT_FALSE(cache.hasItemForKey(QStringLiteral("k")));
    ASSERT_TRUE(cache.insertData(bytes(4), QStringLiteral("k"), QStringLiteral("a/b")));
  }
  qunsetenv("RemoveImageCacheFiles");
  {
    QVPersistentCache cache(path, 0);
    EXPECT_TRUE(cache.hasItemForKey(QStringLiteral("k")));
  }
  // The user default works once: it is turned off by the removal.
  NSUserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("RemoveImageCacheFiles"));
  {
    QVPersistentCache cache(path, 0);
    EXPECT_FALSE(cache.hasItemForKey(QStringLiteral("k")));
    ASSERT_TRUE(cache.insertData(bytes(4), QStringLiteral("k"), QStringLiteral("a/b")));
  }
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("RemoveImageCacheFiles")));
  QVPersistentCache cache(path, 0);
  EXPECT_TRUE(cache.hasItemForKey(QStringLiteral("k")));
}

TEST_F(PersistentCacheTest, LookupsRememberAbsentKeysWithoutHidingRows) {
  QVPersistentCache cache(path, 0);
  const QString key = QStringLiteral("k");
  EXPECT_FALSE(cache.hasItemForKey(key));
  EXPECT_FALSE(cache.hasItemForKey(key));
  EXPECT_TRUE(cache.dataForKey(key).isNull());
  EXPECT_FALSE(cache.hasItemForKey(QString()));
  ASSERT_TRUE(cache.insertData(bytes(3), key, QStringLiteral("image/png")));
  EXPECT_TRUE(cache.hasItemForKey(key));

  // A MIME type that does not match misses, but the key's row is still known.
  EXPECT_TRUE(cache.dataForKey(key, QStringLiteral("image/jpeg")).isNull());
  EXPECT_TRUE(cache.hasItemForKey(key));
  EXPECT_EQ(cache.dataForKey(key, QStringLiteral("image/png")), bytes(3));
  EXPECT_EQ(cache.accessedIdCount(), 1);

  EXPECT_EQ(cache.resourceSizeForKey(key), 3u);
  EXPECT_EQ(cache.resourceSizeForKey(QStringLiteral("missing")), NSUInteger(NSNotFound));
  EXPECT_EQ(cache.resourceSizeForKey(QString()), 0u);

  // A null MIME type is stored as NULL.
  ASSERT_TRUE(cache.insertData(bytes(2), QStringLiteral("n"), QString()));
  EXPECT_TRUE(NSNull::isNull(cache.metadataForKey(QStringLiteral("n")).value(QStringLiteral("mimeType"))));
}

TEST_F(PersistentCacheTest, DuplicateKeysAndDeletionKeepTheSizeTrue) {
  QVPersistentCache cache(path, 0);
  ASSERT_TRUE(cache.insertData(bytes(5, 'a'), QStringLiteral("k"), QStringLiteral("a/b")));
  ASSERT_TRUE(cache.insertData(bytes(7, 'b'), QStringLiteral("k"), QStringLiteral("a/b")));
  ASSERT_TRUE(cache.insertData(QByteArray(""), QStringLiteral("empty"), QStringLiteral("a/b")));
  EXPECT_EQ(cache.allKeys().size(), 3);
  EXPECT_EQ(cache.dataForKey(QStringLiteral("k"), QStringLiteral("a/b")), bytes(5, 'a'));
  EXPECT_EQ(cache.cacheSize(), 12u);
  ASSERT_TRUE(cache.deleteItemForKey(QStringLiteral("k")));
  EXPECT_FALSE(cache.hasItemForKey(QStringLiteral("k")));
  EXPECT_EQ(cache.cacheSize(), 0u);
  // A row of size 0 can be deleted too.
  ASSERT_TRUE(cache.deleteItemForKey(QStringLiteral("empty")));
  EXPECT_TRUE(cache.allKeys().isEmpty());
  EXPECT_EQ(cache._cacheSize(), 0u);
}

TEST_F(PersistentCacheTest, PatternDeletionIgnoresAsciiCase) {
  QVPersistentCache cache(path, 0);
  for (const char *key : {"abc-1", "ABC-2", "xabc", "other"}) {
    ASSERT_TRUE(cache.insertData(bytes(10), QString::fromLatin1(key), QStringLiteral("a/b")));
  }
  ASSERT_TRUE(cache.deleteItemsWithKeyLike(QString()));
  EXPECT_EQ(cache.allKeys().size(), 4);
  ASSERT_TRUE(cache.deleteItemsWithKeyLike(QStringLiteral("abc%")));
  EXPECT_THAT(cache.allKeys(),
              testing::UnorderedElementsAre(QVariant(QStringLiteral("xabc")), QVariant(QStringLiteral("other"))));
  EXPECT_EQ(cache.cacheSize(), 20u);
  ASSERT_TRUE(cache.deleteItemsForMimeType(QStringLiteral("a/")));
  EXPECT_EQ(cache.cacheSize(), 0u);
  ASSERT_TRUE(cache.insertData(bytes(10), QStringLiteral("k"), QStringLiteral("a/b")));
  ASSERT_TRUE(cache.clear());
  EXPECT_EQ(cache.cacheSize(), 0u);
  EXPECT_TRUE(cache.allKeys().isEmpty());
}

TEST_F(PersistentCacheTest, CleanUpRemovesOldRowsInTableOrderUntilBelowTheMaximum) {
  QVPersistentCache cache(path, 1000);
  for (const char *key : {"a", "b", "c"}) {
    ASSERT_TRUE(cache.insertData(bytes(600), QString::fromLatin1(key), QStringLiteral("a/b")));
  }
  cache._updateCaches(); // over the maximum, but nothing is a day old yet
  EXPECT_EQ(cache.allKeys().size(), 3);
  advance(2 * 86400);
  cache._updateCaches();
  EXPECT_EQ(cache.allKeys(), QVariantList{QStringLiteral("c")});
  EXPECT_EQ(cache.cacheSize(), 600u);
  EXPECT_EQ(cache._cacheSize(), 600u);
}

TEST_F(PersistentCacheTest, ReadsPostponeTheCleanUp) {
  QVPersistentCache cache(path, 100);
  ASSERT_TRUE(cache.insertData(bytes(600), QStringLiteral("read"), QStringLiteral("a/b")));
  ASSERT_TRUE(cache.insertData(bytes(600), QStringLiteral("unread"), QStringLiteral("a/b")));
  advance(2 * 86400);
  EXPECT_FALSE(cache.dataForKey(QStringLiteral("read")).isNull());
  cache._updateCaches(); // writes the access date first, then cleans up
  EXPECT_EQ(cache.accessedIdCount(), 0);
  EXPECT_EQ(cache.allKeys(), QVariantList{QStringLiteral("read")});
}

TEST_F(PersistentCacheTest, CleanUpNeverTakesTheSizeBelowZero) {
  {
    QVPersistentCache cache(path, 0);
    for (const char *key : {"a", "b"}) {
      ASSERT_TRUE(cache.insertData(bytes(600), QString::fromLatin1(key), QStringLiteral("a/b")));
    }
  }
  {
    // A recorded size lower than the rows' sizes.
    auto handle = QVDatabaseHandle::handleWithPath(path);
    QVAdminTable admin(*handle);
    admin.setProperty(qlonglong(100), QStringLiteral("cacheSize"), QStringLiteral("statistics"));
  }
  advance(2 * 86400);
  QVPersistentCache cache(path, 50);
  EXPECT_EQ(cache.cacheSize(), 100u);
  cache._updateCaches();
  EXPECT_EQ(cache.cacheSize(), 0u);
  EXPECT_EQ(cache._cacheSize(), 0u);
  EXPECT_EQ(cache.allKeys(), QVariantList{QStringLiteral("b")});
}

TEST_F(PersistentCacheTest, LongIdListsGoInChunks) {
  QVPersistentCache cache(path, 1);
  constexpr int kRows = 2100; // more ids than one statement takes here
  for (int i = 0; i < kRows; ++i) {
    ASSERT_TRUE(cache.insertData(bytes(1), QString::number(i), QStringLiteral("a/b")));
    if (i % 2 == 0) {
      ASSERT_FALSE(cache.dataForKey(QString::number(i)).isNull());
    }
  }
  cache._updateCaches(); // the access dates are now: nothing is old
  EXPECT_EQ(cache.accessedIdCount(), 0);
  EXPECT_EQ(cache.allKeys().size(), kRows);
  advance(2 * 86400);
  cache._updateCaches();
  EXPECT_TRUE(cache.allKeys().isEmpty());
  EXPECT_EQ(cache.cacheSize(), 0u);

  for (int i = 0; i < kRows; ++i)
    ASSERT_TRUE(cache.insertData(bytes(1), QStringLiteral("p%1").arg(i), QString()));
  ASSERT_TRUE(cache.deleteItemsWithKeyLike(QStringLiteral("p%")));
  EXPECT_TRUE(cache.allKeys().isEmpty());
}

TEST_F(PersistentCacheTest, WithoutAFileNothingIsStoredAndEverythingMisses) {
  QVPersistentCache cache(dataDir() + QStringLiteral("/missing/dir/x.cache"), 0);
  EXPECT_FALSE(cache.isConnected());
  EXPECT_FALSE(cache.insertData(bytes(3), QStringLiteral("k"), QStringLiteral("a/b")));
  EXPECT_FALSE(cache.hasItemForKey(QStringLiteral("k")));
  EXPECT_TRUE(cache.dataForKey(QStringLiteral("k")).isNull());
  EXPECT_TRUE(cache.allKeys().isEmpty());
  EXPECT_EQ(cache.cacheSize(), 0u);
  cache._updateCaches();
}

} // namespace

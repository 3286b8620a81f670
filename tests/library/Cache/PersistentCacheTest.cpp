#include "LumoraTest.h"

#include "Cache/QVPersistentCache.h"
#include "CoreGraphics/CGImageProperties.h"
#include "Database/QVAdminTable.h"
#include "Database/QVDatabaseHandle.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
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
    testing::internal::CaptureStdout(); // the kit's logger writes there
  }
  void TearDown() override {
    (void)testing::internal::GetCapturedStdout();
    LumoraTest::TearDown();
  }
  // Lines logged so far that contain the text.
  int logCount(const QString &text) {
    logged += QString::fromStdString(testing::internal::GetCapturedStdout());
    testing::internal::CaptureStdout();
    return int(logged.split(QLatin1Char('\n')).filter(text).size());
  }
  // Opens the file without the cache, for setting it up or looking inside; the cache must be closed.
  QVariantList query(const QString &sql) {
    auto handle = QVDatabaseHandle::handleWithPath(path);
    return handle->arrayForQuery(sql, {}, true);
  }
  static QByteArray bytes(int size, char fill = 'x') { return QByteArray(size, fill); }
  // Maintenance passes the clock has set off so far are done.
  static void settle(QVPersistentCache &cache) {
    dispatch_sync(cache.queue(), [] {});
  }

  QString path;
  QString logged;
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
    (void)logCount(QString());
    logged.clear();
    {
      QVPersistentCache cache(path, 0);
      EXPECT_TRUE(cache.isConnected());
      EXPECT_EQ(cache.version(), 2);
      EXPECT_TRUE(cache.insertData(bytes(4), QStringLiteral("k"), QStringLiteral("a/b")));
      EXPECT_EQ(cache.dataForKey(QStringLiteral("k")), bytes(4));
    }
    EXPECT_EQ(logCount(QString::fromLatin1(c.line)), 1);
  }
}

// A file another connection holds is no damage: the cache runs without it, and the holder's rows
// are still there once it has let go.
TEST_F(PersistentCacheTest, AFileHeldElsewhereIsKeptNotReplaced) {
  QVDatabaseHandle::setBusyWaitForTesting(0);
  {
    QVPersistentCache holder(path, 0);
    ASSERT_TRUE(holder.insertData(bytes(4), QStringLiteral("k"), QStringLiteral("a/b")));
    (void)logCount(QString());
    logged.clear();
    QVPersistentCache second(path, 0);
    EXPECT_FALSE(second.isConnected());
    EXPECT_FALSE(second.hasItemForKey(QStringLiteral("k")));
    EXPECT_EQ(logCount(QStringLiteral("Cache file in use elsewhere; running without it")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Corrupt cache file, reinitialized backing store")), 0);
  }
  QVDatabaseHandle::setBusyWaitForTesting(-1);
  QVPersistentCache reopened(path, 0);
  EXPECT_EQ(reopened.dataForKey(QStringLiteral("k")), bytes(4));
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
  advance(86000);
  EXPECT_FALSE(cache.dataForKey(QStringLiteral("read")).isNull());
  EXPECT_EQ(cache.allKeys().size(), 2); // nothing a day old yet
  advance(1000);                        // the timer's pass writes the access date first, then cleans up
  settle(cache);
  EXPECT_EQ(cache.accessedIdCount(), 0);
  EXPECT_EQ(cache.allKeys(), QVariantList{QStringLiteral("read")});
}

TEST_F(PersistentCacheTest, ACleanUpKeepsWhatWasReadBeforeItsDateWasWritten) {
  {
    QVPersistentCache cache(path, 100);
    ASSERT_TRUE(cache.insertData(bytes(600), QStringLiteral("read"), QStringLiteral("a/b")));
    ASSERT_TRUE(cache.insertData(bytes(600), QStringLiteral("unread"), QStringLiteral("a/b")));
  }
  advance(2 * 86400); // both old, with no cache open to clean them meanwhile
  QVPersistentCache cache(path, 100);
  EXPECT_FALSE(cache.dataForKey(QStringLiteral("read")).isNull());
  cache._LRUCleanupForMimeType(); // as a pass that copied the read ids just before the read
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

TEST_F(PersistentCacheTest, MaintenanceTimerRunsOnlyWithAMaximum) {
  auto accessDate = [this] {
    return query(QStringLiteral("select accessDate from items")).value(0).toList().value(0).value<NSDate>();
  };
  for (const uint32_t maxSize : {0u, 1u << 20}) {
    SCOPED_TRACE(maxSize);
    path = dataDir() + QStringLiteral("/timer-%1.cache").arg(maxSize);
    const double start = NSDate::date().timeIntervalSinceReferenceDate();
    {
      QVPersistentCache cache(path, maxSize);
      ASSERT_TRUE(cache.insertData(bytes(4), QStringLiteral("k"), QStringLiteral("a/b")));
      EXPECT_FALSE(cache.dataForKey(QStringLiteral("k")).isNull());
      advance(1.5);
      EXPECT_EQ(cache.accessedIdCount(), 1);
      advance(1); // the first pass comes 2 seconds after the open
      settle(cache);
      EXPECT_EQ(cache.accessedIdCount(), maxSize ? 0 : 1);
      EXPECT_FALSE(cache.dataForKey(QStringLiteral("k")).isNull());
      advance(300); // then every 300 seconds
      settle(cache);
      EXPECT_EQ(cache.accessedIdCount(), maxSize ? 0 : 1);
    }
    const double expected = maxSize ? start + 302 : start;
    EXPECT_NEAR(accessDate().timeIntervalSinceReferenceDate(), expected, 1.0);
    advance(600); // a closed cache's timer does nothing
    EXPECT_NEAR(accessDate().timeIntervalSinceReferenceDate(), expected, 1.0);
  }
}

TEST_F(PersistentCacheTest, MaintenanceRunsOnTheCachesOwnQueue) {
  // Opened inside a worker queue's block; the main thread then runs no events at all.
  std::unique_ptr<QVPersistentCache> cache;
  const dispatch_queue_t opener = dispatch_queue_create("opener");
  dispatch_sync(opener, [&] { cache = std::make_unique<QVPersistentCache>(path, 100); });
  ASSERT_TRUE(cache->insertData(bytes(600), QStringLiteral("old"), QStringLiteral("a/b")));
  NSClock::advance(2 * 86400);
  ASSERT_TRUE(cache->insertData(bytes(600), QStringLiteral("new"), QStringLiteral("a/b")));
  EXPECT_FALSE(cache->dataForKey(QStringLiteral("new")).isNull());
  NSClock::advance(300);
  settle(*cache);
  // The pass wrote the access date and deleted the old row without the main thread.
  EXPECT_EQ(cache->accessedIdCount(), 0);
  EXPECT_EQ(cache->allKeys(), QVariantList{QStringLiteral("new")});
  EXPECT_EQ(cache->cacheSize(), 600u);
}

TEST_F(PersistentCacheTest, PrefixDeletionAndRootLookupTakeWildcardsLiterally) {
  struct Row {
    QString key;
    int width;
  };
  const Row rows[] = {{QStringLiteral("http://h/a_b%20c.png"), 1},
                      {QStringLiteral("http://h/aXb%20c.png-{4,4}"), 9},
                      {QStringLiteral("http://h/a_b-20c.png"), 2},
                      {QStringLiteral("HTTP://H/A_B%20C.PNG-{8,8}"), 5},
                      {QStringLiteral("x\\y"), 3},
                      {QStringLiteral("xzy"), 4}};
  {
    QVPersistentCache cache(path, 0);
    for (const Row &row : rows)
      ASSERT_TRUE(cache.insertData(bytes(10), row.key, QStringLiteral("a/b")));
  }
  {
    auto handle = QVDatabaseHandle::handleWithPath(path);
    for (const Row &row : rows)
      ASSERT_TRUE(
          handle->runStatement(QStringLiteral("update items set width = ? where key = ?"), {row.width, row.key}));
  }
  QVPersistentCache cache(path, 0);
  // "%" and "_" of the root match only themselves; ASCII case is still ignored.
  EXPECT_EQ(cache.largestImageKeyWithRootKey(QStringLiteral("a_b%20")), rows[3].key);
  EXPECT_EQ(cache.largestImageKeyWithRootKey(QStringLiteral("x\\")), rows[4].key);
  EXPECT_TRUE(cache.largestImageKeyWithRootKey(QStringLiteral("h/a%c")).isNull());

  ASSERT_TRUE(cache.deleteItemsWithKeyPrefix(QStringLiteral("http://h/a_b%")));
  ASSERT_TRUE(cache.deleteItemsWithKeyPrefix(QStringLiteral("x\\")));
  ASSERT_TRUE(cache.deleteItemsWithKeyPrefix(QStringLiteral("x_")));
  EXPECT_THAT(cache.allKeys(),
              testing::UnorderedElementsAre(QVariant(rows[1].key), QVariant(rows[2].key), QVariant(rows[5].key)));
  EXPECT_EQ(cache.cacheSize(), 30u);
}

namespace {

// Colours whose components survive 5 bits exactly.
CGImageRef testImage(int width, int height) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  const QRgb palette[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.setPixel(x, y, palette[(x + 2 * y) % 5]);
  return std::make_shared<CGImage>(pixels);
}

QList<QRgb> pixelsOf(const CGImageRef &image) {
  QList<QRgb> out;
  const QImage pixels = image->qImage().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x)
      out << (pixels.pixel(x, y) | 0xff000000u);
  return out;
}

} // namespace

TEST_F(PersistentCacheTest, RawRowsPadEachLineToSixteenBytes) {
  struct Case {
    int width, height;
    qlonglong bytesPerRow;
  };
  const Case cases[] = {{3, 2, 16}, {8, 1, 16}, {9, 1, 32}, {17, 3, 48}};
  auto cache = std::make_unique<QVPersistentCache>(path, 0);
  for (const Case &c : cases) {
    const QString key = QStringLiteral("%1x%2").arg(c.width).arg(c.height);
    SCOPED_TRACE(key.toStdString());
    const CGImageRef image = testImage(c.width, c.height);
    // Any type but JPEG and PNG stores raw pixels.
    ASSERT_TRUE(cache->insertCGImage(image, key, QStringLiteral("image/gif"), 2.0, {}));
    const QVariantMap row = cache->metadataForKey(key);
    EXPECT_EQ(row.value(QStringLiteral("mimeType")), QStringLiteral("image/argb1555"));
    EXPECT_EQ(row.value(QStringLiteral("resourceSize")).toLongLong(), c.height * c.bytesPerRow);
    EXPECT_TRUE(NSNull::isNull(row.value(QStringLiteral("scale"))));
    NSInteger size = -1;
    CGFloat scale = -1;
    const CGImageRef back = cache->copyCGImageForKey(key, &size, &scale);
    ASSERT_TRUE(back);
    EXPECT_EQ(size, c.height * c.bytesPerRow);
    EXPECT_EQ(scale, 0.0);
    EXPECT_EQ(CGImageGetBytesPerRow(back), size_t(c.bytesPerRow));
    EXPECT_EQ(pixelsOf(back), pixelsOf(image));
  }
  cache.reset();
  const QVariantList row = query(QStringLiteral("select bpc, bpp, bpr from items where key = '3x2'")).value(0).toList();
  EXPECT_EQ(row, (QVariantList{qlonglong(5), qlonglong(2), qlonglong(16)}));
  // Little-endian words, red in bits 14 to 10: the first pixel (red) is 0x7c00.
  const QByteArray blob = query(QStringLiteral("select resourceData from items where key = '3x2'"))
                              .value(0)
                              .toList()
                              .value(0)
                              .toByteArray();
  EXPECT_EQ(blob.left(6), QByteArray::fromHex("007ce0031f00"));
}

TEST_F(PersistentCacheTest, EncodedRowsKeepScaleAndEncoderProperties) {
  const CGImageRef image = testImage(40, 30);
  {
    QVPersistentCache cache(path, 0);
    ASSERT_TRUE(cache.insertCGImage(image, QStringLiteral("png"), QStringLiteral("image/png"), 2.0, {}));
    ASSERT_TRUE(cache.insertCGImage(image, QStringLiteral("low"), QStringLiteral("image/jpeg"),
                                    {{kCGImageDestinationLossyCompressionQuality, 0.05}}));
    ASSERT_TRUE(cache.insertCGImage(image, QStringLiteral("high"), QStringLiteral("image/jpeg"),
                                    {{kCGImageDestinationLossyCompressionQuality, 1.0}}));
    EXPECT_LT(cache.resourceSizeForKey(QStringLiteral("low")), cache.resourceSizeForKey(QStringLiteral("high")));
    EXPECT_EQ(cache.cacheSize(), cache.resourceSizeForKey(QStringLiteral("png")) +
                                     cache.resourceSizeForKey(QStringLiteral("low")) +
                                     cache.resourceSizeForKey(QStringLiteral("high")));
    EXPECT_THROW((void)cache.insertCGImage(nullptr, QStringLiteral("x"), QStringLiteral("image/png")), NSException);
  }
  QVPersistentCache cache(path, 0); // read back in a later run
  NSInteger size = 0;
  CGFloat scale = 0;
  const CGImageRef png = cache.copyCGImageForKey(QStringLiteral("png"), &size, &scale);
  ASSERT_TRUE(png);
  EXPECT_EQ(scale, 2.0);
  EXPECT_EQ(NSUInteger(size), cache.resourceSizeForKey(QStringLiteral("png")));
  EXPECT_EQ(pixelsOf(png), pixelsOf(image));
  const QVariantMap meta = cache.metadataForKey(QStringLiteral("high"));
  EXPECT_EQ(meta.value(QStringLiteral("width")).toInt(), 40);
  EXPECT_EQ(meta.value(QStringLiteral("height")).toInt(), 30);
  EXPECT_EQ(meta.value(QStringLiteral("scale")).toDouble(), 1.0);
  const CGImageRef jpeg = cache.copyCGImageForKey(QStringLiteral("high"));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(CGImageGetWidth(jpeg), 40u);
  EXPECT_EQ(cache.accessedIdCount(), 2);
}

TEST_F(PersistentCacheTest, ImageReadsMissOnAbsentOrDamagedRows) {
  QVPersistentCache cache(path, 0);
  EXPECT_FALSE(cache.copyCGImageForKey(QStringLiteral("none")));
  EXPECT_FALSE(cache.hasItemForKey(QStringLiteral("none"))); // now known to be absent
  ASSERT_TRUE(cache.insertCGImage(testImage(2, 2), QStringLiteral("none")));
  EXPECT_TRUE(cache.copyCGImageForKey(QStringLiteral("none")));

  // Rows whose blob does not match what they claim give no image, and no crash.
  struct Case {
    const char *key, *mimeType;
    qlonglong width, height, bpc, bpp, bpr;
    QByteArray data;
  };
  const Case cases[] = {
      {"short", "image/argb1555", 100, 100, 5, 2, 208, QByteArray(16, '\0')},
      {"negative", "image/argb1555", -4, 2, 5, 2, 16, QByteArray(32, '\0')},
      {"bpp", "image/argb1555", 2, 2, 8, 4, 16, QByteArray(32, '\0')},
      {"garbage", "image/png", 2, 2, 0, 0, 0, QByteArray("not a png")},
      {"other", "text/plain", 2, 2, 0, 0, 0, QByteArray("text")},
  };
  {
    QVPersistentCache damaged(dataDir() + QStringLiteral("/damaged.cache"), 0);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.key);
      ASSERT_TRUE(damaged.insertData(c.data, QString::fromLatin1(c.key), QString::fromLatin1(c.mimeType)));
    }
  }
  {
    auto writer = QVDatabaseHandle::handleWithPath(dataDir() + QStringLiteral("/damaged.cache"));
    for (const Case &c : cases) {
      ASSERT_TRUE(writer->runStatement(QStringLiteral("update items set width = ?, height = ?, bpc = ?, bpp = ?, "
                                                      "bpr = ? where key = ?"),
                                       {c.width, c.height, c.bpc, c.bpp, c.bpr, QString::fromLatin1(c.key)}));
    }
  }
  QVPersistentCache damaged(dataDir() + QStringLiteral("/damaged.cache"), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(damaged.copyCGImageForKey(QString::fromLatin1(c.key)));
  }
}

} // namespace

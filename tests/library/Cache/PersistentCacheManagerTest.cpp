#include "LumoraTest.h"

#include "Cache/QVPersistentCacheManager.h"
#include "Foundation/dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

class PersistentCacheManagerTest : public LumoraTest {
protected:
  QString file(const QString &name) const { return dataDir() + QLatin1Char('/') + name; }
  // A sparse file of that size, modified `age` hours before now.
  void makeFile(const QString &path, qint64 size, int age) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(size));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * age), QFileDevice::FileModificationTime));
  }
  QVPersistentCacheManager &manager = QVPersistentCacheManager::sharedInstance();
};

TEST_F(PersistentCacheManagerTest, OneCachePerPathOpenWhileRequested) {
  const QString path = file(QStringLiteral("shared.cache"));
  std::weak_ptr<QVPersistentCache> watched;
  {
    auto first = manager.cacheForPath(path, 0);
    auto second = manager.cacheForPath(path, 500); // the open cache, unchanged
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->maxSize(), 0u);
    ASSERT_TRUE(first->insertData(QByteArray("v"), QStringLiteral("k"), QStringLiteral("a/b")));
    watched = first;
  }
  EXPECT_EQ(manager.requestCountForPath(path), 2);
  manager.purgeFromCache(path);
  EXPECT_FALSE(watched.expired());
  manager.purgeFromCache(path);
  EXPECT_TRUE(watched.expired());
  manager.purgeFromCache(path); // nothing left to return
  manager.purgeFromCache(file(QStringLiteral("never.cache")));
  EXPECT_EQ(manager.requestCountForPath(path), 0);

  // Closed, the file can be opened again with its data.
  auto again = manager.cacheForPath(path, 0);
  EXPECT_EQ(again->dataForKey(QStringLiteral("k")), QByteArray("v"));
  manager.purgeFromCache(path);
}

TEST_F(PersistentCacheManagerTest, CacheOpenedThroughTheManagerIsMaintained) {
  // The registry opens files on its own queue; the maintenance pass must still come.
  const QString path = file(QStringLiteral("limited.cache"));
  auto cache = manager.cacheForPath(path, 1 << 20);
  ASSERT_TRUE(cache->insertData(QByteArray("v"), QStringLiteral("k"), QStringLiteral("a/b")));
  EXPECT_FALSE(cache->dataForKey(QStringLiteral("k")).isNull());
  EXPECT_EQ(cache->accessedIdCount(), 1);
  advance(3);
  dispatch_sync(cache->queue(), [] {}); // the pass runs on the cache's own queue
  EXPECT_EQ(cache->accessedIdCount(), 0);
  manager.purgeFromCache(path);
}

TEST_F(PersistentCacheManagerTest, CleanUpDeletesOldestFilesSparingOpenCaches) {
  const QString dir = file(QStringLiteral("caches"));
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
  const QString a = dir + QStringLiteral("/a.cache");
  const QString b = dir + QStringLiteral("/sub/b.cache");
  const QString c = dir + QStringLiteral("/c.cache");
  const QString other = dir + QStringLiteral("/d.other");
  const QString excluded = dir + QStringLiteral("/e.cache");
  auto open = manager.cacheForPath(b, 0);
  ASSERT_TRUE(open->isConnected());
  makeFile(a, 100 * kMiB, 30);
  makeFile(b, 100 * kMiB, 20);
  makeFile(c, 100 * kMiB, 10);
  makeFile(other, 500 * kMiB, 40);
  makeFile(excluded, 500 * kMiB, 50);
  manager.addCleanupExclusionPath(excluded);

  manager.cleanUpCacheFilesInPath(dir, QStringLiteral("cache"));
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_TRUE(QFileInfo::exists(b));
  EXPECT_FALSE(QFileInfo::exists(c));
  EXPECT_TRUE(QFileInfo::exists(other));
  EXPECT_TRUE(QFileInfo::exists(excluded));
  manager.purgeFromCache(b);

  // Exactly at the limit nothing goes.
  const QString f = dir + QStringLiteral("/f.cache");
  QFile::resize(b, 100 * kMiB);
  makeFile(f, 100 * kMiB, 60);
  manager._cleanCachesInPath(f);
  EXPECT_TRUE(QFileInfo::exists(f));
  EXPECT_TRUE(QFileInfo::exists(b));
}

} // namespace

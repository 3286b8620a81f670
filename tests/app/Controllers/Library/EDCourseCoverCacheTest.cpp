#include "MediaFixtureRoutes.h"
#include "StoreFixtureTest.h"

#include "Device/QVDevice.h"
#include "TestImages.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Library/EDCourseLibrary.h"
#include "Network/EDStoreAccountController.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDLegacyRemoteSync.h"

#include "Cache/QVPersistentCacheManager.h"
#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIDeviceProfileMemory.h"

#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

class EDCourseCoverCacheTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    media = std::make_shared<MediaFixture>();
    addMediaRoutes(*server, media);
  }
  void TearDown() override {
    if (cache) waitForRows(cache->imageCache()->persistentCachePath(), {});
    cache.reset();
    EDCourseCoverCache::setSharedInstance(nullptr);
    UIDeviceProfileSetPhysicalMemory(1ULL << 30);
    drainQueue(*library->syncQueue());
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  // The background writes of these keys are in the file.
  void waitForRows(const QString &path, const QStringList &keys) {
    auto &manager = QVPersistentCacheManager::sharedInstance();
    ASSERT_TRUE(runUntil([&] {
      const auto file = manager.cacheForPath(path, 0);
      const bool all = std::all_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return file->hasItemForKey(k); });
      manager.purgeFromCache(path);
      return all;
    }));
  }
  std::shared_ptr<EDEnhancedCourse> makeCourse(const QString &id, const QString &art = {}) {
    auto course = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName,
                                                                                         library->libraryMoc());
    course->setCourseID(id);
    if (!art.isEmpty()) course->setCoverArtURL(art);
    return course;
  }
  static void touch(const QString &path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }

  std::shared_ptr<EDCourseLibrary> library;
  std::shared_ptr<MediaFixture> media;
  EDCourseCoverCachePtr cache;
};

// The memory part follows the device's memory, which the profile gives (1 GiB unless set); the
// file carries the model and the scale.
TEST_F(EDCourseCoverCacheTest, MemoryTiersIdentifierAndFileFollowTheDevice) {
  constexpr unsigned long long MiB = 1024ULL * 1024ULL;
  struct Case {
    unsigned long long memory;
    uint32_t size;
  };
  for (const Case &c : {Case{1024 * MiB, 16 * MiB}, Case{513 * MiB, 16 * MiB}, Case{512 * MiB, 4 * MiB},
                        Case{257 * MiB, 4 * MiB}, Case{256 * MiB, 2 * MiB}, Case{64 * MiB, 2 * MiB}}) {
    SCOPED_TRACE(c.memory / MiB);
    EXPECT_EQ(EDCourseCoverCache::memoryCacheSizeForPhysicalMemory(c.memory), c.size);
  }
  EXPECT_EQ(NSProcessInfo::processInfo()->physicalMemory(), 1024 * MiB);
  UIDeviceProfileSetPhysicalMemory(256 * MiB);
  EXPECT_EQ(NSProcessInfo::processInfo()->physicalMemory(), 256 * MiB);

  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  EXPECT_EQ(EDCourseCoverCache::cacheIdentifier(), "bookshelf-iPad-2.000000");
  cache = EDCourseCoverCache::open(dataDir());
  EXPECT_EQ(cache->imageCache()->persistentCachePath(), dataDir() + "/ic-bookshelf-iPad-2.000000.cache");
  useDevice(QStringLiteral("phone-large"));
  QV::testing::resetDeviceAnswers();
  EXPECT_EQ(EDCourseCoverCache::cacheIdentifier(), "bookshelf-iPhone-3.000000");
}

// The first start drops the cover file and the old-format one (with their logs), saves the marker
// and reads the legacy feeds again; later starts touch nothing, and other caches keep their files.
TEST_F(EDCourseCoverCacheTest, TheMigrationRunsOnceAndSparesOtherCaches) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  const QString covers = dataDir() + "/ic-bookshelf-iPad-2.000000.cache";
  const QString old = dataDir() + "/ic-bookshelf-0.cache";
  const QString other = dataDir() + "/ic-materials.cache";
  for (const QString &path : {covers, covers + "-wal", covers + "-shm", old, old + "-wal", old + "-shm", other})
    touch(path);
  library->syncQueue()->setSuspended(true);
  ASSERT_FALSE(library->queuedLegacyRemoteSync());

  cache = EDCourseCoverCache::open(dataDir());
  for (const QString &path : {old, old + "-wal", old + "-shm"})
    EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  // The cover file is a new one, not the old bytes.
  EXPECT_NE(QFileInfo(covers).size(), 3);
  EXPECT_TRUE(QFileInfo::exists(other));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("ScaleDeviceCacheEnabled"));
  EXPECT_TRUE(qEnvironmentVariableIsEmpty("RemoveImageCacheFiles"));
  const auto resync = library->queuedLegacyRemoteSync();
  ASSERT_TRUE(resync);
  EXPECT_TRUE(resync->ignoreLastUpdateTime());

  cache->imageCache()->setImage(columnsImage(8, 8), "kept");
  waitForRows(covers, {"kept"});
  cache.reset();
  QVPersistentCacheManager::sharedInstance().purgeFromCache(covers);
  touch(old);
  cache = EDCourseCoverCache::open(dataDir());
  EXPECT_TRUE(QFileInfo::exists(old));
  EXPECT_TRUE(cache->imageCache()->hasImageForKey("kept"));
  EXPECT_EQ(library->queuedLegacyRemoteSync(), resync);
}

// Composing a cover keeps the crop and the binder cover, drops an older composed one, gives the
// course its colour, and the covers are in the file a relaunch reads.
TEST_F(EDCourseCoverCacheTest, ComposedCoversAreKeptAcrossARelaunch) {
  useDevice(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  cache = EDCourseCoverCache::open(dataDir());
  const QString path = cache->imageCache()->persistentCachePath();
  auto course = makeCourse("c1");
  cache->imageCache()->setImage(columnsImage(10, 10), "c1-composited");
  EXPECT_FALSE(cache->hasCachedCovers("c1"));

  cache->generateCompositedCoverImageForCourse(course, UIImage::imageWithData(solidPNG(300, 200, QColor(20, 60, 140))),
                                               false);
  EXPECT_FALSE(cache->imageCache()->hasImageForKey("c1-composited"));
  const auto crop = cache->imageForKey("c1");
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->size().width, crop->size().height);
  EXPECT_TRUE(cache->shelfCoverForCourseID("c1"));
  EXPECT_TRUE(cache->hasCachedCovers("c1"));
  EXPECT_EQ(course->binderColorHex() & 0xFFFFFF, 0x143C8Cu);
  EXPECT_FALSE(cache->imageForKey(QString()));

  // Both are written to the file, which a relaunch opens; a new question is answered without a
  // download.
  waitForRows(path, {"c1", "c1-modern"});
  server->clearRequests();
  EXPECT_TRUE(cache->hasCachedCovers("c1"));
  EXPECT_EQ(server->requestCount(), 0);

  cache->removeCachedShelfImagesForCourse("c1");
  // The file's rows go on the background queue.
  EXPECT_TRUE(runUntil([&] { return !cache->hasCachedCovers("c1") && !cache->imageForKey("c1"); }, 0));
}

// The raw cover art is downloaded once, on the first question, and answered from then on; a
// course without art asks for nothing.
TEST_F(EDCourseCoverCacheTest, CoverArtIsFetchedOnceOnDemand) {
  cache = EDCourseCoverCache::open(dataDir());
  MediaFixtureFile art;
  art.content = solidPNG(40, 30, Qt::red);
  art.contentType = "image/png";
  media->setFile("art/c1.png", art);
  auto course = makeCourse("c1", mediaFixtureURL("art/c1.png"));
  auto bare = makeCourse("c2");

  EXPECT_FALSE(cache->coverArtForCourse(course));
  ASSERT_TRUE(runUntil([&] { return cache->imageCache()->hasImageForKey("c1-coverArt"); }, 0));
  const auto image = cache->coverArtForCourse(course);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 40);
  cache->fetchAndSaveCoverArtImageForCourse(course);
  waitForOtherThreads();
  EXPECT_EQ(server->requestsTo(QString::fromLatin1(FixtureHost::kMedia)).size(), 1u);

  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(cache->coverArtForCourse(bare));
  cache->setCoverArtImageForCourse(nullptr, bare);
  EXPECT_FALSE(cache->imageCache()->hasImageForKey("c2-coverArt"));
  cache->setCoverArtImageForCourse(columnsImage(4, 4), bare);
  EXPECT_TRUE(cache->coverArtForCourse(bare));
  waitForOtherThreads();
  EXPECT_EQ(server->requestsTo(QString::fromLatin1(FixtureHost::kMedia)).size(), 1u);
}

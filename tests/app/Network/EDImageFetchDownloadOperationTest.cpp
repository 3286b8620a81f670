#include "Network/EDImageFetchDownloadOperation.h"
#include "Network/LMRImageUtils.h"

#include "Cache/QVPersistentCacheManager.h"
#include "Device/QVDevice.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIGraphics.h"

#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using lumora::test::HTTPScriptedResponse;
using lumora::test::LoopbackHTTPServer;
using lumora::test::LumoraTest;

UIImagePtr picture(CGFloat width, CGFloat height) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// What the handler got, and how often.
struct Handed {
  void operator()(const UIImagePtr &i) {
    std::lock_guard lock(mutex);
    ++calls;
    image = i;
  }
  int count() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::mutex mutex;
  int calls = 0;
  UIImagePtr image;
};

class EDImageFetchDownloadOperationTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useSystem(QStringLiteral("8.4"));
    LMRImageUtils::setSharedInstance(nullptr);
    server.on("GET", QStringLiteral("/photo.png"),
              HTTPScriptedResponse::text(200, UIImagePNGRepresentation(picture(400, 300)), "image/png"));
  }
  void TearDown() override {
    LMRImageUtils::sharedInstance()->downloadQueue()->waitUntilAllOperationsAreFinished();
    LMRImageUtils::setSharedInstance(nullptr);
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
  // A screen of scale 2 on that system.
  void useSystem(const QString &version) {
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.scale = 2;
    profile.systemVersion = version;
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
  }
  QString url(const QString &path) const { return server.urlString(path); }
  // The background writes of these keys are in the cache's file, so none lands later.
  void waitForRows(const QStringList &keys) {
    const QString path = LMRImageUtils::imageCache()->persistentCachePath();
    auto &manager = QVPersistentCacheManager::sharedInstance();
    ASSERT_TRUE(runUntil([&] {
      const auto file = manager.cacheForPath(path, 0);
      const bool all =
          std::all_of(keys.cbegin(), keys.cend(), [&](const QString &key) { return file->hasItemForKey(key); });
      manager.purgeFromCache(path);
      return all;
    }));
  }
  // Runs the operation on this thread and answers what it handed over.
  static std::shared_ptr<Handed> run(const QString &address, CGSize size) {
    auto handed = std::make_shared<Handed>();
    EDImageFetchDownloadOperation operation(address, size, [handed](const UIImagePtr &i) { (*handed)(i); });
    operation.main();
    return handed;
  }

  LoopbackHTTPServer server;
};

TEST_F(EDImageFetchDownloadOperationTest, TheSizedKeyIsMadeFromTheParentKey) {
  struct Case {
    QString url;
    CGSize size;
    QString parent, sized;
    QString urlKey; // imageCacheKeyForURL, which does not trim after the cut
  } cases[] = {
      {QStringLiteral(" https://i.test/a.png ?downloadKey=x\n"), CGSizeMake(60, 45.5),
       QStringLiteral("https://i.test/a.png"), QStringLiteral("https://i.test/a.png-60-45"),
       QStringLiteral("https://i.test/a.png -60-45")},
      {QStringLiteral("https://i.test/b.png"), CGSizeMake(10, 0), QStringLiteral("https://i.test/b.png"),
       QStringLiteral("https://i.test/b.png"), QStringLiteral("https://i.test/b.png")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    EDImageFetchDownloadOperation operation(c.url, c.size, {});
    EXPECT_FALSE(operation.cachedImage());
    EXPECT_EQ(operation.parentCacheKey(), c.parent);
    EXPECT_EQ(operation.cacheKey(), c.sized);
    EXPECT_EQ(operation.imageCacheKeyForURL(c.url, c.size), c.urlKey);
    EXPECT_EQ(operation.cacheKey(), c.urlKey);
  }
  EXPECT_FALSE(EDImageFetchDownloadOperation(QString(), {}, {}).cachedImageForKey(QString()));
}

TEST_F(EDImageFetchDownloadOperationTest, TheTargetSizeThenTheUnscaledImageThenTheDownload) {
  // Older systems fit the unscaled image at the screen's scale.
  struct Case {
    const char *system;
    CGSize fitted;
  } cases[] = {{"8.4", CGSizeMake(100, 75)}, {"7.1", CGSizeMake(200, 150)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.system);
    useSystem(QString::fromLatin1(c.system));
    server.clearRequests();
    const auto cache = LMRImageUtils::imageCache();
    const QString withKey = url(QStringLiteral("/photo.png?downloadKey=a"));
    const QString sizedKey = url(QStringLiteral("/photo.png-100-100"));
    cache->removeImageForKey(sizedKey, true);
    cache->setImage(picture(400, 300), withKey);

    const auto fromParent = run(withKey, CGSizeMake(100, 100));
    ASSERT_TRUE(fromParent->image);
    EXPECT_EQ(fromParent->image->size(), c.fitted);
    const auto stored = cache->imageForKey(sizedKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), c.fitted);

    // Another download key: found at the target size. Kept in memory only: a second write of the
    // key could land before the first, and the wait below would then see a row while one is pending.
    cache->setImage(picture(7, 7), sizedKey, QStringLiteral("image/png"), false, {});
    EXPECT_EQ(run(url(QStringLiteral("/photo.png?downloadKey=b")), CGSizeMake(100, 100))->image->size(),
              CGSizeMake(7, 7));
    EXPECT_EQ(server.requestCount(), 0);
    waitForRows({withKey, sizedKey});
  }

  // The unscaled image counts only under exactly its URL: this one is downloaded and fitted.
  const auto downloaded = run(url(QStringLiteral("/photo.png?downloadKey=b")), CGSizeMake(50, 50));
  ASSERT_TRUE(downloaded->image);
  EXPECT_EQ(downloaded->image->size(), CGSizeMake(50, 37.5));
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_TRUE(LMRImageUtils::imageCache()->imageForKey(url(QStringLiteral("/photo.png-50-50"))));

  // Unsized: the download is cached unscaled under the parent key.
  const auto unsized = run(url(QStringLiteral("/photo.png?downloadKey=c")), CGSizeMake(0, 0));
  ASSERT_TRUE(unsized->image);
  EXPECT_EQ(unsized->image->size(), CGSizeMake(400, 300));
  EXPECT_TRUE(LMRImageUtils::imageCache()->imageForKey(url(QStringLiteral("/photo.png"))));
  EXPECT_EQ(server.requestCount(), 2);
  waitForRows({url(QStringLiteral("/photo.png-50-50")), url(QStringLiteral("/photo.png"))});
}

TEST_F(EDImageFetchDownloadOperationTest, CancellingDuringTheDownloadKeepsTheImageCached) {
  struct Case {
    const char *path;
    CGSize size;
    const char *key;
    bool handsOver;
  } cases[] = {
      {"/slow-sized.png", CGSizeMake(60, 60), "/slow-sized.png-60-60", false},
      {"/slow-unsized.png", CGSizeMake(0, 0), "/slow-unsized.png", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    auto slow = HTTPScriptedResponse::text(200, UIImagePNGRepresentation(picture(120, 90)), "image/png");
    slow.holdBodyAt = 10;
    server.on("GET", QString::fromLatin1(c.path), slow);
    auto handed = std::make_shared<Handed>();
    const auto operation = LMRImageUtils::imageForURL(url(QString::fromLatin1(c.path)), c.size,
                                                      [handed](const UIImagePtr &i) { (*handed)(i); });
    ASSERT_TRUE(runUntil([&] { return server.pendingCount() > 0; }, 0));
    operation->cancel();
    server.releaseHeldBodies();
    operation->waitUntilFinished();
    EXPECT_EQ(handed->count(), 1);
    EXPECT_EQ(bool(handed->image), c.handsOver);
    EXPECT_TRUE(LMRImageUtils::imageCache()->imageForKey(url(QString::fromLatin1(c.key))));
    waitForRows({url(QString::fromLatin1(c.key))});
  }

  // Cancelled before it starts: nil, without a request.
  server.clearRequests();
  auto handed = std::make_shared<Handed>();
  EDImageFetchDownloadOperation early(url(QStringLiteral("/photo.png")), CGSizeMake(0, 0),
                                      [handed](const UIImagePtr &i) { (*handed)(i); });
  early.cancel();
  early.main();
  EXPECT_EQ(handed->count(), 1);
  EXPECT_FALSE(handed->image);
  EXPECT_EQ(server.requestCount(), 0);
}

} // namespace

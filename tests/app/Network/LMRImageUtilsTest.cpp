#include "Network/LMRImageUtils.h"
#include "Network/EDImageFetchDownloadOperation.h"
#include "TestImages.h"

#include "UIKit/UIDeviceProfile.h"

#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using lumora::test::HTTPScriptedResponse;
using lumora::test::LoopbackHTTPServer;
using lumora::test::LumoraTest;

QByteArray png(int width, int height) { return lumora::test::solidPNG(width, height, Qt::blue); }

class LMRImageUtilsTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.scale = 2;
    useProfile(profile);
    LMRImageUtils::setSharedInstance(nullptr);
    server.on("GET", QStringLiteral("/wide.png"),
              HTTPScriptedResponse::text(200, png(400, 300)).withHeader("Content-Type", "image/png"));
    server.on("GET", QStringLiteral("/narrow.png"),
              HTTPScriptedResponse::text(200, png(150, 300)).withHeader("Content-Type", "image/png"));
    server.on("GET", QStringLiteral("/broken.png"), HTTPScriptedResponse::text(200, "not a picture"));
  }
  void TearDown() override {
    LMRImageUtils::sharedInstance()->downloadQueue()->waitUntilAllOperationsAreFinished();
    LMRImageUtils::setSharedInstance(nullptr);
    LumoraTest::TearDown();
  }
  QString url(const char *path) const { return server.urlString(QString::fromLatin1(path)); }

  LoopbackHTTPServer server;
};

TEST_F(LMRImageUtilsTest, KeysDropTheDownloadKeyAndAddWholePointSizes) {
  struct Case {
    QString url;
    CGSize size;
    QString key;
  };
  const Case cases[] = {
      {QStringLiteral(" \thttps://i.test/a.png?downloadKey=XYZ"), CGSizeMake(0, 0),
       QStringLiteral("https://i.test/a.png")},
      {QStringLiteral("https://i.test/a.png?downloadKey=XYZ"), CGSizeMake(60, 45.5),
       QStringLiteral("https://i.test/a.png-60-45")},
      {QStringLiteral("https://i.test/a.png"), CGSizeMake(0, 50), QStringLiteral("https://i.test/a.png")},
      {QStringLiteral("  "), CGSizeMake(10, 10), QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    EXPECT_EQ(LMRImageUtils::imageCacheKeyForURL(c.url, c.size), c.key);
  }
}

TEST_F(LMRImageUtilsTest, SizedRequestsScaleDownOnlyPicturesLargerThanTheTarget) {
  // 100 x 100 points on a screen of scale 2: a 200 x 200 pixel target.
  const auto wide = LMRImageUtils::imageForURL(url("/wide.png?downloadKey=one"), 100, 100);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size().width * wide->scale(), 200);
  EXPECT_EQ(wide->size().height * wide->scale(), 200);
  EXPECT_TRUE(LMRImageUtils::isImageForURLCached(url("/wide.png"), 100, 100));
  EXPECT_TRUE(LMRImageUtils::isImageForURLCached(url("/wide.png")));

  const auto narrow = LMRImageUtils::imageForURL(url("/narrow.png"), 100, 100);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->size().width * narrow->scale(), 150);
  EXPECT_TRUE(LMRImageUtils::isImageForURLCached(url("/narrow.png"), CGSizeMake(100, 100)));

  // Another download key and another size: no second download.
  ASSERT_TRUE(LMRImageUtils::imageForURL(url("/wide.png?downloadKey=two"), 50, 50));
  ASSERT_TRUE(LMRImageUtils::imageForURL(url("/wide.png?downloadKey=two"), 0, 50));
  EXPECT_EQ(server.requestCount(), 2);
  EXPECT_TRUE(LMRImageUtils::imageForKey(url("/wide.png?downloadKey=three")));

  EXPECT_FALSE(LMRImageUtils::imageForURL(url("/broken.png"), 0, 0));
  EXPECT_FALSE(LMRImageUtils::imageForURL(url("/missing.png"), 10, 10));
  EXPECT_FALSE(LMRImageUtils::isImageForURLCached(url("/broken.png")));
  EXPECT_FALSE(LMRImageUtils::imageForURL(QStringLiteral(" \n"), 0, 0));
}

TEST_F(LMRImageUtilsTest, FetchOperationsShareTheCacheAndSkipBlankAddresses) {
  std::atomic<int> calls{0};
  std::atomic<bool> gotImage{false};
  const auto handler = [&](const UIImagePtr &image) {
    gotImage = bool(image);
    ++calls;
  };
  auto blank = LMRImageUtils::imageForURL(QStringLiteral(" \n "), handler);
  blank->waitUntilFinished();
  EXPECT_EQ(calls.load(), 0);

  auto first = LMRImageUtils::imageForURL(url("/wide.png?downloadKey=a"), CGSizeMake(60, 45.5), handler);
  first->waitUntilFinished();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(gotImage.load());
  const auto operation = std::static_pointer_cast<EDImageFetchDownloadOperation>(first);
  EXPECT_EQ(operation->cacheKey(), url("/wide.png") + QStringLiteral("-60-45"));
  auto second = LMRImageUtils::imageForURL(url("/wide.png?downloadKey=b"), CGSizeMake(60, 45.5), handler);
  second->waitUntilFinished();
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(server.requestCount(), 1);

  // Unsized: stored under the parent key unscaled.
  auto unsized = LMRImageUtils::imageForURL(url("/narrow.png"), handler);
  unsized->waitUntilFinished();
  const auto stored = LMRImageUtils::imageForKey(url("/narrow.png"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size().width * stored->scale(), 150);

  auto broken = LMRImageUtils::imageForURL(url("/broken.png"), handler);
  broken->waitUntilFinished();
  EXPECT_EQ(calls.load(), 4);
  EXPECT_FALSE(gotImage.load());
}

TEST_F(LMRImageUtilsTest, ScalingHelpers) {
  const auto picture = UIImage::imageWithData(png(40, 20));
  const auto stretched = LMRImageUtils::scale(picture, CGSizeMake(10, 10));
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->size().width, 10);
  EXPECT_EQ(stretched->scale(), 1);
  const auto fitted = LMRImageUtils::scaleWithDeviceScale(picture, CGSizeMake(10, 10));
  ASSERT_TRUE(fitted);
  // Fitted into 10 x 10 times the screen scale, aspect kept.
  EXPECT_EQ(fitted->size().width, 20);
  EXPECT_EQ(fitted->size().height, 10);
}

} // namespace

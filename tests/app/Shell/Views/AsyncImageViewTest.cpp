#include "Shell/Views/EDAsyncImageView.h"

#include "CourseDirectoryFixture.h"
#include "FixtureCourse.h"
#include "MediaFixtureRoutes.h"
#include "StoreFixtureTest.h"
#include "TestImages.h"

#include "Cache/QVPersistentCacheManager.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSNotificationCenter.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDCourseStoreModel.h"
#include "Model/EDMaterial.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMaterialManager.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"

#include <QBuffer>

#include <algorithm>
#include <set>

using namespace lumora::test;

namespace {

class CountingDelegate : public EDAsyncImageViewDelegate {
public:
  void imageViewDidUpdate(const EDAsyncImageViewPtr &) override { ++updates; }
  int updates = 0;
};

// The material manager as the view calls it, for the tests of the view's own steps.
class RecordingMaterialManager : public EDMaterialManager {
public:
  void fetchAndNotifyImageForMaterialObjectID(const NSManagedObjectIDPtr &id, const QVImageCachePtr &) override {
    std::lock_guard lock(mutex);
    fetches.push_back(id);
  }
  size_t fetchCount() {
    std::lock_guard lock(mutex);
    return fetches.size();
  }
  std::mutex mutex;
  std::vector<NSManagedObjectIDPtr> fetches;
};

QByteArray jpegOf(int width, int height, const QColor &colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  return bytes;
}

UIImagePtr solidImage(int width, int height, const QColor &colour, CGFloat scale = 1) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  pixels.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), scale);
}

QColor centreOf(const UIImagePtr &image) {
  const QImage pixels = image->uprightImage();
  return pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

} // namespace

// ---- the view's own steps, over a cache and a recording manager

class AsyncImageViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    manager = std::make_shared<RecordingMaterialManager>();
    EDMaterialManager::setSharedInstance(manager);
    cache = QVImageCache::initWithIdentifier(QStringLiteral("async-view"), dataDir(), 1 << 20);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  void TearDown() override {
    waitForPersistedImages();
    window.reset();
    cache.reset();
    EDMaterialManager::setSharedInstance(nullptr);
    manager.reset();
    LumoraTest::TearDown();
  }
  // In the cache, and on its way to the cache's file on a background queue.
  void store(const UIImagePtr &image, const QString &key) {
    cache->setImage(image, key);
    persisted << key;
  }
  // The background writes are done: none may run past the test.
  void waitForPersistedImages() {
    auto &files = QVPersistentCacheManager::sharedInstance();
    EXPECT_TRUE(runUntil([&] {
      const QString path = cache->persistentCachePath();
      const auto file = files.cacheForPath(path, 0);
      const bool all = std::all_of(persisted.cbegin(), persisted.cend(),
                                   [&](const QString &key) { return file && file->hasItemForKey(key); });
      files.purgeFromCache(path);
      return all;
    }, 0));
  }
  // An identifier of the store's form for a material that need not exist.
  static NSManagedObjectIDPtr materialID(int n) {
    static const NSEntityDescriptionPtr entity = EDCourseStoreModel()->entityNamed(EDMaterial::entityName);
    return std::make_shared<NSManagedObjectID>(entity, QStringLiteral("shell-views"), std::int64_t(n));
  }
  static QString keyOf(const NSManagedObjectIDPtr &id) { return EDMaterialManager::imageKeyForMaterialObjectID(id); }
  void postThumbnail(const NSManagedObjectIDPtr &id, const UIImagePtr &image) {
    QVariantMap info;
    if (image) info.insert(QStringLiteral("image"), QVariant::fromValue(image));
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDMaterialManagerMaterialDisplayChangedNotification,
                                                                NSNotificationObject(keyOf(id)), info);
  }

  std::shared_ptr<RecordingMaterialManager> manager;
  QVImageCachePtr cache;
  UIWindowPtr window;
  QStringList persisted;
};

// Still: a cached thumbnail shows in the same call. Missing: the manager is asked and its news
// brings the picture; news of another material changes nothing and tells no one.
TEST_F(AsyncImageViewTest, ThumbnailsComeFromTheCacheOrTheManagersNews) {
  const UIImagePtr placeholder = solidImage(4, 4, Qt::gray);
  auto view = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, 60, 60));
  auto delegate = std::make_shared<CountingDelegate>();
  view->setDelegate(delegate);
  view->setImageCache(cache);
  window->addSubview(view);

  store(solidImage(8, 8, Qt::red), keyOf(materialID(1)));
  view->setMaterialIDUrlPlaceholderImage(materialID(1), {}, placeholder);
  ASSERT_TRUE(view->image());
  EXPECT_TRUE(near(centreOf(view->image()), Qt::red));
  EXPECT_EQ(delegate->updates, 1);
  EXPECT_EQ(manager->fetchCount(), 0u);

  view->setMaterialIDUrlPlaceholderImage(materialID(2), {}, placeholder);
  EXPECT_EQ(view->image(), placeholder);
  ASSERT_EQ(manager->fetchCount(), 1u);
  EXPECT_TRUE(manager->fetches[0]->isEqual(*materialID(2)));
  postThumbnail(materialID(1), solidImage(8, 8, Qt::red));
  EXPECT_EQ(view->image(), placeholder);
  EXPECT_EQ(delegate->updates, 1);
  postThumbnail(materialID(2), solidImage(8, 8, Qt::blue));
  EXPECT_TRUE(near(centreOf(view->image()), Qt::blue));
  EXPECT_EQ(delegate->updates, 2);
  // News without a picture keeps what shows, and still tells.
  postThumbnail(materialID(2), nullptr);
  EXPECT_TRUE(near(centreOf(view->image()), Qt::blue));
  EXPECT_EQ(delegate->updates, 3);

  // No material: no picture and no more news.
  view->setMaterialID(nullptr);
  EXPECT_FALSE(view->image());
  postThumbnail(materialID(2), solidImage(8, 8, Qt::blue));
  EXPECT_FALSE(view->image());
}

TEST_F(AsyncImageViewTest, OversizedThumbnailsAreShownAtTheScreensScale) {
  useDevice(QStringLiteral("phone"));
  const CGFloat scale = UIScreen::mainScreen()->scale();
  ASSERT_GT(scale, 1);
  struct Case {
    CGSize maximum;
    int pixels;
    CGFloat shownScale;
  };
  for (const Case &c : {Case{CGSizeMake(60, 60), 120, scale}, Case{CGSizeMake(60, 60), 40, 1},
                        Case{CGSizeZero, 120, 1}}) {
    SCOPED_TRACE(c.pixels);
    auto view = EDAsyncImageView::viewWithMaterialID(materialID(7), c.maximum, nullptr);
    postThumbnail(materialID(7), solidImage(c.pixels, c.pixels, Qt::green));
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->scale(), c.shownScale);
    EXPECT_EQ(view->image()->size().width, c.pixels / c.shownScale);
  }
}

TEST_F(AsyncImageViewTest, LoadsFollowTheWindowAndRequestLoadOnce) {
  auto view = EDAsyncImageView::viewWithMaterialID(materialID(3), CGSizeMake(60, 60), nullptr);
  view->setImageCache(cache);
  EXPECT_EQ(manager->fetchCount(), 0u) << "not in a window";
  view->loadImage();
  EXPECT_EQ(manager->fetchCount(), 0u);
  view->requestLoad();
  view->requestLoad();
  EXPECT_TRUE(view->loadRequested());
  EXPECT_EQ(manager->fetchCount(), 1u);
  window->addSubview(view);
  EXPECT_EQ(manager->fetchCount(), 2u) << "moving into a window loads";
}

// While the list is dragged the cache is asked on a background queue: the picture arrives on a
// later turn of the main loop, and one for a material the row no longer shows is dropped.
TEST_F(AsyncImageViewTest, WhileTheListMovesTheCacheIsReadInTheBackground) {
  platform::resetTouches();
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  scroll->setContentSize(CGSizeMake(320, 4000));
  window->addSubview(scroll);
  auto view = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, 60, 60));
  view->setImageCache(cache);
  scroll->addSubview(view);
  EXPECT_FALSE(view->enclosingScrollviewIsMoving());
  store(solidImage(8, 8, Qt::red), keyOf(materialID(1)));
  store(solidImage(8, 8, Qt::blue), keyOf(materialID(2)));

  UIEventGenerator touches(window);
  touches.touchDown(CGPointMake(160, 400));
  touches.touchMove(CGPointMake(160, 300));
  touches.touchMove(CGPointMake(160, 200));
  ASSERT_TRUE(view->enclosingScrollviewIsMoving());
  const UIImagePtr placeholder = solidImage(4, 4, Qt::gray);
  view->setMaterialIDUrlPlaceholderImage(materialID(1), {}, placeholder);
  view->setMaterialIDUrlPlaceholderImage(materialID(2), {}, placeholder);
  EXPECT_EQ(view->image(), placeholder);
  ASSERT_TRUE(runUntil([&] { return view->image() != placeholder; }, 0));
  EXPECT_TRUE(near(centreOf(view->image()), Qt::blue));
  waitForOtherThreads();
  EXPECT_TRUE(near(centreOf(view->image()), Qt::blue)) << "the first material's answer was dropped";
  touches.touchUp(CGPointMake(160, 200));
  platform::resetTouches();
}

// ---- the network: the fixture's media host

class AsyncImageViewNetworkTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    media = std::make_shared<MediaFixture>();
    addMediaRoutes(*server, media);
    cache = QVImageCache::initWithIdentifier(QStringLiteral("async-url"), dataDir(), 1 << 20);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  void TearDown() override {
    server->releaseHeldBodies();
    window.reset();
    cache.reset();
    StoreServerTest::TearDown();
  }
  void serve(const QString &name, QByteArray body, const QByteArray &type) {
    MediaFixtureFile file;
    file.content = std::move(body);
    file.contentType = type;
    media->setFile(name, file);
  }
  // The view loads the URL; runs until its delegate heard of the attempt.
  EDAsyncImageViewPtr load(const QString &url, const std::shared_ptr<CountingDelegate> &delegate) {
    auto view = EDAsyncImageView::viewWithURL(NSURL::URLWithString(url), CGSizeMake(60, 60), placeholder);
    view->setImageCache(cache);
    view->setDelegate(delegate);
    window->addSubview(view);
    EXPECT_TRUE(runUntil([&] { return delegate->updates > 0; }, 0));
    waitForOtherThreads();
    return view;
  }

  std::shared_ptr<MediaFixture> media;
  QVImageCachePtr cache;
  UIWindowPtr window;
  const UIImagePtr placeholder = solidImage(4, 4, Qt::gray);
};

// A picture that arrives whole and decodes shows and is cached under its URL; an error page, an
// HTML page sent as a picture, a body past the cap and a picture too large to decode are failures:
// the placeholder stays, nothing is cached, and the delegate hears once.
TEST_F(AsyncImageViewNetworkTest, OnlyWholeDecodablePicturesShowAndAreCached) {
  serve(QStringLiteral("thumb.png"), solidPNG(40, 30, Qt::red), "image/png");
  serve(QStringLiteral("thumb.jpg"), jpegOf(40, 30, Qt::blue), "image/jpeg");
  serve(QStringLiteral("page.jpg"), "<html><body>Not a picture</body></html>", "image/jpeg");
  serve(QStringLiteral("huge.png"), solidPNG(5000, 5000, Qt::green), "image/png");
  serve(QStringLiteral("wide.png"), solidPNG(3000, 600, Qt::green), "image/png");
  MediaFixtureFile heavy;
  heavy.generatedLength = EDAsyncImageView::kMaximumBodyBytes + 1;
  heavy.contentType = "image/png";
  media->setFile(QStringLiteral("heavy.png"), heavy);

  struct Case {
    QString url;
    std::optional<QColor> shown;
  };
  const Case cases[] = {
      {mediaFixtureURL(QStringLiteral("thumb.png")), QColor(Qt::red)},
      {mediaFixtureURL(QStringLiteral("thumb.jpg")), QColor(Qt::blue)},
      {mediaFixtureURL(QStringLiteral("missing.png")), std::nullopt},
      {errorPageFixtureURL(500), std::nullopt},
      {mediaFixtureURL(QStringLiteral("page.jpg")), std::nullopt},
      {mediaFixtureURL(QStringLiteral("heavy.png")), std::nullopt},
      {mediaFixtureURL(QStringLiteral("huge.png")), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    auto delegate = std::make_shared<CountingDelegate>();
    const auto view = load(c.url, delegate);
    EXPECT_EQ(delegate->updates, 1);
    EXPECT_EQ(cache->hasImageForKey(c.url), c.shown.has_value());
    ASSERT_TRUE(view->image());
    if (c.shown) {
      EXPECT_TRUE(near(centreOf(view->image()), *c.shown));
    } else
      EXPECT_EQ(view->image(), placeholder);
  }
  // A wide picture is decoded no larger than the longest side allowed.
  auto delegate = std::make_shared<CountingDelegate>();
  const auto wide = load(mediaFixtureURL(QStringLiteral("wide.png")), delegate);
  ASSERT_NE(wide->image(), placeholder);
  EXPECT_EQ(wide->image()->CGImage()->width(), size_t(EDAsyncImageView::kMaximumPixelSide));
  // The second time the cache answers; the host is not asked again.
  server->clearRequests();
  auto again = std::make_shared<CountingDelegate>();
  const auto cached = load(mediaFixtureURL(QStringLiteral("thumb.png")), again);
  EXPECT_TRUE(near(centreOf(cached->image()), Qt::red));
  EXPECT_TRUE(server->requests().empty());
}

// A slow picture superseded by the view's next load never shows, even once its body goes on.
TEST_F(AsyncImageViewNetworkTest, ANewLoadDropsTheSlowOneBeforeIt) {
  MediaFixtureFile slow;
  slow.content = solidPNG(40, 40, Qt::red);
  slow.contentType = "image/png";
  slow.holdAt = 20;
  media->setFile(QStringLiteral("slow.png"), slow);
  serve(QStringLiteral("fast.png"), solidPNG(40, 40, Qt::blue), "image/png");

  auto delegate = std::make_shared<CountingDelegate>();
  auto view = EDAsyncImageView::viewWithURL(NSURL::URLWithString(mediaFixtureURL(QStringLiteral("slow.png"))),
                                            CGSizeMake(60, 60), placeholder);
  view->setImageCache(cache);
  view->setDelegate(delegate);
  window->addSubview(view);
  ASSERT_TRUE(runUntil([&] { return !server->requests().empty(); }, 0));
  view->setURL(NSURL::URLWithString(mediaFixtureURL(QStringLiteral("fast.png"))));
  view->loadImageBasedOnVisibility();
  ASSERT_TRUE(runUntil([&] { return delegate->updates > 0; }, 0));
  EXPECT_TRUE(near(centreOf(view->image()), Qt::blue));
  server->releaseHeldBodies();
  for (int i = 0; i < 5; ++i)
    waitForOtherThreads();
  EXPECT_TRUE(near(centreOf(view->image()), Qt::blue));
  EXPECT_EQ(delegate->updates, 1);
  EXPECT_FALSE(cache->hasImageForKey(mediaFixtureURL(QStringLiteral("slow.png"))));
}

#include "Cache/QVFileRenderingCacheOperation.h"
#include "Cache/QVPersistentCacheManager.h"
#include "Cache/QVPipelineJPEGDecoder.h"
#include "Cache/QVRenderingCache.h"
#include "Cache/QVRenderingCacheWriteOperation.h"
#include "Foundation/NSException.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIApplication.h"

#include "LumoraTest.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <mutex>
#include <vector>

using lumora::test::LumoraTest;

namespace {

UIImagePtr solidImage(CGSize size, QColor colour = Qt::red) {
  QImage pixels(int(size.width), int(size.height), QImage::Format_RGB32);
  pixels.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels));
}

class Target : public QVRenderingCacheTarget {
public:
  explicit Target(bool pageNumbers = false) : m_pageNumbers(pageNumbers) {}
  bool respondsToSelector(QVRenderingCacheSelector selector) const override {
    return selector == QVRenderingCacheSelector::renderingCacheCallbackImageContext ||
           (m_pageNumbers && selector == QVRenderingCacheSelector::renderingCacheCallbackImageContextPageNumber);
  }
  void renderingCacheCallbackImage(const UIImagePtr &image, const QVRenderingCacheContext &context) override {
    calls.push_back({image, context, 0, NSThread::isMainThread()});
  }
  void renderingCacheCallbackImage(const UIImagePtr &image, const QVRenderingCacheContext &context,
                                   NSUInteger pageNumber) override {
    calls.push_back({image, context, pageNumber, NSThread::isMainThread()});
  }

  struct Call {
    UIImagePtr image;
    QVRenderingCacheContext context;
    NSUInteger pageNumber;
    bool onMainThread;
  };
  std::vector<Call> calls; // main thread only

private:
  bool m_pageNumbers;
};

// Renders flat red images and records the sizes it was asked for.
class SolidOperation : public QVRenderingCacheOperation {
public:
  UIImagePtr generateImage(CGSize size) override {
    {
      std::lock_guard lock(m_mutex);
      m_generated.push_back(size);
    }
    return solidImage(size);
  }
  Invocation callbackInvocationWithImage(const UIImagePtr &image) override {
    return renderingCacheCallbackInvocationWithImage(image);
  }
  std::vector<CGSize> generated() const {
    std::lock_guard lock(m_mutex);
    return m_generated;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<CGSize> m_generated;
};

class RenderingCacheTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.scale = 2; // sizes below are whole at this scale
    useProfile(profile);
    cache = std::make_shared<QVRenderingCache>(QStringLiteral("test"), 10000000);
  }
  void TearDown() override {
    cache.reset();
    LumoraTest::TearDown();
  }

  template <typename Operation = SolidOperation>
  std::shared_ptr<Operation> operation(const QString &key, CGSize size, const std::shared_ptr<Target> &target,
                                       const QVRenderingCacheContext &context = {}) {
    auto op = std::make_shared<Operation>();
    op->setStorageKey(key);
    op->setDesiredSize(size);
    op->setImageCache(cache);
    if (target) {
      op->setTarget(target);
      op->setSelector(QVRenderingCache::selectorForTarget(target.get()));
    }
    op->setContext(context);
    return op;
  }
  bool idle(const QVRenderingCachePtr &of) {
    return of->masterRenderQueue()->operationCount() == 0 && of->smallerRenderQueue()->operationCount() == 0 &&
           of->writeQueue()->operationCount() == 0;
  }
  bool idle() { return idle(cache); }

  QVRenderingCachePtr cache;
};

TEST(RenderingCacheKeysTest, KeysAndPagePrefixes) {
  EXPECT_EQ(QVRenderingCache::keyPrefixForPage(1), QStringLiteral("p00000001"));
  EXPECT_EQ(QVRenderingCache::keyPrefixForPage(123456789), QStringLiteral("p123456789"));
  struct Case {
    QString prefix;
    CGSize size;
    QString key;
  } cases[] = {
      {QStringLiteral("p00000001"), {120, 160}, QStringLiteral("p00000001;A;000120x000160")},
      {QStringLiteral("p00000001"), {120.9, 160.2}, QStringLiteral("p00000001;A;000120x000160")},
      {QStringLiteral("p00000001"), {0, 0}, QStringLiteral("p00000001;A")},
      {QString(), {1, 2}, QStringLiteral(";A;000001x000002")},
      {QString(), {0, 0}, QStringLiteral(";A")}, // reported, still made
  };
  for (const auto &c : cases)
    EXPECT_EQ(QVRenderingCache::keyForAssetID(QStringLiteral("A"), c.prefix, c.size), c.key) << c.key.toStdString();
}

TEST_F(RenderingCacheTest, ScalesSmallSizesFromTheMasterAndRendersOthersDirectly) {
  cache->setMasterImageSize({300, 400});
  auto target = std::make_shared<Target>();
  auto context = std::make_shared<int>(7);

  auto small = operation(QStringLiteral("A;120x160"), {120, 160}, target, context);
  small->setMasterImageKey(QStringLiteral("A;master"));
  cache->enqueueRenderingCacheOperation(small);
  ASSERT_TRUE(runUntil([&] { return target->calls.size() == 1; }));
  ASSERT_EQ(small->generated().size(), 1u);
  EXPECT_EQ(small->generated()[0], (CGSize{300, 400})); // the master, not the small size
  ASSERT_TRUE(target->calls[0].image);
  EXPECT_EQ(target->calls[0].image->size(), (CGSize{120, 160}));
  EXPECT_EQ(target->calls[0].context, context);
  EXPECT_TRUE(target->calls[0].onMainThread);

  // Another small size comes from the master now cached; a wider one is rendered directly.
  auto smaller = operation(QStringLiteral("A;60x80"), {60, 80}, target);
  smaller->setMasterImageKey(QStringLiteral("A;master"));
  auto wide = operation(QStringLiteral("A;320x160"), {320, 160}, target);
  wide->setMasterImageKey(QStringLiteral("A;master"));
  cache->enqueueRenderingCacheOperation(smaller);
  cache->enqueueRenderingCacheOperation(wide);
  ASSERT_TRUE(runUntil([&] { return target->calls.size() == 3 && idle(); }));
  EXPECT_TRUE(smaller->generated().empty());
  ASSERT_EQ(wide->generated().size(), 1u);
  EXPECT_EQ(wide->generated()[0], (CGSize{320, 160}));
  for (const char *key : {"A;120x160", "A;60x80", "A;320x160", "A;master"})
    EXPECT_TRUE(cache->hasImageForKey(QString::fromLatin1(key))) << key;
}

TEST_F(RenderingCacheTest, OperationsWithoutATargetOnlyPreRender) {
  cache->storeImage(solidImage({10, 10}), QStringLiteral("stored"), {10, 10}, 1);
  ASSERT_TRUE(runUntil([&] { return idle(); }));

  auto present = operation(QStringLiteral("stored"), {10, 10}, nullptr);
  auto missing = operation(QStringLiteral("missing"), {10, 10}, nullptr);
  cache->enqueueRenderingCacheOperation(present);
  cache->enqueueRenderingCacheOperation(missing);
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_TRUE(present->generated().empty());
  EXPECT_EQ(missing->generated().size(), 1u);
  EXPECT_TRUE(cache->hasImageForKey(QStringLiteral("missing")));
}

TEST_F(RenderingCacheTest, WithoutACacheTheOperationStillRendersAndCallsBack) {
  auto target = std::make_shared<Target>();
  auto op = operation(QStringLiteral("k"), {30, 40}, target);
  op->setMasterImageKey(QStringLiteral("master"));
  const auto queue = cache->masterRenderQueue();
  cache.reset();
  queue->addOperation(op);
  ASSERT_TRUE(runUntil([&] { return target->calls.size() == 1; }));
  ASSERT_EQ(op->generated().size(), 1u);
  EXPECT_EQ(op->generated()[0], (CGSize{30, 40}));
  EXPECT_EQ(target->calls[0].image->size(), (CGSize{30, 40}));
}

TEST_F(RenderingCacheTest, FetchesFromMemoryThenFromTheFile) {
  const UIImagePtr image = solidImage({20, 10}, Qt::green);
  cache->storeImage(image, QStringLiteral("jpeg"), {20, 10}, QVRenderingCacheWriteOperation::kFormatJPEG);
  cache->storeImage(image, QStringLiteral("raw"), {20, 10}, QVRenderingCacheWriteOperation::kFormatARGB1555);
  cache->storeImage(image, QStringLiteral("memory"), {20, 10}, QVRenderingCacheWriteOperation::kFormatMemoryOnly);
  EXPECT_EQ(cache->fetchImageForKey(QStringLiteral("jpeg")), image);
  EXPECT_EQ(cache->memoryCache()->costForObjectWithKey(QStringLiteral("jpeg")), 20u * 10 * 2);
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  EXPECT_EQ(cache->fetchImageForKey(QStringLiteral("memory")), image);
  EXPECT_FALSE(cache->hasImageForKey(QStringLiteral("memory")));

  // A second cache of the same file starts with an empty memory level.
  auto reader = std::make_shared<QVRenderingCache>(QStringLiteral("test"), 1000000);
  auto file = QVPersistentCacheManager::sharedInstance().cacheForPath(reader->persistentCachePath(), 0);
  EXPECT_EQ(file->metadataForKey(QStringLiteral("raw")).value(QStringLiteral("mimeType")).toString(),
            QStringLiteral("image/argb1555"));
  for (const char *key : {"jpeg", "raw"}) {
    const QString k = QString::fromLatin1(key);
    const UIImagePtr read = reader->fetchImageForKey(k);
    ASSERT_TRUE(read) << key;
    EXPECT_NE(read, image);
    EXPECT_EQ(read->size(), (CGSize{20, 10}));
    EXPECT_GT(read->CGImage()->qImage().pixelColor(5, 5).green(), 230) << key;
    EXPECT_EQ(reader->memoryCache()->costForObjectWithKey(k), file->resourceSizeForKey(k)) << key;
    EXPECT_EQ(reader->fetchImageForKey(k), read) << key; // now from memory
  }
  EXPECT_FALSE(reader->fetchImageForKey(QStringLiteral("memory")));

  // Clearing empties both levels and cancels what is queued.
  reader->masterRenderQueue()->setSuspended(true);
  auto queued = operation(QStringLiteral("queued"), {5, 5}, std::make_shared<Target>());
  reader->enqueueRenderingCacheOperation(queued);
  reader->clear();
  EXPECT_TRUE(queued->isCancelled());
  EXPECT_FALSE(reader->hasImageForKey(QStringLiteral("jpeg")));
  EXPECT_FALSE(reader->fetchImageForKey(QStringLiteral("raw")));
  reader->masterRenderQueue()->setSuspended(false);
  QVPersistentCacheManager::sharedInstance().purgeFromCache(reader->persistentCachePath());
}

TEST_F(RenderingCacheTest, SurfaceBackedImagesOnlyForCallersThatAcceptThem) {
  auto decoder = QVPipelineJPEGDecoder::make(CGSize{16, 16}, 0);
  QImage pixels(16, 16, QImage::Format_RGB32);
  pixels.fill(Qt::blue);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(pixels.save(&buffer, "JPG"));
  const UIImagePtr surfaceBacked = decoder->newImageFromJPEGData(jpeg);
  ASSERT_TRUE(surfaceBacked);

  cache->storeImage(surfaceBacked, QStringLiteral("s"), {16, 16}, QVRenderingCacheWriteOperation::kFormatMemoryOnly);
  EXPECT_FALSE(cache->fetchImageForKey(QStringLiteral("s"), false));
  EXPECT_EQ(cache->fetchImageForKey(QStringLiteral("s"), true), surfaceBacked);
}

TEST_F(RenderingCacheTest, MemoryWarningCancelsPendingWritesAndEmptiesMemory) {
  cache->writeQueue()->setSuspended(true);
  cache->storeImage(solidImage({8, 8}), QStringLiteral("one"), {8, 8}, 1);
  cache->storeImage(solidImage({8, 8}), QStringLiteral("two"), {8, 8}, 0);
  platform::applicationDidReceiveMemoryWarning();
  cache->writeQueue()->setSuspended(false);
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  for (const char *key : {"one", "two"}) {
    EXPECT_FALSE(cache->hasImageForKey(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(cache->fetchImageForKey(QString::fromLatin1(key))) << key;
  }
}

TEST_F(RenderingCacheTest, FindsAndCancelsByTargetAndContext) {
  const auto queue = cache->masterRenderQueue(); // no master size: every size goes here
  queue->setSuspended(true);
  auto first = std::make_shared<Target>(), second = std::make_shared<Target>();
  auto c1 = std::make_shared<int>(1), c2 = std::make_shared<int>(2);
  const auto sel = QVRenderingCacheSelector::renderingCacheCallbackImageContext;
  auto a = operation(QStringLiteral("a"), {10, 10}, first, c1);
  auto b = operation(QStringLiteral("b"), {10, 10}, first, c2);
  auto c = operation(QStringLiteral("c"), {10, 10}, second, c1);
  for (const auto &op : {a, b, c})
    cache->enqueueRenderingCacheOperation(op);

  EXPECT_EQ(cache->findRenderingCacheOperationWithStorageKey(QStringLiteral("b"), first.get(), sel, c2), b);
  EXPECT_FALSE(cache->findRenderingCacheOperationWithStorageKey(QStringLiteral("b"), first.get(), sel, c1));
  EXPECT_EQ(cache->renderingCacheOperationsForSize({10, 10}).size(), 3u);

  cache->cancelRenderingCacheOperationsForTarget(first.get(), c1);
  EXPECT_TRUE(a->isCancelled());
  EXPECT_FALSE(a->target());
  EXPECT_FALSE(a->context());
  EXPECT_FALSE(b->isCancelled());
  cache->cancelRenderingCacheOperationsForTarget(second.get());
  EXPECT_TRUE(c->isCancelled());
  EXPECT_EQ(a->imageCache(), cache); // only the unconditional form drops the cache
  EXPECT_FALSE(cache->findRenderingCacheOperationWithStorageKey(QStringLiteral("a"), nullptr, sel, {}));
  EXPECT_EQ(cache->renderingCacheOperationsForSize({10, 10}).size(), 1u);

  queue->setSuspended(false);
  ASSERT_TRUE(runUntil([&] { return idle(); }));
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(first->calls[0].context, c2);
  EXPECT_TRUE(second->calls.empty());
  EXPECT_TRUE(a->generated().empty());

  // Destroying the cache cancels what is still queued and drops the operations' cache.
  queue->setSuspended(true);
  auto d = operation(QStringLiteral("d"), {10, 10}, first);
  cache->enqueueRenderingCacheOperation(d);
  cache.reset();
  EXPECT_TRUE(d->isCancelled());
  EXPECT_FALSE(d->imageCache());
  queue->setSuspended(false);
  ASSERT_TRUE(runUntil([&] { return queue->operationCount() == 0; }));
  EXPECT_EQ(first->calls.size(), 1u);
}

TEST_F(RenderingCacheTest, FileThumbnailsAtTheDesiredSizeWithTheirPageNumber) {
  const QString path = dataDir() + QStringLiteral("/page.jpg");
  QImage pixels(200, 100, QImage::Format_RGB32);
  pixels.fill(Qt::red);
  ASSERT_TRUE(pixels.save(path, "JPG"));
  auto target = std::make_shared<Target>(true);

  struct Case {
    uint32_t index;
    bool image;
  } cases[] = {{0, true}, {4, false}}; // the file holds one image
  for (const auto &c : cases) {
    auto op = operation<QVFileRenderingCacheOperation>(QStringLiteral("page%1").arg(c.index), {100, 100}, target);
    op->setUrl(NSURL::fileURLWithPath(path));
    op->setThumbnailIndex(c.index);
    cache->enqueueRenderingCacheOperation(op);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    ASSERT_FALSE(target->calls.empty());
    const auto &call = target->calls.back();
    EXPECT_EQ(call.pageNumber, c.index + 1);
    ASSERT_EQ(bool(call.image), c.image);
    if (c.image) {
      EXPECT_EQ(call.image->size(), (CGSize{100, 50}));
    }
    EXPECT_EQ(cache->hasImageForKey(op->storageKey()), c.image); // nothing rendered, nothing stored
  }
  QVFileRenderingCacheOperation none;
  none.setThumbnailIndex(uint32_t(NSNotFound));
  EXPECT_EQ(none.pageNumber(), NSUInteger(NSNotFound));
  EXPECT_FALSE(none.generateImage({10, 10})); // no URL
}

TEST_F(RenderingCacheTest, CreationAndWriteOperationsCheckTheirInput) {
  // A subclass's directory is named after it; here a file stands in its way.
  class BlockedCache : public QVRenderingCache {
  public:
    explicit BlockedCache(const QString &identifier) : QVRenderingCache(QStringLiteral("Blocked"), identifier, 0) {}
  };
  const QString caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0);
  {
    QFile blocker(caches + QStringLiteral("/Blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  struct Creation {
    QString identifier;
    QString exception;
  } creations[] = {{QStringLiteral("x"), NSInternalInconsistencyException},
                   {QStringLiteral("../escape"), NSInvalidArgumentException},
                   {QStringLiteral("a/b"), NSInvalidArgumentException}};
  for (const auto &c : creations) {
    try {
      BlockedCache bad(c.identifier);
      ADD_FAILURE() << c.identifier.toStdString();
    } catch (const NSException &exception) {
      EXPECT_EQ(exception.name(), c.exception) << c.identifier.toStdString();
    }
  }
  EXPECT_EQ(cache->persistentCachePath(), caches + QStringLiteral("/QVRenderingCache/ic-test.3.cache"));

  const UIImagePtr image = solidImage({2, 2});
  struct Write {
    UIImagePtr image;
    QString key, path, reason;
  } writes[] = {
      {image, QString(), QStringLiteral("p"), QStringLiteral("QVRenderingCacheWriteOperation does not have _key")},
      {nullptr, QStringLiteral("k"), QStringLiteral("p"),
       QStringLiteral("QVRenderingCacheWriteOperation does not have _image")},
      {image, QStringLiteral("k"), QString(),
       QStringLiteral("QVRenderingCacheWriteOperation does not have _persistentCachePath")},
  };
  for (const auto &w : writes) {
    try {
      QVRenderingCacheWriteOperation op(w.image, w.key, 1, w.path);
      ADD_FAILURE() << w.reason.toStdString();
    } catch (const NSException &exception) {
      EXPECT_EQ(exception.name(), QStringLiteral("NSIllegalState"));
      EXPECT_EQ(exception.reason(), w.reason);
    }
  }
  const std::pair<int32_t, const char *> mimes[] = {
      {0, "image/png"}, {1, "image/jpeg"}, {2, "image/argb1555"}, {-1, ""}, {3, ""}};
  for (const auto &[format, mime] : mimes)
    EXPECT_EQ(QVRenderingCacheWriteOperation::mimeForQVRenderingCacheSerializeFormat(format), QString::fromLatin1(mime))
        << format;
  // The quality reaches the JPEG encoder.
  QImage noise(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256));
  const UIImagePtr noisy = UIImage::imageWithCGImage(std::make_shared<CGImage>(noise));
  for (const auto &[key, quality] : {std::pair{"low", 0.1f}, std::pair{"high", 1.0f}}) {
    auto op = std::make_shared<QVRenderingCacheWriteOperation>(noisy, QString::fromLatin1(key), 1,
                                                               cache->persistentCachePath());
    op->setCompressionQuality(quality);
    op->start();
  }
  auto file = QVPersistentCacheManager::sharedInstance().cacheForPath(cache->persistentCachePath(), 0);
  EXPECT_LT(file->resourceSizeForKey(QStringLiteral("low")) * 2, file->resourceSizeForKey(QStringLiteral("high")));
  QVPersistentCacheManager::sharedInstance().purgeFromCache(cache->persistentCachePath());

  // An unknown format writes nothing.
  std::make_shared<QVRenderingCacheWriteOperation>(image, QStringLiteral("k"), 7, cache->persistentCachePath())
      ->start();
  EXPECT_FALSE(cache->hasImageForKey(QStringLiteral("k")));
}

} // namespace

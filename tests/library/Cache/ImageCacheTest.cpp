#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Cache/QVImageCache.h"
#include "Cache/QVPersistentCacheManager.h"
#include "Foundation/NSException.h"
#include "Foundation/NSThread.h"
#include "Foundation/_DispatchIdle.h"
#include "UIKit/UIImage.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>

using namespace lumora::test;

namespace {

// A picture of `width` x `height` pixels at scale 2 (the test device's screen scale); `seed`
// changes its colours.
UIImagePtr picture(int width, int height, int seed = 0) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.setPixel(x, y, qRgb((x * 7 + seed * 50) % 256, (y * 5 + seed * 90) % 256, (x + y + seed * 30) % 256));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 2.0);
}

QImage pixelsOf(const UIImagePtr &image) { return image->CGImage()->qImage().convertToFormat(QImage::Format_RGB32); }

QByteArray pngData(const UIImagePtr &image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(pixelsOf(image));
  return data;
}

class ImageCacheTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    cache = QVImageCache::initWithIdentifier(QStringLiteral("test"), dataDir(), 1u << 20);
  }
  void TearDown() override {
    waitForRows();
    cache.reset();
    LumoraTest::TearDown();
  }
  // Background writes for these keys are done: their rows are in the file and lookups find them.
  void waitForRows(const QStringList &keys = {}) {
    auto &manager = QVPersistentCacheManager::sharedInstance();
    ASSERT_TRUE(runUntil([&] {
      const QString path = cache->persistentCachePath();
      const auto file = manager.cacheForPath(path, 0);
      const bool all =
          std::all_of(keys.cbegin(), keys.cend(), [&](const QString &key) { return file->hasItemForKey(key); });
      manager.purgeFromCache(path);
      return all;
    }));
  }

  QVImageCachePtr cache;
};

TEST_F(ImageCacheTest, FileAndSizedKeysFollowTheirFormats) {
  EXPECT_EQ(cache->persistentCachePath(), dataDir() + QStringLiteral("/ic-test.cache"));
  EXPECT_TRUE(QFileInfo::exists(cache->persistentCachePath()));
  struct Case {
    const char *key;
    CGSize size;
    const char *sized;
  };
  const Case cases[] = {
      {"cover", {100, 50}, "cover-{100.000000,50.000000}"},
      {"k", {0.5, 1.25}, "k-{0.500000,1.250000}"},
      {"", {0, 0}, "-{0.000000,0.000000}"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QVImageCache::_keyForSize(c.size, QString::fromLatin1(c.key)), QString::fromLatin1(c.sized));
}

TEST_F(ImageCacheTest, StoredRowIsKeptAndOutlivesMemory) {
  const UIImagePtr first = picture(40, 20, 1), second = picture(40, 20, 2);
  cache->setImage(first, QStringLiteral("k"));
  EXPECT_EQ(cache->imageForKey(QStringLiteral("k")), first); // memory at once
  waitForRows({QStringLiteral("k")});
  EXPECT_FALSE(cache->isEmpty());

  // A second image under the key replaces the memory entry only; a null image changes nothing.
  cache->setImage(second, QStringLiteral("k"));
  cache->setImage(nullptr, QStringLiteral("k"));
  EXPECT_EQ(cache->imageForKey(QStringLiteral("k")), second);
  waitForOtherThreads();
  cache->flushMemoryCache();
  EXPECT_FALSE(cache->hasImageInMemoryForKey(QStringLiteral("k")));
  EXPECT_TRUE(cache->hasImageForKey(QStringLiteral("k")));
  EXPECT_FALSE(cache->isEmpty()); // rows count, the memory level does not

  // A later run of the application finds the first image in the file.
  cache.reset();
  cache = QVImageCache::initWithIdentifier(QStringLiteral("test"), dataDir(), 1u << 20);
  const UIImagePtr back = cache->imageForKey(QStringLiteral("k"), true);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->scale(), 2.0);
  EXPECT_EQ(back->size(), CGSizeMake(20, 10));
  EXPECT_EQ(pixelsOf(back), pixelsOf(first));
  EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("k")));

  CGSize size{};
  CGFloat scale = -1;
  cache->getImageMetadataForKey(QStringLiteral("k"), &size, &scale);
  EXPECT_EQ(size, CGSizeMake(40, 20));
  EXPECT_EQ(scale, 2.0);
  cache->getImageMetadataForKey(QStringLiteral("none"), &size, &scale);
  EXPECT_EQ(size, CGSizeMake(0, 0));
  EXPECT_EQ(scale, 0.0);
  EXPECT_THROW(cache->getImageMetadataForKey(QStringLiteral("k"), nullptr, &scale), NSException);
  EXPECT_NE(cache->imageDataSizeForKey(QStringLiteral("k")), 0u);
  EXPECT_EQ(cache->imageDataSizeForKey(QStringLiteral("none")), 2147483647u);
  EXPECT_FALSE(cache->hasImageForKey(QString()));
}

TEST_F(ImageCacheTest, TypesAndPersistFlagDecideTheRow) {
  const UIImagePtr image = picture(16, 8);
  cache->setImage(image, QStringLiteral("memory"), QStringLiteral("image/png"), false);
  EXPECT_TRUE(cache->hasImageForKey(QStringLiteral("memory")));
  EXPECT_TRUE(cache->isEmpty()); // only the memory level holds it

  cache->setDefaultType(QStringLiteral("image/jpeg"));
  cache->setImage(image, QStringLiteral("jpeg"));
  cache->setImage(image, QStringLiteral("raw"), QStringLiteral("image/x-raw"));
  waitForRows({QStringLiteral("jpeg"), QStringLiteral("raw")});
  cache->flushMemoryCache();
  EXPECT_FALSE(cache->imageForKey(QStringLiteral("memory")));
  const UIImagePtr jpeg = cache->imageForKey(QStringLiteral("jpeg"));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->scale(), 2.0);
  // Raw rows keep no scale: the image comes back at scale 1, not at a scale of 0.
  const UIImagePtr raw = cache->imageForKey(QStringLiteral("raw"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), CGSizeMake(16, 8));
  EXPECT_EQ(cache->imageDataSizeForKey(QStringLiteral("raw")), 8u * 32u);
}

TEST_F(ImageCacheTest, SizedVariantsAreMadeOnceAndStored) {
  EXPECT_FALSE(cache->imageForKey(QStringLiteral("none"), CGSizeMake(10, 10)));
  EXPECT_FALSE(cache->hasImageForKey(QStringLiteral("none"), CGSizeMake(10, 10)));

  cache->setImage(picture(400, 200), QStringLiteral("base")); // 200 x 100 points
  struct Case {
    CGSize target;
    int32_t option;
    CGSize expected;
  };
  // The sized key does not hold the option: each case has a size of its own.
  const Case cases[] = {
      {{100, 100}, 1, {100, 50}}, // fits inside
      {{90, 90}, 2, {180, 90}},   // fills
      {{30, 40}, 0, {30, 40}},    // exactly
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    const UIImagePtr sized = cache->imageForKey(QStringLiteral("base"), c.target, c.option);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->size(), c.expected);
    EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("base"), c.target));
  }
  const QString fitKey = QVImageCache::_keyForSize(CGSizeMake(100, 100), QStringLiteral("base"));
  waitForRows({QStringLiteral("base"), fitKey});
  cache->flushMemoryCache();
  // From the file now, decoded, without scaling again.
  const UIImagePtr fromFile = cache->imageForKey(QStringLiteral("base"), CGSizeMake(100, 100));
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->size(), CGSizeMake(100, 50));
  EXPECT_FALSE(cache->hasImageInMemoryForKey(QStringLiteral("base")));
}

TEST_F(ImageCacheTest, AsynchronousLookupsAnswerOnTheirQueue) {
  const UIImagePtr base = picture(200, 100);
  cache->setImage(base, QStringLiteral("base"));
  std::atomic<int> calls{0};
  UIImagePtr plain, sized;
  QString plainKey, sizedKey;
  CGSize answeredSize{};
  cache->imageForKey(
      QStringLiteral("base"),
      [&](const UIImagePtr &image, const QString &key) {
        EXPECT_TRUE(NSThread::isMainThread());
        plain = image;
        plainKey = key;
        ++calls;
      },
      nullptr);
  cache->imageForKey(
      QStringLiteral("base"), CGSizeMake(50, 50),
      [&](const UIImagePtr &image, const QString &key, CGSize size) {
        EXPECT_TRUE(NSThread::isMainThread());
        sized = image;
        sizedKey = key;
        answeredSize = size;
        ++calls;
      },
      dispatch_get_main_queue());
  ASSERT_TRUE(runUntil([&] { return calls == 2; }));
  EXPECT_EQ(plain, base);
  EXPECT_EQ(plainKey, QStringLiteral("base"));
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->size(), CGSizeMake(50, 25));
  EXPECT_EQ(sizedKey, QStringLiteral("base"));
  EXPECT_EQ(answeredSize, CGSizeMake(50, 50));
  EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("base"), CGSizeMake(50, 50)));

  // A missing base gives the block nil.
  UIImagePtr missing = base;
  cache->imageForKey(
      QStringLiteral("none"), CGSizeMake(5, 5),
      [&](const UIImagePtr &image, const QString &, CGSize) {
        missing = image;
        ++calls;
      },
      nullptr);
  ASSERT_TRUE(runUntil([&] { return calls == 3; }));
  EXPECT_FALSE(missing);
  waitForRows({QStringLiteral("base"), QVImageCache::_keyForSize(CGSizeMake(50, 50), QStringLiteral("base"))});
}

TEST_F(ImageCacheTest, RemovalByKeyAndByRoot) {
  const UIImagePtr image = picture(8, 8);
  const QString variant = QVImageCache::_keyForSize(CGSizeMake(4, 4), QStringLiteral("cover"));
  for (const QString &key : {QStringLiteral("cover"), variant, QStringLiteral("coverage"), QStringLiteral("COVER-2"),
                             QStringLiteral("other")}) {
    cache->setImage(image, key);
  }
  waitForRows({QStringLiteral("cover"), variant, QStringLiteral("coverage"), QStringLiteral("COVER-2"),
               QStringLiteral("other")});

  cache->removeImageForKey(QStringLiteral("cover"), true);
  EXPECT_FALSE(cache->hasImageForKey(QStringLiteral("cover")));
  EXPECT_TRUE(cache->hasImageForKey(variant)); // variants stay

  cache->removeImageWithRootKey(QStringLiteral("cover"));
  EXPECT_FALSE(cache->hasImageForKey(variant));
  EXPECT_FALSE(cache->hasImageForKey(QStringLiteral("coverage")));
  // The file ignores ASCII case, the memory level's prefix does not.
  EXPECT_EQ(cache->imageDataSizeForKey(QStringLiteral("COVER-2")), NSNotFound);
  EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("COVER-2")));

  // An empty root empties the file and leaves memory as it is.
  cache->removeImageWithRootKey(QString(""));
  EXPECT_TRUE(cache->isEmpty());
  EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("other")));

  // Not synchronous: the row goes on a background queue.
  cache->setImage(image, QStringLiteral("later"));
  waitForRows({QStringLiteral("later")});
  cache->removeImageForKey(QStringLiteral("later"));
  EXPECT_FALSE(cache->hasImageInMemoryForKey(QStringLiteral("later")));
  EXPECT_TRUE(runUntil([&] { return cache->imageDataSizeForKey(QStringLiteral("later")) == NSNotFound; }));

  cache->flushAllCaches();
  EXPECT_FALSE(cache->hasImageInMemoryForKey(QStringLiteral("other")));
}

// A lookup made while a removal's row delete is still queued reads the old row; it must not put
// the image back in memory, where it would outlive the row.
TEST_F(ImageCacheTest, ALookupDuringARemovalDoesNotBringTheImageBack) {
  const UIImagePtr image = picture(8, 8);
  for (int round = 0; round < 20; ++round) {
    const QString key = QStringLiteral("cover-%1").arg(round);
    cache->setImage(image, key);
    waitForRows({key});
    cache->removeImageForKey(key);
    (void)cache->imageForKey(key);
    ASSERT_TRUE(runUntil([&] { return cache->imageDataSizeForKey(key) == NSNotFound; }));
    EXPECT_FALSE(cache->hasImageInMemoryForKey(key)) << key.toStdString();
  }
  // Once no removal is under way, lookups fill memory again.
  cache->setImage(image, QStringLiteral("kept"));
  waitForRows({QStringLiteral("kept")});
  cache->flushMemoryCache();
  ASSERT_TRUE(cache->imageForKey(QStringLiteral("kept")));
  EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("kept")));
}

// The file's changes land in the order they were asked, whichever finishes its own work first: a
// store spends long encoding a large picture, during which a removal, flush or later store must
// neither run ahead of it nor be overtaken by it.
TEST_F(ImageCacheTest, ChangesToTheFileLandInTheOrderAsked) {
  QImage noise(1024, 1024, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x)
      line[x] = qRgb((x * 131 + y * 71) % 251, (x * y) % 253, (x * 17 ^ y * 29) % 255);
  }
  const UIImagePtr large = UIImage::imageWithCGImage(std::make_shared<CGImage>(noise), 2.0);
  const UIImagePtr small = picture(4, 4);
  struct Case {
    const char *name;
    std::function<void(QVImageCache &, const QString &)> asks;
    bool rowKept;
  };
  const Case cases[] = {
      {"removal, then store",
       [&](QVImageCache &c, const QString &key) {
         c.removeImageForKey(key);
         c.setImage(small, key);
       },
       true},
      {"store, then removal",
       [&](QVImageCache &c, const QString &key) {
         c.setImage(large, key);
         c.removeImageForKey(key);
       },
       false},
      {"store, then synchronous removal",
       [&](QVImageCache &c, const QString &key) {
         c.setImage(large, key);
         c.removeImageForKey(key, true);
       },
       false},
      {"store, then removal by root",
       [&](QVImageCache &c, const QString &key) {
         c.setImage(large, key);
         c.removeImageWithRootKey(key);
       },
       false},
      {"store, then flush",
       [&](QVImageCache &c, const QString &key) {
         c.setImage(large, key);
         c.flushPersistentCache();
       },
       false},
  };
  int round = 0;
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    const QString key = QStringLiteral("ordered-%1").arg(round++);
    test.asks(*cache, key);
    ASSERT_TRUE(platform::waitForIdleWorkers(60000));
    EXPECT_EQ(cache->imageDataSizeForKey(key) != NSNotFound, test.rowKept);
  }
}

// A removal done at once wins over a store asked before it that is still queued: when the store's
// turn comes it writes nothing, so no lookup in between finds the removed image. The file queue is
// held at fixed points to make that order.
TEST_F(ImageCacheTest, AnEarlyRemovalWinsOverTheStoresQueuedBeforeIt) {
  const UIImagePtr image = picture(4, 4);
  struct Case {
    const char *name;
    std::function<void(QVImageCache &, const QString &)> removes;
  };
  const Case cases[] = {
      {"synchronous removal", [](QVImageCache &c, const QString &key) { c.removeImageForKey(key, true); }},
      {"removal by root, in other case",
       [](QVImageCache &c, const QString &key) { c.removeImageWithRootKey(key.left(6).toUpper()); }},
      {"flush", [](QVImageCache &c, const QString &) { c.flushPersistentCache(); }},
  };
  int round = 0;
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    const QString key = QStringLiteral("early-%1").arg(round++);
    const QString other = key + QStringLiteral("-other");
    std::binary_semaphore go(0), reached(0), stored(0);
    dispatch_async(cache->_fileQueue(), [&go] { go.acquire(); });
    cache->setImage(image, key);
    dispatch_async(cache->_fileQueue(), [&reached, &stored] {
      reached.release();
      stored.acquire();
    });
    test.removes(*cache, key);
    // Asked after the removal: kept.
    cache->setImage(image, other);
    go.release();
    ASSERT_TRUE(reached.try_acquire_for(std::chrono::seconds(60)));
    // The store's turn has passed; the removal's place in the queue has not come yet. Only the file
    // is in question (the root's removal from memory goes by exact case).
    cache->flushMemoryCache();
    EXPECT_FALSE(cache->hasImageForKey(key));
    EXPECT_FALSE(cache->imageForKey(key));
    stored.release();
    waitForRows({other});
    EXPECT_EQ(cache->imageDataSizeForKey(key), NSNotFound);
  }
}

TEST_F(ImageCacheTest, ComparisonByBrightnessHistograms) {
  const UIImagePtr image = picture(20, 20, 1);
  const UIImagePtr sameContent = UIImage::imageWithCGImage(std::make_shared<CGImage>(pixelsOf(image)), 2.0);
  const UIImagePtr other = picture(20, 20, 3);
  EXPECT_EQ(cache->compareImage(image, image), 1.0f);
  EXPECT_EQ(cache->compareImage(nullptr, nullptr), 1.0f);
  EXPECT_EQ(cache->compareImage(image, picture(20, 22)), 0.0f);
  EXPECT_EQ(cache->compareImage(image, nullptr), 0.0f);
  EXPECT_EQ(cache->compareImage(image, sameContent), 1.0f);
  const float different = cache->compareImage(image, other);
  EXPECT_LT(different, 1.0f);
  EXPECT_GE(different, 0.0f);

  uint32_t counts[256];
  QImage grey(3, 3, QImage::Format_RGB32);
  grey.fill(qRgb(30, 60, 90)); // brightness 60 everywhere
  QVImageCache::_histogramForImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(grey)), counts, 0);
  EXPECT_EQ(counts[60], 10000u);
}

class ImageDownloadTest : public ImageCacheTest {
protected:
  LoopbackHTTPServer server;
  // Runs a download; answers the image the block received.
  UIImagePtr download(const QString &path, const QString &key, CGSize size) {
    std::atomic<bool> done{false};
    UIImagePtr result;
    cache->addImageFromURL(
        NSURL::URLWithString(server.urlString(path)), key, size,
        [&](const UIImagePtr &image) {
          result = image;
          done = true;
        },
        nullptr);
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
    return result;
  }
};

TEST_F(ImageDownloadTest, DownloadStoresTheImageAndItsVariant) {
  const UIImagePtr remote = picture(60, 30);
  server.on("GET", QStringLiteral("/cover.png"), {200, {{"Content-Type", "image/png"}}, pngData(remote)});
  const UIImagePtr result = download(QStringLiteral("/cover.png"), QStringLiteral("cover"), CGSizeMake(20, 20));
  ASSERT_TRUE(result);
  // The variant, from a full image of scale 1: fitted to 20 x 10 points at the screen's scale 2.
  EXPECT_EQ(result->size(), CGSizeMake(20, 10));
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("cover")));
  EXPECT_EQ(cache->imageForKey(QStringLiteral("cover"))->size(), CGSizeMake(60, 30));
  EXPECT_TRUE(cache->hasImageInMemoryForKey(QStringLiteral("cover"), CGSizeMake(20, 20)));
  waitForRows({QStringLiteral("cover"), QVImageCache::_keyForSize(CGSizeMake(20, 20), QStringLiteral("cover"))});

  // Present already: the block runs at once, on this thread, and nothing is fetched.
  bool called = false;
  cache->addImageFromURL(
      NSURL::URLWithString(server.urlString(QStringLiteral("/cover.png"))), QStringLiteral("cover"), CGSizeMake(0, 0),
      [&](const UIImagePtr &image) {
        called = true;
        EXPECT_EQ(image->size(), CGSizeMake(60, 30));
      },
      nullptr);
  EXPECT_TRUE(called);
  EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ImageDownloadTest, FailedDownloadsStoreNothing) {
  server.on("GET", QStringLiteral("/text"), HTTPScriptedResponse::text(200, "not an image"));
  HTTPScriptedResponse dropped;
  dropped.dropConnection = true;
  server.on("GET", QStringLiteral("/dropped"), dropped);
  server.on("GET", QStringLiteral("/empty"), HTTPScriptedResponse::text(200, ""));
  for (const char *path : {"/text", "/dropped", "/empty", "/missing"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(download(QString::fromLatin1(path), QStringLiteral("k"), CGSizeMake(10, 10)));
    EXPECT_FALSE(cache->hasImageForKey(QStringLiteral("k")));
  }
  EXPECT_TRUE(cache->isEmpty());
}

TEST_F(ImageDownloadTest, DownloadOutlivingItsCacheStillAnswers) {
  server.on("GET", QStringLiteral("/slow.png"), {200, {}, pngData(picture(10, 10)), 5.0});
  std::atomic<bool> done{false};
  UIImagePtr result;
  cache->addImageFromURL(
      NSURL::URLWithString(server.urlString(QStringLiteral("/slow.png"))),
      [&](const UIImagePtr &image) {
        result = image;
        done = true;
      },
      nullptr);
  const QString path = cache->persistentCachePath();
  cache.reset();
  ASSERT_TRUE(runUntil([&] { return done.load(); }));
  EXPECT_TRUE(result);
  // The file was given back, and the gone cache stored nothing.
  EXPECT_EQ(QVPersistentCacheManager::sharedInstance().requestCountForPath(path), 0);
  cache = QVImageCache::initWithIdentifier(QStringLiteral("test"), dataDir(), 1u << 20);
  EXPECT_TRUE(cache->isEmpty());
}

TEST_F(ImageCacheTest, RootKeysWithWildcardsRemoveOnlyTheirOwnImages) {
  const UIImagePtr image = picture(8, 8);
  const QString root = QStringLiteral("http://h/a_b%20c");
  const QString own[] = {root + QStringLiteral(".png"), QVImageCache::_keyForSize(CGSizeMake(4, 4), root)};
  const QString unrelated[] = {QStringLiteral("http://h/aXb%20c.png"), QStringLiteral("http://h/a_b-20c.png"),
                               QStringLiteral("http://h/a_bcd")};
  QStringList all(std::begin(own), std::end(own));
  all += QStringList(std::begin(unrelated), std::end(unrelated));
  for (const QString &key : all)
    cache->setImage(image, key);
  waitForRows(all);

  cache->removeImageWithRootKey(root);
  for (const QString &key : own) {
    EXPECT_FALSE(cache->hasImageForKey(key)) << key.toStdString();
  }
  for (const QString &key : unrelated) {
    EXPECT_TRUE(cache->hasImageInMemoryForKey(key)) << key.toStdString();
    EXPECT_NE(cache->imageDataSizeForKey(key), NSNotFound) << key.toStdString();
  }
}

TEST_F(ImageCacheTest, IdentifiersThatAreNoPlainFileNamePartAreRefused) {
  const QString base = dataDir() + QStringLiteral("/one/two/base");
  ASSERT_TRUE(QDir().mkpath(base));
  const QString refused[] = {QStringLiteral("a/../../../x"), QStringLiteral("../x"), QStringLiteral(".."),
                             QStringLiteral("a/b"), QString::fromUtf16(u"a\0b", 3)};
  for (const QString &identifier : refused) {
    try {
      (void)QVImageCache::initWithIdentifier(identifier, base, 1024);
      ADD_FAILURE() << identifier.toStdString();
    } catch (const NSException &exception) {
      EXPECT_EQ(exception.name(), NSInvalidArgumentException);
    }
  }
  // Nothing was made anywhere: only the test's own cache file and the base folders exist.
  QStringList files;
  for (QDirIterator it(dataDir(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    files << QDir(dataDir()).relativeFilePath(it.next());
  EXPECT_FALSE(files.join(QLatin1Char(' ')).contains(QLatin1String("x.cache")))
      << files.join(QLatin1Char(' ')).toStdString();

  const QVImageCachePtr plain = QVImageCache::initWithIdentifier(QStringLiteral("cover-v1.2_x"), base, 1024);
  EXPECT_EQ(plain->persistentCachePath(), base + QStringLiteral("/ic-cover-v1.2_x.cache"));
  EXPECT_TRUE(QFileInfo::exists(plain->persistentCachePath()));
}

} // namespace

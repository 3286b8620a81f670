// Image cache: a sized variant served from memory, from the cache file and from a URL on the
// loopback server, each against a bare Qt equivalent measured in the same run (a hash lookup, a
// read and decode of the same PNG from its own file, a plain download with decode and scale).

#include "LoopbackHTTPServer.h"

#include "Cache/QVImageCache.h"
#include "UIKit/UIImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr int kSide = 256;
const CGSize kVariant = CGSizeMake(64, 64);

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

QImage sourcePixels() {
  QImage pixels(kSide, kSide, QImage::Format_ARGB32);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      pixels.setPixel(x, y, qRgb(x, y, (x * y) % 256));
  return pixels;
}

QByteArray png(const QImage &pixels) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(pixels);
  return data;
}

void spinUntil(const std::function<bool()> &done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::yield();
  }
}

void report(benchmark::State &state, const char *rate, const char *bareRate, int count, double cache, double baseline) {
  state.counters[rate] = count / cache;
  state.counters[bareRate] = count / baseline;
  state.counters["ratio"] = cache / baseline;
}

// One cache with a base image and its variant in both levels.
struct Fixture {
  QTemporaryDir dir;
  QVImageCachePtr cache = QVImageCache::initWithIdentifier(QStringLiteral("bench"), dir.path(), 64u << 20);
  QByteArray variantPNG;
  QString variantFile; // the same PNG bytes in a file of their own, for the baseline to read
  Fixture() {
    cache->setImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(sourcePixels())), QStringLiteral("base"));
    const UIImagePtr variant = cache->imageForKey(QStringLiteral("base"), kVariant);
    variantPNG = png(variant->CGImage()->qImage());
    variantFile = dir.filePath(QStringLiteral("variant.png"));
    QFile file(variantFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(variantPNG) != variantPNG.size())
      qFatal("variant.png not written");
    const QString sizedKey = QVImageCache::_keyForSize(kVariant, QStringLiteral("base"));
    spinUntil([&] { return cache->imageDataSizeForKey(sizedKey) != NSNotFound; });
  }
};

void BM_ImageCacheSizedFromMemory(benchmark::State &state) {
  const int lookups = int(state.range(0));
  Fixture fixture;
  QHash<QString, QImage> bare;
  const QString sizedKey = QVImageCache::_keyForSize(kVariant, QStringLiteral("base"));
  bare.insert(sizedKey, QImage::fromData(fixture.variantPNG));
  double baseline = 0, cache = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i)
      benchmark::DoNotOptimize(bare.value(QVImageCache::_keyForSize(kVariant, QStringLiteral("base"))));
    baseline = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i)
      benchmark::DoNotOptimize(fixture.cache->imageForKey(QStringLiteral("base"), kVariant));
    cache = seconds(t0);
  }
  report(state, "lookups_per_s", "bare_lookups_per_s", lookups, cache, baseline);
}

void BM_ImageCacheSizedFromFile(benchmark::State &state) {
  const int lookups = int(state.range(0));
  Fixture fixture;
  double baseline = 0, cache = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i)
      benchmark::DoNotOptimize(QImage(fixture.variantFile, "png").convertToFormat(QImage::Format_RGB32));
    baseline = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i) {
      fixture.cache->flushMemoryCache();
      benchmark::DoNotOptimize(fixture.cache->imageForKey(QStringLiteral("base"), kVariant));
    }
    cache = seconds(t0);
  }
  report(state, "lookups_per_s", "bare_file_reads_per_s", lookups, cache, baseline);
}

void BM_ImageCacheSizedFromURL(benchmark::State &state) {
  const int downloads = int(state.range(0));
  lumora::test::LoopbackHTTPServer server;
  const QByteArray body = png(sourcePixels());
  server.on("GET", QStringLiteral("/image.png"), {200, {{"Content-Type", "image/png"}}, body});
  const QUrl url = server.url(QStringLiteral("/image.png"));
  Fixture fixture;
  double baseline = 0, cache = 0;
  for (auto _ : state) {
    QNetworkAccessManager manager;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < downloads; ++i) {
      QNetworkReply *reply = manager.get(QNetworkRequest(url));
      QEventLoop loop;
      QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
      loop.exec();
      const QImage image = QImage::fromData(reply->readAll());
      benchmark::DoNotOptimize(image.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      reply->deleteLater();
    }
    baseline = seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < downloads; ++i) {
      std::atomic<bool> done{false};
      // A key of its own each time, so that every lookup downloads.
      fixture.cache->addImageFromURL(
          NSURL::URLWithString(url.toString()), QStringLiteral("url-%1").arg(i), kVariant,
          [&](const UIImagePtr &image) {
            benchmark::DoNotOptimize(image);
            done = true;
          },
          nullptr);
      spinUntil([&] { return done.load(); });
    }
    cache = seconds(t0);
  }
  report(state, "downloads_per_s", "bare_downloads_per_s", downloads, cache, baseline);
}

} // namespace

BENCHMARK(BM_ImageCacheSizedFromMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageCacheSizedFromFile)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageCacheSizedFromURL)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 10 000-photo album opened in the media picker's grid on a tablet: from the grid made over the
// album to its first frame drawn (the album read, the visible cells laid out with their
// thumbnails decoded, compositing) against decoding the same visible thumbnails with QImageReader
// scaled to cover the thumbnail's side, as the grid's cells read them (the baseline, same run).
// Goal: at most 1.5 times the baseline. Both sides' peak memory is reported beside it.

#include "BenchMemory.h"

#include "Controllers/Teacher/Media/EDMediaAssetPickerViewController.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"

#include "AssetsLibrary/ALAssetsLibrary.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIWindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kPhotos = 10000;

QByteArray MediaPickerGridBench_photo() {
  QImage pixels(640, 480, QImage::Format_RGB32);
  QPainter p(&pixels);
  for (int band = 0; band < 8; ++band) p.fillRect(band * 80, 0, 80, 480, QColor::fromHsv(band * 45, 150, 210));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  pixels.save(&buffer, "JPEG", 85);
  return bytes;
}

ALAssetsGroupPtr MediaPickerGridBench_album() {
  ALAssetsGroupPtr album;
  EDMediaPickerController::defaultAssetsLibrary()->enumerateGroupsWithTypes(
      ALAssetsGroupAll,
      [&](const ALAssetsGroupPtr &group, bool *stop) {
        if (group && group->numberOfAssets() > 0) {
          album = group;
          *stop = true;
        }
      },
      [](const NSErrorPtr &) {});
  // The library answers on a later turn of the main queue.
  for (int turn = 0; !album && turn < 1000; ++turn) QCoreApplication::processEvents();
  return album;
}

void BM_MediaPickerGridFirstFrame(benchmark::State &state) {
  QTemporaryDir dir;
  platform::setDataDirectory(dir.path());
  const QString folder = ALAssetsLibrary::assetsDirectory() + QStringLiteral("/100PHOTO");
  QDir().mkpath(folder);
  const QByteArray photo = MediaPickerGridBench_photo();
  for (int i = 0; i < kPhotos; ++i) {
    QFile file(folder + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size()) std::abort();
  }
  const CGSize size{768, 1024};
  const CGFloat scale = 2;
  QImage frame(int(size.width * scale), int(size.height * scale), QImage::Format_ARGB32_Premultiplied);
  // Written once before timing: the first write to a fresh picture pays for its pages, which is
  // no part of the grid's frame (a window's picture outlives its frames).
  frame.fill(Qt::transparent);
  lumora::bench::Cost ours, bare;
  std::size_t visible = 0, assets = 0;
  for (auto _ : state) {
    // A fresh album each time: its assets keep the thumbnails they decoded.
    const ALAssetsGroupPtr album = MediaPickerGridBench_album();
    if (!album) std::abort();
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
    std::shared_ptr<EDMediaAssetPickerViewController> grid;
    lumora::bench::add(ours, lumora::bench::measure([&] {
      grid = std::make_shared<EDMediaAssetPickerViewController>(album);
      window->setRootViewController(grid);
      window->makeKeyAndVisible();
      window->layoutIfNeeded();
      QCoreApplication::processEvents(); // the album is read on the main queue's next turn
      window->layoutIfNeeded();
      frame.fill(Qt::transparent);
      QPainter p(&frame);
      CACompositor::render(*window->layer(), p, scale);
    }));
    visible = grid->collectionView()->visibleCells().size();
    assets = grid->assets().size();
    // The same thumbnails decoded by hand at the size the grid's cells read them.
    const std::size_t count = visible;
    lumora::bench::add(bare, lumora::bench::measure([&] {
      for (std::size_t i = 0; i < count; ++i) {
        QImageReader reader(folder + QStringLiteral("/IMG_%1.JPG").arg(int(i), 5, 10, QLatin1Char('0')));
        const QSize full = reader.size();
        const double factor = double(ALAsset::kThumbnailPixels) / std::min(full.width(), full.height());
        if (factor < 1) reader.setScaledSize(QSize(int(full.width() * factor), int(full.height() * factor)));
        benchmark::DoNotOptimize(reader.read());
      }
    }));
    window->setRootViewController(nullptr);
  }
  if (assets != std::size_t(kPhotos) || visible == 0) state.SkipWithError("the grid did not show the album");
  const double runs = double(state.iterations());
  state.counters["grid_ms"] = ours.seconds * 1000 / runs;
  state.counters["decodes_ms"] = bare.seconds * 1000 / runs;
  state.counters["ratio"] = bare.seconds > 0 ? ours.seconds / bare.seconds : 0;
  state.counters["grid_peak_MB"] = ours.peakMB / runs;
  state.counters["decodes_peak_MB"] = bare.peakMB / runs;
  state.counters["visible_cells"] = double(visible);
}
BENCHMARK(BM_MediaPickerGridFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

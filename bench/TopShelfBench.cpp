// The classic top-shelf art of the tablet at 2x: rendering the canvas, slicing it and writing
// every JPEG file, against a bare QPainter paint of the same canvas (pattern, shadings, logo and
// boards) plus one JPEG write of it (the baseline). Times and peak memory are reported with their
// ratio.

#include "BenchMemory.h"

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "Bookshelf/QVTopShelf.h"
#include "UIKit/UIDeviceProfile.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumora::bench;

namespace {

QImage pixels(const UIImagePtr &image) { return image ? image->uprightImage() : QImage(); }

// The same canvas drawn straight with QPainter, then written once.
void bareCanvas(const QVBookshelfImageConfiguration &c, const QString &path) {
  const double w = 768, s = 2, hs = 192, v = 576 + hs, n = 8, t = 100 * s + v + hs * n;
  QImage canvas(int(w * s), int(t * s), QImage::Format_RGB32);
  QPainter p(&canvas);
  p.scale(s, s);
  QBrush wood(pixels(c.shelfBackgroundImage()));
  p.fillRect(QRectF(0, 0, w, t), wood);
  const QImage topShading = pixels(c.topShelfShadingImage());
  p.drawImage(QRectF(0, 0, w / 2, v), topShading);
  p.drawImage(QRectF(w, 0, -w / 2, v), topShading);
  const UIImagePtr logo = c.zelvarLogoImage();
  if (logo)
    p.drawImage(QRectF(w / 2 - logo->size().width / 2, v / 2, logo->size().width, logo->size().height), pixels(logo));
  const QImage shading = pixels(c.shelfShadingImage()), board = pixels(c.shelfImage());
  for (double y = v; y < t; y += hs) {
    p.drawImage(QRectF(0, y, w / 2, hs), shading);
    p.drawImage(QRectF(w, y, -w / 2, hs), shading);
    if (c.shelfImage()) p.drawImage(QRectF(0, y - 14, w, c.shelfImage()->size().height), board);
  }
  p.end();
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || !canvas.save(&out, "jpeg", 80) || !out.commit()) std::abort();
}

void BM_TabletClassicTopShelf2x(benchmark::State &state) {
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  const auto configuration = QVBookshelfImageConfiguration::standardConfiguration();
  QTemporaryDir dir;
  Cost ours, baseline;
  for (auto _ : state) {
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    add(ours, measure([&] {
          QVTopShelf shelf(CGSizeMake(768, 1024), 2, 192, 8, true, true, false, true, dir.path(), configuration);
          benchmark::DoNotOptimize(shelf.image());
          if (shelf.imageArray().size() != 8) state.SkipWithError("missing slices");
        }));
    add(baseline, measure([&] { bareCanvas(*configuration, dir.path() + QStringLiteral("/bare.jpg")); }));
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours.seconds * 1000 / n;
  state.counters["bare_qpainter_ms"] = baseline.seconds * 1000 / n;
  state.counters["ratio"] = baseline.seconds > 0 ? ours.seconds / baseline.seconds : 0;
  state.counters["ours_peak_MB"] = ours.peakMB / n;
  state.counters["baseline_peak_MB"] = baseline.peakMB / n;
}
BENCHMARK(BM_TabletClassicTopShelf2x)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

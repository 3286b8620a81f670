// A 400-pixel thumbnail of a generated 4000 x 3000 JPEG: the image source's reduced-size decode
// against Qt's own scaled JPEG read of the same bytes (the baseline).

#include "BenchPictures.h"

#include "CoreGraphics/CGImageSource.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_Thumbnail400(benchmark::State &state) {
  const QByteArray jpeg = lumora::bench::generatedJPEG();
  const QVariantMap options{{kCGImageSourceCreateThumbnailFromImageAlways, true},
                            {kCGImageSourceCreateThumbnailWithTransform, true},
                            {kCGImageSourceThumbnailMaxPixelSize, 400}};
  using Clock = std::chrono::steady_clock;
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QBuffer source;
    source.setData(jpeg);
    QImageReader reader(&source, "jpeg");
    reader.setScaledSize(QSize(400, 300));
    const QImage full = reader.read();
    benchmark::DoNotOptimize(full.constBits());
    const auto t1 = Clock::now();
    const CGImageRef thumb = CGImageSourceCreateThumbnailAtIndex(CGImageSourceCreateWithData(jpeg, {}), 0, options);
    const auto t2 = Clock::now();
    if (!thumb || CGImageGetWidth(thumb) != 400 || CGImageGetHeight(thumb) != 300 || full.size() != QSize(400, 300))
      state.SkipWithError("wrong thumbnail size");
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["qt_scaled_read_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["reduced_ms"] = ours * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_Thumbnail400)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

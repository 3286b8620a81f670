// The view side's other goals against bare Qt in the same run: the tablet gallery painted against
// one fillRect of the same pixels, a frame with nothing dirty against the same fill, and a frame
// of 500 running animations against 500 Qt variant animations stepped to the same time.

#include "LayerGallery.h"

#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"

#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1536, kHeight = 2048; // 768 × 1024 points at 2 pixels a point

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One fill of every pixel: the least a frame of this size costs.
double bareFill(QImage &image) {
  const auto t0 = Clock::now();
  {
    QPainter p(&image);
    p.fillRect(QRect(0, 0, kWidth, kHeight), QColor(240, 240, 244));
  }
  benchmark::DoNotOptimize(image.constBits());
  return seconds(t0, Clock::now());
}

void report(benchmark::State &state, const char *name, double baseline, double ours) {
  const auto n = double(state.iterations());
  state.counters["bare_fill_ms"] = baseline * 1000 / n;
  state.counters[name] = ours * 1000 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}

void BM_TabletGalleryRender(benchmark::State &state) {
  const CALayerPtr page = lumora::test::tabletGalleryPage();
  QImage base(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied), ours(base.size(), base.format());
  double baseline = 0, composited = 0;
  for (auto _ : state) {
    baseline += bareFill(base);
    const auto t0 = Clock::now();
    ours.fill(Qt::transparent);
    {
      QPainter p(&ours);
      CACompositor::render(*page, p, 2);
    }
    benchmark::DoNotOptimize(ours.constBits());
    composited += seconds(t0, Clock::now());
  }
  report(state, "gallery_ms", baseline, composited);
}
BENCHMARK(BM_TabletGalleryRender)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NothingDirtyFrame(benchmark::State &state) {
  const CALayerPtr page = lumora::test::tabletGalleryPage();
  QImage base(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied), frame(base.size(), base.format());
  CACompositor::FrameCache cache;
  (void)CACompositor::renderFrame(*page, frame, 2, cache);
  double baseline = 0, ours = 0;
  bool repainted = false;
  for (auto _ : state) {
    baseline += bareFill(base);
    const auto t0 = Clock::now();
    repainted = CACompositor::renderFrame(*page, frame, 2, cache) || repainted;
    benchmark::DoNotOptimize(frame.constBits());
    ours += seconds(t0, Clock::now());
  }
  if (repainted) state.SkipWithError("an unchanged tree was painted again");
  report(state, "frame_ms", baseline, ours);
}
BENCHMARK(BM_NothingDirtyFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// 500 layers moving for a long while; a frame ends what is due and reads every presentation.
void BM_500RunningAnimations(benchmark::State &state) {
  std::vector<CALayerPtr> layers;
  std::vector<std::unique_ptr<QVariantAnimation>> qtAnimations;
  for (int i = 0; i < 500; ++i) {
    auto l = CALayer::layer();
    l->setFrame(CGRectMake(i % 25 * 10, i / 25 * 10, 8, 8));
    auto move = CABasicAnimation::animationWithKeyPath(QStringLiteral("position"));
    move->setFromValue(QVariant::fromValue(CGPointMake(0, 0)));
    move->setToValue(QVariant::fromValue(CGPointMake(300, 200)));
    move->setDuration(1000);
    move->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    l->addAnimationForKey(move, QStringLiteral("move"));
    layers.push_back(l);
    auto qt = std::make_unique<QVariantAnimation>();
    qt->setStartValue(QPointF(0, 0));
    qt->setEndValue(QPointF(300, 200));
    qt->setDuration(1000 * 1000);
    qt->setEasingCurve(QEasingCurve::InOutCubic);
    qtAnimations.push_back(std::move(qt));
  }
  double baseline = 0, ours = 0, x = 0;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    const auto t0 = Clock::now();
    for (const auto &qt : qtAnimations) {
      qt->setCurrentTime(frame * 16);
      x += qt->currentValue().toPointF().x();
    }
    const auto t1 = Clock::now();
    const double now = CACurrentMediaTime();
    for (const CALayerPtr &l : layers) {
      l->advanceAnimations(now);
      x += l->presentationLayer()->position().x;
    }
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  benchmark::DoNotOptimize(x);
  const auto n = double(state.iterations());
  state.counters["qt_animations_ms"] = baseline * 1000 / n;
  state.counters["frame_ms"] = ours * 1000 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_500RunningAnimations)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

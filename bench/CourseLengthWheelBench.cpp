// The self-paced length screen's weeks wheel: opening the screen in a form sheet's navigation
// controller, then a fling across 10 000 rows, every frame laid out and drawn at scale 2, against
// a bare painter drawing the rows in view (their texts in the wheel's font) into a picture of the
// wheel's size for as many frames. Aim: at most 3 times the baseline, with the labels the wheel
// made bounded by what is in view, however far it went.

#include "BenchDevice.h"

#include "Controllers/Teacher/EDSelfPacedLengthSelectorViewController.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using CourseLengthWheelBench_Clock = std::chrono::steady_clock;
constexpr int kCourseLengthWheelBenchRows = 10000;
constexpr int kCourseLengthWheelBenchFrames = 120; // two seconds of fling at 60 frames a second
constexpr CGFloat kCourseLengthWheelBenchScale = 2;

// The wheel's scroll view inside the picker.
UIScrollViewPtr CourseLengthWheelBench_wheel(const UIPickerViewPtr &picker) {
  for (const auto &v : picker->subviews())
    if (auto wheel = std::dynamic_pointer_cast<UIScrollView>(v)) return wheel;
  return nullptr;
}

// Eased as a fling slows: the share of the distance covered after `frame` frames.
double CourseLengthWheelBench_travelled(int frame) {
  const double t = double(frame) / kCourseLengthWheelBenchFrames;
  return 1 - (1 - t) * (1 - t);
}

void BM_CourseLengthWheelOpenAndFling(benchmark::State &state) {
  lumora::bench::ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 540, 620));
  window->makeKeyAndVisible();
  const CGSize wheelSize = CGSizeMake(235, 208);
  QImage ours(int(wheelSize.width * kCourseLengthWheelBenchScale), int(wheelSize.height * kCourseLengthWheelBenchScale),
              QImage::Format_ARGB32_Premultiplied);
  QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
  ours.fill(Qt::white);
  bare.fill(Qt::white);
  const QFont font = UIFont::systemFontOfSize(21)->qFont();
  const CGFloat rowHeight = UIPickerView::kRowHeight;
  const int visible = int(std::ceil(wheelSize.height / rowHeight)) + 1;
  double oursSeconds = 0, bareSeconds = 0, labels = 0;
  for (auto _ : state) {
    // Ours: the screen opens on week 1, then the wheel flies down 10 000 rows.
    const auto t0 = CourseLengthWheelBench_Clock::now();
    auto screen = std::make_shared<EDSelfPacedLengthSelectorViewController>();
    screen->setSelectedLength(1);
    auto navigation = std::make_shared<UINavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    const auto picker = screen->picker();
    const auto wheel = CourseLengthWheelBench_wheel(picker);
    if (!wheel) {
      state.SkipWithError("the length screen has no wheel");
      return;
    }
    const CGFloat start = wheel->contentOffset().y;
    for (int frame = 0; frame <= kCourseLengthWheelBenchFrames; ++frame) {
      wheel->setContentOffset(
          {0, start + CourseLengthWheelBench_travelled(frame) * kCourseLengthWheelBenchRows * rowHeight});
      window->layoutIfNeeded();
      QPainter p(&ours);
      CACompositor::render(*picker->layer(), p, kCourseLengthWheelBenchScale);
    }
    benchmark::DoNotOptimize(ours.constBits());
    const auto t1 = CourseLengthWheelBench_Clock::now();
    labels = std::max(labels, double(picker->rowViewCount()));

    // The floor: each frame, the rows in view as plain text on white.
    for (int frame = 0; frame <= kCourseLengthWheelBenchFrames; ++frame) {
      const double offset = CourseLengthWheelBench_travelled(frame) * kCourseLengthWheelBenchRows * rowHeight;
      const int first = int(offset / rowHeight);
      QPainter p(&bare);
      p.scale(kCourseLengthWheelBenchScale, kCourseLengthWheelBenchScale);
      p.fillRect(QRectF(0, 0, wheelSize.width, wheelSize.height), Qt::white);
      p.setFont(font);
      for (int row = first; row < first + visible; ++row) {
        const QRectF rect(0, (row - first) * rowHeight - std::fmod(offset, rowHeight), wheelSize.width, rowHeight);
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("%1 Weeks").arg(row + 1));
      }
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t2 = CourseLengthWheelBench_Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    window->setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents();
  }
  if (labels > 2 * visible) state.SkipWithError("the wheel made labels for rows out of view");
  const double n = double(state.iterations());
  state.counters["screen_and_fling_ms"] = oursSeconds * 1000 / n;
  state.counters["qpainter_ms"] = bareSeconds * 1000 / n;
  state.counters["ratio"] = bareSeconds > 0 ? oursSeconds / bareSeconds : 0;
  state.counters["labels"] = labels;
}
BENCHMARK(BM_CourseLengthWheelOpenAndFling)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

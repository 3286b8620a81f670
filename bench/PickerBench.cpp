// The picker's hot paths. Turning a wheel one screen (a few points a frame, layout only) costs
// the same with 100 000 rows as with 1 000, since only the rows in view have labels and titles;
// a bare-Qt loop placing the same rectangles on the drum is the floor. A full frame of a
// three-wheel picker turning (layout and drawing at scale 2) is compared with a bare painter
// filling the same picture.

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIPickerView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

class Rows : public UIPickerViewDataSource, public UIPickerViewDelegate {
public:
  explicit Rows(NSInteger rows, NSInteger components = 1) : rows(rows), components(components) {}
  NSInteger numberOfComponentsInPickerView(const UIPickerViewPtr &) override { return components; }
  NSInteger numberOfRowsInComponent(const UIPickerViewPtr &, NSInteger) override { return rows; }
  QString titleForRowForComponent(const UIPickerViewPtr &, NSInteger row, NSInteger) override {
    ++asked;
    return QString::number(row % 60);
  }
  NSInteger rows, components;
  long asked = 0;
};

struct Fixture {
  Fixture(NSInteger rows, NSInteger components = 1) : rows(std::make_shared<Rows>(rows, components)) {
    window->addSubview(picker);
    picker->setDataSource(this->rows);
    picker->setDelegate(this->rows);
    picker->selectRowInComponentAnimated(rows / 2, 0, false);
    window->layoutIfNeeded();
    for (const auto &v : picker->subviews())
      if (auto sv = std::dynamic_pointer_cast<UIScrollView>(v); sv && !wheel) wheel = sv;
  }
  UIWindowPtr window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  UIPickerViewPtr picker = std::make_shared<UIPickerView>(CGRectMake(0, 0, 320, UIPickerView::kDefaultHeight));
  std::shared_ptr<Rows> rows;
  UIScrollViewPtr wheel;
};

constexpr CGFloat kStep = 4; // points a frame

// One screen down the wheel and back, a few points a frame; seconds.
double turnOneScreen(Fixture &f) {
  const CGFloat start = f.wheel->contentOffset().y;
  const CGFloat screen = f.picker->bounds().size.height;
  const auto t0 = Clock::now();
  for (CGFloat d = kStep; d <= screen; d += kStep) {
    f.wheel->setContentOffset({0, start + d});
    f.wheel->layoutIfNeeded();
  }
  for (CGFloat d = screen - kStep; d >= 0; d -= kStep) {
    f.wheel->setContentOffset({0, start + d});
    f.wheel->layoutIfNeeded();
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PickerTurnOneScreen100000VersusThousandRows(benchmark::State &state) {
  Fixture thousand(1000), large(100000);
  const CGFloat radius = UIPickerView::kDefaultHeight / 2;
  QList<QRectF> frames(11);
  double bare = 0, small = 0, big = 0;
  double sink = 0;
  for (auto _ : state) {
    // The floor: eleven rows placed on the drum for every step, in plain Qt.
    const auto t0 = Clock::now();
    for (int pass = 0; pass < 2; ++pass)
      for (CGFloat d = kStep; d <= UIPickerView::kDefaultHeight; d += kStep) {
        const CGFloat middle = 50000 * UIPickerView::kRowHeight + d;
        const auto first = std::ceil((middle - radius * 1.52) / UIPickerView::kRowHeight - 0.5);
        for (qsizetype i = 0; i < frames.size(); ++i) {
          const double angle = ((first + double(i) + 0.5) * UIPickerView::kRowHeight - middle) / radius;
          frames[i] = QRectF(4, middle + radius * std::sin(angle), 294, UIPickerView::kRowHeight * std::cos(angle));
        }
        sink += frames.back().y();
      }
    const auto t1 = Clock::now();
    bare += std::chrono::duration<double>(t1 - t0).count();
    small += turnOneScreen(thousand);
    big += turnOneScreen(large);
  }
  benchmark::DoNotOptimize(sink);
  const double n = double(state.iterations());
  state.counters["qt_us"] = bare * 1e6 / n;
  state.counters["rows1000_us"] = small * 1e6 / n;
  state.counters["rows100000_us"] = big * 1e6 / n;
  state.counters["ratio"] = small > 0 ? big / small : 0;
  state.counters["ratio_vs_qt"] = bare > 0 ? big / bare : 0;
  state.counters["row_views"] = double(large.picker->rowViewCount());
}
BENCHMARK(BM_PickerTurnOneScreen100000VersusThousandRows)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PickerFrameVersusBareFill(benchmark::State &state) {
  Fixture f(1200, 3);
  constexpr CGFloat kScale = 2;
  const CGSize size = f.picker->bounds().size;
  QImage bareImage(int(size.width * kScale), int(size.height * kScale), QImage::Format_ARGB32_Premultiplied);
  QImage ours(bareImage.size(), QImage::Format_ARGB32_Premultiplied);
  double bare = 0, frame = 0;
  CGFloat y = f.wheel->contentOffset().y;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bareImage.fill(Qt::white);
    {
      QPainter p(&bareImage);
      p.scale(kScale, kScale);
      p.fillRect(QRectF(0, 0, size.width, size.height), Qt::white);
    }
    benchmark::DoNotOptimize(bareImage.constBits());
    const auto t1 = Clock::now();
    // A turning wheel: a few points on, new rows drawn as they come into view.
    y += kStep;
    f.wheel->setContentOffset({0, y});
    f.window->layoutIfNeeded();
    ours.fill(Qt::white);
    {
      QPainter p(&ours);
      CACompositor::render(*f.picker->layer(), p, kScale);
    }
    benchmark::DoNotOptimize(ours.constBits());
    const auto t2 = Clock::now();
    bare += std::chrono::duration<double>(t1 - t0).count();
    frame += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["bare_fill_ms"] = bare * 1e3 / n;
  state.counters["frame_ms"] = frame * 1e3 / n;
  state.counters["ratio"] = bare > 0 ? frame / bare : 0;
}
BENCHMARK(BM_PickerFrameVersusBareFill)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

// Labels against bare text layout: redrawing 100 unchanged labels (their layouts come from the
// cache) against laying out and drawing the same texts with QTextLayout, and the layout cache's
// hit rate while a list of 100 rows scrolls through recycled labels.

#include "UIKit/NSStringDrawingLayout.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 100;
constexpr CGFloat kWidth = 280, kHeight = 44;

QString rowText(int row) {
  return QStringLiteral("Row %1: notes on chapter %2 and the questions for week %3")
      .arg(row)
      .arg(row % 17)
      .arg(row % 9);
}

std::vector<UILabelPtr> makeLabels(int count, CGFloat width) {
  std::vector<UILabelPtr> labels;
  for (int i = 0; i < count; ++i) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, i * kHeight, width, kHeight));
    label->setFont(UIFont::systemFontOfSize(15));
    labels.push_back(label);
  }
  return labels;
}

void BM_LabelRedrawAgainstQTextLayout(benchmark::State &state) {
  const std::vector<UILabelPtr> labels = makeLabels(kRows, kWidth);
  for (int i = 0; i < kRows; ++i) {
    labels[size_t(i)]->setText(rowText(i));
    labels[size_t(i)]->layer()->displayIfNeeded();
  }
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const QFont font = UIFont::systemFontOfSize(15)->qFont();
  QImage bare(int(kWidth * scale), int(kHeight * scale), QImage::Format_ARGB32_Premultiplied);
  double baseline = 0, ours = 0;
  const quint64 madeBefore = NSStringDrawingLayout::layoutsMade();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kRows; ++i) {
      bare.fill(Qt::transparent);
      QPainter p(&bare);
      p.scale(scale, scale);
      QTextLayout layout(rowText(i), font, const_cast<QPaintDevice *>(UIFont::referenceDevice()));
      QTextOption option;
      option.setWrapMode(QTextOption::NoWrap);
      option.setUseDesignMetrics(true);
      layout.setTextOption(option);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      line.setLineWidth(kWidth);
      layout.endLayout();
      layout.draw(&p, QPointF(0, (kHeight - line.height()) / 2));
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t1 = Clock::now();
    for (const UILabelPtr &label : labels) {
      label->setNeedsDisplay();
      label->layer()->displayIfNeeded();
    }
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  if (NSStringDrawingLayout::layoutsMade() != madeBefore) state.SkipWithError("unchanged labels laid text out");
  state.counters["qtextlayout_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["labels_ms"] = ours * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_LabelRedrawAgainstQTextLayout)->Unit(benchmark::kMillisecond)->Iterations(20);

// A list of 100 rows scrolls down and back up, 2 points a frame, through 12 recycled labels: each
// frame lays the visible rows out (asking each label its intrinsic size, as constraint layout
// does) and draws what changed; a row coming into view gives its label a new text.
void BM_LabelCacheWhileScrolling(benchmark::State &state) {
  constexpr int kVisible = 12;
  constexpr int kStep = 2;
  const int range = int((kRows - kVisible + 1) * kHeight);
  double hitRate = 0, laidOut = 0;
  for (auto _ : state) {
    // Another width from the first benchmark's: none of these layouts is cached yet.
    const std::vector<UILabelPtr> labels = makeLabels(kVisible, kWidth + 20);
    const auto before = NSStringDrawingLayout::cacheStatistics();
    const quint64 madeBefore = NSStringDrawingLayout::layoutsMade();
    auto frame = [&](int offset) {
      const int first = offset / int(kHeight);
      for (int row = first; row < std::min(kRows, first + kVisible); ++row) {
        const UILabelPtr &label = labels[size_t(row % kVisible)];
        label->setText(rowText(row));
        benchmark::DoNotOptimize(label->intrinsicContentSize());
        label->layer()->displayIfNeeded();
      }
    };
    for (int offset = 0; offset < range; offset += kStep)
      frame(offset);
    for (int offset = range - 1; offset >= 0; offset -= kStep)
      frame(offset);
    const auto after = NSStringDrawingLayout::cacheStatistics();
    const double hits = double(after.hits - before.hits), misses = double(after.misses - before.misses);
    hitRate = hits + misses > 0 ? hits / (hits + misses) : 0;
    laidOut = double(NSStringDrawingLayout::layoutsMade() - madeBefore);
  }
  state.counters["hit_rate"] = hitRate;
  state.counters["layouts_made"] = laidOut;
}
BENCHMARK(BM_LabelCacheWhileScrolling)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

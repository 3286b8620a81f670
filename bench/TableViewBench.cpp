// The table view's hot paths against what bare Qt needs for the same bookkeeping: a reload of
// 10 000 rows (heights asked of a delegate, or one fixed height), a scroll through every row a
// few points a frame (layout only, no drawing), and a batch of 1 000 changes checked and applied.
// The baselines keep the same numbers in plain Qt containers: heights asked through a virtual
// call into a prefix sum, the visible range found by bisection with twelve rectangles moved, and
// the changes sorted and counted per section. A drawn scroll frame of a table showing twelve
// cells (scrolled a row, laid out and painted at 2×) is set against one fill of the same pixels,
// and reports beside it the floor: a plain copy of twelve kept row pictures into the frame.

#include "QuartzCore/CACompositor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr NSInteger kRows = 10000;

class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return rows; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) {
      cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
      ++made;
    }
    return cell;
  }
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    if (!variable) return std::nullopt;
    return 30 + p.row() % 7 * 5;
  }
  NSInteger rows = kRows;
  bool variable = true;
  int made = 0;
};

// The baseline's delegate: the same answer through a virtual call.
struct Heights {
  virtual ~Heights() = default;
  virtual double height(int row) const { return 30 + row % 7 * 5; }
};

struct Fixture {
  Fixture(bool variable) {
    rows->variable = variable;
    if (!variable) table->setRowHeight(44);
    window->addSubview(table);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();
  }
  UIWindowPtr window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  UITableViewPtr table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

void reload(benchmark::State &state, bool variable) {
  Fixture f(variable);
  const Heights heights;
  double baseline = 0, ours = 0;
  double sink = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QList<double> ends;
    ends.reserve(kRows);
    double end = 0;
    for (int r = 0; r < kRows; ++r)
      ends.append(end += variable ? heights.height(r) : 44);
    sink += ends.back();
    const auto t1 = Clock::now();
    f.table->reloadData();
    f.table->layoutIfNeeded();
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink);
  const double n = double(state.iterations());
  state.counters["qt_ms"] = baseline * 1e3 / n;
  state.counters["ms"] = ours * 1e3 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}

void BM_TableReload10000VariableHeightRows(benchmark::State &state) { reload(state, true); }
void BM_TableReload10000FixedHeightRows(benchmark::State &state) { reload(state, false); }
BENCHMARK(BM_TableReload10000VariableHeightRows)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TableReload10000FixedHeightRows)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TableScrollEveryRowLayoutOnly(benchmark::State &state) {
  Fixture f(true);
  constexpr CGFloat kStep = 7;
  const CGFloat last = f.table->maximumContentOffset().y;
  QList<double> ends;
  double end = 0;
  for (int r = 0; r < kRows; ++r)
    ends.append(end += 30 + r % 7 * 5);
  QList<QRectF> frames(12);
  double baseline = 0, ours = 0;
  int frameCount = 0;
  int made = 0;
  for (auto _ : state) {
    f.table->setContentOffset({0, 0});
    f.table->layoutIfNeeded();
    made = f.rows->made;
    const auto t0 = Clock::now();
    for (CGFloat y = 0; y <= last; y += kStep) {
      const auto first = std::upper_bound(ends.begin(), ends.end(), y) - ends.begin();
      for (qsizetype i = 0; i < frames.size() && first + i < ends.size(); ++i) {
        const double top = first + i > 0 ? ends[first + i - 1] : 0;
        frames[i] = QRectF(0, top, 320, ends[first + i] - top);
      }
    }
    const auto t1 = Clock::now();
    for (CGFloat y = 0; y <= last; y += kStep) {
      f.table->setContentOffset({0, y});
      f.table->layoutIfNeeded();
      ++frameCount;
    }
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(frames);
  state.counters["qt_us_per_frame"] = baseline * 1e6 / frameCount;
  state.counters["us_per_frame"] = ours * 1e6 / frameCount;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  state.counters["cells_made_after_first_screen"] = f.rows->made - made;
  state.counters["live_cells"] = double(f.table->cellCountForReuseIdentifier(QStringLiteral("row")));
  state.counters["visible_cells"] = double(f.table->visibleCells().size());
}
BENCHMARK(BM_TableScrollEveryRowLayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableBatchOf1000Changes(benchmark::State &state) {
  Fixture f(true);
  std::vector<NSIndexPath> deletes, inserts;
  for (NSInteger i = 0; i < 500; ++i) {
    deletes.push_back(NSIndexPath::indexPathForRow(i * 20, 0));
    inserts.push_back(NSIndexPath::indexPathForRow(i * 20 + 1, 0));
  }
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QList<QPair<int, int>> changes;
    for (const NSIndexPath &p : deletes)
      changes.append({int(p.section()), int(p.row())});
    for (const NSIndexPath &p : inserts)
      changes.append({int(p.section()), int(p.row())});
    std::sort(changes.begin(), changes.end());
    QList<double> ends;
    double end = 0;
    for (int r = 0; r < kRows; ++r)
      ends.append(end += 30 + r % 7 * 5);
    benchmark::DoNotOptimize(changes);
    benchmark::DoNotOptimize(ends);
    const auto t1 = Clock::now();
    f.table->beginUpdates();
    f.table->deleteRowsAtIndexPathsWithRowAnimation(deletes, UITableViewRowAnimationFade);
    f.table->insertRowsAtIndexPathsWithRowAnimation(inserts, UITableViewRowAnimationFade);
    f.table->endUpdates();
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["qt_ms"] = baseline * 1e3 / n;
  state.counters["ms"] = ours * 1e3 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_TableBatchOf1000Changes)->Unit(benchmark::kMillisecond)->Iterations(10);

// Twelve rows of 40 points fill the 480-point table; each frame scrolls one row, so one cell is
// reused with a new text and drawn again, and all of the frame is painted again. It is painted
// as the screen's frame loop paints it, into the pixels of the frame before.
void BM_TableScrollFrame12CellsDrawn(benchmark::State &state) {
  class Titled : public Rows {
  public:
    UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &p) override {
      UITableViewCellPtr cell = Rows::cellForRowAtIndexPath(table, p);
      cell->textLabel()->setText(QStringLiteral("Row %1").arg(p.row()));
      return cell;
    }
  };
  constexpr CGFloat kScale = 2, kRow = 40;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  auto table = std::make_shared<UITableView>(window->bounds());
  auto rows = std::make_shared<Titled>();
  rows->variable = false;
  window->addSubview(table);
  table->setRowHeight(kRow);
  table->setDataSource(rows);
  table->layoutIfNeeded();
  QImage bare(int(320 * kScale), int(480 * kScale), QImage::Format_ARGB32_Premultiplied);
  QImage frame(bare.size(), bare.format());
  CACompositor::FrameCache painted;
  CACompositor::renderFrame(*window->layer(), frame, kScale, painted);
  double baseline = 0, ours = 0;
  CGFloat y = 0;
  bool everyFramePainted = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      QPainter p(&bare);
      p.fillRect(bare.rect(), Qt::white);
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t1 = Clock::now();
    y = y + kRow > table->maximumContentOffset().y ? 0 : y + kRow;
    table->setContentOffset({0, y});
    table->layoutIfNeeded();
    everyFramePainted &= CACompositor::renderFrame(*window->layer(), frame, kScale, painted);
    benchmark::DoNotOptimize(frame.constBits());
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  if (table->visibleCells().size() != 12) state.SkipWithError("not twelve cells on screen");
  if (!everyFramePainted) state.SkipWithError("a scrolled frame was not painted");
  if (frame != CACompositor::renderImage(*window->layer(), window->bounds().size, kScale))
    state.SkipWithError("the last frame is not what a fresh painting shows");
  // The floor, after the timed frames so as not to change what they find in the caches, in the
  // same pattern: the bare fill, then into the frame's picture twelve opaque row pictures of a
  // cell's pixel size copied down row by row at their offsets, the least work that puts the kept
  // pixels down (the rows cover the frame: nothing is cleared first).
  const int rowPixels = int(kRow * kScale);
  std::vector<QImage> rowPictures;
  for (int i = 0; i < 12; ++i) {
    rowPictures.emplace_back(bare.width(), rowPixels, QImage::Format_RGB32);
    rowPictures.back().fill(QColor::fromRgb(0xff, 0xff, 0xff - i));
  }
  double floorTime = 0;
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
    {
      QPainter p(&bare);
      p.fillRect(bare.rect(), Qt::white);
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t0 = Clock::now();
    const qsizetype lineBytes = frame.bytesPerLine();
    uchar *bits = frame.bits();
    for (int row = 0; row < int(rowPictures.size()); ++row) {
      const QImage &picture = rowPictures[size_t(row)];
      for (int line = 0; line < rowPixels; ++line)
        std::memcpy(bits + (row * rowPixels + line) * lineBytes, picture.constScanLine(line),
                    size_t(picture.bytesPerLine()));
    }
    benchmark::DoNotOptimize(frame.constBits());
    floorTime += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double n = double(state.iterations());
  state.counters["bare_fill_ms"] = baseline * 1e3 / n;
  state.counters["frame_ms"] = ours * 1e3 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  state.counters["floor_ratio"] = baseline > 0 ? floorTime / baseline : 0;
}
BENCHMARK(BM_TableScrollFrame12CellsDrawn)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

// Frames of the frame loop in a shown host window against baselines of the same run: a still
// frame paints nothing (counted, and timed against one fill of the window); a frame of a long
// list with 12 rows in view against a list of only 12 rows (a table, and a scroll view holding
// every row, where leaving out what is unseen is what keeps it close); and a scrolling frame of a
// 52-view phone screen against bare QPainter fills of the same rectangles and drawings of the
// same label pictures.

#include "HostWindowProbes.h"

#include "QuartzCore/CAFrameLoop.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A host window on the phone's screen, shown and painted once.
std::unique_ptr<lumora::test::CountingHostWindow> shownHost() {
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone")));
  auto host = std::make_unique<lumora::test::CountingHostWindow>();
  host->show();
  for (int i = 0; i < 100 && !host->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return host;
}

void ratio(benchmark::State &state, const char *baseName, double base, const char *name, double ours) {
  const auto n = double(state.iterations());
  state.counters[baseName] = base * 1e3 / n;
  state.counters[name] = ours * 1e3 / n;
  state.counters["ratio"] = base > 0 ? ours / base : 0;
}

void BM_StillFramePaintsNothing(benchmark::State &state) {
  const auto host = shownHost();
  for (int i = 0; i < 10; ++i) {
    auto v = std::make_shared<UIView>(CGRectMake(10, 10 + i * 40, 200, 30));
    v->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.1 * i, 1));
    host->window()->addSubview(v);
  }
  platform::runFrame();
  const int paints = host->paints;
  QImage fill(host->size(), QImage::Format_ARGB32_Premultiplied);
  double base = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      QPainter p(&fill);
      p.fillRect(fill.rect(), Qt::white);
    }
    benchmark::DoNotOptimize(fill.constBits());
    const auto t1 = Clock::now();
    platform::runFrame();
    base += seconds(t0, t1);
    ours += seconds(t1, Clock::now());
  }
  state.counters["paints"] = host->paints - paints;
  if (host->paints != paints) state.SkipWithError("a still frame painted");
  ratio(state, "fill_ms", base, "still_frame_ms", ours);
}
BENCHMARK(BM_StillFramePaintsNothing)->Unit(benchmark::kMillisecond)->Iterations(200);

// 12 rows of 44 points in view; the view's own size shows just that many.
constexpr CGFloat kRowHeight = 44;
constexpr int kVisibleRows = 12;

// A list in the host's window: a table, or a scroll view holding a label for every row.
struct List {
  List(lumora::test::CountingHostWindow &host, int rows, bool table) {
    const CGRect frame = CGRectMake(0, 60, 375, kRowHeight * kVisibleRows);
    if (table) {
      auto t = std::make_shared<UITableView>(frame);
      t->setRowHeight(kRowHeight);
      data = std::make_shared<lumora::test::NumberedRows>(rows);
      t->setDataSource(data);
      view = t;
    } else {
      view = std::make_shared<UIScrollView>(frame);
      for (int r = 0; r < rows; ++r) {
        auto label = std::make_shared<UILabel>(CGRectMake(15, r * kRowHeight, 345, kRowHeight));
        label->setText(QStringLiteral("Row %1").arg(r));
        view->addSubview(label);
      }
      view->setContentSize({375, rows * kRowHeight});
    }
    host.window()->addSubview(view);
    platform::runFrame();
  }
  // A frame in which the list moved a point and back.
  double frame(int i) {
    const auto t0 = Clock::now();
    view->setContentOffset({0, CGFloat(i % 2)});
    platform::runFrame();
    return seconds(t0, Clock::now());
  }
  std::shared_ptr<lumora::test::NumberedRows> data;
  std::shared_ptr<UIScrollView> view;
};

void longList(benchmark::State &state, bool table) {
  const auto host = shownHost();
  List shortList(*host, kVisibleRows, table);
  shortList.view->setHidden(true);
  List longList(*host, 400, table);
  longList.view->setHidden(true);
  double base = 0, ours = 0;
  int i = 0;
  for (auto _ : state) {
    ++i;
    shortList.view->setHidden(false);
    base += shortList.frame(i);
    shortList.view->setHidden(true);
    longList.view->setHidden(false);
    ours += longList.frame(i);
    longList.view->setHidden(true);
  }
  ratio(state, "12_rows_ms", base, "400_rows_ms", ours);
}
void BM_Table400RowsAgainst12(benchmark::State &state) { longList(state, true); }
void BM_ScrollViewOf400LabelsAgainst12(benchmark::State &state) { longList(state, false); }
BENCHMARK(BM_Table400RowsAgainst12)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ScrollViewOf400LabelsAgainst12)->Unit(benchmark::kMillisecond)->Iterations(100);

// The window, a scroll view and 50 views in it: 25 coloured rectangles, each with a label.
void BM_ScrollingFrameOf52Views(benchmark::State &state) {
  const auto host = shownHost();
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 375, 667));
  scroll->setContentSize({375, 2000});
  scroll->setBackgroundColor(UIColor::colorWithRed(0.95, 0.95, 0.97, 1));
  std::vector<UIViewPtr> boxes;
  std::vector<std::shared_ptr<UILabel>> labels;
  for (int i = 0; i < 25; ++i) {
    auto box = std::make_shared<UIView>(CGRectMake(10, 10 + i * 70, 355, 60));
    box->setBackgroundColor(UIColor::colorWithRed(0.2 + i % 4 * 0.2, 0.5, 0.9 - i % 3 * 0.3, 1));
    auto label = std::make_shared<UILabel>(CGRectMake(20, 25 + i * 70, 335, 30));
    label->setText(QStringLiteral("Lesson %1: reading the course outline").arg(i + 1));
    scroll->addSubview(box);
    scroll->addSubview(label);
    boxes.push_back(box);
    labels.push_back(label);
  }
  host->window()->addSubview(scroll);
  platform::runFrame();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  QImage bare(host->size(), QImage::Format_ARGB32_Premultiplied);
  double base = 0, ours = 0;
  int paints = host->paints;
  CGFloat y = 0;
  for (auto _ : state) {
    y = y >= 1000 ? 0 : y + 3;
    // The baseline: what the frame shows, painted from what the views hold.
    const auto t0 = Clock::now();
    {
      QPainter p(&bare);
      p.fillRect(bare.rect(), Qt::white);
      p.scale(scale, scale);
      p.translate(0, -y);
      p.fillRect(QRectF(0, y, 375, 667), QColor(242, 242, 247));
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const CGRect b = boxes[i]->frame(), l = labels[i]->frame();
        p.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), QColor(100, 128, 200));
        if (const CGImageRef picture = labels[i]->layer()->contents())
          p.drawImage(QRectF(l.origin.x, l.origin.y, l.size.width, l.size.height), picture->qImage());
      }
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t1 = Clock::now();
    scroll->setContentOffset({0, y});
    platform::runFrame();
    base += seconds(t0, t1);
    ours += seconds(t1, Clock::now());
  }
  state.counters["paints_per_frame"] = double(host->paints - paints) / double(state.iterations());
  ratio(state, "bare_qpainter_ms", base, "frame_ms", ours);
}
BENCHMARK(BM_ScrollingFrameOf52Views)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

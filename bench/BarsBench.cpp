// A typical phone screen, a navigation bar with a back button, title and two right items over a
// 12-row table above a five-tab bar, composited into a full frame against a bare painter filling
// the same frame (the baseline; both start from a cleared picture). The views have drawn their
// contents once before timing, as they have on screen.

#include "QuartzCore/CACompositor.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

class Rows : public UITableViewDataSource {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return 12; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
    cell->textLabel()->setText(QStringLiteral("Lesson %1").arg(path.row() + 1));
    return cell;
  }
};

class TopAttached : public UINavigationBarDelegate {
public:
  UIBarPosition positionForBar(const std::shared_ptr<UIBarPositioning> &) override { return UIBarPositionTopAttached; }
};

void BM_TypicalScreenFrame(benchmark::State &state) {
  const CGSize size{375, 667};
  const CGFloat scale = 2;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
  window->setBackgroundColor(UIColor::whiteColor());
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 64, 375, 554));
  table->setDataSource(rows);
  window->addSubview(table);
  auto delegate = std::make_shared<TopAttached>();
  auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 20, 375, 44));
  bar->setDelegate(delegate);
  auto below = std::make_shared<UINavigationItem>(QStringLiteral("Courses"));
  auto top = std::make_shared<UINavigationItem>(QStringLiteral("Lessons"));
  top->setRightBarButtonItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAdd, nullptr, QString()),
                               std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, nullptr, QString())});
  bar->setItems({below, top});
  window->addSubview(bar);
  auto tabs = std::make_shared<UITabBar>(CGRectMake(0, 618, 375, 49));
  std::vector<UITabBarItemPtr> items;
  for (const char *title : {"Courses", "Notes", "Posts", "Search", "More"})
    items.push_back(std::make_shared<UITabBarItem>(QString::fromLatin1(title), nullptr, 0));
  tabs->setItems(items);
  tabs->setSelectedItem(items[0]);
  window->addSubview(tabs);
  window->layoutIfNeeded();

  QImage baselineImage(int(size.width * scale), int(size.height * scale), QImage::Format_ARGB32_Premultiplied);
  QImage ours(baselineImage.size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&ours);
    CACompositor::render(*window->layer(), p, scale); // contents drawn once
  }
  double baseline = 0, composited = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    baselineImage.fill(Qt::transparent);
    {
      QPainter p(&baselineImage);
      p.fillRect(baselineImage.rect(), Qt::white);
    }
    benchmark::DoNotOptimize(baselineImage.constBits());
    const auto t1 = Clock::now();
    ours.fill(Qt::transparent);
    {
      QPainter p(&ours);
      CACompositor::render(*window->layer(), p, scale);
    }
    benchmark::DoNotOptimize(ours.constBits());
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    composited += std::chrono::duration<double>(t2 - t1).count();
  }
  if (table->visibleCells().size() != 12) state.SkipWithError("the table shows other rows");
  state.counters["bare_fill_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["frame_ms"] = composited * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? composited / baseline : 0;
}
BENCHMARK(BM_TypicalScreenFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

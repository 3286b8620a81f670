// The containers' goals against bare Qt in the same run, on the phone (375 × 667 points at 2×):
// - a typical screen (a tab bar controller whose first tab is a navigation stack over a 12-row
//   table) composited as a full frame, against one fill of the same pixels;
// - an instant push and pop of a controller of 50 views on a stack that is on screen (appearance
//   calls, the views entering and leaving the window, layout), against a tree of 50 Qt objects
//   with rectangles moved under a container object and back. The benchmark application is a
//   QGuiApplication, so the Qt tree is one of QObjects rather than widgets.

#include "QuartzCore/CACompositor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UIWindow.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRectF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kViews = 50;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void usePhone() { UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone"))); }

class Rows : public UITableViewController {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return 12; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &p) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, QStringLiteral("row"));
    cell->textLabel()->setText(QStringLiteral("Lesson %1").arg(p.row() + 1));
    cell->detailTextLabel()->setText(QStringLiteral("12 minutes"));
    return cell;
  }
};

void BM_TypicalScreenFullFrame(benchmark::State &state) {
  usePhone();
  const CGRect screen = UIScreen::mainScreen()->bounds();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  auto window = std::make_shared<UIWindow>(screen);
  window->setBackgroundColor(UIColor::whiteColor());
  auto list = std::make_shared<Rows>();
  list->setTitle(QStringLiteral("Lessons"));
  auto stack = std::make_shared<UINavigationController>(list);
  stack->setTabBarItem(std::make_shared<UITabBarItem>(QStringLiteral("Courses"), nullptr, 0));
  std::vector<UIViewControllerPtr> tabs{stack};
  for (const char *title : {"Notes", "Posts", "Search", "More"}) {
    auto tab = std::make_shared<UIViewController>();
    tab->setTabBarItem(std::make_shared<UITabBarItem>(QString::fromLatin1(title), nullptr, 0));
    tabs.push_back(tab);
  }
  auto tabsController = std::make_shared<UITabBarController>();
  tabsController->setViewControllers(tabs);
  window->addSubview(tabsController->view());
  window->layoutIfNeeded();
  QImage base(int(screen.size.width * scale), int(screen.size.height * scale), QImage::Format_ARGB32_Premultiplied);
  QImage frame(base.size(), base.format());
  {
    // The first frame draws the views' contents; the timed ones composite them.
    QPainter p(&frame);
    CACompositor::render(*window->layer(), p, scale);
  }
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      QPainter p(&base);
      p.fillRect(QRect(QPoint(), base.size()), QColor(240, 240, 244));
    }
    benchmark::DoNotOptimize(base.constBits());
    const auto t1 = Clock::now();
    // The window's opaque background covers every pixel: no clearing first.
    {
      QPainter p(&frame);
      CACompositor::render(*window->layer(), p, scale);
    }
    benchmark::DoNotOptimize(frame.constBits());
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  const double n = double(state.iterations());
  state.counters["bare_fill_ms"] = baseline * 1e3 / n;
  state.counters["frame_ms"] = ours * 1e3 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  state.counters["visible_cells"] = double(list->tableView()->visibleCells().size());
  tabsController->view()->removeFromSuperview();
}
BENCHMARK(BM_TypicalScreenFullFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

// Five bands of nine: panels, a few of them labels.
class FiftyViews : public UIViewController {
public:
  void loadView() override {
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::whiteColor());
    for (int band = 0; band < 5; ++band) {
      auto row = std::make_shared<UIView>(CGRectMake(0, 80 + band * 110, 375, 100));
      row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      root->addSubview(row);
      for (int i = 0; i < 9; ++i) {
        UIViewPtr tile;
        if (i % 3 == 0) {
          auto label = std::make_shared<UILabel>(CGRectMake(4 + i * 41, 10, 38, 80));
          label->setText(QStringLiteral("Item"));
          tile = label;
        } else
          tile = std::make_shared<UIView>(CGRectMake(4 + i * 41, 10, 38, 80));
        tile->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
        row->addSubview(tile);
      }
    }
    setView(root);
  }
  void viewWillAppear(bool) override { ++appearances; }
  int appearances = 0;
};

// The baseline's tree: objects with a rectangle each, moved under a container and back.
struct Node : QObject {
  QRectF frame;
};

void BM_InstantPushPopOf50ViewController(benchmark::State &state) {
  usePhone();
  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  auto root = std::make_shared<UIViewController>();
  auto stack = std::make_shared<UINavigationController>(root);
  window->addSubview(stack->view());
  window->layoutIfNeeded();
  auto pushed = std::make_shared<FiftyViews>();
  // Loaded once, as a controller pushed again is.
  stack->pushViewControllerAnimated(pushed, false);
  stack->popViewControllerAnimated(false);
  window->layoutIfNeeded();

  QObject container;
  auto qtRoot = std::make_unique<Node>();
  std::vector<Node *> nodes;
  for (int i = 0; i < kViews; ++i) {
    auto *node = new Node;
    node->setParent(qtRoot.get());
    node->frame = QRectF(i % 9 * 41, i / 9 * 110, 38, 80);
    nodes.push_back(node);
  }
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    qtRoot->setParent(&container);
    for (Node *node : nodes)
      node->frame.moveTop(node->frame.top() + 1);
    qtRoot->setParent(nullptr);
    for (Node *node : nodes)
      node->frame.moveTop(node->frame.top() - 1);
    benchmark::DoNotOptimize(nodes.front()->frame);
    const auto t1 = Clock::now();
    stack->pushViewControllerAnimated(pushed, false);
    window->layoutIfNeeded();
    stack->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  if (stack->viewControllers().size() != 1 || pushed->isViewLoaded() == false)
    state.SkipWithError("the stack did not come back to its root");
  const double n = double(state.iterations());
  state.counters["qt_tree_ms"] = baseline * 1e3 / n;
  state.counters["push_pop_ms"] = ours * 1e3 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  state.counters["appearances"] = double(pushed->appearances);
  stack->view()->removeFromSuperview();
}
BENCHMARK(BM_InstantPushPopOf50ViewController)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

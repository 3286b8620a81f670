// One touch (down and up) through 200 nested views: hit testing down the tree, the touches event
// through the application and the window to the innermost view. The baseline is what bare Qt
// does for a click on the same tree: map the point down 200 nested rectangles and send a press and
// a release to the object found.

#include "UIKit/PlatformInput.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QObject>
#include <QRectF>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDepth = 200;
constexpr int kTouches = 1000;

class Leaf : public UIView {
public:
  using UIView::UIView;
  void touchesBeganWithEvent(const UITouchSet &, const UIEventPtr &) override { ++count; }
  void touchesEndedWithEvent(const UITouchSet &, const UIEventPtr &) override { ++count; }
  int count = 0;
};

class QtLeaf : public QObject {
public:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
      ++count;
      return true;
    }
    return QObject::event(e);
  }
  int count = 0;
};

void BM_TouchThrough200NestedViews(benchmark::State &state) {
  platform::resetTouches();
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1000, 1000));
  UIViewPtr parent = window;
  std::vector<QRectF> rects;
  // Each view 1 point in from its parent on every side.
  for (int i = 0; i < kDepth - 1; ++i) {
    const CGFloat side = 998 - 2 * i;
    auto v = std::make_shared<UIView>(CGRectMake(1, 1, side, side));
    parent->addSubview(v);
    parent = v;
    rects.push_back(QRectF(1, 1, side, side));
  }
  auto leaf = std::make_shared<Leaf>(CGRectMake(1, 1, 600, 600));
  parent->addSubview(leaf);
  rects.push_back(QRectF(1, 1, 600, 600));
  QtLeaf qtLeaf;
  const CGPoint at{500, 500};

  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int n = 0; n < kTouches; ++n) {
      for (int phase = 0; phase < 2; ++phase) {
        QPointF p(at.x, at.y);
        QObject *found = nullptr;
        for (const QRectF &r : rects) {
          p = QTransform::fromTranslate(-r.x(), -r.y()).map(p);
          if (!QRectF(QPointF(0, 0), r.size()).contains(p)) break;
          found = &qtLeaf;
        }
        QMouseEvent e(phase == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, p, p, Qt::LeftButton,
                      phase == 0 ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        if (found) QCoreApplication::sendEvent(found, &e);
      }
    }
    const auto t1 = Clock::now();
    for (int n = 0; n < kTouches; ++n) {
      platform::sendTouches(window, {{1, UITouchPhaseBegan, at}});
      platform::sendTouches(window, {{1, UITouchPhaseEnded, at}});
    }
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  if (leaf->count != qtLeaf.count) state.SkipWithError("the innermost view missed touches");
  const double touches = double(state.iterations()) * kTouches;
  state.counters["qt_us_per_touch"] = baseline * 1e6 / touches;
  state.counters["us_per_touch"] = ours * 1e6 / touches;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  platform::resetTouches();
}
BENCHMARK(BM_TouchThrough200NestedViews)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

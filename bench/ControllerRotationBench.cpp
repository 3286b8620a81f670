// A tablet rotation of a root controller with 50 views, there and back without animation: the
// callbacks, the new geometry and the relayout of every view (autoresizing, then each view's own
// layout). The baseline does the same arithmetic on 50 Qt rectangles: each one's flexible
// margins and size follow the parent's new size, then each is laid out again by a virtual call.

#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <QList>
#include <QRectF>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kViews = 50;

class Panel : public UIView {
public:
  using UIView::UIView;
  void layoutSubviews() override { ++layouts; }
  int layouts = 0;
};

class Screen : public UIViewController {
public:
  void loadView() override {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    // Ten rows of five: rows stretch, tiles keep their size and spread.
    for (int row = 0; row < 10; ++row) {
      auto band = std::make_shared<Panel>(CGRectMake(0, row * 100, 768, 96));
      band->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
      root->addSubview(band);
      for (int i = 0; i < 4; ++i) {
        auto tile = std::make_shared<Panel>(CGRectMake(8 + i * 190, 8, 180, 80));
        tile->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        band->addSubview(tile);
      }
    }
    setView(root);
  }
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override {
    ++transitions;
    UIViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  }
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation) override { ++rotations; }
  int transitions = 0;
  int rotations = 0;
};

// The baseline's views: a rectangle, a mask and a layout pass through a virtual call.
struct Box {
  virtual ~Box() = default;
  virtual void layout() { ++layouts; }
  QRectF frame;
  NSUInteger mask = 0;
  int parent = -1;
  int layouts = 0;
};

void resize(QRectF &f, NSUInteger mask, QSizeF oldSize, QSizeF newSize) {
  const auto axis = [](double pos, double len, double oldLen, double newLen, bool lo, bool mid, bool hi) {
    const double delta = newLen - oldLen;
    const double parts = (lo ? pos : 0) + (mid ? len : 0) + (hi ? oldLen - pos - len : 0);
    const int flexible = int(lo) + int(mid) + int(hi);
    if (!flexible) return std::pair{pos, len};
    const auto share = [&](bool on, double extent) {
      return on ? (parts > 0 ? delta * extent / parts : delta / flexible) : 0.0;
    };
    return std::pair{pos + share(lo, pos), len + share(mid, len)};
  };
  const auto [x, w] =
      axis(f.x(), f.width(), oldSize.width(), newSize.width(), mask & UIViewAutoresizingFlexibleLeftMargin,
           mask & UIViewAutoresizingFlexibleWidth, mask & UIViewAutoresizingFlexibleRightMargin);
  const auto [y, h] =
      axis(f.y(), f.height(), oldSize.height(), newSize.height(), mask & UIViewAutoresizingFlexibleTopMargin,
           mask & UIViewAutoresizingFlexibleHeight, mask & UIViewAutoresizingFlexibleBottomMargin);
  f = QRectF(x, y, w, h);
}

void baselineTurn(QList<Box> &boxes, QSizeF from, QSizeF to) {
  // Parents come before their children.
  QList<QSizeF> oldSizes(boxes.size());
  for (qsizetype i = 0; i < boxes.size(); ++i)
    oldSizes[i] = boxes[i].frame.size();
  for (qsizetype i = 0; i < boxes.size(); ++i) {
    Box &b = boxes[i];
    if (b.parent < 0)
      b.frame = QRectF(QPointF(0, 0), to);
    else
      resize(b.frame, b.mask, b.parent == 0 ? from : oldSizes[b.parent], boxes[b.parent].frame.size());
  }
  for (Box &b : boxes)
    b.layout();
}

void rotation(benchmark::State &state, const char *os) {
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile tablet = *UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet"));
  tablet.systemVersion = QString::fromLatin1(os);
  UIDeviceProfile::setCurrent(tablet);
  {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    auto screen = std::make_shared<Screen>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    QList<Box> boxes(1);
    boxes[0].frame = QRectF(0, 0, 768, 1024);
    for (int row = 0; row < 10; ++row) {
      Box band;
      band.frame = QRectF(0, row * 100, 768, 96);
      band.mask = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin;
      band.parent = 0;
      boxes.append(band);
      const int parent = int(boxes.size()) - 1;
      for (int i = 0; i < 4; ++i) {
        Box tile;
        tile.frame = QRectF(8 + i * 190, 8, 180, 80);
        tile.mask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
        tile.parent = parent;
        boxes.append(tile);
      }
    }

    double baseline = 0, ours = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      baselineTurn(boxes, {768, 1024}, {1024, 768});
      baselineTurn(boxes, {1024, 768}, {768, 1024});
      const auto t1 = Clock::now();
      window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight, false);
      window->layoutIfNeeded();
      window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
      window->layoutIfNeeded();
      const auto t2 = Clock::now();
      baseline += std::chrono::duration<double>(t1 - t0).count();
      ours += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(boxes);
    // Per rotation (each iteration turns twice).
    const double n = 2 * double(state.iterations());
    state.counters["qt_us"] = baseline * 1e6 / n;
    state.counters["us"] = ours * 1e6 / n;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
    state.counters["views"] = double(1 + kViews);
    state.counters["rotations_heard"] = double(screen->rotations) / n;
    window->setRootViewController(nullptr);
  }
  UIDeviceProfile::setCurrent(saved);
}

void BM_ControllerRotation50ViewsOS7(benchmark::State &state) { rotation(state, "7.1"); }
void BM_ControllerRotation50ViewsOS8(benchmark::State &state) { rotation(state, "8.1"); }
BENCHMARK(BM_ControllerRotation50ViewsOS7)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ControllerRotation50ViewsOS8)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

// The notebook cover opening in a kit container on the tablet (1536 × 2048 pixels): one frame at
// 50 % through the compositor against a bare QPainter drawing the same pictures with the same
// projective transforms, mask clips and opacities into the same image (the baseline, its list
// gathered beforehand); and the opening's 0.75 s at 60 Hz, counting which rasterised layers are
// painted again after the first frame, with the peak memory the frames take.

#include "BenchMemory.h"
// The cover tests' stage: their cover pictures and screens.
#include "../tests/library/Transitions/CoverTransitionFixture.h"

#include "Transitions/QVBookCoverTransition.h"
#include "ViewControllers/QVViewController.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"
#include "Views/QVNotebookCover.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSClock.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double NotebookCoverBench_seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void NotebookCoverBench_advance(double seconds) {
  NSClock::advance(seconds);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class NotebookCoverBench_Thumbnail : public QVTransitionDelegate {
public:
  std::optional<CGRect> transitionRectInView(const UIViewPtr &, const QVTransitionPtr &) override {
    return CGRectMake(100, 160, 150, 200);
  }
};

// A library screen with a notebook thumbnail in a kit container, and the book screen it opens.
struct NotebookCoverBench_Stage {
  NotebookCoverBench_Stage() {
    NSClock::useVirtualClock(415454400.0);
    saved = UIDeviceProfile::current();
    UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::blackColor());
    container = QVViewController::make<QVViewController>();
    window->setRootViewController(container);
    window->makeKeyAndVisible();
    library = cover_test::screen(UIColor::colorWithRed(0.2, 0.35, 0.6, 1), UIColor::colorWithWhite(0.9, 1));
    book = cover_test::screen(UIColor::colorWithRed(0.97, 0.93, 0.82, 1),
                                     UIColor::colorWithRed(0.7, 0.3, 0.2, 1));
    auto thumbnail = std::make_shared<UIImageView>(
        cover_test::coverPicture(QColor(40, 110, 70), QColor(230, 200, 90), 300, 400));
    thumbnail->setFrame(CGRectMake(100, 160, 150, 200));
    library->view()->addSubview(thumbnail);
    QV::qv_addChildViewController(*container, library);
    container->view()->addSubview(library->view());
    library->didMoveToParentViewController(container);

    auto transition = QVBookCoverTransition::transition();
    transition->setCoverImage(cover_test::coverPicture(QColor(40, 110, 70), QColor(230, 200, 90), 768, 1024));
    transition->setInsideCoverImage(
        cover_test::coverPicture(QColor(235, 228, 205), QColor(200, 190, 160), 768, 1024));
    transition->setHiddingView(thumbnail);
    auto shadow = std::make_shared<UIView>();
    shadow->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    transition->setBookShadow(shadow);
    transition->setDelegate(delegate);
    transition->setShowSpirals(true);
    container->transitionFromViewControllerToViewControllerTransitionReverse(library, book, transition, false);
    NotebookCoverBench_advance(0);
    frame = QImage(1536, 2048, QImage::Format_ARGB32_Premultiplied);
  }
  ~NotebookCoverBench_Stage() {
    NotebookCoverBench_advance(5);
    window.reset();
    UIDeviceProfile::setCurrent(saved);
    NSClock::useRealClock();
  }
  void paint() {
    frame.fill(Qt::black);
    QPainter p(&frame);
    CACompositor::render(*window->layer(), p, 2);
  }

  UIDeviceProfile saved;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<QVViewController> container;
  UIViewControllerPtr library, book;
  std::shared_ptr<NotebookCoverBench_Thumbnail> delegate = std::make_shared<NotebookCoverBench_Thumbnail>();
  QImage frame;
};

// What the baseline draws: one layer's picture where the compositor puts it.
struct NotebookCoverBench_Item {
  QTransform toDevice;
  double opacity = 1;
  QBrush fill;
  bool hasFill = false;
  QImage image;
  QPainterPath path; // a shape layer's fill
  QColor pathColor;
  QRectF bounds;
  QPainterPath clip; // in device pixels; empty: none
};

void NotebookCoverBench_collect(CALayer &layer, const CALayerState *parent, const QTransform &parentToDevice,
                                double opacity, const QPainterPath &clip, std::vector<NotebookCoverBench_Item> &items) {
  const CALayerState s = layer.renderState();
  if (s.hidden || s.opacity < 0.001) return;
  const QTransform toDevice = CACompositor::flattened(CALayer::localTransform(s, parent)) * parentToDevice;
  if (!s.doubleSided && toDevice.determinant() < 0) return;
  const QRectF bounds(s.bounds.origin.x, s.bounds.origin.y, s.bounds.size.width, s.bounds.size.height);
  QPainterPath within = clip;
  if (const CALayerPtr mask = layer.mask()) {
    const CALayerState ms = mask->renderState();
    const QTransform maskToDevice = CACompositor::flattened(CALayer::localTransform(ms, nullptr)) * toDevice;
    QPainterPath shape;
    if (const auto m = std::dynamic_pointer_cast<CAShapeLayer>(mask); m && m->path())
      shape = m->path()->qPath();
    else
      shape.addRect(QRectF(ms.bounds.origin.x, ms.bounds.origin.y, ms.bounds.size.width, ms.bounds.size.height));
    const QPainterPath device = maskToDevice.map(shape);
    within = within.isEmpty() ? device : within.intersected(device);
  } else if (s.masksToBounds) {
    QPainterPath box;
    box.addRect(bounds);
    within = within.isEmpty() ? toDevice.map(box) : within.intersected(toDevice.map(box));
  }
  NotebookCoverBench_Item item;
  item.toDevice = toDevice;
  item.opacity = opacity * s.opacity;
  item.bounds = bounds;
  item.clip = within;
  if (s.backgroundColor && (s.backgroundColor->patternImage() || s.backgroundColor->alpha() > 0)) {
    item.fill = s.backgroundColor->brush(1);
    item.hasFill = true;
  }
  if (s.contents) item.image = s.contents->qImage();
  if (const auto *shape = dynamic_cast<const CAShapeLayer *>(&layer); shape && shape->path() && shape->fillColor()) {
    item.path = shape->path()->qPath();
    item.pathColor = shape->fillColor()->toQColor();
  }
  if (item.hasFill || !item.image.isNull() || !item.path.isEmpty()) items.push_back(item);
  for (const CALayerPtr &sublayer : layer.sublayers())
    NotebookCoverBench_collect(*sublayer, &s, toDevice, item.opacity, within, items);
}

void NotebookCoverBench_draw(const std::vector<NotebookCoverBench_Item> &items, QImage &image) {
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  for (const NotebookCoverBench_Item &item : items) {
    p.save();
    if (!item.clip.isEmpty()) p.setClipPath(item.clip);
    p.setTransform(item.toDevice);
    p.setOpacity(item.opacity);
    if (item.hasFill) p.fillRect(item.bounds, item.fill);
    if (!item.image.isNull()) p.drawImage(item.bounds, item.image);
    if (!item.path.isEmpty()) p.fillPath(item.path, item.pathColor);
    p.restore();
  }
}

void BM_NotebookCoverFrameAt50Percent(benchmark::State &state) {
  NotebookCoverBench_Stage stage;
  // The eased opening is symmetric: half its 0.75 s is half open.
  NotebookCoverBench_advance(0.375);
  std::vector<NotebookCoverBench_Item> items;
  NotebookCoverBench_collect(*stage.window->layer(), nullptr, QTransform::fromScale(2, 2), 1, {}, items);
  QImage baseline(1536, 2048, QImage::Format_ARGB32_Premultiplied);
  stage.paint(); // the first frame makes the kept pictures
  double base = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    NotebookCoverBench_draw(items, baseline);
    benchmark::DoNotOptimize(baseline.constBits());
    const auto t1 = Clock::now();
    stage.paint();
    benchmark::DoNotOptimize(stage.frame.constBits());
    base += NotebookCoverBench_seconds(t0, t1);
    ours += NotebookCoverBench_seconds(t1, Clock::now());
  }
  // The two pictures should be alike: the share of pixels more than 16 apart in a channel.
  qint64 differing = 0;
  for (int y = 0; y < baseline.height(); ++y) {
    const auto *a = reinterpret_cast<const QRgb *>(baseline.constScanLine(y));
    const auto *b = reinterpret_cast<const QRgb *>(stage.frame.constScanLine(y));
    for (int x = 0; x < baseline.width(); ++x)
      if (std::abs(qRed(a[x]) - qRed(b[x])) > 16 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 16 ||
          std::abs(qBlue(a[x]) - qBlue(b[x])) > 16)
        ++differing;
  }
  if (const QString folder = qEnvironmentVariable("LUMORA_BENCH_PICTURES"); !folder.isEmpty()) {
    baseline.save(folder + QStringLiteral("/notebook-qpainter.png"));
    stage.frame.save(folder + QStringLiteral("/notebook-compositor.png"));
  }
  const auto n = double(state.iterations());
  state.counters["differing_pct"] = 100.0 * double(differing) / double(baseline.width() * baseline.height());
  state.counters["qpainter_ms"] = base * 1e3 / n;
  state.counters["compositor_ms"] = ours * 1e3 / n;
  state.counters["ratio"] = base > 0 ? ours / base : 0;
  state.counters["pictures"] = double(items.size());
}
BENCHMARK(BM_NotebookCoverFrameAt50Percent)->Unit(benchmark::kMillisecond)->Iterations(20);

// Every rasterised layer of the tree (masks included), with the name of where it sits.
void NotebookCoverBench_rasterized(const CALayerPtr &layer, std::vector<CALayerPtr> &out) {
  if (!layer) return;
  if (layer->shouldRasterize()) out.push_back(layer);
  NotebookCoverBench_rasterized(layer->mask(), out);
  for (const CALayerPtr &sublayer : layer->sublayers())
    NotebookCoverBench_rasterized(sublayer, out);
}

bool NotebookCoverBench_inCover(const CALayerPtr &layer) {
  for (CALayerPtr up = layer; up; up = up->superlayer())
    if (std::dynamic_pointer_cast<QVNotebookCover>(up)) return true;
  return false;
}

void BM_NotebookCoverOpeningAt60Hz(benchmark::State &state) {
  for (auto _ : state) {
    NotebookCoverBench_Stage stage;
    std::map<const CALayer *, qint64> pictures;
    // The transition rasterises the container's layer, which holds the moving cover.
    const CALayer *parent = stage.container->view()->layer().get();
    double parentRepaints = 0, coverRepaints = 0, otherRepaints = 0, frames = 0;
    const lumora::bench::Cost cost = lumora::bench::measure([&] {
      for (int i = 0; i <= 45; ++i) {
        if (i > 0) NotebookCoverBench_advance(1.0 / 60);
        stage.paint();
        ++frames;
        std::vector<CALayerPtr> rasterized;
        NotebookCoverBench_rasterized(stage.window->layer(), rasterized);
        for (const CALayerPtr &l : rasterized) {
          const qint64 key = l->rasterCache().image.cacheKey();
          const auto it = pictures.find(l.get());
          if (it != pictures.end() && it->second != key)
            (l.get() == parent ? parentRepaints : NotebookCoverBench_inCover(l) ? coverRepaints : otherRepaints) += 1;
          pictures[l.get()] = key;
        }
      }
    });
    state.counters["frames"] = frames;
    state.counters["frame_ms"] = cost.seconds * 1e3 / frames;
    state.counters["parent_rerasterized"] = parentRepaints;
    state.counters["cover_rerasterized"] = coverRepaints;
    state.counters["other_rerasterized"] = otherRepaints;
    state.counters["peak_MB"] = cost.peakMB;
  }
}
BENCHMARK(BM_NotebookCoverOpeningAt60Hz)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

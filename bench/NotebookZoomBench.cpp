// The cover zoom into a course notebook on the tablet, held half way (the notebook shrunk and
// growing, the cover enlarged and half faded over the library), composited a frame at a time
// against a bare painter drawing snapshots of the same library, notebook and cover with the same
// transforms and opacities (the baseline, same run). Goal: at most 2 times the baseline.

#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"

#include "Foundation/NSClock.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDuration = EDNotebookZoomAnimationController::kDefaultDuration;

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

UIImagePtr solid(int w, int h, const QColor &colour) {
  QImage pixels(w, h, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 2);
}

// A library of covers on a shelf colour, and a notebook page with a title and text rows.
UIViewControllerPtr libraryScreen() {
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  for (int i = 0; i < 12; ++i) {
    auto cover = std::make_shared<UIImageView>(solid(300, 400, QColor::fromHsv(i * 30, 150, 190)));
    cover->setFrame(CGRectMake(40 + (i % 3) * 240, 60 + (i / 3) * 240, 150, 200));
    screen->view()->addSubview(cover);
  }
  return screen;
}

UIViewControllerPtr notebookScreen() {
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::whiteColor());
  auto title = std::make_shared<UILabel>(CGRectMake(40, 40, 600, 44));
  title->setText(QStringLiteral("Introduction to Optics"));
  screen->view()->addSubview(title);
  for (int i = 0; i < 10; ++i) {
    auto row = std::make_shared<UILabel>(CGRectMake(40, 120 + i * 80, 680, 60));
    row->setText(QStringLiteral("Week %1: reading and notes").arg(i + 1));
    row->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
    screen->view()->addSubview(row);
  }
  return screen;
}

class ZoomHost : public UINavigationControllerDelegate, public EDNotebookZoomAnimationControllerDelegate {
public:
  UIViewControllerAnimatedTransitioningPtr animationControllerForOperationFromViewControllerToViewController(
      const UINavigationControllerPtr &, UINavigationControllerOperation operation, const UIViewControllerPtr &,
      const UIViewControllerPtr &) override {
    return EDNotebookZoomAnimationController::make({kDuration, operation == UINavigationControllerOperationPush, self});
  }
  UIViewPtr coverViewForNotebookZoom(const UIViewControllerPtr &, const UIViewControllerPtr &) override {
    cover = std::make_shared<UIImageView>(UIImage::imageWithCGImage(std::make_shared<CGImage>(coverPixels), 2));
    cover->setFrame(CGRectMake(280, 300, 150, 200));
    return cover;
  }
  CGRect sourceBoundingFrameForNotebookZoom(const UIViewControllerPtr &, const UIViewControllerPtr &) override {
    return CGRectMake(280, 300, 150, 200);
  }
  std::weak_ptr<ZoomHost> self;
  QImage coverPixels = [] {
    QImage pixels(300, 400, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(200, 110, 40));
    return pixels;
  }();
  UIViewPtr cover;
};

QImage snapshot(const UIViewPtr &view, CGFloat scale) {
  view->layoutIfNeeded();
  return CACompositor::renderImage(*view->layer(), view->bounds().size, scale);
}

// Draws a snapshot of a view under the transform and opacity it shows, about its centre.
void drawTransformed(QPainter &p, const QImage &image, const UIView &view, const CALayer &shown) {
  const CGAffineTransform t = shown.affineTransform();
  const CGSize size = view.bounds().size;
  p.save();
  p.setOpacity(shown.opacity());
  p.translate(view.center().x, view.center().y);
  p.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
  p.drawImage(QRectF(-size.width / 2, -size.height / 2, size.width, size.height), image);
  p.restore();
}

void BM_NotebookZoomHalfWay(benchmark::State &state) {
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  NSClock::useVirtualClock(0);
  {
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    auto host = std::make_shared<ZoomHost>();
    host->self = host;
    const auto library = libraryScreen(), notebook = notebookScreen();
    auto navigation = std::make_shared<UINavigationController>(library);
    navigation->setNavigationBarHidden(true);
    navigation->setDelegate(host);
    auto window = std::make_shared<UIWindow>(bounds);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    settle();
    // The snapshots the bare side draws, taken before the zoom moves anything.
    const QImage librarySnapshot = snapshot(library->view(), scale);
    const QImage notebookSnapshot = snapshot(notebook->view(), scale);

    navigation->pushViewControllerAnimated(notebook, true);
    settle();
    NSClock::advance(kDuration / 2);
    settle();
    const QImage &coverSnapshot = host->coverPixels;
    const auto notebookShown = notebook->view()->layer()->presentationLayer();
    const auto coverShown = host->cover->layer()->presentationLayer();

    QImage ours(int(bounds.size.width * scale), int(bounds.size.height * scale), QImage::Format_ARGB32_Premultiplied);
    QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
    double composited = 0, drawn = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      {
        QPainter p(&ours);
        CACompositor::render(*window->layer(), p, scale);
      }
      benchmark::DoNotOptimize(ours.constBits());
      const auto t1 = Clock::now();
      {
        QPainter p(&bare);
        p.scale(scale, scale);
        p.drawImage(QRectF(0, 0, bounds.size.width, bounds.size.height), librarySnapshot);
        drawTransformed(p, notebookSnapshot, *notebook->view(), *notebookShown);
        drawTransformed(p, coverSnapshot, *host->cover, *coverShown);
      }
      benchmark::DoNotOptimize(bare.constBits());
      const auto t2 = Clock::now();
      composited += std::chrono::duration<double>(t1 - t0).count();
      drawn += std::chrono::duration<double>(t2 - t1).count();
    }
    const double coverOpacity = coverShown->opacity();
    if (!(coverOpacity > 0 && coverOpacity < 1)) state.SkipWithError("the zoom is not half way");
    state.counters["frame_ms"] = composited * 1000 / double(state.iterations());
    state.counters["bare_draw_ms"] = drawn * 1000 / double(state.iterations());
    state.counters["ratio"] = drawn > 0 ? composited / drawn : 0;
    NSClock::advance(kDuration);
    settle();
    window->setRootViewController(nullptr);
  }
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
}
BENCHMARK(BM_NotebookZoomHalfWay)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

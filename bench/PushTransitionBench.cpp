// A navigation push of a notebook page on the tablet: the page slides in over the course's page
// while that one moves a third of the way out, composited one frame at a time at twelve points of
// the slide, against a bare painter drawing snapshots of the same two pages at the same offsets
// (the baseline, same run, frame by frame). Goal: at most 3 times the baseline.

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
// The navigation controller's slide.
constexpr double kSlide = 0.35;
constexpr int kFrames = 12;

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A notebook page: a header band with the page's title, then rows of posts with a picture each.
UIViewControllerPtr notebookPage(const QString &title, int hue) {
  auto page = std::make_shared<UIViewController>();
  const auto view = page->view();
  view->setBackgroundColor(UIColor::whiteColor());
  auto header = std::make_shared<UILabel>(CGRectMake(0, 0, 768, 64));
  header->setText(title);
  header->setBackgroundColor(UIColor::colorWithRed(0.2, 0.3, 0.5, 1));
  header->setTextColor(UIColor::whiteColor());
  view->addSubview(header);
  for (int i = 0; i < 9; ++i) {
    QImage pixels(120, 120, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor::fromHsv((hue + i * 25) % 360, 140, 200));
    auto picture = std::make_shared<UIImageView>(UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 2));
    picture->setFrame(CGRectMake(24, 88 + i * 100, 60, 60));
    view->addSubview(picture);
    auto row = std::make_shared<UILabel>(CGRectMake(100, 88 + i * 100, 640, 60));
    row->setText(QStringLiteral("Post %1: the reading for this week and its questions").arg(i + 1));
    row->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
    view->addSubview(row);
  }
  return page;
}

QImage snapshot(const UIViewPtr &view, CGFloat scale) {
  view->layoutIfNeeded();
  return CACompositor::renderImage(*view->layer(), view->bounds().size, scale);
}

// Where a view shows now, as its presentation layer places it.
QRectF shownRect(const UIView &view) {
  const auto shown = view.layer()->presentationLayer();
  const CGRect frame = shown ? shown->frame() : view.frame();
  return QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
}

void BM_NotebookPagePushTransition(benchmark::State &state) {
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  NSClock::useVirtualClock(0);
  {
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    const auto course = notebookPage(QStringLiteral("Introduction to Optics"), 20);
    const auto pushed = notebookPage(QStringLiteral("Week 3: Lenses"), 200);
    auto navigation = std::make_shared<UINavigationController>(course);
    navigation->setNavigationBarHidden(true);
    auto window = std::make_shared<UIWindow>(bounds);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    settle();
    // Loaded and laid out once, as a page pushed again is; the bare side's snapshots come from
    // the same layout.
    navigation->pushViewControllerAnimated(pushed, false);
    window->layoutIfNeeded();
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    settle();
    const QImage courseSnapshot = snapshot(course->view(), scale);
    const QImage pushedSnapshot = snapshot(pushed->view(), scale);

    QImage ours(int(bounds.size.width * scale), int(bounds.size.height * scale), QImage::Format_ARGB32_Premultiplied);
    QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
    double composited = 0, drawn = 0, worst = 0;
    int frames = 0, moving = 0;
    for (auto _ : state) {
      navigation->pushViewControllerAnimated(pushed, true);
      settle();
      for (int f = 1; f < kFrames; ++f) {
        NSClock::advance(kSlide / kFrames);
        settle();
        const QRectF from = shownRect(*course->view()), to = shownRect(*pushed->view());
        if (to.left() > 0 && to.left() < bounds.size.width) ++moving;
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
          // The two pages cover the screen between them at every offset of the slide.
          p.drawImage(from, courseSnapshot);
          p.drawImage(to, pushedSnapshot);
        }
        benchmark::DoNotOptimize(bare.constBits());
        const auto t2 = Clock::now();
        const double frame = std::chrono::duration<double>(t1 - t0).count();
        const double base = std::chrono::duration<double>(t2 - t1).count();
        composited += frame;
        drawn += base;
        if (base > 0) worst = std::max(worst, frame / base);
        ++frames;
      }
      NSClock::advance(kSlide);
      settle();
      navigation->popViewControllerAnimated(false);
      window->layoutIfNeeded();
      settle();
    }
    if (moving != frames) state.SkipWithError("a frame was sampled outside the slide");
    state.counters["frame_ms"] = composited * 1000 / frames;
    state.counters["bare_draw_ms"] = drawn * 1000 / frames;
    state.counters["ratio"] = drawn > 0 ? composited / drawn : 0;
    state.counters["worst_frame_ratio"] = worst;
    window->setRootViewController(nullptr);
  }
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
}
BENCHMARK(BM_NotebookPagePushTransition)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

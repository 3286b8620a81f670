#pragma once
// A kit container on the tablet with a library screen holding a cover thumbnail and a book screen
// to open: the stage of the cover transitions' tests.

#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Transitions/QVBookCoverTransition.h"
#include "ViewControllers/QVViewController.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <string>

namespace cover_test {

using namespace lumora::test;

inline void note(std::string &log, const std::string &line) { log += (log.empty() ? "" : ", ") + line; }

// A kit container that logs its transition notices and may refuse them.
class CoverContainer : public QVViewController {
public:
  using QVViewController::QVViewController;
  std::string log;
  bool refuse = false;
  bool shouldPerformChildTransition(const QVTransitionPtr &) override { return !refuse; }
  void childTransitionWillStart(const QVTransitionPtr &) override { note(log, "willStart"); }
  void childTransitionDidStart(const QVTransitionPtr &) override { note(log, "didStart"); }
  void childTransitionDidComplete(const QVTransitionPtr &t, bool finished) override {
    note(log, std::string("complete ") + (finished ? "YES" : "NO"));
    QVViewController::childTransitionDidComplete(t, finished);
  }
};

// Answers the thumbnail's rectangle, or none.
class Thumbnail : public QVTransitionDelegate {
public:
  std::optional<CGRect> rect;
  std::optional<CGRect> transitionRectInView(const UIViewPtr &, const QVTransitionPtr &) override { return rect; }
};

// A picture of a cover: a field with a lighter frame and a title band, so turns and scales show.
inline UIImagePtr coverPicture(QColor field, QColor band, int width = 90, int height = 120) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(field);
  QPainter p(&image);
  p.setPen(QPen(band.lighter(130), 3));
  p.drawRect(6, 6, width - 13, height - 13);
  p.fillRect(QRect(12, height / 4, width - 24, height / 6), band);
  p.end();
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(image), 1);
}

inline UIViewControllerPtr screen(const UIColorPtr &color, const UIColorPtr &bar) {
  auto c = std::make_shared<UIViewController>();
  c->view()->setBackgroundColor(color);
  auto stripe = std::make_shared<UIView>(CGRectMake(40, 600, 688, 80));
  stripe->setBackgroundColor(bar);
  c->view()->addSubview(stripe);
  return c;
}

inline const CGRect kThumb = CGRectMake(100, 160, 150, 200);

class CoverTransitionTest : public LumoraTest {
public:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::blackColor());
    container = QVViewController::make<CoverContainer>();
    window->setRootViewController(container);
    window->makeKeyAndVisible();
    library = screen(UIColor::colorWithRed(0.2, 0.35, 0.6, 1), UIColor::colorWithWhite(0.9, 1));
    book = screen(UIColor::colorWithRed(0.97, 0.93, 0.82, 1), UIColor::colorWithRed(0.7, 0.3, 0.2, 1));
    cover = coverPicture(QColor(40, 110, 70), QColor(230, 200, 90));
    inside = coverPicture(QColor(235, 228, 205), QColor(200, 190, 160));
    thumbnail = std::make_shared<UIImageView>(cover);
    thumbnail->setFrame(kThumb);
    library->view()->addSubview(thumbnail);
    shadow = std::make_shared<UIView>();
    shadow->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    thumb->rect = kThumb;
    show(library);
  }
  void TearDown() override {
    advance(5);
    window.reset();
    qunsetenv("TRANSITION_DURATION_MULTIPLIER");
    LumoraTest::TearDown();
  }
  void show(const UIViewControllerPtr &c) {
    QV::qv_addChildViewController(*container, c);
    container->view()->addSubview(c->view());
    c->didMoveToParentViewController(container);
  }
  QVBookCoverTransitionPtr bookTransition() {
    auto t = QVBookCoverTransition::transition();
    t->setCoverImage(cover);
    t->setInsideCoverImage(inside);
    t->setHiddingView(thumbnail);
    t->setBookShadow(shadow);
    t->setDelegate(thumb);
    return t;
  }
  template <class T> std::shared_ptr<T> run(const QVTransitionPtr &transition, bool reverse = false) {
    transition->setCompletion([this](bool finished) { note(completions, finished ? "YES" : "NO"); });
    const UIViewControllerPtr from = reverse ? book : library, to = reverse ? library : book;
    auto t = container->transitionFromViewControllerToViewControllerTransitionReverse(from, to, transition, reverse);
    processEvents(); // the begin is deferred to a later turn
    return std::dynamic_pointer_cast<T>(t);
  }
  // The window at one pixel a point: small goldens.
  QImage picture() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  }
  ::testing::AssertionResult golden(const char *name) {
    return matchesGolden(picture(), QString::fromLatin1(name), QStringLiteral("transitions"));
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<CoverContainer> container;
  UIViewControllerPtr library, book;
  UIImagePtr cover, inside;
  std::shared_ptr<UIImageView> thumbnail;
  UIViewPtr shadow;
  std::shared_ptr<Thumbnail> thumb = std::make_shared<Thumbnail>();
  std::string completions;
};

inline ::testing::AssertionResult near(const CGRect &a, const CGRect &b, double tolerance = 0.5) {
  if (std::fabs(a.origin.x - b.origin.x) > tolerance || std::fabs(a.origin.y - b.origin.y) > tolerance ||
      std::fabs(a.size.width - b.size.width) > tolerance || std::fabs(a.size.height - b.size.height) > tolerance)
    return ::testing::AssertionFailure() << "(" << a.origin.x << ", " << a.origin.y << ", " << a.size.width << ", "
                                         << a.size.height << ")";
  return ::testing::AssertionSuccess();
}

inline double shownAlpha(const UIViewPtr &v) { return v->layer()->presentationLayer()->opacity(); }

} // namespace cover_test

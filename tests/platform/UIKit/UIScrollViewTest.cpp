#include "TouchWindowTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CALayer.h"

#include <QStringList>

#include <cmath>

using namespace lumora::test;

namespace {

// Notes the calls it hears, scrolls collapsed into one "scroll" per run.
class ScrollLog : public UIScrollViewDelegate {
public:
  void scrollViewDidScroll(const UIScrollViewPtr &) override {
    ++scrolls;
    if (log.isEmpty() || log.back() != "scroll") log << "scroll";
  }
  void scrollViewWillBeginDragging(const UIScrollViewPtr &sv) override {
    log << "willBegin";
    EXPECT_TRUE(sv->isDragging());
  }
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &, CGPoint v,
                                                                CGPoint *target) override {
    log << "willEnd";
    velocity = v;
    if (moveTarget) *target = *moveTarget;
    this->target = *target;
  }
  void scrollViewDidEndDraggingWillDecelerate(const UIScrollViewPtr &, bool decelerate) override {
    log << (decelerate ? "didEnd decelerate" : "didEnd");
  }
  void scrollViewDidEndDecelerating(const UIScrollViewPtr &) override { log << "endDecelerating"; }
  void scrollViewDidEndScrollingAnimation(const UIScrollViewPtr &) override { log << "endAnimation"; }

  QStringList log;
  int scrolls = 0;
  CGPoint velocity, target;
  UIViewPtr viewForZoomingInScrollView(const UIScrollViewPtr &) override { return zoomView; }
  void scrollViewDidZoom(const UIScrollViewPtr &) override { log << "zoom"; }

  bool scrollViewShouldScrollToTop(const UIScrollViewPtr &) override {
    log << "shouldScrollToTop";
    return scrollsToTop;
  }

  std::optional<CGPoint> moveTarget;
  UIViewPtr zoomView;
  bool scrollsToTop = true;
};

class TouchesCancellingScrollView : public UIScrollView {
public:
  using UIScrollView::UIScrollView;
  bool touchesShouldCancelInContentView(const UIViewPtr &) override { return true; }
};

class UIScrollViewTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    scroll = make<UIScrollView>();
  }
  template <typename S> std::shared_ptr<S> make() {
    auto sv = std::make_shared<S>(CGRectMake(0, 0, 320, 480));
    sv->setContentSize({320, 2000});
    sv->setDelegate(delegate);
    window->addSubview(sv);
    return sv;
  }
  // A drag that rests before lifting, so nothing decelerates.
  void restingDrag(CGPoint from, CGPoint to) {
    gen.touchDown(from);
    for (int i = 1; i <= 10; ++i) {
      gen.wait(0.03);
      gen.touchMove({from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10});
    }
    gen.wait(0.2);
    gen.touchUp(to);
  }

  UIScrollViewPtr scroll;
  std::shared_ptr<ScrollLog> delegate = std::make_shared<ScrollLog>();
  UIEventGenerator gen{nullptr};
};

} // namespace

TEST_F(UIScrollViewTest, ADragMovesTheContentWithTheFingerFromWhereThePanBegan) {
  gen = UIEventGenerator(window);
  restingDrag({160, 400}, {160, 100});
  // The pan begins at the first 30-point step; the content follows from there.
  EXPECT_EQ(scroll->contentOffset().y, 270);
  EXPECT_EQ(scroll->contentOffset().x, 0) << "the content is as wide as the view";
  EXPECT_EQ(delegate->log, QStringList({"willBegin", "scroll", "willEnd", "didEnd"}));
  EXPECT_EQ(delegate->velocity.y, 0) << "a finger that rested leaves no speed";
  EXPECT_FALSE(scroll->isDragging());
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_FALSE(scroll->isTracking());

  // Subviews move with the bounds origin: a point of the window hits the content below it.
  auto child = std::make_shared<UIView>(CGRectMake(0, 500, 320, 50));
  scroll->addSubview(child);
  EXPECT_EQ(window->hitTestWithEvent({10, 240}, nullptr), child);
  EXPECT_EQ(child->convertPointToView({0, 0}, nullptr).y, 230);
}

TEST_F(UIScrollViewTest, AFlickDeceleratesOnTheClockToTheTargetItAnnounced) {
  gen = UIEventGenerator(window);
  gen.swipe({160, 400}, {160, 250});
  EXPECT_EQ(delegate->log, QStringList({"willBegin", "scroll", "willEnd", "didEnd decelerate"}));
  EXPECT_TRUE(scroll->isDecelerating());
  EXPECT_GT(delegate->velocity.y, 1) << "points a millisecond, content direction";
  const CGFloat released = scroll->contentOffset().y;
  EXPECT_GT(delegate->target.y, released + 100);

  gen.wait(0.1);
  const CGFloat early = scroll->contentOffset().y;
  EXPECT_GT(early, released);
  gen.wait(0.1);
  EXPECT_LT(scroll->contentOffset().y - early, early - released) << "slows down";
  gen.wait(10);
  EXPECT_EQ(scroll->contentOffset().y, delegate->target.y);
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_EQ(delegate->log.back(), "endDecelerating");
  EXPECT_EQ(delegate->log.count("endDecelerating"), 1);

  // The same flick again gives the same offsets: the physics follow the clock only.
  const CGFloat first = scroll->contentOffset().y;
  scroll->setContentOffset({0, 0});
  gen.swipe({160, 400}, {160, 250});
  gen.wait(10);
  EXPECT_EQ(scroll->contentOffset().y, first);

  // The fast rate stops sooner.
  scroll->setContentOffset({0, 0});
  scroll->setDecelerationRate(UIScrollViewDecelerationRateFast);
  gen.swipe({160, 400}, {160, 250});
  gen.wait(10);
  EXPECT_LT(scroll->contentOffset().y, first);
}

TEST_F(UIScrollViewTest, AFlickPastTheEndBouncesBackOrStopsAtTheEdge) {
  gen = UIEventGenerator(window);
  struct Case {
    bool bounces;
  } cases[] = {{true}, {false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bounces);
    scroll->setBounces(c.bounces);
    scroll->setContentOffset({0, 1400});
    delegate->log.clear();
    gen.swipe({160, 400}, {160, 200});
    CGFloat furthest = 0;
    for (int i = 0; i < 300 && scroll->isDecelerating(); ++i) {
      gen.wait(1.0 / 60);
      furthest = std::max(furthest, scroll->contentOffset().y);
    }
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(scroll->contentOffset().y, 1520) << "back at the end";
    if (c.bounces) {
      EXPECT_GT(furthest, 1520) << "overshoots first";
    } else
      EXPECT_EQ(furthest, 1520);
    EXPECT_EQ(delegate->target.y, 1520);
    EXPECT_EQ(delegate->log.back(), "endDecelerating");
  }
}

TEST_F(UIScrollViewTest, PullingPastTheTopRubberBandsAndSpringsBack) {
  gen = UIEventGenerator(window);
  gen.touchDown({160, 100});
  for (int i = 1; i <= 10; ++i) {
    gen.wait(0.03);
    gen.touchMove({160, 100 + 20.0 * i});
  }
  // 180 points pulled after the pan began: the content follows by less.
  const CGFloat pulled = -scroll->contentOffset().y;
  EXPECT_GT(pulled, 50);
  EXPECT_LT(pulled, 150);
  gen.wait(0.2);
  gen.touchUp({160, 300});
  EXPECT_EQ(delegate->log.mid(delegate->log.size() - 2), QStringList({"willEnd", "didEnd decelerate"}))
      << "out of bounds, it moves on by itself";
  EXPECT_EQ(delegate->target.y, 0);
  gen.wait(3);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(delegate->log.back(), "endDecelerating");

  // Without bounces the content stops at the edge.
  scroll->setBounces(false);
  delegate->log.clear();
  restingDrag({160, 100}, {160, 300});
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(delegate->log.back(), "didEnd");
}

TEST_F(UIScrollViewTest, AFingerOnDeceleratingContentStopsItThere) {
  gen = UIEventGenerator(window);
  gen.swipe({160, 400}, {160, 250});
  gen.wait(0.1);
  gen.touchDown({160, 240});
  const CGFloat stopped = scroll->contentOffset().y;
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_TRUE(scroll->isTracking());
  EXPECT_EQ(delegate->log.back(), "endDecelerating") << "told once, so callers resume what they paused";
  gen.wait(1);
  gen.touchUp({160, 240});
  EXPECT_EQ(scroll->contentOffset().y, stopped);
  EXPECT_EQ(delegate->log.count("endDecelerating"), 1);
}

TEST_F(UIScrollViewTest, TheDelegatesTargetIsWhereTheContentComesToRest) {
  gen = UIEventGenerator(window);
  delegate->moveTarget = CGPoint{0, 600};
  gen.swipe({160, 400}, {160, 250});
  gen.wait(10);
  EXPECT_EQ(scroll->contentOffset().y, 600);
  EXPECT_EQ(delegate->log.back(), "endDecelerating");
}

TEST_F(UIScrollViewTest, WhatKeepsADragFromBeginning) {
  struct Case {
    const char *name;
    std::function<void(UIScrollView &)> setUp;
    bool drags;
  } cases[] = {
      {"content fits",
       [](UIScrollView &s) {
         s.setContentSize({320, 300});
       },
       false},
      {"content fits, always bounces",
       [](UIScrollView &s) {
         s.setContentSize({320, 300});
         s.setAlwaysBounceVertical(true);
       },
       true},
      {"scrolling off", [](UIScrollView &s) { s.setScrollEnabled(false); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    scroll = make<UIScrollView>();
    c.setUp(*scroll);
    delegate->log.clear();
    gen = UIEventGenerator(window);
    restingDrag({160, 400}, {160, 300});
    EXPECT_EQ(delegate->log.contains("willBegin"), c.drags);
    EXPECT_EQ(scroll->contentOffset().y != 0, c.drags);
  }
}

TEST_F(UIScrollViewTest, ADragOnAControlScrollsOnlyWhenTheScrollViewMayCancelIt) {
  // Notes the touches it hears.
  class HeardButton : public UIButton {
  public:
    using UIButton::UIButton;
    void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
      ++began;
      UIButton::touchesBeganWithEvent(touches, event);
    }
    int began = 0;
  };
  struct Case {
    const char *name;
    bool overridesCancel;
    bool canCancel;
    bool onControl;
    bool rests; // the finger rests past the delay before it moves
    bool delays;
    bool scrolls;
    int heard; // touches the control began to hear
  } cases[] = {
      {"on a plain view", false, true, false, true, true, true, 0},
      {"on a control", false, true, true, true, true, false, 1},
      {"on a control, cancelling overridden", true, true, true, true, true, true, 1},
      {"content touches never cancelled", true, false, false, true, true, false, 0},
      {"a quick drag on a control, held back", false, true, true, false, true, true, 0},
      {"a quick drag on a control, not delayed", false, true, true, false, false, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    scroll = c.overridesCancel ? UIScrollViewPtr(make<TouchesCancellingScrollView>()) : make<UIScrollView>();
    scroll->setCanCancelContentTouches(c.canCancel);
    scroll->setDelaysContentTouches(c.delays);
    auto button = std::make_shared<HeardButton>(CGRectMake(0, 200, 320, 250));
    UIViewPtr content = c.onControl ? UIViewPtr(button) : std::make_shared<UIView>(CGRectMake(0, 200, 320, 250));
    scroll->addSubview(content);
    gen = UIEventGenerator(window);
    gen.touchDown({160, 400});
    if (c.rests) gen.wait(UIScrollView::kContentTouchDelay);
    for (int i = 1; i <= 10; ++i) {
      gen.wait(0.03);
      gen.touchMove({160, 400 - 10.0 * i});
    }
    gen.wait(0.2);
    gen.touchUp({160, 300});
    EXPECT_EQ(scroll->contentOffset().y != 0, c.scrolls);
    EXPECT_EQ(button->began, c.heard);
  }

  // A tap inside the delay reaches the control as it lifts: down and up together.
  scroll->setContentOffset({0, 0});
  scroll->setDelaysContentTouches(true);
  auto button = std::make_shared<HeardButton>(CGRectMake(0, 0, 100, 44));
  struct Taps {
    void tap() { ++count; }
    int count = 0;
  };
  auto taps = std::make_shared<Taps>();
  button->addTargetActionForControlEvents(taps, QStringLiteral("tap"), &Taps::tap, UIControlEventTouchUpInside);
  scroll->addSubview(button);
  gen.touchDown({50, 22});
  gen.wait(0.05);
  EXPECT_EQ(button->began, 0);
  gen.touchUp({50, 22});
  EXPECT_EQ(button->began, 1);
  EXPECT_EQ(taps->count, 1);
}

TEST_F(UIScrollViewTest, AnimatedOffsetsStepOnTheClockAndEndOnce) {
  gen = UIEventGenerator(window);
  scroll->setContentOffsetAnimated({0, 300}, true);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  gen.wait(UIScrollView::kScrollAnimationDuration / 2);
  EXPECT_GT(scroll->contentOffset().y, 150) << "eases out";
  EXPECT_LT(scroll->contentOffset().y, 300);
  gen.wait(UIScrollView::kScrollAnimationDuration);
  EXPECT_EQ(scroll->contentOffset().y, 300);
  EXPECT_EQ(delegate->log, QStringList({"scroll", "endAnimation"}));
  EXPECT_GT(delegate->scrolls, 5) << "told every frame";

  // A plain set stops an animation in flight, without its end.
  delegate->log.clear();
  scroll->setContentOffsetAnimated({0, 0}, true);
  gen.wait(0.05);
  scroll->setContentOffsetAnimated({0, 100}, false);
  gen.wait(1);
  EXPECT_EQ(scroll->contentOffset().y, 100);
  EXPECT_FALSE(delegate->log.contains("endAnimation"));
}

TEST_F(UIScrollViewTest, ScrollRectToVisibleMovesAsLittleAsNeededInsideTheInsets) {
  struct Case {
    const char *name;
    CGFloat from;
    UIEdgeInsets insets;
    CGRect rect;
    CGFloat to;
  } cases[] = {
      {"already visible", 100, {}, {{0, 200}, {10, 50}}, 100},
      {"below", 0, {}, {{0, 600}, {10, 50}}, 170},
      {"above", 500, {}, {{0, 100}, {10, 50}}, 100},
      {"below, bottom inset", 0, {0, 0, 44, 0}, {{0, 600}, {10, 50}}, 214},
      {"above, top inset", 500, {64, 0, 0, 0}, {{0, 100}, {10, 50}}, 36},
      {"past the end is clamped", 0, {}, {{0, 1990}, {10, 50}}, 1520},
      {"taller than the view shows its top", 0, {}, {{0, 600}, {10, 900}}, 600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setContentInset(c.insets);
    scroll->setContentOffset({0, c.from});
    scroll->scrollRectToVisibleAnimated(c.rect, false);
    EXPECT_EQ(scroll->contentOffset().y, c.to);
  }
  gen = UIEventGenerator(window);
  scroll->setContentInset({});
  scroll->setContentOffset({0, 0});
  delegate->log.clear();
  scroll->scrollRectToVisibleAnimated({{0, 600}, {10, 50}}, true);
  gen.wait(1);
  EXPECT_EQ(scroll->contentOffset().y, 170);
  EXPECT_EQ(delegate->log.back(), "endAnimation");
}

TEST_F(UIScrollViewTest, TheWheelScrollsTheInnermostScrollViewThatCanMoveThatWay) {
  // A strip that scrolls sideways only, inside the vertical scroll view.
  auto strip = std::make_shared<UIScrollView>(CGRectMake(0, 100, 320, 100));
  strip->setContentSize({1000, 100});
  scroll->addSubview(strip);
  auto cell = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  strip->addSubview(cell);

  struct Case {
    CGPoint at, delta, strip, outer;
  } cases[] = {
      {{50, 150}, {40, 0}, {40, 0}, {0, 0}},      // sideways: the strip
      {{50, 150}, {0, 40}, {40, 0}, {0, 40}},     // down over the strip: the outer view
      {{50, 400}, {0, 2000}, {40, 0}, {0, 1520}}, // clamped at the end
      {{50, 400}, {0, -3000}, {40, 0}, {0, 0}},
  };
  for (const Case &c : cases) {
    platform::sendScrollWheel(window, c.at, c.delta);
    EXPECT_EQ(strip->contentOffset(), c.strip);
    EXPECT_EQ(scroll->contentOffset(), c.outer);
  }
}

namespace {
struct Pulls {
  void pulled() { ++count; }
  int count = 0;
};
} // namespace

TEST_F(UIScrollViewTest, PullingPastTheThresholdRefreshesOncePerPull) {
  auto refresh = std::make_shared<UIRefreshControl>();
  scroll->addSubview(refresh);
  auto pulls = std::make_shared<Pulls>();
  refresh->addTargetActionForControlEvents(pulls, QStringLiteral("pulled"), &Pulls::pulled, UIControlEventValueChanged);
  EXPECT_EQ(refresh->frame(), CGRectMake(0, -UIRefreshControl::kHeight, 320, UIRefreshControl::kHeight));
  gen = UIEventGenerator(window);

  restingDrag({160, 100}, {160, 150}); // a short pull
  gen.wait(2);
  EXPECT_EQ(pulls->count, 0);

  // A long pull fires once, however far and however long it goes on.
  gen.touchDown({160, 50});
  for (int i = 1; i <= 20; ++i) {
    gen.wait(0.03);
    gen.touchMove({160, 50 + 20.0 * i});
  }
  for (int i = 19; i >= 10; --i) {
    gen.wait(0.03);
    gen.touchMove({160, 50 + 20.0 * i});
  }
  EXPECT_EQ(pulls->count, 1);
  EXPECT_TRUE(refresh->isRefreshing());
  gen.wait(0.2);
  gen.touchUp({160, 250});
  gen.wait(3);
  EXPECT_EQ(scroll->contentOffset().y, -UIRefreshControl::kHeight) << "the control stays in view";
  EXPECT_EQ(refresh->frame().origin.y, -UIRefreshControl::kHeight);

  refresh->endRefreshing();
  gen.wait(1);
  EXPECT_EQ(scroll->contentInset().top, 0);
  EXPECT_EQ(scroll->contentOffset().y, 0);

  // Armed again once the content is back; beginning by code sends nothing.
  restingDrag({160, 50}, {160, 450});
  EXPECT_EQ(pulls->count, 2);
  refresh->endRefreshing();
  gen.wait(3);
  refresh->beginRefreshing();
  gen.wait(1);
  EXPECT_EQ(pulls->count, 2);
  EXPECT_EQ(scroll->contentOffset().y, -UIRefreshControl::kHeight);
}

TEST_F(UIScrollViewTest, ZoomingScalesTheZoomViewAndPointsConvertIntoIt) {
  // A 1632 × 1224-point photo behind a 290-point frame at (15, 107) in a 320 × 504 view.
  scroll->setFrame(CGRectMake(0, 0, 320, 504));
  auto photo = std::make_shared<UIView>(CGRectMake(0, 0, 1632, 1224));
  scroll->addSubview(photo);
  scroll->setContentSize({1632, 1224});
  scroll->setZoomScale(0.5);
  EXPECT_EQ(scroll->zoomScale(), 1) << "no zooming view: nothing zooms";

  delegate->zoomView = photo;
  const CGFloat minimum = 290.0 / 1224, maximum = 290.0 / 150, z = 504.0 / 1224;
  scroll->setMinimumZoomScale(minimum);
  scroll->setMaximumZoomScale(maximum);
  scroll->setZoomScale(z);
  scroll->setContentOffset({92, 0});
  EXPECT_EQ(scroll->zoomScale(), z);
  EXPECT_TRUE(delegate->log.contains("zoom"));
  EXPECT_NEAR(scroll->contentSize().width, 1632 * z, 1e-9);
  EXPECT_NEAR(photo->frame().origin.x, 0, 1e-9);
  EXPECT_NEAR(photo->frame().origin.y, 0, 1e-9);
  const CGRect framed = scroll->convertRectToView(CGRectMake(92 + 15, 107, 290, 290), photo);
  EXPECT_NEAR(framed.origin.x, 107 / z, 1e-6);
  EXPECT_NEAR(framed.origin.y, 107 / z, 1e-6);
  EXPECT_NEAR(framed.size.width, 290 / z, 1e-6);

  struct Case {
    CGFloat asked, got;
  } cases[] = {{5, maximum}, {0.01, minimum}, {1, 1}};
  for (const Case &c : cases) {
    scroll->setZoomScale(c.asked);
    EXPECT_EQ(scroll->zoomScale(), c.got);
    EXPECT_NEAR(scroll->contentSize().height, 1224 * c.got, 1e-9);
    EXPECT_LE(scroll->contentOffset().x, scroll->maximumContentOffset().x) << "the offset stays inside";
  }

  // A photo smaller than the frame: the limits may both be above 1.
  auto small = std::make_shared<UIView>(CGRectMake(0, 0, 100, 80));
  scroll->addSubview(small);
  delegate->zoomView = small;
  scroll->setMinimumZoomScale(3.625);
  scroll->setMaximumZoomScale(2.9);
  scroll->setZoomScale(1);
  EXPECT_EQ(scroll->zoomScale(), 3.625) << "a maximum below the minimum gives way";
  EXPECT_EQ(scroll->contentSize(), CGSizeMake(362.5, 290));
}

TEST_F(UIScrollViewTest, OffsetObserversHearEachChangeAndMayLeaveWhileCalled) {
  QStringList heard;
  NSInteger second = 0;
  const NSInteger first = scroll->addContentOffsetObserver([&](CGPoint p) {
    heard << QStringLiteral("first %1").arg(p.y);
    if (p.y == 20) scroll->removeContentOffsetObserver(second); // the other, before its turn
  });
  second = scroll->addContentOffsetObserver([&](CGPoint p) { heard << QStringLiteral("second %1").arg(p.y); });
  scroll->setContentOffset({0, 10});
  scroll->setContentOffset({0, 10}); // no change, nothing heard
  scroll->setContentOffset({0, 20});
  scroll->removeContentOffsetObserver(first);
  scroll->setContentOffset({0, 30});
  EXPECT_EQ(heard, QStringList({"first 10", "second 10", "first 20"}));

  // A drag is heard too.
  int moves = 0;
  scroll->addContentOffsetObserver([&](CGPoint) { ++moves; });
  gen = UIEventGenerator(window);
  restingDrag({160, 400}, {160, 300});
  EXPECT_GT(moves, 3);
}

TEST_F(UIScrollViewTest, IndicatorsShowWhileTheContentMovesAndFadeOnceItRests) {
  gen = UIEventGenerator(window);
  scroll->setScrollIndicatorInsets(UIEdgeInsetsMake(64, 0, 49, 2));
  EXPECT_FALSE(scroll->verticalScrollIndicator()) << "nothing shown yet";
  scroll->setContentOffset({0, 100});
  EXPECT_FALSE(scroll->verticalScrollIndicator()) << "an offset set by code shows none";

  // While a finger drags: the vertical bar inside the insets along the trailing edge, as long as
  // the share of the content shown; no horizontal bar for content as wide as the view.
  scroll->setContentOffset({0, 0});
  gen.touchDown({160, 400});
  for (int i = 1; i <= 5; ++i) {
    gen.wait(0.03);
    gen.touchMove({160, 400 - 20.0 * i});
  }
  const UIViewPtr bar = scroll->verticalScrollIndicator();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->alpha(), 1);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(scroll->horizontalScrollIndicator()->isHidden());
  scroll->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
  EXPECT_EQ(scroll->subviews().back(), scroll->horizontalScrollIndicator()) << "above the content";
  const CGFloat track = 480 - 64 - 49 - 2 * UIScrollView::kIndicatorMargin;
  const CGRect f = bar->frame();
  EXPECT_EQ(CGRectGetMaxX(f), 320 - 2 - UIScrollView::kIndicatorMargin);
  EXPECT_EQ(f.size.width, UIScrollView::kIndicatorThickness);
  EXPECT_NEAR(f.size.height, track * 480 / 2000, 1e-9);
  const CGFloat y = scroll->contentOffset().y;
  EXPECT_NEAR(f.origin.y - y - 64 - UIScrollView::kIndicatorMargin, (track - f.size.height) * y / (2000 - 480), 1e-9);

  // After the finger rests and lifts it stays a moment, then fades.
  gen.wait(0.2);
  gen.touchUp({160, 300});
  gen.wait(UIScrollView::kIndicatorFadeDelay / 2);
  EXPECT_EQ(bar->alpha(), 1);
  gen.wait(UIScrollView::kIndicatorFadeDelay);
  EXPECT_EQ(bar->alpha(), 0);

  // At the end the bar reaches the bottom inset; pulled past it, it shortens.
  scroll->setContentOffset(scroll->maximumContentOffset());
  scroll->flashScrollIndicators();
  EXPECT_EQ(bar->alpha(), 1) << "a flash shows them without moving anything";
  EXPECT_NEAR(CGRectGetMaxY(bar->frame()) - scroll->contentOffset().y, 480 - 49 - UIScrollView::kIndicatorMargin, 1e-9);
  const CGFloat full = bar->frame().size.height;
  scroll->setContentOffset({0, scroll->maximumContentOffset().y + 30});
  EXPECT_NEAR(bar->frame().size.height, full - 30, 1e-9);
  gen.wait(UIScrollView::kIndicatorFadeDelay + UIScrollView::kIndicatorFadeDuration);
  EXPECT_EQ(bar->alpha(), 0) << "a flash fades too";

  // A finger that stops moving content and lifts without dragging lets them fade too.
  scroll->setContentOffsetAnimated({0, 0}, true);
  gen.wait(0.1);
  EXPECT_EQ(bar->alpha(), 1);
  gen.tap({160, 240});
  gen.wait(UIScrollView::kIndicatorFadeDelay + UIScrollView::kIndicatorFadeDuration);
  EXPECT_EQ(bar->alpha(), 0);

  // Flags off: no bar, also for a table (whose flags are the scroll view's).
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
  table->setContentSize({640, 2000});
  window->addSubview(table);
  table->setShowsVerticalScrollIndicator(false);
  table->flashScrollIndicators();
  EXPECT_TRUE(table->verticalScrollIndicator()->isHidden());
  EXPECT_FALSE(table->horizontalScrollIndicator()->isHidden());
  EXPECT_EQ(table->horizontalScrollIndicator()->frame().size.width, (320 - 2 * UIScrollView::kIndicatorMargin) / 2)
      << "along the whole width: no vertical bar in the corner";
}

TEST_F(UIScrollViewTest, AStatusBarTapScrollsTheOneScrollViewThatScrollsToTop) {
  gen = UIEventGenerator(window);
  auto other = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 100));
  other->setContentSize({320, 1000});
  window->addSubview(other);
  struct Case {
    const char *name;
    bool otherScrollsToTop, otherHidden, agrees, scrolls;
  } cases[] = {
      {"two would scroll: neither does", true, false, true, false},
      {"the other does not scroll to top", false, false, true, true},
      {"the other is hidden", true, true, true, true},
      {"the delegate refuses", false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setContentInset(UIEdgeInsetsMake(20, 0, 0, 0));
    scroll->setContentOffset({0, 500});
    other->setContentOffset({0, 300});
    other->setScrollsToTop(c.otherScrollsToTop);
    other->setHidden(c.otherHidden);
    delegate->scrollsToTop = c.agrees;
    delegate->log.clear();
    EXPECT_EQ(UIScrollView::scrollToTopForStatusBarTapInWindow(window), c.scrolls);
    gen.wait(1);
    EXPECT_EQ(scroll->contentOffset().y, c.scrolls ? -20 : 500);
    EXPECT_EQ(other->contentOffset().y, 300);
    EXPECT_EQ(delegate->log.contains("shouldScrollToTop"), c.otherHidden || !c.otherScrollsToTop);
    if (c.scrolls) {
      EXPECT_TRUE(delegate->log.contains("endAnimation")) << "it animates";
    }
  }
}

TEST_F(UIScrollViewTest, AnInsetChangeInAnAnimationBlockMovesRestingContentBackFromWhereItShows) {
  gen = UIEventGenerator(window);
  // The keyboard leaves: the bottom inset goes back to zero over 0.33 s from the current state.
  scroll->setContentInset(UIEdgeInsetsMake(0, 0, 216, 0));
  scroll->setContentOffset({0, 2000 + 216 - 480});
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
                                                              [&] { scroll->setContentInset(UIEdgeInsetsZero); }, {});
  EXPECT_EQ(scroll->contentOffset().y, 2000 - 480) << "the offset is the new one at once";
  gen.wait(0.165);
  const CGFloat shown = scroll->layer()->presentationLayer()->bounds().origin.y;
  EXPECT_GT(shown, 2000 - 480);
  EXPECT_LT(shown, 2000 + 216 - 480);
  // Set again half-way, the bottom inset grows back; beginning from what shows, nothing jumps.
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
      [&] { scroll->setContentInset(UIEdgeInsetsMake(0, 0, 100, 0)); }, {});
  EXPECT_EQ(scroll->contentOffset().y, 2000 - 480) << "inside the new edges: it stays";
  gen.wait(1);
  EXPECT_EQ(scroll->layer()->presentationLayer()->bounds().origin.y, 2000 - 480);

  // Content that fits goes to the top inset; content a finger holds is left alone.
  scroll->setContentSize({320, 300});
  scroll->setContentOffset({0, 0});
  scroll->setContentInset(UIEdgeInsetsMake(64, 0, 0, 0));
  EXPECT_EQ(scroll->contentOffset().y, -64);
  scroll->setAlwaysBounceVertical(true);
  gen.touchDown({160, 200});
  for (int i = 1; i <= 5; ++i) {
    gen.wait(0.03);
    gen.touchMove({160, 200 + 20.0 * i});
  }
  const CGFloat pulled = scroll->contentOffset().y;
  scroll->setContentInset(UIEdgeInsetsZero);
  EXPECT_EQ(scroll->contentOffset().y, pulled);
  gen.touchUp({160, 300});
}

TEST_F(UIScrollViewTest, TwoFingersPinchTheZoomingViewAroundThePointBetweenThem) {
  gen = UIEventGenerator(window);
  auto photo = std::make_shared<UIView>(CGRectMake(0, 0, 1000, 1000));
  scroll->addSubview(photo);
  scroll->setContentSize({1000, 1000});
  scroll->setMinimumZoomScale(0.25);
  scroll->setMaximumZoomScale(2);
  delegate->zoomView = photo;
  scroll->setZoomScale(0.5);
  scroll->setContentOffset({0, 0});
  const CGPoint centre{160, 240};
  const CGPoint under = photo->convertPointFromView(centre, nullptr);
  EXPECT_EQ(under, CGPointMake(320, 480));

  struct Case {
    const char *name;
    CGFloat from, to;
    bool bounces;
    CGFloat during, after; // zoom scales while the fingers are down and once they have lifted
  } cases[] = {
      // Ten points a step: the pinch begins after the first, and scales from there.
      {"twice as far apart", 100, 220, true, 1, 1},
      {"past the maximum, springing back", 100, 800, true, 0, 2},
      {"past the maximum, held at it", 100, 800, false, 2, 2},
      {"together, past the minimum", 200, 20, true, 0, 0.25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setBouncesZoom(c.bounces);
    scroll->setZoomScale(0.5);
    scroll->setContentOffset({0, 0});
    delegate->log.clear();
    gen.pinch(centre, c.from, c.to, int(std::abs(c.to - c.from) / 10), 0.3, false);
    EXPECT_TRUE(scroll->isZooming());
    const CGFloat during = scroll->zoomScale();
    if (c.during > 0) {
      EXPECT_NEAR(during, c.during, 1e-9);
    } else if (c.to > c.from) {
      EXPECT_GT(during, 2) << "gives a little past the limit";
    } else
      EXPECT_LT(during, 0.25);
    if (c.during == 1) {
      // The photo's point between the fingers stays there.
      const CGPoint now = photo->convertPointFromView(centre, nullptr);
      EXPECT_NEAR(now.x, under.x, 1e-6);
      EXPECT_NEAR(now.y, under.y, 1e-6);
      EXPECT_EQ(scroll->contentSize(), CGSizeMake(1000, 1000));
    }
    EXPECT_TRUE(delegate->log.contains("zoom"));
    gen.touchUp({centre.x - c.to / 2, centre.y}, 1);
    gen.touchUp({centre.x + c.to / 2, centre.y}, 2);
    gen.wait(1);
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_NEAR(scroll->zoomScale(), c.after, 1e-9);
    EXPECT_NEAR(scroll->contentSize().width, 1000 * c.after, 1e-9);
    const CGPoint at = scroll->contentOffset(), low = scroll->minimumContentOffset(),
                  high = scroll->maximumContentOffset();
    EXPECT_TRUE(at.x >= low.x && at.x <= high.x && at.y >= low.y && at.y <= high.y) << "back inside the edges";
  }

  // A finger left down after the other lifts drags on from where the pinch left the content.
  scroll->setZoomScale(0.5);
  scroll->setContentOffset({0, 0});
  gen.pinch(centre, 100, 220, 12, 0.3, false);
  gen.touchUp({centre.x + 110, centre.y}, 2);
  const CGPoint left = scroll->contentOffset();
  const CGFloat zoom = scroll->zoomScale();
  for (int i = 1; i <= 5; ++i) {
    gen.wait(0.03);
    gen.touchMove({centre.x - 110, centre.y - 12.0 * i}, 1);
  }
  EXPECT_EQ(scroll->zoomScale(), zoom);
  EXPECT_GT(scroll->contentOffset().y, left.y + 40);
  EXPECT_LE(scroll->contentOffset().y, left.y + 60);
  EXPECT_EQ(scroll->contentOffset().x, left.x);
  gen.wait(0.2);
  gen.touchUp({centre.x - 110, centre.y - 60}, 1);

  // Limits that leave no room to zoom: fingers do nothing.
  scroll->setMaximumZoomScale(0.25);
  scroll->setZoomScale(0.25);
  gen.pinch(centre, 100, 200, 10, 0.3, false);
  EXPECT_FALSE(scroll->isZooming());
  gen.touchUp({110, 240}, 1);
  gen.touchUp({210, 240}, 2);
  EXPECT_EQ(scroll->zoomScale(), 0.25);
}

namespace {

// A hundred plain rows; keeps the velocity a drag ends with.
class VelocityRows : public UITableViewDataSource, public UITableViewDelegate {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return 100; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    return cell ? cell : std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
  }
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &, CGPoint v,
                                                                CGPoint *) override {
    velocity = v;
  }
  CGPoint velocity;
};

} // namespace

// A flick's speed is the least-squares slope of the last tenth of a second of samples, by their
// own time stamps however irregular they come, and capped; scroll views and tables alike.
TEST_F(UIScrollViewTest, FlickVelocityFitsTheLastSamplesByTheirTimeStamps) {
  struct Drag {
    const char *name;
    std::vector<std::pair<NSTimeInterval, CGFloat>> steps; // seconds since the last sample, points up
    CGFloat expected;                                      // points a second
    CGFloat tolerance;
    bool bursts = false; // handled three at a time, each with its own event time
  };
  std::vector<std::pair<NSTimeInterval, CGFloat>> late(18, {0.016, 1.6});
  late[16] = {0.031, 1.6}; // the one before the last came late, the last 1 ms after it
  late[17] = {0.001, 1.6};
  std::vector<std::pair<NSTimeInterval, CGFloat>> whole; // 430 pt/s, on whole points, 28 ms then 4 ms
  NSTimeInterval t = 0;
  CGFloat y = 0;
  for (int i = 0; i < 16; ++i) {
    t += i % 2 ? 0.004 : 0.028;
    const CGFloat next = std::round(430 * t);
    whole.push_back({i % 2 ? 0.004 : 0.028, next - y});
    y = next;
  }
  std::vector<std::pair<NSTimeInterval, CGFloat>> slowing(12, {0.016, 16});
  slowing.insert(slowing.end(), 10, {0.016, 1.6});
  std::vector<std::pair<NSTimeInterval, CGFloat>> irregular;
  for (const int ms : {8, 16, 4, 24, 1, 12, 16, 9, 2, 20})
    irregular.push_back({ms / 1000.0, 0.3 * ms});
  const std::vector<Drag> drags = {
      {"a late sample", late, 100, 15},
      {"whole points at uneven times", whole, 430, 15},
      {"slowing before the lift", slowing, 100, 2},
      {"uneven but steady", irregular, 300, 1},
      {"faster than the cap", std::vector<std::pair<NSTimeInterval, CGFloat>>(5, {0.008, 80}),
       UIPanGestureRecognizer::kMaximumVelocity, 1},
      {"handled in bursts", std::vector<std::pair<NSTimeInterval, CGFloat>>(12, {0.016, 4}), 250, 1, true},
  };
  gen = UIEventGenerator(window);
  auto drive = [&](const Drag &d) {
    CGFloat at = 400;
    gen.touchDown({160, at});
    NSTimeInterval stamp = NSClock::monotonicNow();
    std::vector<platform::TouchPoint> pending;
    for (const auto &[dt, dy] : d.steps) {
      stamp += dt;
      at -= dy;
      pending.push_back({1, UITouchPhaseMoved, {160, at}, stamp});
      if (d.bursts && pending.size() < 3) continue;
      gen.wait(std::max(0.0, stamp - NSClock::monotonicNow()));
      for (const platform::TouchPoint &p : pending)
        gen.sendTouches({p});
      pending.clear();
    }
    gen.touchUp({160, at});
  };
  for (const Drag &d : drags) {
    scroll->setContentOffset({0, 0});
    drive(d);
    EXPECT_NEAR(delegate->velocity.y * 1000, d.expected, d.tolerance) << "scroll view: " << d.name;
    gen.wait(10);

    auto rows = std::make_shared<VelocityRows>();
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    table->layoutIfNeeded();
    drive(d);
    EXPECT_NEAR(rows->velocity.y * 1000, d.expected, d.tolerance) << "table: " << d.name;
    gen.wait(10);
    table->removeFromSuperview();
  }
}

// While a scroll view tracks a finger the main loop runs in the tracking mode: timers of the
// default mode wait until the finger lifts, common-mode ones fire.
TEST_F(UIScrollViewTest, DefaultModeTimersWaitWhileAScrollViewTracks) {
  gen = UIEventGenerator(window);
  int plainFired = 0, commonFired = 0;
  auto plain = NSTimer::scheduledTimerWithTimeInterval(0.1, false, [&](const NSTimerPtr &) { ++plainFired; });
  auto common = NSTimer::timerWithTimeInterval(0.1, false, [&](const NSTimerPtr &) { ++commonFired; });
  NSRunLoop::mainRunLoop()->addTimer(common, NSRunLoopCommonModes);
  gen.touchDown({160, 400});
  EXPECT_EQ(NSRunLoop::mainRunLoop()->currentMode(), QString()) << "a still finger is not a drag";
  gen.touchMove({160, 300});
  EXPECT_EQ(NSRunLoop::mainRunLoop()->currentMode(), UITrackingRunLoopMode);
  gen.wait(0.2);
  EXPECT_EQ(plainFired, 0);
  EXPECT_EQ(commonFired, 1);
  gen.touchUp({160, 300});
  EXPECT_EQ(NSRunLoop::mainRunLoop()->currentMode(), QString());
  gen.wait(0);
  EXPECT_EQ(plainFired, 1) << "due while the finger was down";
}

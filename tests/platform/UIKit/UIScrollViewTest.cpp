#include "TouchWindowTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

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

  std::optional<CGPoint> moveTarget;
  UIViewPtr zoomView;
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
    if (c.bounces)
      EXPECT_GT(furthest, 1520) << "overshoots first";
    else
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
  struct Case {
    const char *name;
    bool overridesCancel;
    bool canCancel;
    bool onControl;
    bool scrolls;
  } cases[] = {
      {"on a plain view", false, true, false, true},
      {"on a control", false, true, true, false},
      {"on a control, cancelling overridden", true, true, true, true},
      {"content touches never cancelled", true, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    scroll = c.overridesCancel ? UIScrollViewPtr(make<TouchesCancellingScrollView>()) : make<UIScrollView>();
    scroll->setCanCancelContentTouches(c.canCancel);
    UIViewPtr content = c.onControl ? UIViewPtr(std::make_shared<UIButton>(CGRectMake(0, 200, 320, 250)))
                                    : std::make_shared<UIView>(CGRectMake(0, 200, 320, 250));
    scroll->addSubview(content);
    gen = UIEventGenerator(window);
    restingDrag({160, 400}, {160, 300});
    EXPECT_EQ(scroll->contentOffset().y != 0, c.scrolls);
  }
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
      {"already visible", 100, {}, {0, 200, 10, 50}, 100},
      {"below", 0, {}, {0, 600, 10, 50}, 170},
      {"above", 500, {}, {0, 100, 10, 50}, 100},
      {"below, bottom inset", 0, {0, 0, 44, 0}, {0, 600, 10, 50}, 214},
      {"above, top inset", 500, {64, 0, 0, 0}, {0, 100, 10, 50}, 36},
      {"past the end is clamped", 0, {}, {0, 1990, 10, 50}, 1520},
      {"taller than the view shows its top", 0, {}, {0, 600, 10, 900}, 600},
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
  scroll->scrollRectToVisibleAnimated({0, 600, 10, 50}, true);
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

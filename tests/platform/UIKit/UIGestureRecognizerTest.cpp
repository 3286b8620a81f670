#include "LumoraTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UISwipeGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

const char *stateName(UIGestureRecognizerState s) {
  static const char *names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
  return names[s];
}

// Takes any action and notes "action state".
class ActionLog : public UIActionTarget {
public:
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const UIEventPtr &) override {
    auto r = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    log << action + u' ' + QString::fromLatin1(stateName(r->state()));
    if (onAction) onAction(r);
    return true;
  }
  QStringList log;
  std::function<void(const UIGestureRecognizerPtr &)> onAction;
};

// Notes the touches it hears as "began", "ended", ...
class TouchView : public UIView {
public:
  TouchView(CGRect frame, QStringList *log) : UIView(frame), m_log(log) {}
  void touchesBeganWithEvent(const UITouchSet &, const UIEventPtr &) override { m_log->append("view began"); }
  void touchesMovedWithEvent(const UITouchSet &, const UIEventPtr &) override { m_log->append("view moved"); }
  void touchesEndedWithEvent(const UITouchSet &, const UIEventPtr &) override { m_log->append("view ended"); }
  void touchesCancelledWithEvent(const UITouchSet &, const UIEventPtr &) override { m_log->append("view cancelled"); }

private:
  QStringList *m_log;
};

class Delegate : public UIGestureRecognizerDelegate {
public:
  bool gestureRecognizerShouldBegin(const UIGestureRecognizerPtr &) override { return shouldBegin; }
  bool shouldReceiveTouch(const UIGestureRecognizerPtr &, const UITouchPtr &) override { return receive; }
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &,
                                                          const UIGestureRecognizerPtr &) override {
    return simultaneous;
  }
  bool shouldBegin = true, receive = true, simultaneous = false;
};

class UIGestureRecognizerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    view = std::make_shared<TouchView>(CGRectMake(0, 0, 320, 480), &viewLog);
    window->addSubview(view);
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  template <typename R> std::shared_ptr<R> add(const QString &action, const UIViewPtr &on = nullptr) {
    auto r = std::make_shared<R>(target, action);
    (on ? on : view)->addGestureRecognizer(r);
    return r;
  }

  QStringList viewLog;
  UIWindowPtr window;
  std::shared_ptr<TouchView> view;
  std::shared_ptr<ActionLog> target = std::make_shared<ActionLog>();
};

TEST_F(UIGestureRecognizerTest, ATapRecognisesAtTheLiftAndCancelsTheViewsTouchUnlessToldNot) {
  auto tap = add<UITapGestureRecognizer>(QStringLiteral("tapped:"));
  UIEventGenerator gen(window);
  gen.tap({50, 50});
  EXPECT_EQ(target->log, QStringList({"tapped: ended"}));
  EXPECT_EQ(viewLog, QStringList({"view began", "view cancelled"}));
  EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible) << "reset once the finger is up";
  EXPECT_EQ(tap->locationInView(view).x, 50);

  target->log.clear();
  viewLog.clear();
  tap->setCancelsTouchesInView(false);
  gen.tap({60, 60});
  EXPECT_EQ(target->log, QStringList({"tapped: ended"}));
  EXPECT_EQ(viewLog, QStringList({"view began", "view ended"}));

  target->log.clear();
  gen.drag({50, 50}, {50, 80}, 3, 0.05); // moved too far
  EXPECT_TRUE(target->log.isEmpty());
}

TEST_F(UIGestureRecognizerTest, ASingleTapWaitsForTheDoubleTapToFail) {
  auto single = add<UITapGestureRecognizer>(QStringLiteral("single:"));
  auto twice = add<UITapGestureRecognizer>(QStringLiteral("double:"));
  twice->setNumberOfTapsRequired(2);
  single->requireGestureRecognizerToFail(twice);
  UIEventGenerator gen(window);

  gen.tap({50, 50});
  EXPECT_TRUE(target->log.isEmpty()) << "waits for the second tap";
  EXPECT_EQ(viewLog, QStringList({"view began"})) << "the view's end waits too";
  gen.wait(UITapGestureRecognizer::kTapInterval + 0.01);
  EXPECT_EQ(target->log, QStringList({"single: ended"}));
  EXPECT_EQ(viewLog, QStringList({"view began", "view cancelled"}));

  target->log.clear();
  gen.doubleTap({50, 50});
  gen.wait(1);
  EXPECT_EQ(target->log, QStringList({"double: ended"}));
  EXPECT_EQ(single->state(), UIGestureRecognizerStatePossible);
  EXPECT_EQ(twice->state(), UIGestureRecognizerStatePossible);

  target->log.clear();
  gen.tap({50, 50});
  gen.wait(1);
  EXPECT_EQ(target->log, QStringList({"single: ended"})) << "both were reset for the next gesture";
}

TEST_F(UIGestureRecognizerTest, ALiftedFingersEndWaitsUntilTheRecogniserFails) {
  auto twice = add<UITapGestureRecognizer>(QStringLiteral("double:"));
  twice->setNumberOfTapsRequired(2);
  UIEventGenerator gen(window);
  gen.tap({50, 50});
  EXPECT_EQ(viewLog, QStringList({"view began"}));
  gen.wait(UITapGestureRecognizer::kTapInterval + 0.01);
  EXPECT_EQ(viewLog, QStringList({"view began", "view ended"}));
  viewLog.clear();
  twice->setDelaysTouchesEnded(false);
  gen.tap({50, 50});
  EXPECT_EQ(viewLog, QStringList({"view began", "view ended"}));
  gen.wait(1);
  EXPECT_TRUE(target->log.isEmpty());
}

TEST_F(UIGestureRecognizerTest, LongPressBeginsAfterItsDurationWithinItsMovement) {
  auto press = add<UILongPressGestureRecognizer>(QStringLiteral("held:"));
  press->setMinimumPressDuration(0.016);
  press->setAllowableMovement(30);
  UIEventGenerator gen(window);
  gen.touchDown({100, 100});
  gen.wait(0.01);
  gen.touchMove({120, 100}); // within 30 points
  EXPECT_TRUE(target->log.isEmpty());
  gen.wait(0.01);
  EXPECT_EQ(target->log, QStringList({"held: began"}));
  gen.touchMove({200, 100});
  gen.touchUp({200, 100});
  EXPECT_EQ(target->log, QStringList({"held: began", "held: changed", "held: ended"}));

  target->log.clear();
  gen.tap({100, 100}); // a tap rests 0.05 s: long enough
  EXPECT_EQ(target->log, QStringList({"held: began", "held: ended"}));

  target->log.clear();
  press->setMinimumPressDuration(0.5);
  gen.tap({100, 100});
  gen.drag({100, 100}, {100, 140}, 2, 0.02);
  gen.wait(1);
  EXPECT_TRUE(target->log.isEmpty()) << "lifted too soon, then moved too far";
}

TEST_F(UIGestureRecognizerTest, PanTranslationFollowsTheFingerAndCanBeSet) {
  auto pan = add<UIPanGestureRecognizer>(QStringLiteral("panned:"));
  std::vector<CGPoint> translations;
  target->onAction = [&](const UIGestureRecognizerPtr &r) {
    auto p = std::static_pointer_cast<UIPanGestureRecognizer>(r);
    translations.push_back(p->translationInView(view));
    if (r->state() == UIGestureRecognizerStateBegan) p->setTranslationInView({0, 0}, view);
  };
  UIEventGenerator gen(window);
  gen.drag({100, 100}, {160, 100}, 4, 0.2); // 15 points a step
  EXPECT_EQ(target->log,
            QStringList({"panned: began", "panned: changed", "panned: changed", "panned: changed", "panned: ended"}));
  ASSERT_EQ(translations.size(), 5u);
  EXPECT_EQ(translations[0].x, 15);
  EXPECT_EQ(translations[1].x, 15) << "counted from where it was set to zero";
  EXPECT_EQ(translations[3].x, 45);
  EXPECT_EQ(viewLog, QStringList({"view began", "view cancelled"}));
}

struct SwipeCase {
  const char *name;
  NSUInteger direction, touches;
  CGPoint from, to;
  int fingers;
  bool recognised;
};

class UISwipeTest : public UIGestureRecognizerTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(UISwipeTest, Strokes) {
  const SwipeCase c = GetParam();
  auto swipe = add<UISwipeGestureRecognizer>(QStringLiteral("swiped:"));
  swipe->setDirection(c.direction);
  swipe->setNumberOfTouchesRequired(c.touches);
  UIEventGenerator(window).swipe(c.from, c.to, c.fingers);
  EXPECT_EQ(target->log.size(), c.recognised ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UISwipeTest,
    ::testing::Values(SwipeCase{"right", UISwipeGestureRecognizerDirectionRight, 1, {50, 200}, {250, 200}, 1, true},
                      SwipeCase{"twoLeft", UISwipeGestureRecognizerDirectionLeft, 2, {250, 200}, {50, 200}, 2, true},
                      SwipeCase{"oneOfTwo", UISwipeGestureRecognizerDirectionLeft, 2, {250, 200}, {50, 200}, 1, false},
                      SwipeCase{"wrongWay", UISwipeGestureRecognizerDirectionRight, 1, {250, 200}, {50, 200}, 1, false},
                      SwipeCase{"slanted", UISwipeGestureRecognizerDirectionRight, 1, {50, 100}, {200, 250}, 1, false},
                      SwipeCase{"short", UISwipeGestureRecognizerDirectionRight, 1, {50, 200}, {70, 200}, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UIGestureRecognizerTest, TheFirstToBeginMakesItsRivalsFailUnlessTheyRunTogether) {
  auto inner = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
  view->addSubview(inner);
  auto innerPan = add<UIPanGestureRecognizer>(QStringLiteral("inner:"), inner);
  auto outerPan = add<UIPanGestureRecognizer>(QStringLiteral("outer:"));
  UIEventGenerator gen(window);
  gen.drag({50, 50}, {100, 50}, 2, 0.1);
  EXPECT_EQ(target->log, QStringList({"inner: began", "inner: changed", "inner: ended"}));

  target->log.clear();
  auto delegate = std::make_shared<Delegate>();
  delegate->simultaneous = true;
  outerPan->setDelegate(delegate);
  gen.drag({50, 50}, {100, 50}, 2, 0.1);
  EXPECT_EQ(target->log, QStringList({"inner: began", "outer: began", "inner: changed", "outer: changed",
                                      "inner: ended", "outer: ended"}));
}

TEST_F(UIGestureRecognizerTest, DelegateKeepsTouchesAwayOrStopsTheBeginning) {
  auto tap = add<UITapGestureRecognizer>(QStringLiteral("tapped:"));
  auto delegate = std::make_shared<Delegate>();
  tap->setDelegate(delegate);
  UIEventGenerator gen(window);
  delegate->receive = false;
  gen.tap({10, 10});
  delegate->receive = true;
  delegate->shouldBegin = false;
  gen.tap({10, 10});
  EXPECT_TRUE(target->log.isEmpty());
  EXPECT_EQ(viewLog, QStringList({"view began", "view ended", "view began", "view ended"}));
  tap->setEnabled(false);
  delegate->shouldBegin = true;
  gen.tap({10, 10});
  EXPECT_TRUE(target->log.isEmpty()) << "disabled";
}

// Sets its own state as a touch comes down: fails unless another finger is down already.
class SecondFinger : public UIGestureRecognizer {
public:
  using UIGestureRecognizer::UIGestureRecognizer;
  void touchesBeganWithEvent(const UITouchSet &touches, const UIEventPtr &event) override {
    setState(event->allTouches().size() > touches.size() ? UIGestureRecognizerStateBegan
                                                         : UIGestureRecognizerStateFailed);
  }
};

TEST_F(UIGestureRecognizerTest, ASubclassSetsItsOwnState) {
  auto r = add<SecondFinger>(QStringLiteral("second:"));
  r->setCancelsTouchesInView(false);
  UIEventGenerator gen(window);
  gen.tap({10, 10});
  EXPECT_TRUE(target->log.isEmpty());
  gen.touchDown({10, 10}, 1);
  gen.touchDown({100, 10}, 2);
  EXPECT_TRUE(target->log.isEmpty()) << "failed with the first finger, until both lift";
  gen.touchUp({100, 10}, 2);
  gen.touchUp({10, 10}, 1);
  r->setCancelsTouchesInView(true);
  gen.touchDown({10, 10}, 1);
  gen.touchUp({10, 10}, 1);
  EXPECT_TRUE(target->log.isEmpty());
  EXPECT_EQ(r->state(), UIGestureRecognizerStatePossible);
}

struct RemovalCase {
  const char *name;
  bool pan;
};

class UIGestureRemovalTest : public UIGestureRecognizerTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(UIGestureRemovalTest, ARecogniserRemovedInItsOwnActionHearsNoMore) {
  UIGestureRecognizerPtr r;
  if (GetParam().pan)
    r = add<UIPanGestureRecognizer>(QStringLiteral("a:"));
  else
    r = add<UITapGestureRecognizer>(QStringLiteral("a:"));
  target->onAction = [&](const UIGestureRecognizerPtr &g) { view->removeGestureRecognizer(g); };
  UIEventGenerator gen(window);
  gen.drag({50, 50}, {50, 50}, 1, 0.01); // a tap for the tap, nothing for the pan
  gen.drag({50, 50}, {150, 50}, 4, 0.1);
  gen.tap({50, 50});
  EXPECT_EQ(target->log.size(), 1) << target->log.join(u'|').toStdString();
  EXPECT_TRUE(view->gestureRecognizers().empty());
  EXPECT_EQ(r->view(), nullptr);
  EXPECT_EQ(r->state(), UIGestureRecognizerStatePossible);
}

INSTANTIATE_TEST_SUITE_P(Cases, UIGestureRemovalTest,
                         ::testing::Values(RemovalCase{"tap", false}, RemovalCase{"pan", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UIGestureRecognizerTest, AViewLeavingMidGestureCancelsItsRecognisers) {
  auto inner = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
  view->addSubview(inner);
  add<UIPanGestureRecognizer>(QStringLiteral("pan:"), inner);
  UIEventGenerator gen(window);
  gen.touchDown({50, 50});
  gen.touchMove({80, 50});
  inner->removeFromSuperview();
  gen.touchMove({120, 50});
  gen.touchUp({120, 50});
  EXPECT_EQ(target->log, QStringList({"pan: began", "pan: cancelled"}));
}

TEST_F(UIGestureRecognizerTest, DelayedBeginningsReachTheViewOnlyAfterFailure) {
  auto press = add<UILongPressGestureRecognizer>(QStringLiteral("held:"));
  press->setDelaysTouchesBegan(true);
  UIEventGenerator gen(window);
  gen.touchDown({50, 50});
  EXPECT_TRUE(viewLog.isEmpty());
  gen.touchUp({50, 50}); // too soon: the press fails and the view hears it all
  EXPECT_EQ(viewLog, QStringList({"view began", "view ended"}));
  viewLog.clear();
  gen.longPress({50, 50});
  EXPECT_TRUE(viewLog.isEmpty()) << "recognised: the view never heard of the touch";
  EXPECT_EQ(target->log, QStringList({"held: began", "held: ended"}));
}

} // namespace

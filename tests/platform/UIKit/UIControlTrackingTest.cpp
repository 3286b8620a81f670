#include "LumoraTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

const std::pair<UIControlEvents, const char *> kEventNames[] = {
    {UIControlEventTouchDown, "down"},         {UIControlEventTouchDownRepeat, "repeat"},
    {UIControlEventTouchDragInside, "inside"}, {UIControlEventTouchDragOutside, "outside"},
    {UIControlEventTouchDragEnter, "enter"},   {UIControlEventTouchDragExit, "exit"},
    {UIControlEventTouchUpInside, "upInside"}, {UIControlEventTouchUpOutside, "upOutside"},
    {UIControlEventTouchCancel, "cancel"},
};

// Logs every touch event it is sent, and the tracking calls.
class EventLog : public UIActionTarget {
public:
  QStringList log;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                       const std::shared_ptr<UIEvent> &) override {
    log.append(action);
    return true;
  }
  // Drag noise left out: what matters is the order of the rest.
  QStringList withoutDrags() const {
    QStringList out;
    for (const QString &s : log)
      if (s != u"inside" && s != u"outside") out.append(s);
    return out;
  }
};

class Tracked : public UIControl {
public:
  using UIControl::UIControl;
  QStringList *log = nullptr;
  bool begins = true;
  std::function<void()> onContinue;
  bool beginTrackingWithTouch(const UITouchPtr &t, const UIEventPtr &e) override {
    log->append(QStringLiteral("begin"));
    UIControl::beginTrackingWithTouch(t, e);
    return begins;
  }
  bool continueTrackingWithTouch(const UITouchPtr &, const UIEventPtr &) override {
    if (onContinue) onContinue();
    return true;
  }
  void endTrackingWithTouch(const UITouchPtr &, const UIEventPtr &) override {
    log->append(isTracking() ? QStringLiteral("end tracking") : QStringLiteral("end"));
  }
  void cancelTrackingWithEvent(const UIEventPtr &) override { log->append(QStringLiteral("cancel tracking")); }
};

class UIControlTrackingTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    control = std::make_shared<Tracked>(CGRectMake(100, 100, 100, 40));
    control->log = &events->log;
    window->addSubview(control);
    for (const auto &[event, name] : kEventNames)
      control->addTargetActionForControlEvents(events, QString::fromLatin1(name), event);
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  UIWindowPtr window;
  std::shared_ptr<Tracked> control;
  std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
};

TEST_F(UIControlTrackingTest, TapFiresUpInsideOnce) {
  UIEventGenerator(window).tapView(control);
  EXPECT_EQ(events->log, QStringList({"begin", "down", "end tracking", "upInside"}));
  EXPECT_FALSE(control->isHighlighted());
  EXPECT_FALSE(control->isTracking());
}

TEST_F(UIControlTrackingTest, OutAndBackThenFarOut) {
  UIEventGenerator gen(window);
  gen.touchDown({150, 120});
  EXPECT_TRUE(control->isHighlighted());
  EXPECT_TRUE(control->isTracking());
  gen.touchMove({150, 200}); // 40 below: within the slop, still inside
  EXPECT_TRUE(control->isTouchInside());
  gen.touchMove({150, 260}); // 120 below: out
  EXPECT_FALSE(control->isTouchInside());
  EXPECT_FALSE(control->isHighlighted());
  gen.touchMove({150, 130}); // back
  gen.touchUp({150, 130});
  EXPECT_EQ(events->withoutDrags(), QStringList({"begin", "down", "exit", "enter", "end tracking", "upInside"}));

  events->log.clear();
  advance(1); // not a second tap
  gen.touchDown({150, 120});
  gen.touchMove({150, 400});
  gen.touchUp({150, 400});
  EXPECT_EQ(events->withoutDrags(), QStringList({"begin", "down", "exit", "end tracking", "upOutside"}));
}

TEST_F(UIControlTrackingTest, SecondQuickTapRepeatsAndRefusedTrackingStillSendsTouchEvents) {
  UIEventGenerator(window).doubleTap({150, 120});
  EXPECT_EQ(events->log.count(QStringLiteral("repeat")), 1);
  EXPECT_EQ(events->log.count(QStringLiteral("upInside")), 2);

  // Begin answered NO: no continue or end, the touch events still come.
  events->log.clear();
  advance(1);
  control->begins = false;
  bool continued = false;
  control->onContinue = [&] { continued = true; };
  UIEventGenerator(window).drag({150, 120}, {160, 125}, 3);
  EXPECT_FALSE(continued);
  EXPECT_EQ(events->withoutDrags(), QStringList({"begin", "down", "upInside"}));
}

struct InterruptCase {
  const char *name;
  std::function<void(Tracked &)> interrupt;
};

class UIControlInterruptTest : public UIControlTrackingTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(UIControlInterruptTest, CancelsAndNeverFiresUpInside) {
  UIEventGenerator gen(window);
  gen.touchDown({150, 120});
  gen.touchMove({152, 121});
  GetParam().interrupt(*control);
  gen.touchMove({154, 122});
  gen.touchUp({154, 122});
  EXPECT_EQ(events->withoutDrags(), QStringList({"begin", "down", "cancel tracking", "cancel"}));
  EXPECT_FALSE(control->isTracking());
  EXPECT_FALSE(control->isHighlighted());

  // The next touch is tracked afresh (once the control can take touches again).
  control->setHidden(false);
  control->setEnabled(true);
  if (!control->window()) window->addSubview(control);
  events->log.clear();
  advance(1);
  gen.tap({150, 120});
  EXPECT_EQ(events->log, QStringList({"begin", "down", "end tracking", "upInside"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UIControlInterruptTest,
                         ::testing::Values(InterruptCase{"hidden", [](Tracked &c) { c.setHidden(true); }},
                                           InterruptCase{"disabled", [](Tracked &c) { c.setEnabled(false); }},
                                           InterruptCase{"removed", [](Tracked &c) { c.removeFromSuperview(); }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UIControlTrackingTest, DisabledControlLetsTouchesThroughAndNilTargetsWalkTheChain) {
  control->setEnabled(false);
  EXPECT_EQ(window->hitTestWithEvent({150, 120}, nullptr), window);
  control->setEnabled(true);

  // A nil-target action goes up from the control when nothing is first responder.
  class Catcher : public UIView {
  public:
    using UIView::UIView;
    QStringList caught;
    bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                         const std::shared_ptr<UIEvent> &) override {
      caught.append(action);
      return true;
    }
  };
  auto holder = std::make_shared<Catcher>(CGRectMake(0, 0, 320, 480));
  window->addSubview(holder);
  holder->addSubview(control);
  control->addTargetActionForControlEvents(nullptr, QStringLiteral("chained:"), UIControlEventTouchUpInside);
  EXPECT_EQ(control->allTargets().back(), nullptr);
  UIEventGenerator(window).tapView(control);
  EXPECT_EQ(holder->caught, QStringList({"chained:"}));
}

} // namespace

#include "LumoraTest.h"

#include "UIKit/UIApplicationDelegate.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyCommand.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSNotificationCenter.h"

#include <QStringList>

#include <cmath>

using namespace lumora::test;

namespace {

class UIEventTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  void TearDown() override {
    platform::resetTouches();
    platform::setSharedApplication(nullptr);
    LumoraTest::TearDown();
  }
  UIWindowPtr window;
};

QString point(CGPoint p) { return QStringLiteral("%1,%2").arg(p.x).arg(p.y); }

// Records the touches it hears, with locations in its own space.
class TouchLog : public UIView {
public:
  TouchLog(QString name, QStringList *log, CGRect frame) : UIView(frame), m_name(std::move(name)), m_log(log) {}
  void touchesBeganWithEvent(const UITouchSet &t, const UIEventPtr &e) override { note("began", t, e); }
  void touchesMovedWithEvent(const UITouchSet &t, const UIEventPtr &e) override { note("moved", t, e); }
  void touchesEndedWithEvent(const UITouchSet &t, const UIEventPtr &e) override { note("ended", t, e); }
  void touchesCancelledWithEvent(const UITouchSet &t, const UIEventPtr &e) override { note("cancelled", t, e); }
  std::vector<UITouchPtr> seen;

private:
  void note(const char *what, const UITouchSet &touches, const UIEventPtr &event) {
    QStringList parts;
    const auto self = std::static_pointer_cast<UIView>(shared_from_this());
    for (const UITouchPtr &t : touches) {
      parts << point(t->locationInView(self));
      seen.push_back(t);
      EXPECT_EQ(event->touchesForView(t->view()).empty(), false);
    }
    m_log->append(m_name + u' ' + QString::fromLatin1(what) + u' ' + parts.join(u' '));
  }
  QString m_name;
  QStringList *m_log;
};

TEST_F(UIEventTest, ATouchStaysWithItsFirstViewAndCarriesClockTime) {
  QStringList log;
  auto left = std::make_shared<TouchLog>(QStringLiteral("left"), &log, CGRectMake(10, 20, 100, 100));
  auto right = std::make_shared<TouchLog>(QStringLiteral("right"), &log, CGRectMake(150, 20, 100, 100));
  window->addSubview(left);
  window->addSubview(right);
  UIEventGenerator gen(window);
  const double start = NSClock::monotonicNow();
  gen.drag({20, 30}, {170, 40}, 2, 0.2);
  EXPECT_EQ(log, QStringList({"left began 10,10", "left moved 85,15", "left moved 160,20", "left ended 160,20"}));
  ASSERT_EQ(left->seen.size(), 4u);
  const UITouchPtr touch = left->seen.front();
  EXPECT_EQ(touch->view(), left);
  EXPECT_EQ(touch->window(), window);
  EXPECT_EQ(touch->phase(), UITouchPhaseEnded);
  EXPECT_EQ(point(touch->previousLocationInView(nullptr)), QStringLiteral("170,40"));
  EXPECT_NEAR(touch->timestamp() - start, 0.2, 1e-6);
  EXPECT_EQ(platform::touchesEvent()->allTouches().size(), 0u) << "lifted fingers leave the event";
}

TEST_F(UIEventTest, TouchesHitTurnedAndScaledViewsWhereTheyAreDrawn) {
  // A 100 × 50 view turned a quarter and doubled about its centre (150, 150) covers 100..200 by
  // 50..250 of the window; its sublayer transform-free child sits at its top-left corner.
  QStringList log;
  auto turned = std::make_shared<TouchLog>(QStringLiteral("turned"), &log, CGRectMake(100, 125, 100, 50));
  turned->setTransform(CGAffineTransformScale(CGAffineTransformMakeRotation(M_PI / 2), 2, 2));
  window->addSubview(turned);
  UIEventGenerator gen(window);
  gen.tap({190, 60});  // near the child-space origin: x 5, y 5
  gen.tap({150, 150}); // the centre
  gen.tap({95, 150});  // just outside
  ASSERT_EQ(log.size(), 4);
  const QStringList want = {"turned began 5,5", "turned began 50,25"};
  for (int i = 0; i < 2; ++i) {
    const QStringList got = log[i * 2].split(u' ');
    const QStringList exp = want[i].split(u' ');
    const QStringList g = got[2].split(u','), e = exp[2].split(u',');
    EXPECT_NEAR(g[0].toDouble(), e[0].toDouble(), 1e-9) << log[i * 2].toStdString();
    EXPECT_NEAR(g[1].toDouble(), e[1].toDouble(), 1e-9) << log[i * 2].toStdString();
  }
}

TEST_F(UIEventTest, QuickTapsAtOnePlaceCountUp) {
  QStringList log;
  auto v = std::make_shared<TouchLog>(QStringLiteral("v"), &log, CGRectMake(0, 0, 320, 480));
  window->addSubview(v);
  UIEventGenerator gen(window);
  gen.doubleTap({50, 50});
  gen.wait(1);
  gen.tap({50, 50});
  gen.wait(0.1);
  gen.tap({200, 200}); // too far from the last
  // Each touch is seen twice (began, ended).
  std::vector<NSUInteger> perTouch;
  for (std::size_t i = 0; i < v->seen.size(); i += 2)
    perTouch.push_back(v->seen[i]->tapCount());
  EXPECT_EQ(perTouch, (std::vector<NSUInteger>{1, 2, 1, 1}));
}

class RecordingApplication : public UIApplication {
public:
  void sendEvent(const UIEventPtr &event) override {
    times.push_back(event->timestamp());
    UIApplication::sendEvent(event);
  }
  std::vector<double> times;
};

TEST_F(UIEventTest, AnInstalledApplicationSeesEveryEventBeforeTheWindows) {
  auto app = std::make_shared<RecordingApplication>();
  platform::setSharedApplication(app);
  QStringList log;
  window->addSubview(std::make_shared<TouchLog>(QStringLiteral("v"), &log, CGRectMake(0, 0, 100, 100)));
  UIEventGenerator(window).tap({5, 5});
  EXPECT_EQ(app->times.size(), 2u);
  EXPECT_EQ(log.size(), 2);
  EXPECT_EQ(UIApplication::sharedApplication(), app);
}

TEST_F(UIEventTest, IgnoringIsCountedAndAnUnbalancedEndClampsAtZero) {
  QStringList log;
  window->addSubview(std::make_shared<TouchLog>(QStringLiteral("v"), &log, CGRectMake(0, 0, 100, 100)));
  UIEventGenerator gen(window);
  const auto app = UIApplication::sharedApplication();
  app->beginIgnoringInteractionEvents();
  app->beginIgnoringInteractionEvents();
  app->endIgnoringInteractionEvents();
  gen.tap({5, 5});
  EXPECT_TRUE(log.isEmpty());
  app->endIgnoringInteractionEvents();
  app->endIgnoringInteractionEvents(); // unbalanced: logged, stays at 0
  EXPECT_FALSE(app->isIgnoringInteractionEvents());
  app->beginIgnoringInteractionEvents();
  EXPECT_TRUE(app->isIgnoringInteractionEvents()) << "one begin after the extra end ignores again";
  gen.touchDown({5, 5});
  app->endIgnoringInteractionEvents();
  gen.touchUp({5, 5}); // the finger that came down while ignored stays dropped
  EXPECT_TRUE(log.isEmpty());
  gen.tap({5, 5});
  EXPECT_EQ(log, QStringList({"v began 5,5", "v ended 5,5"}));
}

TEST_F(UIEventTest, AViewLeavingTheWindowMidTouchIsCancelled) {
  QStringList log;
  auto outer = std::make_shared<TouchLog>(QStringLiteral("outer"), &log, CGRectMake(0, 0, 200, 200));
  auto inner = std::make_shared<TouchLog>(QStringLiteral("inner"), &log, CGRectMake(10, 10, 50, 50));
  outer->addSubview(inner);
  window->addSubview(outer);
  UIEventGenerator gen(window);
  gen.touchDown({20, 20});
  outer->removeFromSuperview();
  gen.touchMove({30, 30});
  gen.touchUp({30, 30});
  EXPECT_EQ(log, QStringList({"inner began 10,10", "inner cancelled 10,10"}));
}

struct ExclusiveCase {
  const char *name;
  bool firstExclusive, secondExclusive, sameView, multipleTouch;
  bool secondDelivered;
};

class UIEventExclusiveTest : public UIEventTest, public ::testing::WithParamInterface<ExclusiveCase> {};

TEST_P(UIEventExclusiveTest, SecondFinger) {
  const ExclusiveCase c = GetParam();
  QStringList log;
  auto a = std::make_shared<TouchLog>(QStringLiteral("a"), &log, CGRectMake(0, 0, 100, 100));
  auto b = std::make_shared<TouchLog>(QStringLiteral("b"), &log, CGRectMake(150, 0, 100, 100));
  a->setExclusiveTouch(c.firstExclusive);
  b->setExclusiveTouch(c.secondExclusive);
  a->setMultipleTouchEnabled(c.multipleTouch);
  window->addSubview(a);
  window->addSubview(b);
  UIEventGenerator gen(window);
  gen.touchDown({10, 10}, 1);
  const CGPoint second = c.sameView ? CGPoint{20, 20} : CGPoint{160, 10};
  gen.touchDown(second, 2);
  gen.touchUp(second, 2);
  gen.touchUp({10, 10}, 1);
  EXPECT_EQ(log.size(), c.secondDelivered ? 4 : 2) << log.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, UIEventExclusiveTest,
                         ::testing::Values(ExclusiveCase{"neither", false, false, false, false, true},
                                           ExclusiveCase{"firstExclusive", true, false, false, false, false},
                                           ExclusiveCase{"secondExclusive", false, true, false, false, false},
                                           ExclusiveCase{"sameViewSingleTouch", false, false, true, false, false},
                                           ExclusiveCase{"sameViewMultiTouch", true, false, true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Takes "go:" and records who sent it.
class Handler : public UIView {
public:
  explicit Handler(QStringList *log) : UIView(CGRectMake(0, 0, 10, 10)), m_log(log) {}
  bool canBecomeFirstResponder() const override { return true; }
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &, const UIEventPtr &) override {
    if (action != QLatin1String("go:")) return false;
    m_log->append(QStringLiteral("handled ") + action);
    return true;
  }

private:
  QStringList *m_log;
};

TEST_F(UIEventTest, NilTargetActionsWalkTheChainFromTheFirstResponder) {
  QStringList log;
  auto handler = std::make_shared<Handler>(&log);
  auto field = std::make_shared<Handler>(&log);
  auto child = std::make_shared<UIView>(CGRectMake(0, 0, 5, 5));
  window->addSubview(handler);
  handler->addSubview(child);
  const auto app = UIApplication::sharedApplication();
  EXPECT_TRUE(app->sendActionToFromForEvent(QStringLiteral("go:"), nullptr, child, nullptr)) << "from the sender";
  EXPECT_FALSE(app->sendActionToFromForEvent(QStringLiteral("stop:"), nullptr, child, nullptr));
  window->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(app->sendActionToFromForEvent(QStringLiteral("go:"), handler, child, nullptr));
  EXPECT_FALSE(app->sendActionToFromForEvent(QStringLiteral("go:"), child, nullptr, nullptr)) << "no such action";
  EXPECT_EQ(log.size(), 2);
  field->resignFirstResponder();
}

TEST_F(UIEventTest, KeyWindowAndLevels) {
  auto alert = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  alert->setWindowLevel(UIWindowLevelAlert);
  alert->makeKeyAndVisible();
  window->makeKeyAndVisible();
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_FALSE(alert->isKeyWindow());
  const auto app = UIApplication::sharedApplication();
  EXPECT_EQ(app->keyWindow(), window);
  const auto windows = app->windows();
  ASSERT_GE(windows.size(), 2u);
  EXPECT_EQ(windows.back(), alert) << "the alert level is on top";
  EXPECT_EQ(window->screen(), UIScreen::mainScreen());
}

// Takes typing, offers arrow-key commands and notes remote-control subtypes.
class Editor : public UIView, public UIKeyInput {
public:
  explicit Editor(QStringList *log) : UIView(CGRectMake(0, 0, 10, 10)), m_log(log) {}
  bool canBecomeFirstResponder() const override { return true; }
  bool hasText() const override { return !text.isEmpty(); }
  void insertText(const QString &t) override { text += t; }
  void deleteBackward() override { text.chop(1); }
  std::vector<UIKeyCommandPtr> keyCommands() const override {
    return {UIKeyCommand::keyCommandWithInputModifierFlagsAction(UIKeyInputUpArrow, 0, QStringLiteral("upArrow:")),
            UIKeyCommand::keyCommandWithInputModifierFlagsAction(QStringLiteral("f"), UIKeyModifierCommand,
                                                                 QStringLiteral("find:"))};
  }
  void remoteControlReceivedWithEvent(const UIEventPtr &event) override {
    m_log->append(QString::number(event->subtype()));
  }
  QString text;

private:
  QStringList *m_log;
};

// Takes the actions of the editor's key commands from further up the chain.
class Container : public UIView {
public:
  explicit Container(QStringList *log) : UIView(CGRectMake(0, 0, 100, 100)), m_log(log) {}
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const UIEventPtr &) override {
    if (!std::dynamic_pointer_cast<UIKeyCommand>(sender)) return false;
    m_log->append(action);
    return true;
  }

private:
  QStringList *m_log;
};

TEST_F(UIEventTest, KeysGoToKeyCommandsFirstThenToTheFirstRespondersTyping) {
  QStringList log;
  auto container = std::make_shared<Container>(&log);
  auto editor = std::make_shared<Editor>(&log);
  container->addSubview(editor);
  window->addSubview(container);
  ASSERT_TRUE(editor->becomeFirstResponder());
  UIEventGenerator gen(window);
  gen.typeText(QStringLiteral("hello"));
  gen.backspace();
  gen.pressReturn();
  gen.pressKey(UIKeyInputUpArrow);
  gen.pressKey(QStringLiteral("F"), UIKeyModifierCommand | UIKeyModifierAlphaShift);
  gen.pressKey(QStringLiteral("f"), UIKeyModifierControl); // no such command, types nothing
  gen.paste(QStringLiteral(" world"));
  EXPECT_EQ(editor->text, QStringLiteral("hell\n world"));
  EXPECT_EQ(log, QStringList({"upArrow:", "find:"}));
  editor->resignFirstResponder();
}

TEST_F(UIEventTest, RemoteControlEventsReachTheFirstResponderOrTheApplication) {
  QStringList log;
  auto editor = std::make_shared<Editor>(&log);
  window->addSubview(editor);
  ASSERT_TRUE(editor->becomeFirstResponder());
  platform::sendRemoteControlEvent(UIEventSubtypeRemoteControlPlay);
  EXPECT_TRUE(log.isEmpty()) << "only while the application receives them";
  UIKit::beginReceivingRemoteControlEvents(*UIApplication::sharedApplication());
  for (NSInteger subtype : {100, 103, 109})
    platform::sendRemoteControlEvent(UIEventSubtype(subtype));
  EXPECT_EQ(log, QStringList({"100", "103", "109"}));
  editor->resignFirstResponder();

  class Player : public UIApplication {
  public:
    void remoteControlReceivedWithEvent(const UIEventPtr &event) override {
      subtypes.push_back(event->subtype());
      EXPECT_EQ(event->type(), UIEventTypeRemoteControl);
    }
    std::vector<NSInteger> subtypes;
  };
  auto app = std::make_shared<Player>();
  platform::setSharedApplication(app);
  UIKit::beginReceivingRemoteControlEvents(*app);
  platform::sendRemoteControlEvent(UIEventSubtypeRemoteControlBeginSeekingForward);
  EXPECT_EQ(app->subtypes, (std::vector<NSInteger>{108}));
}

TEST_F(UIEventTest, ScrollWheelGoesToTheRegisteredHandler) {
  auto target = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  window->addSubview(target);
  UIViewPtr hit;
  CGPoint delta{};
  platform::setScrollWheelHandler([&](const UIViewPtr &v, CGPoint, CGPoint d) {
    hit = v;
    delta = d;
    return true;
  });
  platform::sendScrollWheel(window, {10, 10}, {0, -40});
  platform::setScrollWheelHandler({});
  EXPECT_EQ(hit, target);
  EXPECT_EQ(delta.y, -40);
}

TEST_F(UIEventTest, StatusBarScreensAndDeviceOrientation) {
  useDevice(QStringLiteral("tablet"));
  const auto app = UIApplication::sharedApplication();
  app->setStatusBarHiddenWithAnimation(true, UIStatusBarAnimationFade);
  EXPECT_TRUE(app->isStatusBarHidden());
  EXPECT_EQ(app->statusBarFrame(), CGRectZero);
  app->setStatusBarHidden(false);
  app->setStatusBarStyleAnimated(UIStatusBarStyleLightContent, true);
  EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyleLightContent);
  app->setStatusBarStyle(UIStatusBarStyleDefault);

  QStringList posted;
  auto center = NSNotificationCenter::defaultCenter();
  auto observe = [&](const QString &name) {
    return center->addObserverForName(name, nullptr, nullptr,
                                      [&posted](const NSNotification &n) { posted << n.name(); });
  };
  const auto t1 = observe(UIDeviceOrientationDidChangeNotification);
  const auto t2 = observe(UIScreenDidConnectNotification);
  const auto t3 = observe(UIScreenDidDisconnectNotification);

  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
  EXPECT_EQ(UIScreen::mainScreen()->bounds().size, (CGSize{1024, 768}));
  EXPECT_EQ(app->statusBarFrame(), CGRectMake(0, 0, 1024, 20));
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationFaceUp);
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeRight) << "flat: the interface stays";

  const auto tv = platform::connectScreen({1280, 720}, 1);
  ASSERT_EQ(UIScreen::screens().size(), 2u);
  EXPECT_EQ(UIScreen::screens()[1], tv);
  EXPECT_EQ(tv->bounds().size, (CGSize{1280, 720}));
  EXPECT_EQ(tv->currentMode()->size, (CGSize{1280, 720}));
  platform::disconnectScreen(tv);
  EXPECT_EQ(UIScreen::screens().size(), 1u);
  EXPECT_EQ(posted, QStringList({UIDeviceOrientationDidChangeNotification, UIDeviceOrientationDidChangeNotification,
                                 UIScreenDidConnectNotification, UIScreenDidDisconnectNotification}));
  for (const auto &t : {t1, t2, t3})
    center->removeObserver(t);
}

} // namespace

#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Foundation/NSClock.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKeyCommand.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIKeyboardWindow.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStringList>
#include <QTouchEvent>

using namespace lumora::test;

namespace {

class HostWindowTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone")); // 375 × 667 points at 2×
    platform::resetTouches();
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }
};

// Notes touches as "phase x,y" in its own space, and typing.
class Probe : public UIView, public UIKeyInput {
public:
  explicit Probe(CGRect frame) : UIView(frame) {}
  void touchesBeganWithEvent(const UITouchSet &t, const UIEventPtr &) override { note("began", t); }
  void touchesMovedWithEvent(const UITouchSet &t, const UIEventPtr &) override { note("moved", t); }
  void touchesEndedWithEvent(const UITouchSet &t, const UIEventPtr &) override { note("ended", t); }
  bool canBecomeFirstResponder() const override { return true; }
  bool hasText() const override { return !text.isEmpty(); }
  void insertText(const QString &t) override { text += t; }
  void deleteBackward() override { text.chop(1); }
  QStringList log;
  QString text;

private:
  void note(const char *what, const UITouchSet &touches) {
    for (const UITouchPtr &t : touches) {
      const CGPoint p = t->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
      log << QStringLiteral("%1 %2,%3").arg(QString::fromLatin1(what)).arg(p.x).arg(p.y);
    }
  }
};

TEST_F(HostWindowTest, HostsAKeyWindowAndPaintsItAtTheScreenScale) {
  platform::HostWindow host;
  EXPECT_EQ(host.size(), QSize(750, 1334));
  ASSERT_TRUE(host.window());
  EXPECT_TRUE(host.window()->isKeyWindow());
  EXPECT_EQ(host.window()->bounds().size, (CGSize{375, 667}));
  auto red = std::make_shared<UIView>(CGRectMake(10, 20, 30, 40));
  red->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  host.window()->addSubview(red);
  const QImage image = host.renderToImage();
  EXPECT_EQ(image.size(), QSize(750, 1334));
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white)) << "the empty window stays white";
  EXPECT_EQ(image.pixelColor(25, 45), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(85, 125), QColor(Qt::white));
}

TEST_F(HostWindowTest, MouseIsOneFingerAndTouchPointsAreSeveral) {
  platform::HostWindow host;
  auto probe = std::make_shared<Probe>(CGRectMake(10, 10, 200, 200));
  host.window()->addSubview(probe);
  probe->setMultipleTouchEnabled(true);
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &e);
  };
  send(QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {60, 40}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {60, 40}, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseMove, {80, 40}, Qt::NoButton, Qt::NoButton); // hovering: no touch
  EXPECT_EQ(probe->log, QStringList({"began 10,10", "moved 20,10", "ended 20,10"}));

  probe->log.clear();
  QPointingDevice device(QStringLiteral("screen"), 1, QInputDevice::DeviceType::TouchScreen,
                         QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
  auto touch = [&](QEvent::Type type, QList<QEventPoint> points) {
    QTouchEvent e(type, &device, Qt::NoModifier, points);
    QCoreApplication::sendEvent(&host, &e);
  };
  touch(QEvent::TouchBegin, {QEventPoint(1, QEventPoint::Pressed, {40, 40}, {40, 40}),
                             QEventPoint(2, QEventPoint::Pressed, {100, 40}, {100, 40})});
  touch(QEvent::TouchEnd, {QEventPoint(1, QEventPoint::Released, {40, 40}, {40, 40}),
                           QEventPoint(2, QEventPoint::Released, {100, 40}, {100, 40})});
  EXPECT_EQ(probe->log, QStringList({"began 10,10", "began 40,10", "ended 10,10", "ended 40,10"}));
}

TEST_F(HostWindowTest, AnAlertWindowAboveTakesTheTouchesOnItAndIsPaintedOver) {
  platform::HostWindow host;
  auto below = std::make_shared<Probe>(CGRectMake(0, 0, 375, 667));
  host.window()->addSubview(below);
  auto alert = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
  alert->setWindowLevel(UIWindowLevelAlert);
  auto box = std::make_shared<Probe>(CGRectMake(100, 100, 50, 50));
  box->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
  alert->addSubview(box);
  alert->setUserInteractionEnabled(true);
  alert->makeKeyAndVisible();
  auto click = [&](QPointF at) {
    QMouseEvent down(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &up);
  };
  click({220, 220}); // on the box
  click({20, 20});   // the alert window itself has nothing there but takes it (it covers the screen)
  EXPECT_EQ(box->log, QStringList({"began 10,10", "ended 10,10"}));
  EXPECT_TRUE(below->log.isEmpty());
  EXPECT_EQ(host.renderToImage().pixelColor(220, 220), QColor(Qt::blue));
  // A finger down on each window: moving one tells the other nothing again.
  QPointingDevice device(QStringLiteral("screen"), 1, QInputDevice::DeviceType::TouchScreen,
                         QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
  box->log.clear();
  {
    QTouchEvent e(QEvent::TouchBegin, &device, Qt::NoModifier,
                  {QEventPoint(1, QEventPoint::Pressed, {220, 220}, {220, 220})});
    QCoreApplication::sendEvent(&host, &e);
  }
  alert->setHidden(true);
  {
    QTouchEvent e(QEvent::TouchUpdate, &device, Qt::NoModifier,
                  {QEventPoint(1, QEventPoint::Stationary, {220, 220}, {220, 220}),
                   QEventPoint(2, QEventPoint::Pressed, {40, 40}, {40, 40})});
    QCoreApplication::sendEvent(&host, &e);
  }
  EXPECT_EQ(box->log, QStringList({"began 10,10"}));
  EXPECT_EQ(below->log, QStringList({"began 20,20"}));
  {
    QTouchEvent e(QEvent::TouchEnd, &device, Qt::NoModifier,
                  {QEventPoint(1, QEventPoint::Released, {220, 220}, {220, 220}),
                   QEventPoint(2, QEventPoint::Released, {40, 40}, {40, 40})});
    QCoreApplication::sendEvent(&host, &e);
  }
  EXPECT_EQ(box->log, QStringList({"began 10,10", "ended 10,10"}));
  below->log.clear();
  click({20, 20});
  EXPECT_EQ(below->log, QStringList({"began 10,10", "ended 10,10"}));
  host.window()->makeKeyWindow();
}

TEST_F(HostWindowTest, KeysReachTheFirstResponder) {
  platform::HostWindow host;
  auto probe = std::make_shared<Probe>(CGRectMake(0, 0, 10, 10));
  host.window()->addSubview(probe);
  ASSERT_TRUE(probe->becomeFirstResponder());
  auto key = [&](int k, const QString &text, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, m, text);
    QCoreApplication::sendEvent(&host, &e);
  };
  key(Qt::Key_H, QStringLiteral("h"));
  key(Qt::Key_I, QStringLiteral("i"));
  key(Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier); // a shortcut types nothing
  key(Qt::Key_Backspace, QStringLiteral("\b"));
  key(Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(probe->text, QStringLiteral("h\n"));
  probe->resignFirstResponder();
}

// Clicks the middle of a drawn key through the host window's mouse input.
void clickKey(platform::HostWindow &host, const QString &key) {
  const CGRect f = _UIKeyboardWindow::keyFrame(key);
  ASSERT_FALSE(CGRectIsNull(f)) << key.toStdString();
  const QPointF at(CGRectGetMidX(f) * 2, CGRectGetMidY(f) * 2);
  QMouseEvent down(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&host, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&host, &up);
}

// The profile's keyboard is drawn over the application with the field's return key; its keys
// type, and what a desktop input method commits types too.
TEST_F(HostWindowTest, TheDrawnKeyboardAndAnInputMethodTypeIntoTheFirstResponder) {
  platform::HostWindow host;
  auto field = std::make_shared<UITextField>(CGRectMake(20, 100, 335, 30));
  field->setBorderStyle(UITextBorderStyleRoundedRect);
  field->setReturnKeyType(UIReturnKeySearch);
  host.window()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  advance(1);
  EXPECT_EQ(_UIKeyboardWindow::returnKeyTitle(), QStringLiteral("Search"));
  const QImage shown = host.renderToImage();
  EXPECT_TRUE(matchesGolden(shown, QStringLiteral("keyboard-phone-search")));
  EXPECT_NE(shown.pixelColor(2, 1250), QColor(Qt::white)) << "the keyboard covers the bottom";

  for (const char *key : {"shift", "h", "i", "123", "2", "ABC", "space", "x", "delete"})
    clickKey(host, QString::fromLatin1(key));
  EXPECT_EQ(field->text(), QStringLiteral("Hi2 "));
  EXPECT_FALSE(CGRectIsNull(_UIKeyboardWindow::keyFrame(QStringLiteral("Search"))));

  QInputMethodQueryEvent query(Qt::ImEnabled);
  QCoreApplication::sendEvent(&host, &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("né"));
  QCoreApplication::sendEvent(&host, &commit);
  EXPECT_EQ(field->text(), QStringLiteral("Hi2 né"));

  ASSERT_TRUE(field->resignFirstResponder());
  advance(1);
  EXPECT_FALSE(_UIKeyboardWindow::current());
  QInputMethodQueryEvent after(Qt::ImEnabled);
  QCoreApplication::sendEvent(&host, &after);
  EXPECT_FALSE(after.value(Qt::ImEnabled).toBool());
}

// A tablet turned to landscape gets its wider layout, the return key on the middle row.
TEST_F(HostWindowTest, TheTabletKeyboardInLandscape) {
  useDevice(QStringLiteral("tablet"));
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  advance(1);
  platform::HostWindow host;
  auto field = std::make_shared<UITextField>(CGRectMake(20, 100, 300, 30));
  host.window()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  advance(1);
  const CGRect frame = UIKeyboard::frame();
  const QImage image = host.renderToImage().copy(
      QRectF(frame.origin.x * 2, frame.origin.y * 2, frame.size.width * 2, frame.size.height * 2).toRect());
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("keyboard-tablet-landscape")));
  clickKey(host, QStringLiteral("q"));
  clickKey(host, QStringLiteral("return"));
  EXPECT_EQ(field->text(), QStringLiteral("q"));
  (void)field->resignFirstResponder();
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
}

// Touches carry the window system's event time, not the time they are handled: events that
// arrive together after a delay keep their spacing, and none is stamped later than it is handled.
TEST_F(HostWindowTest, TouchesCarryTheWindowSystemsEventTime) {
  platform::HostWindow host;
  class Stamps : public UIView {
  public:
    using UIView::UIView;
    void touchesBeganWithEvent(const UITouchSet &t, const UIEventPtr &) override { note(t); }
    void touchesMovedWithEvent(const UITouchSet &t, const UIEventPtr &) override { note(t); }
    void touchesEndedWithEvent(const UITouchSet &t, const UIEventPtr &) override { note(t); }
    std::vector<NSTimeInterval> times;

  private:
    void note(const UITouchSet &touches) { times.push_back(touches.front()->timestamp()); }
  };
  auto probe = std::make_shared<Stamps>(CGRectMake(0, 0, 200, 200));
  host.window()->addSubview(probe);
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons, quint64 ms) {
    QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
    e.setTimestamp(ms);
    QCoreApplication::sendEvent(&host, &e);
  };
  send(QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton, 5000);
  advance(0.2);
  send(QEvent::MouseMove, {60, 40}, Qt::NoButton, Qt::LeftButton, 5100);
  send(QEvent::MouseMove, {62, 40}, Qt::NoButton, Qt::LeftButton, 5101);
  send(QEvent::MouseButtonRelease, {62, 40}, Qt::LeftButton, Qt::NoButton, 5150);
  ASSERT_EQ(probe->times.size(), 4u);
  EXPECT_NEAR(probe->times[1] - probe->times[0], 0.1, 1e-9);
  EXPECT_NEAR(probe->times[2] - probe->times[1], 0.001, 1e-9);
  EXPECT_NEAR(probe->times[3] - probe->times[2], 0.049, 1e-9);
  EXPECT_LE(probe->times[3], NSClock::monotonicNow()) << "never later than handled";
}

} // namespace

namespace {
// Notes the sizes it is told it turns to; allows what it is given.
class TurnProbe : public UIViewController {
public:
  explicit TurnProbe(NSUInteger mask) : m_mask(mask) {}
  NSUInteger supportedInterfaceOrientations() const override { return m_mask; }
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override {
    sizes.push_back(size);
    UIViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  }
  std::vector<CGSize> sizes;

private:
  NSUInteger m_mask;
};
} // namespace

// Ctrl+Left and Ctrl+Right turn the device a quarter each way: the interface turns through the
// controllers' rotation sequence when the one on screen allows it, and the host window takes the
// turned size; a plain arrow still reaches the responder.
TEST_F(HostWindowTest, CtrlArrowsTurnTheDeviceAndTheWindowTakesTheTurnedSize) {
  const struct {
    const char *device;
    NSUInteger mask;
    QSize portrait, landscape;
    bool turns;
  } cases[] = {
      {"tablet", 30, {1536, 2048}, {2048, 1536}, true},
      {"phone", 2, {750, 1334}, {750, 1334}, false}, // portrait only: the device turns, the interface stays
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.device);
    useDevice(QString::fromLatin1(c.device));
    platform::HostWindow host;
    auto probe = std::make_shared<TurnProbe>(c.mask);
    host.window()->setRootViewController(probe);
    advance(1);
    EXPECT_EQ(host.size(), c.portrait);
    auto key = [&](int k, Qt::KeyboardModifiers m) {
      QKeyEvent e(QEvent::KeyPress, k, m);
      QCoreApplication::sendEvent(&host, &e);
      advance(1);
    };

    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(host.size(), c.landscape);
    EXPECT_EQ(host.renderToImage().size(), c.landscape);
    EXPECT_EQ(probe->sizes.size(), c.turns ? 1u : 0u);
    if (c.turns) {
      EXPECT_EQ(probe->sizes.back(), (CGSize{1024, 768}));
      EXPECT_EQ(probe->view()->bounds().size, (CGSize{1024, 768}));
      EXPECT_EQ(UIDeviceProfile::current().statusBarOrientation, UIInterfaceOrientationLandscapeRight);
    }

    key(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeLeft)
        << "a plain arrow turns nothing";
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationPortrait);
    EXPECT_EQ(host.size(), c.portrait);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeRight);
    EXPECT_EQ(host.size(), c.landscape);
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationPortrait);
    EXPECT_EQ(probe->sizes.size(), c.turns ? 4u : 0u);
    host.window()->setRootViewController(nullptr);
  }
}

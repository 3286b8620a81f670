#include "LumoraTest.h"

#include "Foundation/NSClock.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIKeyCommand.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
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

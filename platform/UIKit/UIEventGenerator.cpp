#include "UIEventGenerator.h"

#include "UIKeyCommand.h"
#include "UIKeyInput.h"
#include "UIView.h"
#include "UIWindow.h"

#include "Foundation/NSClock.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

void UIEventGenerator::wait(NSTimeInterval seconds) {
  if (!NSClock::isVirtual()) {
    static bool logged = false;
    if (!logged) qWarning("UIEventGenerator: the real clock does not wait; gestures are sent at once");
    logged = true;
    return;
  }
  if (seconds > 0) NSClock::advance(seconds);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void UIEventGenerator::sendTouches(const std::vector<platform::TouchPoint> &points) {
  platform::sendTouches(m_window, points);
}

void UIEventGenerator::touchDown(CGPoint p, NSInteger finger) { sendTouches({{finger, UITouchPhaseBegan, p}}); }
void UIEventGenerator::touchMove(CGPoint p, NSInteger finger) { sendTouches({{finger, UITouchPhaseMoved, p}}); }
void UIEventGenerator::touchUp(CGPoint p, NSInteger finger) { sendTouches({{finger, UITouchPhaseEnded, p}}); }
void UIEventGenerator::touchCancel(CGPoint p, NSInteger finger) { sendTouches({{finger, UITouchPhaseCancelled, p}}); }

void UIEventGenerator::tap(CGPoint p) {
  touchDown(p);
  wait(kTapDuration);
  touchUp(p);
}

void UIEventGenerator::tapView(const std::shared_ptr<UIView> &view) {
  const CGRect b = view->bounds();
  tap(view->convertPointToView({CGRectGetMidX(b), CGRectGetMidY(b)}, m_window));
}

void UIEventGenerator::doubleTap(CGPoint p) {
  tap(p);
  wait(kTapInterval);
  tap(p);
}

void UIEventGenerator::longPress(CGPoint p, NSTimeInterval duration) {
  touchDown(p);
  wait(duration);
  touchUp(p);
}

void UIEventGenerator::fingers(const std::vector<CGPoint> &points, UITouchPhase phase) {
  std::vector<platform::TouchPoint> out;
  for (std::size_t i = 0; i < points.size(); ++i)
    out.push_back({NSInteger(i + 1), phase, points[i]});
  sendTouches(out);
}

void UIEventGenerator::drag(CGPoint from, CGPoint to, int steps, NSTimeInterval duration) {
  steps = std::max(1, steps);
  touchDown(from);
  for (int i = 1; i <= steps; ++i) {
    wait(duration / steps);
    const CGFloat f = CGFloat(i) / steps;
    touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  touchUp(to);
}

void UIEventGenerator::swipe(CGPoint from, CGPoint to, int touches) {
  constexpr int kSteps = 5;
  constexpr NSTimeInterval kDuration = 0.1;
  constexpr CGFloat kFingerGap = 30;
  touches = std::max(1, touches);
  // Fingers sit side by side across the direction of travel.
  const CGFloat dx = to.x - from.x, dy = to.y - from.y;
  const CGFloat length = std::max<CGFloat>(1e-9, std::hypot(dx, dy));
  const CGPoint across{-dy / length * kFingerGap, dx / length * kFingerGap};
  auto at = [&](CGFloat f) {
    std::vector<CGPoint> points;
    for (int i = 0; i < touches; ++i)
      points.push_back({from.x + dx * f + across.x * i, from.y + dy * f + across.y * i});
    return points;
  };
  fingers(at(0), UITouchPhaseBegan);
  for (int i = 1; i <= kSteps; ++i) {
    wait(kDuration / kSteps);
    fingers(at(CGFloat(i) / kSteps), UITouchPhaseMoved);
  }
  fingers(at(1), UITouchPhaseEnded);
}

void UIEventGenerator::pinch(CGPoint centre, CGFloat fromSpread, CGFloat toSpread, int steps, NSTimeInterval duration,
                             bool lift) {
  steps = std::max(1, steps);
  auto at = [&](CGFloat spread) {
    return std::vector<CGPoint>{{centre.x - spread / 2, centre.y}, {centre.x + spread / 2, centre.y}};
  };
  fingers(at(fromSpread), UITouchPhaseBegan);
  for (int i = 1; i <= steps; ++i) {
    wait(duration / steps);
    fingers(at(fromSpread + (toSpread - fromSpread) * CGFloat(i) / steps), UITouchPhaseMoved);
  }
  if (lift) fingers(at(toSpread), UITouchPhaseEnded);
}

void UIEventGenerator::typeText(const QString &text) {
  for (const QChar c : text)
    platform::sendKey(QString(c), 0, QString(c));
}

void UIEventGenerator::pressKey(const QString &input, NSInteger modifierFlags) {
  // A plain character types itself; with command or control, or a named key, nothing is typed.
  const bool types = input.size() == 1 && !(modifierFlags & (UIKeyModifierCommand | UIKeyModifierControl));
  platform::sendKey(input, modifierFlags, types ? input : QString());
}

void UIEventGenerator::backspace() { platform::sendKey(QStringLiteral("\b"), 0, QStringLiteral("\b")); }

void UIEventGenerator::pressReturn() { platform::sendKey(QStringLiteral("\r"), 0, QStringLiteral("\n")); }

void UIEventGenerator::paste(const QString &text) {
  if (auto *input = dynamic_cast<UIKeyInput *>(UIResponder::currentFirstResponder().get())) input->insertText(text);
}

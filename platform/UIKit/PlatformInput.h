#pragma once
// Where input enters the platform: finger points of the host window or the synthetic event
// generator become touches of the one touches event, which goes through the application's
// sendEvent to the windows.

#include "UIEvent.h"

#include <functional>
#include <memory>
#include <vector>

class UIWindow;

namespace platform {

struct TouchPoint {
  NSInteger identifier = 0; // the finger: the same number from down to up
  UITouchPhase phase = UITouchPhaseBegan;
  CGPoint location; // window coordinates
  // When the window system saw the change, on the one clock's monotonic scale; negative: now.
  NSTimeInterval timestamp = -1;
};

// Taps count up when the next finger comes down this soon and this close after the last lifted.
inline constexpr NSTimeInterval kMultiTapInterval = 0.35;
inline constexpr CGFloat kMultiTapDistance = 45;

// The touches event all touches share (made on first use).
std::shared_ptr<UIEvent> touchesEvent();

// Updates the touches of `window` from `points` (fingers not named stay stationary), stamps them
// with their event time (the one clock's now when they carry none, never later than now) and
// sends the touches event. A finger that comes down while interaction is
// ignored, or that another view's exclusive touch keeps out, is dropped until it lifts; a second
// finger on a view taking one touch only reaches its recognisers, not the view.
void sendTouches(const std::shared_ptr<UIWindow> &window, const std::vector<TouchPoint> &points);

// The one clock's monotonic time of a window-system event stamped `milliseconds` on the window
// system's own clock (negative for 0: the event carries no time). The two clocks are tied by the
// smallest delay seen, so that no event is stamped later than it is handled.
NSTimeInterval clockTimeOfWindowEvent(quint64 milliseconds);

// Whether the touch's view still hears of it (not cancelled, its beginning not held back by a
// recogniser).
bool touchReachesView(const UITouch &touch);
// Tells `view` (and its subviews) that their touches on `window` are cancelled; they hear nothing
// more of them.
void cancelTouchesOfView(const UIWindow &window, const UIView &view);

// The touches grouped by their views, views in the order of their first touch; touches without a
// view are left out.
std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> touchesByView(const UITouchSet &touches);

// A key of the hardware keyboard, as an event of the platform's private keyboard kind: `input` is
// the key (a character, or one of the UIKeyInput names for arrows and escape), `text` what it
// types ("\b" backspace, "\n" return; empty for keys that type nothing).
inline constexpr UIEventType UIEventTypePhysicalKeyboard = UIEventType(4);

class UIPhysicalKeyboardEvent : public UIEvent {
public:
  UIPhysicalKeyboardEvent(QString input, NSInteger modifierFlags, QString text, NSTimeInterval timestamp)
      : UIEvent(UIEventTypePhysicalKeyboard, UIEventSubtypeNone, timestamp), m_input(std::move(input)),
        m_modifierFlags(modifierFlags), m_text(std::move(text)) {}
  QString input() const { return m_input; }
  NSInteger modifierFlags() const { return m_modifierFlags; }
  QString text() const { return m_text; }

private:
  QString m_input;
  NSInteger m_modifierFlags;
  QString m_text;
};

// Sends a key press through the application: the first key command on the chain from the first
// responder that matches takes it; otherwise the first responder types it when it takes keys.
void sendKey(const QString &input, NSInteger modifierFlags, const QString &text);
// What the application does with a key press (UIApplication::sendEvent calls it).
void dispatchKey(const UIPhysicalKeyboardEvent &event);
// Typing that is no key press (the on-screen keyboard, a desktop input method's committed text):
// the first responder takes it when it takes keys; "\b" deletes backward.
void typeText(const QString &text);

// Scroll-wheel input: `delta` points over the view under `location` (window coordinates). Scroll
// views register the handler; it answers whether something scrolled.
using ScrollWheelHandler = std::function<bool(const std::shared_ptr<UIView> &hit, CGPoint location, CGPoint delta)>;
void setScrollWheelHandler(ScrollWheelHandler handler);
void sendScrollWheel(const std::shared_ptr<UIWindow> &window, CGPoint location, CGPoint delta);

// Tests: forgets every touch in flight, those held back from their views and the last tap.
void resetTouches();

} // namespace platform

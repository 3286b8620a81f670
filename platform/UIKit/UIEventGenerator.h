#pragma once
// Synthetic input for tests and tools: taps, drags and the like on a window, sent through the
// application's sendEvent as the host window's input is. Points are in the window's coordinates;
// between the steps of a gesture the virtual clock is advanced (and what fell due runs), so
// touches carry clock time stamps and recognisers' timers fire as they would.

#include "PlatformInput.h"

#include <memory>

class UIWindow;
class UIView;

class UIEventGenerator {
public:
  // How long a finger rests for a tap, and the pause between the taps of a double tap.
  static constexpr NSTimeInterval kTapDuration = 0.05;
  static constexpr NSTimeInterval kTapInterval = 0.1;

  explicit UIEventGenerator(std::shared_ptr<UIWindow> window) : m_window(std::move(window)) {}

  // Single fingers, step by step (finger numbers tell several fingers apart).
  void touchDown(CGPoint point, NSInteger finger = 1);
  void touchMove(CGPoint point, NSInteger finger = 1);
  void touchUp(CGPoint point, NSInteger finger = 1);
  void touchCancel(CGPoint point, NSInteger finger = 1);
  // Several fingers changing at one moment.
  void sendTouches(const std::vector<platform::TouchPoint> &points);

  void tap(CGPoint point);
  // A tap at the centre of `view`, wherever it is in the window.
  void tapView(const std::shared_ptr<UIView> &view);
  void doubleTap(CGPoint point);
  void longPress(CGPoint point, NSTimeInterval duration = 1.0);
  // Down at `from`, `steps` even moves over `duration`, up at `to`.
  void drag(CGPoint from, CGPoint to, int steps = 10, NSTimeInterval duration = 0.3);
  // A quick drag of `touches` fingers side by side (across the direction of travel).
  void swipe(CGPoint from, CGPoint to, int touches = 1);
  // Fingers 1 and 2 side by side about `centre`, `fromSpread` points apart, moved evenly in
  // `steps` over `duration` until they are `toSpread` apart, then lifted together unless `lift`
  // is NO.
  void pinch(CGPoint centre, CGFloat fromSpread, CGFloat toSpread, int steps = 10, NSTimeInterval duration = 0.3,
             bool lift = true);

  // Keys of the hardware keyboard: each character of `text` typed; one key (a character or a
  // UIKeyInput arrow or escape name) with modifier flags; backspace; return.
  void typeText(const QString &text);
  void pressKey(const QString &input, NSInteger modifierFlags = 0);
  void backspace();
  void pressReturn();
  // Pastes `text` into the first responder as one insertion, as the edit menu's Paste does with
  // text on the pasteboard.
  void paste(const QString &text);

  // Advances the virtual clock and runs what fell due.
  static void wait(NSTimeInterval seconds);

private:
  void fingers(const std::vector<CGPoint> &points, UITouchPhase phase);

  std::shared_ptr<UIWindow> m_window;
};

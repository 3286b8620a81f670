#pragma once
// Where input enters the platform: finger points of the host window or the synthetic event
// generator become touches of the one touches event, which goes through the application's
// sendEvent to the windows.

#include "UIEvent.h"

#include <memory>
#include <vector>

class UIWindow;

namespace platform {

struct TouchPoint {
  NSInteger identifier = 0; // the finger: the same number from down to up
  UITouchPhase phase = UITouchPhaseBegan;
  CGPoint location; // window coordinates
};

// Taps count up when the next finger comes down this soon and this close after the last lifted.
inline constexpr NSTimeInterval kMultiTapInterval = 0.35;
inline constexpr CGFloat kMultiTapDistance = 45;

// The touches event all touches share (made on first use).
std::shared_ptr<UIEvent> touchesEvent();

// Updates the touches of `window` from `points` (fingers not named stay stationary), stamps them
// with the one clock and sends the touches event. A finger that comes down while interaction is
// ignored, or that another view's exclusive touch keeps out, is dropped until it lifts; a second
// finger on a view taking one touch only reaches its recognisers, not the view.
void sendTouches(const std::shared_ptr<UIWindow> &window, const std::vector<TouchPoint> &points);

// Whether the touch's view still hears of it (not cancelled, its beginning not held back by a
// recogniser).
bool touchReachesView(const UITouch &touch);
// Tells `view` (and its subviews) that their touches on `window` are cancelled; they hear nothing
// more of them.
void cancelTouchesOfView(const UIWindow &window, const UIView &view);

// The touches grouped by their views, views in the order of their first touch; touches without a
// view are left out.
std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> touchesByView(const UITouchSet &touches);

// Tests: forgets every touch in flight and the last tap.
void resetTouches();

} // namespace platform

#pragma once
// One finger on the screen, from the moment it comes down until it lifts or is cancelled. The touch
// stays with the view it first came down on, wherever it moves; locations are kept in its window's
// coordinates and converted on request.

#include "UIResponder.h"

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObjCRuntime.h"

#include <memory>
#include <vector>

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum UITouchPhase : NSInteger {
  UITouchPhaseBegan = 0,
  UITouchPhaseMoved = 1,
  UITouchPhaseStationary = 2,
  UITouchPhaseEnded = 3,
  UITouchPhaseCancelled = 4,
};

class UITouch {
public:
  // In `view`'s bounds space; a null view means the touch's window.
  CGPoint locationInView(const std::shared_ptr<UIView> &view) const;
  CGPoint previousLocationInView(const std::shared_ptr<UIView> &view) const;
  // The view hit when the touch began (null when nothing interactive was under it, or once that
  // view is gone: views may keep their touches without a cycle).
  std::shared_ptr<UIView> view() const { return m_view.lock(); }
  std::shared_ptr<UIWindow> window() const { return m_window.lock(); }
  UITouchPhase phase() const { return m_phase; }
  // 2 for the second of two quick taps at one place, and so on.
  NSUInteger tapCount() const { return m_tapCount; }
  // Seconds on the one clock's monotonic scale at the touch's last change.
  NSTimeInterval timestamp() const { return m_timestamp; }
  // The recognisers that receive this touch (the hit view's and its ancestors').
  std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const;

  // Platform layer (the input dispatch fills these in).
  UITouch(const std::shared_ptr<UIWindow> &window, const std::shared_ptr<UIView> &view, CGPoint location,
          NSUInteger tapCount, NSTimeInterval timestamp);
  void moveTo(CGPoint location, NSTimeInterval timestamp);
  void setPhase(UITouchPhase phase, NSTimeInterval timestamp);
  // Window coordinates.
  CGPoint windowLocation() const { return m_location; }
  // Set once the view has been told the touch was cancelled: it hears nothing more of it.
  bool isDeliveredToView() const { return m_deliversToView; }
  void stopDeliveryToView() { m_deliversToView = false; }
  std::vector<std::weak_ptr<UIGestureRecognizer>> &recognizers() { return m_recognizers; }
  // Held back from the view by a recogniser that delays touches: its beginning, its end.
  bool isBeginHeld() const { return m_beginHeld; }
  void setBeginHeld(bool held) { m_beginHeld = held; }
  bool isEndHeld() const { return m_endHeld; }
  void setEndHeld(bool held) { m_endHeld = held; }

private:
  CGPoint inView(CGPoint windowPoint, const std::shared_ptr<UIView> &view) const;

  std::weak_ptr<UIWindow> m_window;
  std::weak_ptr<UIView> m_view;
  CGPoint m_location;
  CGPoint m_previous;
  UITouchPhase m_phase = UITouchPhaseBegan;
  NSUInteger m_tapCount = 1;
  NSTimeInterval m_timestamp = 0;
  bool m_deliversToView = true;
  bool m_beginHeld = false;
  bool m_endHeld = false;
  std::vector<std::weak_ptr<UIGestureRecognizer>> m_recognizers;
};

using UITouchPtr = std::shared_ptr<UITouch>;

#pragma once
// An event the application dispatches: the touches of a moment, a remote-control command or a
// key of the hardware keyboard. All touches share one touches event, whose set changes as fingers
// come and go.

#include "UITouch.h"

#include <QString>

#include <memory>

enum UIEventType : NSInteger {
  UIEventTypeTouches = 0,
  UIEventTypeMotion = 1,
  UIEventTypeRemoteControl = 2,
};

enum UIEventSubtype : NSInteger {
  UIEventSubtypeNone = 0,
  UIEventSubtypeMotionShake = 1,
  UIEventSubtypeRemoteControlPlay = 100,
  UIEventSubtypeRemoteControlPause = 101,
  UIEventSubtypeRemoteControlStop = 102,
  UIEventSubtypeRemoteControlTogglePlayPause = 103,
  UIEventSubtypeRemoteControlNextTrack = 104,
  UIEventSubtypeRemoteControlPreviousTrack = 105,
  UIEventSubtypeRemoteControlBeginSeekingBackward = 106,
  UIEventSubtypeRemoteControlEndSeekingBackward = 107,
  UIEventSubtypeRemoteControlBeginSeekingForward = 108,
  UIEventSubtypeRemoteControlEndSeekingForward = 109,
};

class UIEvent {
public:
  UIEvent(UIEventType type, UIEventSubtype subtype, NSTimeInterval timestamp)
      : m_type(type), m_subtype(subtype), m_timestamp(timestamp) {}
  virtual ~UIEvent() = default;

  UIEventType type() const { return m_type; }
  UIEventSubtype subtype() const { return m_subtype; }
  // Seconds on the one clock's monotonic scale.
  NSTimeInterval timestamp() const { return m_timestamp; }

  // Every touch on the screen now, in the order the fingers came down.
  const UITouchSet &allTouches() const { return m_touches; }
  UITouchSet touchesForView(const std::shared_ptr<UIView> &view) const;
  UITouchSet touchesForWindow(const std::shared_ptr<UIWindow> &window) const;
  UITouchSet touchesForGestureRecognizer(const std::shared_ptr<UIGestureRecognizer> &recognizer) const;

  // Platform layer.
  void setTimestamp(NSTimeInterval timestamp) { m_timestamp = timestamp; }
  void addTouch(const UITouchPtr &touch) { m_touches.push_back(touch); }
  void removeTouch(const UITouch *touch);

private:
  UIEventType m_type;
  UIEventSubtype m_subtype;
  NSTimeInterval m_timestamp;
  UITouchSet m_touches;
};

using UIEventPtr = std::shared_ptr<UIEvent>;

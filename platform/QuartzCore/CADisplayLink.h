#pragma once
// A display link: calls its action once a frame (60 a second on the one clock) on the run loop it
// was added to, until invalidated. On the main run loop it is part of the frame loop and runs
// before the frame's animations. The run loop holds the link, and the link its action, as the
// platform holds the target: a link that is never invalidated lives on.

#include "Foundation/NSRunLoop.h"

#include <QString>

#include <functional>
#include <memory>

class CADisplayLink;
using CADisplayLinkPtr = std::shared_ptr<CADisplayLink>;

class CADisplayLink : public std::enable_shared_from_this<CADisplayLink> {
public:
  using Action = std::function<void(const CADisplayLinkPtr &link)>;
  static constexpr double kFrameDuration = 1.0 / 60;

  // displayLinkWithTarget:selector: — `action` is the target's selector, bound.
  static CADisplayLinkPtr displayLinkWithTargetSelector(Action action);
  explicit CADisplayLink(Action action) : m_action(std::move(action)) {}

  // In the common modes it also runs while tracking; added again, the widest mode wins.
  void addToRunLoopForMode(const NSRunLoopPtr &runLoop, const QString &mode);
  void removeFromRunLoopForMode(const NSRunLoopPtr &runLoop, const QString &mode);
  // Stops for good and lets go of the action; safe inside the action.
  void invalidate();
  bool isPaused() const { return m_paused; }
  void setPaused(bool paused) { m_paused = paused; }
  // Media time of the frame being called for; 0 before the first.
  double timestamp() const { return m_timestamp; }
  double duration() const { return kFrameDuration; }

  // Platform layer: the main run loop's frame loop calls frame while the link is on it.
  void frame();
  bool isOnFrameLoop() const { return m_onFrameLoop; }

private:
  void schedule(const NSRunLoopPtr &runLoop, const QString &mode);
  void unschedule();

  Action m_action;
  NSTimerPtr m_timer; // on a run loop other than the main one
  bool m_onFrameLoop = false;
  QString m_mode; // empty: on no run loop
  bool m_paused = false;
  bool m_invalid = false;
  double m_timestamp = 0;
};

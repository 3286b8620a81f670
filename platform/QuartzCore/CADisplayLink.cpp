#include "CADisplayLink.h"

#include "CAAnimation.h"
#include "CAFrameLoop.h"

#include "Foundation/NSTimer.h"

namespace {
// Timers know two kinds of mode: the default one and the common ones.
QString kindOf(const QString &mode) { return mode == NSDefaultRunLoopMode ? mode : NSRunLoopCommonModes; }
} // namespace

CADisplayLinkPtr CADisplayLink::displayLinkWithTargetSelector(Action action) {
  return std::make_shared<CADisplayLink>(std::move(action));
}

void CADisplayLink::addToRunLoopForMode(const NSRunLoopPtr &runLoop, const QString &mode) {
  if (m_invalid || !runLoop) return;
  const QString wanted = kindOf(mode);
  if (m_mode == wanted || m_mode == NSRunLoopCommonModes) return;
  schedule(runLoop, wanted);
}

void CADisplayLink::removeFromRunLoopForMode(const NSRunLoopPtr &, const QString &mode) {
  if (!m_mode.isEmpty() && kindOf(mode) == m_mode) unschedule();
}

void CADisplayLink::schedule(const NSRunLoopPtr &runLoop, const QString &mode) {
  unschedule();
  m_mode = mode;
  if (runLoop == NSRunLoop::mainRunLoop()) {
    m_onFrameLoop = true;
    platform::watchDisplayLink(shared_from_this());
    return;
  }
  // The timer holds the link strongly: the run loop keeps it until it is invalidated.
  m_timer = NSTimer::timerWithTimeInterval(kFrameDuration, true,
                                           [self = shared_from_this()](const NSTimerPtr &) { self->frame(); });
  runLoop->addTimer(m_timer, mode);
}

void CADisplayLink::unschedule() {
  if (m_timer) m_timer->invalidate();
  m_timer.reset();
  m_mode.clear();
  if (m_onFrameLoop) {
    m_onFrameLoop = false;
    platform::stopFrameLoopIfIdle();
  }
}

void CADisplayLink::frame() {
  if (m_invalid || m_paused || m_mode.isEmpty()) return;
  // A link of the default mode waits while the loop runs in another (tracking).
  if (m_onFrameLoop && m_mode == NSDefaultRunLoopMode) {
    const QString current = NSRunLoop::mainRunLoop()->currentMode();
    if (!current.isEmpty() && current != NSDefaultRunLoopMode) return;
  }
  m_timestamp = CACurrentMediaTime();
  // A copy: the action may invalidate the link, which lets go of it.
  const Action action = m_action;
  const CADisplayLinkPtr keep = shared_from_this();
  if (action) action(keep);
}

void CADisplayLink::invalidate() {
  m_invalid = true;
  unschedule();
  m_action = nullptr;
}

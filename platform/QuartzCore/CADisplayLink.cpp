#include "CADisplayLink.h"

#include "CAAnimation.h"

#include "Foundation/NSTimer.h"

CADisplayLinkPtr CADisplayLink::displayLinkWithTargetSelector(Action action) {
  return std::make_shared<CADisplayLink>(std::move(action));
}

void CADisplayLink::addToRunLoopForMode(const NSRunLoopPtr &runLoop, const QString &mode) {
  if (m_invalid || !runLoop) return;
  const QString wanted = mode == NSDefaultRunLoopMode ? mode : NSRunLoopCommonModes;
  if (m_timer && (m_mode == wanted || m_mode == NSRunLoopCommonModes)) return;
  schedule(runLoop, wanted);
}

void CADisplayLink::removeFromRunLoopForMode(const NSRunLoopPtr &, const QString &mode) {
  if (!m_timer) return;
  const QString gone = mode == NSDefaultRunLoopMode ? mode : NSRunLoopCommonModes;
  if (gone != m_mode) return;
  m_timer->invalidate();
  m_timer.reset();
}

void CADisplayLink::schedule(const NSRunLoopPtr &runLoop, const QString &mode) {
  if (m_timer) m_timer->invalidate();
  m_mode = mode;
  // The timer holds the link strongly: the run loop keeps it until it is invalidated.
  m_timer = NSTimer::timerWithTimeInterval(kFrameDuration, true,
                                           [self = shared_from_this()](const NSTimerPtr &) { self->frame(); });
  runLoop->addTimer(m_timer, mode);
}

void CADisplayLink::frame() {
  if (m_invalid || m_paused) return;
  m_timestamp = CACurrentMediaTime();
  // A copy: the action may invalidate the link, which lets go of it.
  const Action action = m_action;
  const CADisplayLinkPtr keep = shared_from_this();
  if (action) action(keep);
}

void CADisplayLink::invalidate() {
  m_invalid = true;
  if (m_timer) m_timer->invalidate();
  m_timer.reset();
  m_action = nullptr;
}

#include "QVSleepManager.h"

#include "QVApplication.h"

#include "UIKit/UIApplicationDelegate.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"

#include <QtGlobal>

#include <mutex>

namespace {
// The anonymous holder.
const NSNull kNullHolder{};
constexpr double kInputCheckInterval = 15.0;
} // namespace

std::shared_ptr<QVSleepManager> QVSleepManager::sharedInstance() {
  static std::mutex mutex;
  static std::shared_ptr<QVSleepManager> manager;
  std::lock_guard lock(mutex);
  if (!manager) manager = make();
  return manager;
}

QVSleepManager::~QVSleepManager() {
  m_holders.clear();
  if (m_inputCheckTimer) m_inputCheckTimer->invalidate();
  if (m_reenableTimer) m_reenableTimer->invalidate();
}

void QVSleepManager::retainIdleTimerDisabledForObject(const void *object) {
  ++m_holders[object];
  reevaluateIdleTimerDisabled();
}

void QVSleepManager::releaseIdleTimerDisabledForObject(const void *object) {
  auto found = m_holders.find(object);
  if (found != m_holders.end() && --found->second == 0) m_holders.erase(found);
  reevaluateIdleTimerDisabled();
}

void QVSleepManager::retainIdleTimerDisabled() { retainIdleTimerDisabledForObject(&kNullHolder); }
void QVSleepManager::releaseIdleTimerDisabled() { releaseIdleTimerDisabledForObject(&kNullHolder); }

bool QVSleepManager::hasObjectRetainedIdleTimerDisabled(const void *object) const {
  return m_holders.count(object) > 0;
}

void QVSleepManager::reevaluateIdleTimerDisabled() {
  if (const auto application = UIApplication::sharedApplication())
    UIKit::setIdleTimerDisabled(*application, idleTimerDisabled());
}

void QVSleepManager::setIdleTimerDelay(double seconds) {
  if (!QVApplication::sharedQVApplication()) {
    NSLog(
        QStringLiteral("-[QVSleepManager setIdleTimerDelay: requires QVApplication as app class.  Doing nothing now"));
    return;
  }
  if (seconds == m_idleTimerDelay) return;
  m_idleTimerDelay = seconds;
  startIdleTimer(seconds);
}

double QVSleepManager::elapsedSinceLastEvent() const {
  auto application = QVApplication::sharedQVApplication();
  return NSClock::now() - (application ? application->lastEventDate() : 0.0);
}

void QVSleepManager::startIdleTimer(double delay) {
  cancelIdleTimer();
  if (!(delay > 0)) return;
  const double elapsed = elapsedSinceLastEvent();
  if (!(delay > elapsed)) return;
  auto weak = weakSelf();
  m_reenableTimer = NSTimer::scheduledTimerWithTimeInterval(delay - elapsed, false, [weak](const NSTimerPtr &timer) {
    if (auto self = weak.lock()) self->idleTimerFired(timer);
  });
  retainIdleTimerDisabledForObject(this);
}

void QVSleepManager::idleTimerFired(const NSTimerPtr &) {
  cancelIdleTimer();
  startInputCheck();
}

void QVSleepManager::startInputCheck() {
  if (m_inputCheckTimer) m_inputCheckTimer->invalidate();
  auto weak = weakSelf();
  m_inputCheckTimer =
      NSTimer::scheduledTimerWithTimeInterval(kInputCheckInterval, false, [weak](const NSTimerPtr &timer) {
        if (auto self = weak.lock()) self->idleTimerInputCheck(timer);
      });
}

void QVSleepManager::idleTimerInputCheck(const NSTimerPtr &) {
  m_inputCheckTimer.reset();
  if (elapsedSinceLastEvent() < m_idleTimerDelay)
    startIdleTimer(m_idleTimerDelay);
  else
    startInputCheck();
}

void QVSleepManager::cancelIdleTimer() {
  if (m_inputCheckTimer) {
    m_inputCheckTimer->invalidate();
    m_inputCheckTimer.reset();
  }
  if (m_reenableTimer) {
    m_reenableTimer->invalidate();
    m_reenableTimer.reset();
    releaseIdleTimerDisabledForObject(this);
  }
}

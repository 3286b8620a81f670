#pragma once
// Decides when the device may lock itself after a time without touches. Any number of holders
// keep the idle timer off, each with its own count; on top, an idle delay keeps the device awake
// for that long after the user's last event (which needs a QVApplication). Main thread only.

#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSTimer.h"

#include "Runtime/QVFactoryToken.h"
#include <map>

#include <memory>

class QVSleepManager : public std::enable_shared_from_this<QVSleepManager> {
  using Token = QVFactoryToken<QVSleepManager>;

public:
  static std::shared_ptr<QVSleepManager> sharedInstance();
  // A manager of its own (tests); the application uses the shared one.
  static std::shared_ptr<QVSleepManager> make() { return std::make_shared<QVSleepManager>(Token{}); }
  explicit QVSleepManager(Token) {}
  ~QVSleepManager();
  QVSleepManager(const QVSleepManager &) = delete;
  QVSleepManager &operator=(const QVSleepManager &) = delete;

  // Holders are identified by their address.
  void retainIdleTimerDisabledForObject(const void *object);
  void releaseIdleTimerDisabledForObject(const void *object);
  void retainIdleTimerDisabled();
  void releaseIdleTimerDisabled();
  bool hasObjectRetainedIdleTimerDisabled(const void *object) const;
  const std::map<const void *, NSUInteger> &objectsHoldingIdleTimerDisabled() const { return m_holders; }
  NSUInteger idleTimerDisableRefCount() const { return m_holders.size(); }
  bool idleTimerDisabled() const { return !m_holders.empty(); }
  void reevaluateIdleTimerDisabled();

  double idleTimerDelay() const { return m_idleTimerDelay; }
  void setIdleTimerDelay(double seconds);

  void startIdleTimer(double delay);
  void cancelIdleTimer();
  void startInputCheck();
  void idleTimerFired(const NSTimerPtr &timer);
  void idleTimerInputCheck(const NSTimerPtr &timer);

private:
  double elapsedSinceLastEvent() const;
  std::weak_ptr<QVSleepManager> weakSelf() { return weak_from_this(); }

  double m_idleTimerDelay = 0.0;
  NSTimerPtr m_reenableTimer, m_inputCheckTimer;
  std::map<const void *, NSUInteger> m_holders;
};

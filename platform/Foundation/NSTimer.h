#pragma once
// A timer of a run loop. It fires on the loop's thread when the one clock passes its fire date; a
// repeating timer moves on by whole intervals past the time it fired.

#include "NSDate.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class NSRunLoop;
class NSTimer;
using NSTimerPtr = std::shared_ptr<NSTimer>;

class NSTimer : public std::enable_shared_from_this<NSTimer> {
public:
  using Block = std::function<void(const NSTimerPtr &timer)>;

  // initWithFireDate:interval:repeats:block: (not yet scheduled).
  NSTimer(const NSDate &fireDate, NSTimeInterval interval, bool repeats, Block block, QVariant userInfo = {});
  static NSTimerPtr timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block, QVariant userInfo = {});
  // Scheduled on the current run loop in the default mode.
  static NSTimerPtr scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block,
                                                   QVariant userInfo = {});

  // Runs the block now; a non-repeating timer is then invalidated.
  void fire();
  // Stops the timer for good and lets go of its block.
  void invalidate();
  bool isValid() const;

  NSDate fireDate() const;
  void setFireDate(const NSDate &date);
  NSTimeInterval timeInterval() const { return m_repeats ? m_interval : 0.0; }
  NSTimeInterval tolerance() const { return m_tolerance; }
  void setTolerance(NSTimeInterval tolerance) { m_tolerance = tolerance; }
  QVariant userInfo() const { return m_userInfo; }
  bool repeats() const { return m_repeats; }

private:
  friend class NSRunLoop;
  void fireScheduled(double now); // run loop: fire and move on

  mutable std::mutex m_mutex;
  double m_fireDate;
  double m_interval;
  bool m_repeats;
  bool m_valid = true;
  NSTimeInterval m_tolerance = 0;
  Block m_block;
  QVariant m_userInfo;
  std::weak_ptr<NSRunLoop> m_runLoop;
  QStringList m_modes; // the run-loop modes it was added in
  // Delayed performs: what cancelPreviousPerformRequests matches.
  const void *m_performTarget = nullptr;
  QString m_performSelector;
};

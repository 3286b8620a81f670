#include "NSTimer.h"

#include "NSClock.h"
#include "NSRunLoop.h"

#include <algorithm>
#include <cmath>

namespace {
// The platform's least interval of a repeating timer.
constexpr double kMinimumInterval = 0.0001;
} // namespace

NSTimer::NSTimer(const NSDate &fireDate, NSTimeInterval interval, bool repeats, Block block, QVariant userInfo)
    : m_fireDate(fireDate.timeIntervalSinceReferenceDate()),
      m_interval(repeats ? std::max(interval, kMinimumInterval) : std::max(interval, 0.0)), m_repeats(repeats),
      m_block(std::move(block)), m_userInfo(std::move(userInfo)) {}

NSTimerPtr NSTimer::timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block, QVariant userInfo) {
  return std::make_shared<NSTimer>(NSDate(NSClock::now() + std::max(interval, 0.0)), interval, repeats,
                                   std::move(block), std::move(userInfo));
}

NSTimerPtr NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block,
                                                   QVariant userInfo) {
  auto timer = timerWithTimeInterval(interval, repeats, std::move(block), std::move(userInfo));
  NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
  return timer;
}

void NSTimer::fire() {
  Block block;
  {
    std::lock_guard lock(m_mutex);
    if (!m_valid) return;
    block = m_block;
  }
  if (block) block(shared_from_this());
  if (!m_repeats) invalidate();
}

void NSTimer::fireScheduled(double now) {
  Block block;
  {
    std::lock_guard lock(m_mutex);
    if (!m_valid) return;
    block = m_block;
    if (m_repeats) m_fireDate += (std::floor((now - m_fireDate) / m_interval) + 1.0) * m_interval;
  }
  if (!m_repeats) invalidate();
  if (block) block(shared_from_this());
}

void NSTimer::invalidate() {
  Block dropped;
  std::shared_ptr<NSRunLoop> loop;
  {
    std::lock_guard lock(m_mutex);
    if (!m_valid) return;
    m_valid = false;
    dropped = std::move(m_block);
    loop = m_runLoop.lock();
  }
  if (loop) loop->removeTimer(this);
}

bool NSTimer::isValid() const {
  std::lock_guard lock(m_mutex);
  return m_valid;
}

NSDate NSTimer::fireDate() const {
  std::lock_guard lock(m_mutex);
  return NSDate(m_fireDate);
}

void NSTimer::setFireDate(const NSDate &date) {
  std::shared_ptr<NSRunLoop> loop;
  {
    std::lock_guard lock(m_mutex);
    m_fireDate = date.timeIntervalSinceReferenceDate();
    loop = m_runLoop.lock();
  }
  if (loop) loop->timerChanged();
}

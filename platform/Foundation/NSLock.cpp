#include "NSLock.h"

#include "NSClock.h"

#include <QDebug>

#include <unordered_map>

namespace {
double deadlineFor(const NSDate &limit) { return NSClock::monotonicForDate(limit.timeIntervalSinceReferenceDate()); }
} // namespace

void NSLockBase::lock() {
  const auto me = std::this_thread::get_id();
  std::unique_lock guard(m_mutex);
  m_cv.wait(guard, [&] { return isFree(me); });
  take(me);
}

void NSLockBase::unlock() {
  {
    std::lock_guard guard(m_mutex);
    if (m_depth == 0 || (m_recursive && m_owner != std::this_thread::get_id())) {
      qWarning("Lock %s unlocked by a thread that does not hold it", qPrintable(m_name));
      return;
    }
    if (--m_depth > 0) return;
    m_owner = {};
  }
  m_cv.notify_one();
}

bool NSLockBase::tryLock() {
  const auto me = std::this_thread::get_id();
  std::lock_guard guard(m_mutex);
  if (!isFree(me)) return false;
  take(me);
  return true;
}

bool NSLockBase::lockBeforeDate(const NSDate &limit) {
  const auto me = std::this_thread::get_id();
  std::unique_lock guard(m_mutex);
  if (!NSClock::waitUntil(guard, m_cv, deadlineFor(limit), [&] { return isFree(me); })) return false;
  take(me);
  return true;
}

void NSCondition::lock() {
  std::unique_lock guard(m_mutex);
  m_cv.wait(guard, [this] { return !m_locked; });
  m_locked = true;
}

void NSCondition::unlock() {
  {
    std::lock_guard guard(m_mutex);
    m_locked = false;
  }
  m_cv.notify_all();
}

void NSCondition::wait() { waitUntilDate(NSDate::distantFuture()); }

bool NSCondition::waitUntilDate(const NSDate &limit) {
  std::unique_lock guard(m_mutex);
  m_locked = false;
  ++m_waiters;
  m_cv.notify_all();
  const double deadline = limit == NSDate::distantFuture() ? NSClock::kForever : deadlineFor(limit);
  const bool signalled = NSClock::waitUntil(guard, m_cv, deadline, [this] { return m_signals > 0; });
  --m_waiters;
  if (signalled) --m_signals;
  m_cv.wait(guard, [this] { return !m_locked; });
  m_locked = true;
  return signalled;
}

void NSCondition::signal() {
  {
    std::lock_guard guard(m_mutex);
    if (m_signals < m_waiters) ++m_signals;
  }
  m_cv.notify_all();
}

void NSCondition::broadcast() {
  {
    std::lock_guard guard(m_mutex);
    m_signals = m_waiters;
  }
  m_cv.notify_all();
}

namespace {
struct Monitor {
  std::recursive_mutex mutex;
  int users = 0;
};
struct MonitorTable {
  std::mutex mutex;
  std::unordered_map<const void *, Monitor> monitors;
};
MonitorTable &monitors() {
  static auto *table = new MonitorTable;
  return *table;
}
} // namespace

NSSynchronized::NSSynchronized(const void *object) : m_object(object) {
  Monitor *monitor;
  {
    std::lock_guard lock(monitors().mutex);
    monitor = &monitors().monitors[object];
    ++monitor->users;
  }
  monitor->mutex.lock();
}

NSSynchronized::~NSSynchronized() {
  std::lock_guard lock(monitors().mutex);
  auto it = monitors().monitors.find(m_object);
  it->second.mutex.unlock();
  if (--it->second.users == 0) monitors().monitors.erase(it);
}

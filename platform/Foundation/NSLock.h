#pragma once
// Locks: NSLock, NSRecursiveLock, NSCondition, the per-object monitor behind @synchronized and the
// spin lock. Timed waits follow the one clock.

#include "NSDate.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// NSLock and NSRecursiveLock: one lock that a recursive one lets its holder take again.
class NSLockBase {
public:
  void lock();
  void unlock();
  bool tryLock();
  // NO when `limit` passed before the lock could be taken.
  bool lockBeforeDate(const NSDate &limit);
  QString name() const { return m_name; }
  void setName(const QString &name) { m_name = name; }

protected:
  explicit NSLockBase(bool recursive) : m_recursive(recursive) {}

private:
  bool isFree(std::thread::id me) const { return m_depth == 0 || (m_recursive && m_owner == me); }
  void take(std::thread::id me) {
    m_owner = me;
    ++m_depth;
  }
  const bool m_recursive;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::thread::id m_owner;
  int m_depth = 0;
  QString m_name;
};

class NSLock : public NSLockBase {
public:
  NSLock() : NSLockBase(false) {}
};

class NSRecursiveLock : public NSLockBase {
public:
  NSRecursiveLock() : NSLockBase(true) {}
};

// A lock with a condition: wait() releases the lock while waiting and takes it again.
class NSCondition {
public:
  void lock();
  void unlock();
  void wait();
  // NO when `limit` passed without a signal.
  bool waitUntilDate(const NSDate &limit);
  void signal();
  void broadcast();

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_locked = false;
  std::uint64_t m_signals = 0; // signals not yet taken by a waiter
  std::uint64_t m_waiters = 0;
};

// @synchronized(object): a recursive monitor per object address, held for the guard's scope.
class NSSynchronized {
public:
  explicit NSSynchronized(const void *object);
  ~NSSynchronized();
  NSSynchronized(const NSSynchronized &) = delete;
  NSSynchronized &operator=(const NSSynchronized &) = delete;

private:
  const void *m_object;
};

// The spin lock of the platform's atomics (OSSpinLock), for very short critical sections.
struct OSSpinLock {
  std::atomic_flag flag = ATOMIC_FLAG_INIT;
};
inline constexpr int OS_SPINLOCK_INIT = 0;
inline void OSSpinLockLock(OSSpinLock *lock) {
  while (lock->flag.test_and_set(std::memory_order_acquire))
    std::this_thread::yield();
}
inline bool OSSpinLockTry(OSSpinLock *lock) { return !lock->flag.test_and_set(std::memory_order_acquire); }
inline void OSSpinLockUnlock(OSSpinLock *lock) { lock->flag.clear(std::memory_order_release); }

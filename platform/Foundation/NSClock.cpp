#include "NSClock.h"

#include "dispatch.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kReferenceOffset = 978307200.0;

// An observer can be removed while another thread is calling it; the entry's own lock makes the
// removal wait for that call, so a caller may free what the callback touches right after.
struct Observer {
  std::recursive_mutex callLock;
  bool active = true;
  std::function<void()> callback;
};

struct ClockState {
  std::mutex mutex;
  std::atomic<bool> isVirtual{false};
  double virtualNow = 0.0;
  double virtualMonotonic = 0.0;
  NSClock::Token nextToken = 1;
  std::multimap<double, std::pair<NSClock::Token, std::function<void()>>> wakeups;
  std::map<NSClock::Token, std::shared_ptr<Observer>> observers;
};

ClockState &state() {
  static ClockState s;
  return s;
}

void notifyObservers() {
  std::vector<std::shared_ptr<Observer>> snapshot;
  {
    std::lock_guard lock(state().mutex);
    for (auto &[token, o] : state().observers)
      snapshot.push_back(o);
  }
  for (auto &o : snapshot) {
    std::lock_guard call(o->callLock);
    if (o->active) o->callback();
  }
}

double realMonotonic() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

NSTimeInterval NSClock::now() {
  auto &s = state();
  if (s.isVirtual.load()) {
    std::lock_guard lock(s.mutex);
    return s.virtualNow;
  }
  return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceOffset;
}

NSTimeInterval NSClock::monotonicNow() {
  auto &s = state();
  if (s.isVirtual.load()) {
    std::lock_guard lock(s.mutex);
    return s.virtualMonotonic;
  }
  return realMonotonic();
}

bool NSClock::isVirtual() { return state().isVirtual.load(); }

void NSClock::useVirtualClock(NSTimeInterval start) {
  {
    std::lock_guard lock(state().mutex);
    state().virtualNow = start;
    state().virtualMonotonic = 1000.0;
    state().wakeups.clear();
    state().isVirtual = true;
  }
  notifyObservers();
}

void NSClock::useRealClock() {
  {
    std::lock_guard lock(state().mutex);
    state().isVirtual = false;
    state().wakeups.clear();
  }
  notifyObservers();
}

void NSClock::advance(NSTimeInterval seconds) {
  auto &s = state();
  if (!s.isVirtual.load() || seconds < 0) return;
  double target;
  {
    std::lock_guard lock(s.mutex);
    target = s.virtualNow + seconds;
  }
  for (;;) {
    std::function<void()> due;
    {
      std::lock_guard lock(s.mutex);
      auto it = s.wakeups.begin();
      if (it == s.wakeups.end() || it->first > target) {
        s.virtualMonotonic += target - s.virtualNow;
        s.virtualNow = target;
        break;
      }
      if (it->first > s.virtualNow) {
        s.virtualMonotonic += it->first - s.virtualNow;
        s.virtualNow = it->first;
      }
      due = std::move(it->second.second);
      s.wakeups.erase(it);
    }
    notifyObservers();
    if (due) due();
  }
  notifyObservers();
}

NSClock::Token NSClock::scheduleVirtualWakeup(NSTimeInterval deadline, std::function<void()> callback) {
  std::lock_guard lock(state().mutex);
  Token token = state().nextToken++;
  if (state().isVirtual.load()) state().wakeups.emplace(deadline, std::make_pair(token, std::move(callback)));
  return token;
}

void NSClock::cancelVirtualWakeup(Token token) {
  std::function<void()> dropped; // destroyed outside the lock: it may own objects that schedule
  std::lock_guard lock(state().mutex);
  auto &w = state().wakeups;
  for (auto it = w.begin(); it != w.end(); ++it) {
    if (it->second.first == token) {
      dropped = std::move(it->second.second);
      w.erase(it);
      break;
    }
  }
}

NSClock::Token NSClock::addTimeChangeObserver(std::function<void()> callback) {
  auto o = std::make_shared<Observer>();
  o->callback = std::move(callback);
  std::lock_guard lock(state().mutex);
  Token token = state().nextToken++;
  state().observers.emplace(token, std::move(o));
  return token;
}

void NSClock::removeTimeChangeObserver(Token token) {
  std::shared_ptr<Observer> o;
  {
    std::lock_guard lock(state().mutex);
    auto it = state().observers.find(token);
    if (it == state().observers.end()) return;
    o = std::move(it->second);
    state().observers.erase(it);
  }
  std::lock_guard call(o->callLock);
  o->active = false;
}

bool NSClock::waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, NSTimeInterval deadline,
                        const std::function<bool()> &ready) {
  if (ready()) return true;
  platform::PoolWait poolWait;
  if (deadline == kForever) {
    cv.wait(lock, ready);
    return true;
  }
  if (!isVirtual()) {
    using namespace std::chrono;
    const auto remaining = duration<double>(std::min(deadline - realMonotonic(), 1e8));
    const auto until = steady_clock::now() + duration_cast<steady_clock::duration>(remaining);
    return cv.wait_until(lock, until, ready);
  }
  // Virtual time: every change of the clock wakes the waiter to compare with its deadline. The
  // observer takes the waiter's lock before notifying so that no wake-up falls between a check and
  // the wait.
  std::mutex *mutex = lock.mutex();
  lock.unlock();
  const Token observer = addTimeChangeObserver([mutex, &cv] {
    std::lock_guard g(*mutex);
    cv.notify_all();
  });
  lock.lock();
  bool ok = false;
  for (;;) {
    if (ready()) {
      ok = true;
      break;
    }
    if (!isVirtual() || monotonicNow() >= deadline) break;
    cv.wait(lock);
  }
  // The observer locks `mutex`, so it must be removed without holding it.
  lock.unlock();
  removeTimeChangeObserver(observer);
  lock.lock();
  return ok || ready();
}

void NSClock::sleepUntil(NSTimeInterval deadline) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  waitUntil(lock, cv, deadline, [] { return false; });
}

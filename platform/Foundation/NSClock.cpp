#include "NSClock.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kReferenceOffset = 978307200.0;

struct ClockState {
  std::mutex mutex;
  std::atomic<bool> isVirtual{false};
  double virtualNow = 0.0;
  double virtualMonotonic = 0.0;
  NSClock::Token nextToken = 1;
  std::multimap<double, std::pair<NSClock::Token, std::function<void()>>> wakeups;
  std::map<NSClock::Token, std::function<void()>> observers;
};

ClockState &state() {
  static ClockState s;
  return s;
}

void notifyObservers() {
  std::vector<std::function<void()>> snapshot;
  {
    std::lock_guard lock(state().mutex);
    for (auto &[token, cb] : state().observers) snapshot.push_back(cb);
  }
  for (auto &cb : snapshot) cb();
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
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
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
  std::lock_guard lock(state().mutex);
  auto &w = state().wakeups;
  for (auto it = w.begin(); it != w.end(); ++it) {
    if (it->second.first == token) {
      w.erase(it);
      return;
    }
  }
}

NSClock::Token NSClock::addTimeChangeObserver(std::function<void()> callback) {
  std::lock_guard lock(state().mutex);
  Token token = state().nextToken++;
  state().observers.emplace(token, std::move(callback));
  return token;
}

void NSClock::removeTimeChangeObserver(Token token) {
  std::lock_guard lock(state().mutex);
  state().observers.erase(token);
}

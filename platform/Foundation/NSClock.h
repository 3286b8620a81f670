#pragma once
// The one clock. Every read of the current time, every timer, delayed call and time-out goes
// through it. The application runs on the real clock; tests switch to a virtual clock and step it.

#include "NSObjCRuntime.h"

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>

class NSClock {
public:
  using Token = std::uint64_t;

  // Seconds since 1 January 2001 00:00:00 UTC.
  static NSTimeInterval now();
  // Seconds on a monotonic scale, for measuring intervals (virtual when the clock is).
  static NSTimeInterval monotonicNow();

  static bool isVirtual();
  // Tests: freeze time at `start` (reference-date seconds) until advanced.
  static void useVirtualClock(NSTimeInterval start);
  static void useRealClock();

  // Tests: move virtual time forward by `seconds`, stopping at each scheduled deadline on the way
  // so that what falls due runs in deadline order with the clock reading its own deadline.
  static void advance(NSTimeInterval seconds);

  // Timers and time-outs register their deadlines here so that virtual time can wake them. The
  // callback runs on the thread that advances the clock; it should hand work to its own thread.
  // On the real clock nothing is called: real timers wake themselves.
  static Token scheduleVirtualWakeup(NSTimeInterval deadline, std::function<void()> callback);
  static void cancelVirtualWakeup(Token token);

  // Called after every change of virtual time (set or advance), e.g. to re-check waits. Once
  // removeTimeChangeObserver returns, the callback is not running and will not run again.
  static Token addTimeChangeObserver(std::function<void()> callback);
  static void removeTimeChangeObserver(Token token);

  // No deadline.
  static constexpr NSTimeInterval kForever = std::numeric_limits<double>::infinity();

  // Blocks on `cv` (with `lock` held on entry and exit) until `ready()` answers true or the
  // monotonic `deadline` passes, on whichever clock is in use: a virtual deadline passes when some
  // thread advances the clock beyond it. Answers what `ready()` answers last.
  static bool waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, NSTimeInterval deadline,
                        const std::function<bool()> &ready);
  // Blocks the calling thread until the monotonic `deadline` (virtual or real).
  static void sleepUntil(NSTimeInterval deadline);

  // A monotonic deadline expressed as a reference-date moment, and the other way round.
  static NSTimeInterval dateForMonotonic(NSTimeInterval monotonic) { return now() + (monotonic - monotonicNow()); }
  static NSTimeInterval monotonicForDate(NSTimeInterval date) { return monotonicNow() + (date - now()); }
};

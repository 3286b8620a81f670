#pragma once
// Timers that run a block without arguments, scheduled on the current run loop.

#include "Foundation/NSTimer.h"

#include <functional>

namespace QV {

inline NSTimerPtr scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, std::function<void()> block) {
  return NSTimer::scheduledTimerWithTimeInterval(interval, repeats, [block = std::move(block)](const NSTimerPtr &) {
    if (block) block();
  });
}

} // namespace QV

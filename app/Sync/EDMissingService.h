#pragma once
// A service this build lacks is said once per call site, then its step is skipped.

#include "Foundation/NSLog.h"

#include <mutex>

namespace ED {

inline void logMissingServiceOnce(std::once_flag &flag, const char *what) {
  std::call_once(flag, [what] { NSLog("Sync: %@ not available on this build", QString::fromLatin1(what)); });
}

} // namespace ED

#include "AssetsEngine/QVUserDataCull.h"

#include "Foundation/NSDate.h"

#include <cmath>
#include <limits>

bool QVUserDataCull::isTimestampTrustworthy(std::uint64_t stamp) {
  return stamp > 1229904000ull && stamp != std::numeric_limits<std::uint64_t>::max();
}

bool QVUserDataCull::isTimestampNewerThanMaxAgeFromRightNow(std::uint64_t stamp, std::uint64_t now) {
  // Compared without overflow: a stamp near the top counts as new.
  return stamp > now || now - stamp < maxDeletedAge();
}

bool QVUserDataCull::isTimestampNewerThanMaxDeletedAge(std::uint64_t stamp) {
  const double seconds = NSDate::date().timeIntervalSince1970();
  const std::uint64_t now = seconds > 0 ? std::uint64_t(std::floor(seconds)) : 0;
  if (!isTimestampTrustworthy(stamp) || !isTimestampTrustworthy(now)) return true;
  return isTimestampNewerThanMaxAgeFromRightNow(stamp, now);
}

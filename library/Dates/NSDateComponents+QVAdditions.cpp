#include "Dates/NSDateComponents+QVAdditions.h"

#include <cmath>

namespace QV {

NSDateComponents dateComponentsWithDuration(float seconds) {
  NSDateComponents components;
  // Converting these to an integer is undefined; an invalid or indefinite media time gives NaN.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18f) return components;
  components.setDay(static_cast<NSInteger>(seconds / 86400.0f));
  NSInteger r = static_cast<NSInteger>(seconds) % 86400;
  components.setHour(r / 3600);
  r %= 3600;
  components.setMinute(r / 60);
  components.setSecond(r % 60);
  return components;
}

NSDateComponents dateComponentsWithCMTime(const CMTime &time) {
  return dateComponentsWithDuration(static_cast<float>(CMTimeGetSeconds(time)));
}

} // namespace QV

#include "Utilities/NSDateComponents+QVAdditions.h"

namespace QV {

NSDateComponents dateComponentsWithDuration(float seconds) {
  NSDateComponents components;
  components.setDay(static_cast<NSInteger>(seconds / 86400.0f));
  NSInteger r = static_cast<NSInteger>(seconds) % 86400;
  components.setHour(r / 3600);
  r %= 3600;
  components.setMinute(r / 60);
  components.setSecond(r % 60);
  return components;
}

} // namespace QV

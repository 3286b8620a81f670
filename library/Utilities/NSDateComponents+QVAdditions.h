#pragma once
// Duration components: a number of seconds as days, hours, minutes and seconds.

#include "Foundation/NSDateComponents.h"

namespace QV {

// day, hour, minute and second of a duration (the fraction of a second is dropped); every other
// component stays undefined.
NSDateComponents dateComponentsWithDuration(float seconds);

} // namespace QV

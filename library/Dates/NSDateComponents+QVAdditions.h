#pragma once
// Duration components: a media time or a number of seconds as days, hours, minutes and seconds.

#include "CoreMedia/CMTime.h"
#include "Foundation/NSDateComponents.h"

namespace QV {

// day, hour, minute and second of a duration (the fraction of a second is dropped); every other
// component stays undefined. A duration that is no number, or too large for whole seconds, leaves
// every component undefined.
NSDateComponents dateComponentsWithDuration(float seconds);
// The media time in seconds, narrowed to single precision, as above.
NSDateComponents dateComponentsWithCMTime(const CMTime &time);

} // namespace QV

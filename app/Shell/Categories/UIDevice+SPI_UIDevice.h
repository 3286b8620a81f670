#pragma once
// Turning the interface by setting the device's orientation.

#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIDevice.h"

namespace ED {
// The current device reports the orientation, and the interface turns with it.
void spi_setOrientation(NSInteger orientation);
} // namespace ED

#pragma once
// The popover's background look that has no public setter.

#include "UIKit/UIPopoverController.h"

namespace QV {

// The private background style 1: a clear background.
void spi_setPopoverBackgroundStyleClear(UIPopoverController &popover);

} // namespace QV

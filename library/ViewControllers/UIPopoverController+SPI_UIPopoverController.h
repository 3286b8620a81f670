#pragma once
// The two named background looks of the platform popover.

#include "UIKit/UIPopoverController.h"

namespace QV {

// Style 2.
void spi_setPopoverBackgroundStyleCream(UIPopoverController &popoverController);
// Style 1.
void spi_setPopoverBackgroundStyleClear(UIPopoverController &popoverController);

} // namespace QV

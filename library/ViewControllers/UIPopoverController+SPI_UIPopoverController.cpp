#include "ViewControllers/UIPopoverController+SPI_UIPopoverController.h"

namespace QV {

void spi_setPopoverBackgroundStyleClear(UIPopoverController &popover) {
  popover.setPopoverBackgroundStyle(UIPopoverBackgroundStyleClear);
}

} // namespace QV

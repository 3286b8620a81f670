#include "ViewControllers/UIPopoverController+SPI_UIPopoverController.h"

void QV::spi_setPopoverBackgroundStyleCream(UIPopoverController &popoverController) {
  popoverController.setPopoverBackgroundStyle(UIPopoverBackgroundStyleCream);
}

void QV::spi_setPopoverBackgroundStyleClear(UIPopoverController &popoverController) {
  popoverController.setPopoverBackgroundStyle(UIPopoverBackgroundStyleClear);
}

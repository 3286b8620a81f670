#include "Shell/Categories/UIDevice+SPI_UIDevice.h"

namespace ED {
void spi_setOrientation(NSInteger orientation) {
  UIDevice::currentDevice()->setOrientation(static_cast<UIDeviceOrientation>(orientation));
}
} // namespace ED

#include "Shell/Controllers/UIImagePickerController+SPI_UIImagePickerController.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {

void UIImagePickerController_SPI_tellOnce() {
  static std::once_flag told;
  std::call_once(told, [] {
    NSLogString("UIImagePickerController: no cropping initialiser or property dictionary here; nothing is cropped");
  });
}

} // namespace

std::shared_ptr<UIImagePickerController>
ED::spi_initWithSourceImageDataCropRect(const std::shared_ptr<UIImagePickerController> &, const QByteArray &,
                                        const CGRect &) {
  UIImagePickerController_SPI_tellOnce();
  return nullptr;
}

void ED::spi_setProperties(const std::shared_ptr<UIImagePickerController> &, const QVariantMap &) {
  UIImagePickerController_SPI_tellOnce();
}

QVariantMap ED::spi_properties(const std::shared_ptr<UIImagePickerController> &) {
  UIImagePickerController_SPI_tellOnce();
  return {};
}

#include "Shell/Controllers/UIImagePickerController+SPI_UIImagePickerController.h"

std::shared_ptr<UIImagePickerController>
ED::spi_initWithSourceImageDataCropRect(const std::shared_ptr<UIImagePickerController> &picker,
                                        const QByteArray &sourceImageData, const CGRect &cropRect) {
  if (!picker || !picker->initWithSourceImageDataCropRect(sourceImageData, cropRect)) return nullptr;
  return picker;
}

void ED::spi_setProperties(const std::shared_ptr<UIImagePickerController> &picker, const QVariantMap &properties) {
  if (picker) picker->setProperties(properties);
}

QVariantMap ED::spi_properties(const std::shared_ptr<UIImagePickerController> &picker) {
  return picker ? picker->properties() : QVariantMap();
}

#pragma once
// The image picker's cropping initialiser and its property dictionary.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImagePickerController.h"

#include <QByteArray>
#include <QVariantMap>

#include <memory>

namespace ED {

// initWithSourceImageData:cropRect: on the picker: the picker, or nil (no picker, or the data is
// no picture).
std::shared_ptr<UIImagePickerController>
spi_initWithSourceImageDataCropRect(const std::shared_ptr<UIImagePickerController> &picker,
                                    const QByteArray &sourceImageData, const CGRect &cropRect);
// setProperties: and properties; nil picker: nothing, and an empty map.
void spi_setProperties(const std::shared_ptr<UIImagePickerController> &picker, const QVariantMap &properties);
QVariantMap spi_properties(const std::shared_ptr<UIImagePickerController> &picker);

} // namespace ED

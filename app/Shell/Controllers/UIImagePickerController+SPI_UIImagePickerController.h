#pragma once
// The image picker's cropping initialiser and its property dictionary. This platform's picker has
// neither: the calls answer nil or do nothing, and say so once in the log.

#include "CoreGraphics/CGGeometry.h"

#include <QByteArray>
#include <QVariantMap>

#include <memory>

class UIImagePickerController;

namespace ED {

// initWithSourceImageData:cropRect: — nil here.
std::shared_ptr<UIImagePickerController>
spi_initWithSourceImageDataCropRect(const std::shared_ptr<UIImagePickerController> &picker,
                                    const QByteArray &sourceImageData, const CGRect &cropRect);
// setProperties: does nothing; properties answers nil (an empty map).
void spi_setProperties(const std::shared_ptr<UIImagePickerController> &picker, const QVariantMap &properties);
QVariantMap spi_properties(const std::shared_ptr<UIImagePickerController> &picker);

} // namespace ED

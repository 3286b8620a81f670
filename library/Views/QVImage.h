#pragma once
// The kit's image class: images loaded by name are of this class, and a stretchable one is a
// cap-inset resizable image (the caps mirrored to the far sides).

#include "UIKit/UIImage.h"

class QVImage;
using QVImagePtr = std::shared_ptr<QVImage>;

class QVImage : public UIImage {
public:
  using UIImage::UIImage;

  // The platform's named image as a new QVImage of the same picture, scale and orientation.
  static QVImagePtr imageNamed(const QString &name);
  // resizableImageWithCapInsets with top = bottom = the top cap and left = right = the left cap.
  UIImagePtr stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const;
};

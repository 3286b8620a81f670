#include "Views/QVImage.h"

QVImagePtr QVImage::imageNamed(const QString &name) {
  const UIImagePtr named = UIImage::imageNamed(name);
  if (!named) return nullptr;
  return std::make_shared<QVImage>(named->CGImage(), named->scale(), named->imageOrientation());
}

UIImagePtr QVImage::stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const {
  const CGFloat left = CGFloat(leftCapWidth), top = CGFloat(topCapHeight);
  return resizableImageWithCapInsets(UIEdgeInsetsMake(top, left, top, left));
}

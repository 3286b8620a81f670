#include "QVThumbnailUtilities.h"

#include "UIKit/UIScreen.h"

#include <cmath>

namespace {
constexpr double kPortraitRatio = 0.667;
constexpr double kPortraitTolerance = 0.072;

CGFloat screenScale() {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  return scale > 0 ? scale : 1;
}
} // namespace

CGSize QVThumbnailUtilities::proportionalScaleSize(CGSize source, CGSize destination, int32_t options) {
  const double w = std::trunc(source.width), h = std::trunc(source.height);
  // Nothing to fit: the factor below would be infinite.
  if (!(w > 0) || !(h > 0)) return CGSize{0, 0};
  const double k = std::min(destination.width / w, destination.height / h);
  double width = w * k;
  const double height = h * k;
  if ((options & kSnapToPortraitRatioOption) && height > 0) {
    const double ratio = width / height;
    if (ratio - kPortraitTolerance <= kPortraitRatio && ratio + kPortraitTolerance >= kPortraitRatio)
      width = height * kPortraitRatio;
  }
  const CGFloat s = screenScale();
  return CGSize{s * std::round(width / s), s * std::round(height / s)};
}

CGContextRef QVThumbnailUtilities::newBitmapContextForSize(CGSize size) {
  const double width = std::trunc(size.width), height = std::trunc(size.height);
  if (!(width >= 1) || !(height >= 1)) return nullptr;
  const CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  if (!space) return nullptr;
  CGContextRef context = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, size_t(width) * 4, space,
                                               kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
  if (context) CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  return context;
}

UIImagePtr QVThumbnailUtilities::finalizeBitmap(const CGContextRef &context) {
  if (!context) return nullptr;
  const CGImageRef image = CGBitmapContextCreateImage(context);
  return image ? UIImage::imageWithCGImage(image, 1) : nullptr;
}

UIImagePtr QVThumbnailUtilities::scaleImage(const UIImagePtr &image, CGSize size, int32_t options) {
  if (!image) return nullptr;
  if (options == 0 && image->size().width == size.width && image->size().height == size.height) return image;
  const CGSize fitted = proportionalScaleSize(image->size(), size, options);
  const CGContextRef context = newBitmapContextForSize(fitted);
  if (!context) return nullptr;
  // The pixels as shown, so turned images keep their orientation.
  const auto upright = std::make_shared<CGImage>(image->uprightImage());
  CGContextDrawImage(context, CGRect{{0, 0}, {std::trunc(fitted.width), std::trunc(fitted.height)}}, upright);
  return finalizeBitmap(context);
}

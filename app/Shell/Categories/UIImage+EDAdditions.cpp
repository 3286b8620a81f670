#include "Shell/Categories/UIImage+EDAdditions.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreGraphics/CGPath.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <QSet>

#include <cmath>
#include <mutex>

namespace ED {

QString base64Image(const UIImagePtr &image) {
  if (!image) return {};
  return QV::base64Encoding(UIImageJPEGRepresentation(image, 1.0));
}

bool isSupportedFileExtension(const QString &extension) {
  static const QSet<QString> types = {QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("gif"),  QStringLiteral("png"),
                                      QStringLiteral("bmp"),  QStringLiteral("bmpf"), QStringLiteral("ico"),
                                      QStringLiteral("cur"),  QStringLiteral("xbm")};
  return !extension.isEmpty() && types.contains(extension.toLower());
}

UIImagePtr imageByCroppingToUniform(const UIImagePtr &image) {
  if (!image) return nullptr;
  const CGSize size = image->size();
  if (size.width > size.height)
    return QV::imageWithCropRect(image,
                                 CGRectMake(std::round((size.width - size.height) / 2), 0, size.height, size.height));
  if (size.height > size.width) return QV::imageWithCropRect(image, CGRectMake(0, 0, size.width, size.width));
  return image;
}

UIImagePtr imageWithAlpha(const UIImagePtr &image, CGFloat alpha) {
  if (!image) return nullptr;
  const CGSize size = image->size();
  UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
  image->drawInRect(CGRectMake(0, 0, size.width, size.height), kCGBlendModeNormal, alpha);
  UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

UIImagePtr tintWithColor(const UIImagePtr &image, const UIColorPtr &color) {
  if (!image) return nullptr;
  const CGSize size = image->size();
  const CGRect whole = CGRectMake(0, 0, size.width, size.height);
  UIGraphicsBeginImageContextWithOptions(size, false, 0);
  CGContextRef context = UIGraphicsGetCurrentContext();
  image->drawInRect(whole);
  CGContextSetBlendMode(context, kCGBlendModeSourceAtop);
  CGContextSetFillColorWithColor(context, (color ? color : UIColor::blackColor())->CGColor());
  CGContextFillRect(context, whole);
  UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

UIImagePtr imageByNormalizingOrientation(const UIImagePtr &image) {
  if (!image || image->imageOrientation() == UIImageOrientationUp) return image;
  const CGSize size = image->size();
  UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
  image->drawInRect(CGRectMake(0, 0, size.width, size.height));
  UIImagePtr upright = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return upright;
}

UIImagePtr roundedCornerRectangleWithColor(const UIColorPtr &color, CGFloat cornerRadius) {
  const CGFloat cap = std::ceil(double(cornerRadius) * 1.528665);
  const CGFloat side = 2 * cap + 1;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), false, 0);
  CGContextRef context = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(context, (color ? color : UIColor::blackColor())->CGColor());
  CGContextAddPath(context,
                   CGPathCreateWithRoundedRect(CGRectMake(0, 0, side, side), cornerRadius, cornerRadius, nullptr));
  CGContextFillPath(context);
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image ? image->resizableImageWithCapInsets(UIEdgeInsetsMake(cap, cap, cap, cap)) : nullptr;
}

CGSize notebookTabSize() {
  if (QVDeviceIsPadIdiom()) return CGSizeMake(9, 40);
  if (QVDeviceModelIsPhone7_1()) return CGSizeMake(7, 28);
  return CGSizeMake(5, 26);
}

CGFloat notebookTabEdgeWidth() { return QVDeviceIsPadIdiom() ? 2 : 1; }

UIImagePtr notebookTabImageWithColor(const UIColorPtr &color) {
  const CGSize size = notebookTabSize();
  UIGraphicsBeginImageContextWithOptions(size, true, 0);
  CGContextRef context = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(context, (color ? color : UIColor::blackColor())->CGColor());
  CGContextFillRect(context, CGRectMake(0, 0, size.width, size.height));
  CGContextSetRGBFillColor(context, 0, 0, 0, 0.1);
  CGContextFillRect(context, CGRectMake(0, 0, notebookTabEdgeWidth(), size.height));
  UIImagePtr tab = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return tab;
}

UIImagePtr imageWithblur(const UIImagePtr &image) {
  if (!image || !image->CGImage()) return nullptr;
  QImage pixels = image->CGImage()->qImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The blurred picture keeps the input's extent: what spreads past its edges is cut away.
  CACompositor::blur(pixels, 15.0);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), image->scale(), image->imageOrientation());
}

UIImagePtr scaleIfNeeded(const CGImageRef &image) {
  if (!image) return nullptr;
  const bool doubled = QVSystemVersionAtLeast4_0() && UIScreen::mainScreen()->scale() == 2.0;
  return UIImage::imageWithCGImage(image, doubled ? 2.0 : 1.0, UIImageOrientationUp);
}

UIImagePtr makeNotesLineImageinRect(CGRect rect) {
  return QV::makeDottedLineImageinRect(rect, UIColor::colorWithRed(0.7333, 0.7333, 0.7333, 1.0));
}

UIImagePtr spi_applicationIcon(const UIImagePtr &image) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("UIImage: application icons are shown as the image itself here"); });
  return image;
}

} // namespace ED

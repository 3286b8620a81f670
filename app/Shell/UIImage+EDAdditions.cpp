#include "Shell/UIImage+EDAdditions.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIGraphics.h"

#include <mutex>

namespace ED {

UIImagePtr imageWithAlpha(const UIImagePtr &image, CGFloat alpha) {
  if (!image) return nullptr;
  const CGSize size = image->size();
  UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
  image->drawInRect(CGRectMake(0, 0, size.width, size.height), kCGBlendModeNormal, alpha);
  UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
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

UIImagePtr spi_applicationIcon(const UIImagePtr &image) {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString("UIImage: application icons are shown as the image itself here"); });
  return image;
}

} // namespace ED

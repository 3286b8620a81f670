#include "Library/EDImageKitShim.h"

#include "Foundation/NSString.h"
#include "UIKit/UIGraphics.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace ED::kitshim {

std::uint32_t colorAtPixel(const UIImagePtr &image, unsigned x, unsigned y) {
  if (!image) return 0xFFFFFFFFu;
  const QImage pixels = image->uprightImage();
  const int px = int(std::floor(x * image->scale())), py = int(std::floor(y * image->scale()));
  if (pixels.isNull() || px >= pixels.width() || py >= pixels.height()) return 0xFFFFFFFFu;
  const QImage one = pixels.copy(px, py, 1, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return reinterpret_cast<const std::uint32_t *>(one.constBits())[0];
}

UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, std::int32_t options) {
  if (!image) return nullptr;
  const CGSize own = image->size();
  CGSize drawn = own;
  if (options == 0) {
    drawn = size;
  } else if ((options == 1 || options == 2) && own.width > 0 && own.height > 0) {
    const CGFloat wide = size.width / own.width, tall = size.height / own.height;
    const CGFloat factor = options == 1 ? std::min(wide, tall) : std::max(wide, tall);
    drawn = CGSizeMake(own.width * factor, own.height * factor);
  }
  UIGraphicsBeginImageContextWithOptions(drawn, false, 0);
  CGContextSetInterpolationQuality(UIGraphicsGetCurrentContext(), kCGInterpolationHigh);
  image->drawInRect(CGRectMake(0, 0, drawn.width, drawn.height));
  UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, bool preserveAspectRatio) {
  return imageWithSize(image, size, std::int32_t(preserveAspectRatio ? 1 : 0));
}

UIImagePtr imageWithCropRect(const UIImagePtr &image, CGRect rect) {
  if (!image || rect.size.width == 0 || rect.size.height == 0) return nullptr;
  const CGFloat scale = image->scale();
  const QImage pixels = image->uprightImage();
  const QRect area(int(std::lround(rect.origin.x * scale)), int(std::lround(rect.origin.y * scale)),
                   int(std::lround(rect.size.width * scale)), int(std::lround(rect.size.height * scale)));
  const QImage part = pixels.copy(area);
  if (part.isNull()) return nullptr;
  return UIImage::imageWithCGImage(std::make_shared<::CGImage>(part), scale);
}

UIImagePtr imageWithMaxBounds(const UIImagePtr &image, CGSize bounds) { return imageWithSize(image, bounds, true); }

CGImageRef QVGenericBookCoverCreateImage(const QString &, const QString &, float width, float height, int, int style,
                                         int colorIndex) {
  static const QRgb palette[] = {0xFFB0282C, 0xFFB98A57, 0xFF5E3B22, 0xFF3C7A3A,
                                 0xFF6FA8D6, 0xFF23406E, 0xFF5B3A78, 0xFF7A7A7A};
  const int w = std::max(1, int(std::lround(width))), h = std::max(1, int(std::lround(height)));
  QColor color = QColor::fromRgba(palette[std::clamp(colorIndex, 0, 7)]);
  if (style == 1) color = color.darker(115);
  QImage cover(w, h, QImage::Format_ARGB32_Premultiplied);
  cover.fill(color);
  return std::make_shared<::CGImage>(cover);
}

CGImageRef QVGenericBookCoverCreateImageForIdentifier(const QString &title, const QString &author, float width,
                                                      float height, int sizeClass, const QString &identifier) {
  const std::uint32_t hash = NSString::stableHash(identifier);
  return QVGenericBookCoverCreateImage(title, author, width, height, sizeClass, 1 + int(hash % 2), int((hash / 2) % 8));
}

} // namespace ED::kitshim

#include "Views/UIImage+QVAdditions.h"

#include "CoreGraphics/CGContext.h"
#include "Device/QVDevice.h"
#include "Foundation/NSException.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

bool isTurned(UIImageOrientation o) {
  return o == UIImageOrientationLeft || o == UIImageOrientationRight || o == UIImageOrientationLeftMirrored ||
         o == UIImageOrientationRightMirrored;
}

// From the stored pixels (width x height) to the pixels as shown. The image itself says how it
// shows each orientation: a 2 x 2 probe, each pixel holding its own index, tells where the stored
// origin and the two axes go.
QTransform storedToShown(UIImageOrientation o, qreal width, qreal height) {
  if (o == UIImageOrientationUp) return {};
  QImage probe(2, 2, QImage::Format_RGB32);
  for (int i = 0; i < 4; ++i)
    probe.setPixel(i % 2, i / 2, qRgb(i, 0, 0));
  const QImage shown = UIImage(std::make_shared<CGImage>(probe), 1, o).uprightImage();
  QPoint at[4];
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      at[qRed(shown.pixel(x, y))] = QPoint(x, y);
  const QPoint across = at[1] - at[0], down = at[2] - at[0];
  const qreal shownWidth = isTurned(o) ? height : width, shownHeight = isTurned(o) ? width : height;
  return QTransform(across.x(), across.y(), down.x(), down.y(), at[0].x() ? shownWidth : 0,
                    at[0].y() ? shownHeight : 0);
}

// A rectangle of the receiver's pixels as shown, in its stored pixels: mapped back through its
// orientation, so that the pixels cut from there, tagged with the same orientation, show what lay
// inside the rectangle.
CGRect storedPixelRect(const UIImage &image, const QRectF &shown) {
  const QTransform toShown = storedToShown(image.imageOrientation(), qreal(CGImageGetWidth(image.CGImage())),
                                           qreal(CGImageGetHeight(image.CGImage())));
  const QRectF stored = toShown.inverted().mapRect(shown.normalized());
  return CGRectMake(stored.x(), stored.y(), stored.width(), stored.height());
}

bool isDrawable(CGSize size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

} // namespace

namespace QV {

UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, std::int32_t options) {
  if (!image || !image->CGImage()) return nullptr;
  const CGSize own = image->size();
  CGSize result = own;
  if (options == 0) {
    result = size;
  } else if (options == 1 || options == 2) {
    const CGFloat wide = size.width / own.width, tall = size.height / own.height;
    const CGFloat factor = options == 1 ? std::min(wide, tall) : std::max(wide, tall);
    result = CGSizeMake(own.width * factor, own.height * factor);
  }
  if (!isDrawable(result)) return nullptr;

  // The stored pixels are drawn and the receiver's orientation kept, so a turned picture is drawn
  // with its sides swapped; before 4.0 the result is a plain upright image.
  const bool tagged = QVSystemVersionAtLeast4_0();
  const UIImageOrientation orientation = tagged ? image->imageOrientation() : UIImageOrientationUp;
  const CGImageRef source = tagged ? image->CGImage() : std::make_shared<CGImage>(image->uprightImage());
  const CGSize canvas = isTurned(orientation) ? CGSizeMake(result.height, result.width) : result;

  UIGraphicsBeginImageContextWithOptions(canvas, false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextTranslateCTM(c, 0, canvas.height);
  CGContextScaleCTM(c, 1, -1);
  CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
  CGContextDrawImage(c, CGRectIntegral(CGRectMake(0, 0, canvas.width, canvas.height)), source);
  const CGImageRef pixels = CGBitmapContextCreateImage(c);
  UIGraphicsEndImageContext();
  // Tagged with the scale it was drawn at, so the result shows at the size asked for whatever the
  // receiver's own scale.
  return tagged ? UIImage::imageWithCGImage(pixels, UIScreen::mainScreen()->scale(), orientation)
                : UIImage::imageWithCGImage(pixels);
}

UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, bool preserveAspectRatio) {
  return imageWithSize(image, size, std::int32_t(preserveAspectRatio ? 1 : 0));
}

UIImagePtr imageWithMaxBounds(const UIImagePtr &image, CGSize bounds) { return imageWithSize(image, bounds, true); }

UIImagePtr imageWithCropRect(const UIImagePtr &image, CGRect rect) {
  if (!image || rect.size.width == 0 || rect.size.height == 0) return nullptr;
  const CGFloat s = image->scale();
  const QRectF shown(rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s);
  const CGImageRef part = CGImageCreateWithImageInRect(image->CGImage(), storedPixelRect(*image, shown));
  return UIImage::imageWithCGImage(part, image->scale(), image->imageOrientation());
}

std::uint32_t colorAtPixelX(const UIImagePtr &image, unsigned x, unsigned y) {
  constexpr std::uint32_t unreadable = 0xFFFFFFFFu;
  if (!image) return unreadable;
  const CGSize size = image->size();
  NSAssert(x < size.width && y < size.height, "Invalid parameter not satisfying: %s",
           "x < self.size.width && y < self.size.height");
  const CGFloat s = image->scale();
  const CGImageRef imageRef =
      CGImageCreateWithImageInRect(image->CGImage(), storedPixelRect(*image, QRectF(x * s, y * s, 1, 1)));
  NSAssert(imageRef != nullptr, "Invalid parameter not satisfying: %s", "imageRef");
  if (!imageRef) return unreadable;
  // One premultiplied alpha-first word; read as a native 32-bit value it is 0xAARRGGBB.
  std::uint32_t pixel = 0;
  const CGContextRef c = CGBitmapContextCreate(&pixel, 1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!c) return unreadable;
  CGContextDrawImage(c, CGRectMake(0, 0, 1, 1), imageRef);
  return pixel;
}

} // namespace QV

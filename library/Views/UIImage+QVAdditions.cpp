#include "Views/UIImage+QVAdditions.h"
#include "Cache/QVDecodedImageFile.h"

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGPath.h"
#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSException.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Views/QVGeometry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size) { return imageWithSize(image, size, std::int32_t(1)); }

namespace {

// What the current image context holds, the context then ended.
UIImagePtr endImageContext() {
  const UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

CGRect wholeOf(const UIImage &image) { return CGRectMake(0, 0, image.size().width, image.size().height); }

} // namespace

UIImagePtr imageWithWidth(const UIImagePtr &image, CGFloat width, std::int32_t leftCapWidth,
                          std::int32_t rightCapWidth) {
  if (!image) return nullptr;
  if (leftCapWidth == 0 && rightCapWidth == 0) return image;
  const CGFloat left = leftCapWidth, right = rightCapWidth;
  const CGFloat middle = width - (left + right);
  if (middle < 0) return nullptr;
  const CGSize own = image->size();
  const CGFloat h = own.height;
  if (!isDrawable(CGSizeMake(width, h))) return nullptr;
  QVGraphicsBeginImageContextWithOptions(CGSizeMake(width, h), false, image->scale());
  const UIImagePtr rightPiece = imageWithCropRect(image, CGRectMake(own.width - right, 0, right, h));
  if (own.width < width) {
    const UIImagePtr leftPiece = imageWithCropRect(image, CGRectMake(0, 0, left, h));
    const UIImagePtr tile = imageWithCropRect(image, CGRectMake(left, 0, own.width - left - right, h));
    if (leftPiece) leftPiece->drawAtPoint(CGPointMake(0, 0));
    // Tiled from the left cap's edge across the middle, as a pattern would.
    if (tile && tile->size().width > 0) {
      const CGContextRef c = UIGraphicsGetCurrentContext();
      CGContextSaveGState(c);
      CGContextClipToRect(c, CGRectMake(left, 0, middle, h));
      for (CGFloat x = left; x < left + middle; x += tile->size().width)
        tile->drawAtPoint(CGPointMake(x, 0));
      CGContextRestoreGState(c);
    }
  } else {
    if (const UIImagePtr first = imageWithCropRect(image, CGRectMake(0, 0, left + middle, h)))
      first->drawAtPoint(CGPointMake(0, 0));
  }
  if (rightPiece) rightPiece->drawAtPoint(CGPointMake(width - right, 0));
  return endImageContext();
}

UIImagePtr imageWithWidth(const UIImagePtr &image, CGFloat width, std::int32_t leftCapWidth) {
  return imageWithWidth(image, width, leftCapWidth, leftCapWidth);
}

UIImagePtr imageWithTint(const UIImagePtr &image, const UIColorPtr &color) {
  if (!image || !isDrawable(image->size())) return nullptr;
  const CGRect whole = wholeOf(*image);
  QVGraphicsBeginImageContextWithOptions(whole.size, false, image->scale());
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (color) CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextFillRect(c, whole);
  image->drawInRect(whole, kCGBlendModeDestinationIn, 1);
  image->drawInRect(whole, kCGBlendModeMultiply, 1);
  return endImageContext();
}

UIImagePtr imageMaskWithColor(const UIImagePtr &image, const UIColorPtr &color) {
  if (!image || !isDrawable(image->size())) return nullptr;
  const CGRect whole = wholeOf(*image);
  QVGraphicsBeginImageContextWithOptions(whole.size, false, image->scale());
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextScaleCTM(c, 1, -1);
  CGContextTranslateCTM(c, 0, -whole.size.height);
  CGContextClipToMask(c, whole, image->CGImage());
  CGContextSetBlendMode(c, kCGBlendModeMultiply);
  if (color) CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextFillRect(c, whole);
  return endImageContext();
}

UIImagePtr qv_flatImageWithColor(const UIImagePtr &image, const UIColorPtr &color) {
  if (!image) return nullptr;
  const CGRect whole = wholeOf(*image);
  QVGraphicsBeginImageContextWithOptions(whole.size, false, image->scale());
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) {
    QVLog(QStringLiteral("_flatImageWithColor: cannot draw into NULL context"));
    return nullptr;
  }
  if (color) CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextFillRect(c, whole);
  image->drawAtPoint(CGPointMake(0, 0), kCGBlendModeDestinationIn, 1);
  return endImageContext();
}

namespace {

// Red, green, blue and alpha of a colour; a grey one gives its level to all three.
void rgbaOf(const UIColorPtr &color, std::vector<double> &out) {
  const CGColorRef cg = color ? color->CGColor() : CGColorRef();
  const size_t n = CGColorGetNumberOfComponents(cg);
  const double *k = CGColorGetComponents(cg);
  if (n >= 3) {
    out.insert(out.end(), {k[0], k[1], k[2], n >= 4 ? k[3] : 1.0});
  } else if (n == 2) {
    out.insert(out.end(), {k[0], k[0], k[0], k[1]});
  } else {
    out.insert(out.end(), {0, 0, 0, 1});
  }
}

} // namespace

UIImagePtr imageWithGradientAngle(const UIImagePtr &image, CGFloat angle, const UIColorPtr &startColor,
                                  const UIColorPtr &endColor) {
  if (!image || !isDrawable(image->size())) return nullptr;
  const CGRect whole = wholeOf(*image);
  QVGraphicsBeginImageContextWithOptions(whole.size, false, 1);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextTranslateCTM(c, 0, whole.size.height);
  CGContextScaleCTM(c, 1, -1);
  const CGPoint start = QVRectEdgePointAtAngle(whole, angle);
  const CGPoint end = QVRectEdgePointAtAngle(whole, angle + M_PI);
  std::vector<double> components;
  rgbaOf(startColor, components);
  rgbaOf(endColor, components);
  const CGGradientRef gradient =
      CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, {0.0, 1.0}, 2);
  CGContextClipToMask(c, whole, image->CGImage());
  CGContextDrawImage(c, whole, image->CGImage());
  CGContextSetBlendMode(c, kCGBlendModeMultiply);
  CGContextDrawLinearGradient(c, gradient, start, end,
                              kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
  return endImageContext();
}

UIImagePtr imageWithComposite(const UIImagePtr &image, const UIImagePtr &other, CGBlendMode blendMode) {
  return image ? imageWithComposite(image, other, blendMode, wholeOf(*image)) : nullptr;
}

UIImagePtr imageWithComposite(const UIImagePtr &image, const UIImagePtr &other, CGBlendMode blendMode, CGRect dstRect) {
  if (!image || !isDrawable(image->size())) return nullptr;
  const CGRect whole = wholeOf(*image);
  QVGraphicsBeginImageContextWithOptions(whole.size, false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextTranslateCTM(c, 0, whole.size.height);
  CGContextScaleCTM(c, 1, -1);
  CGContextSetBlendMode(c, kCGBlendModeNormal);
  CGContextDrawImage(c, whole, image->CGImage());
  if (other) {
    // Given from the top left; drawn in the flipped space from the bottom left.
    CGContextSetBlendMode(c, blendMode);
    CGContextDrawImage(c,
                       CGRectMake(dstRect.origin.x, whole.size.height - CGRectGetMaxY(dstRect), dstRect.size.width,
                                  dstRect.size.height),
                       other->CGImage());
  }
  return endImageContext();
}

UIImagePtr imageByRemovingPath(const UIImagePtr &image, const CGMutablePathRef &path) {
  if (!image || !image->CGImage()) return nullptr;
  const size_t width = CGImageGetWidth(image->CGImage()), height = CGImageGetHeight(image->CGImage());
  const CGContextRef c = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!c) return nullptr;
  CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image->CGImage());
  CGContextScaleCTM(c, 1, -1);
  CGContextTranslateCTM(c, 0, -CGFloat(height));
  if (path) {
    const CGFloat s = image->scale();
    const QPainterPath points = path->qPath();
    const CGAffineTransform toPixels = CGAffineTransformMakeScale(s, s);
    path->clear();
    path->addPath(&toPixels, points);
    CGContextAddPath(c, path);
    CGContextSetBlendMode(c, kCGBlendModeClear);
    CGContextFillPath(c);
  }
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), image->scale(), image->imageOrientation());
}

UIImagePtr mirroredImage(const UIImagePtr &image) {
  if (!image || !isDrawable(image->size())) return nullptr;
  const CGSize own = image->size();
  QVGraphicsBeginImageContextWithOptions(CGSizeMake(2 * own.width, own.height), false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  image->drawInRect(CGRectMake(0, 0, own.width, own.height));
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, 2 * own.width, 0);
  CGContextScaleCTM(c, -1, 1);
  image->drawInRect(CGRectMake(0, 0, own.width, own.height));
  CGContextRestoreGState(c);
  return endImageContext();
}

UIImagePtr stretchableMirroredImage(const UIImagePtr &image) {
  const UIImagePtr mirrored = mirroredImage(image);
  return mirrored ? mirrored->stretchableImageWithLeftCapWidth(NSInteger(image->size().width), 0) : nullptr;
}

void debugShowInKeyWindow(const UIImagePtr &image) {
  const UIWindowPtr window = UIApplication::sharedApplication()->keyWindow();
  if (!image || !window) return;
  auto imageView = std::make_shared<UIImageView>(image);
  imageView->setCenter(CGPointMake(CGRectGetMidX(window->bounds()), CGRectGetMidY(window->bounds())));
  window->addSubview(imageView);
  QVLog(QStringLiteral("imageView: %@\n call (void)[%p removeFromSuperview]"),
        imageView->recursiveDescription().section(u'\n', 0, 0), QVLogAddress(imageView.get()));
}

void dumpAsPNGToCachesNamed(const UIImagePtr &image, const QString &name) {
  // Only the last component: a name never writes outside the caches directory.
  QString file = QFileInfo(name).fileName();
  if (file.isEmpty() || file == QStringLiteral("..")) return;
  if (!file.toLower().endsWith(QStringLiteral("png"))) file += QStringLiteral(".png");
  const QByteArray data = UIImagePNGRepresentation(image);
  if (data.isEmpty()) return;
  QFile out(QDir(applicationCacheDirectory()).filePath(file));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size())
    QVLog(QStringLiteral("cannot write %@: %@"), out.fileName(), out.errorString());
}

UIImagePtr image(const UIImagePtr &image, CGRect rect, const UIColorPtr &backing) {
  if (!isDrawable(rect.size)) return nullptr;
  UIGraphicsBeginImageContextWithOptions(rect.size, false, 1);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextTranslateCTM(c, 0, rect.size.height);
  CGContextScaleCTM(c, 1, -1);
  if (backing) CGContextSetFillColorWithColor(c, backing->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, rect.size.width, rect.size.height));
  if (image) {
    const CGSize own = image->size();
    const CGFloat x = std::round(CGRectGetMidX(rect) - own.width / 2);
    const CGFloat y = std::round(CGRectGetMidY(rect) - own.height / 2);
    CGContextDrawImage(c, CGRectMake(x, y, own.width, own.height), image->CGImage());
  }
  return endImageContext();
}

UIImagePtr imageWithSolidColor(const UIColorPtr &color, CGSize size) {
  NSParameterAssert(color);
  NSParameterAssert(size.width > 0 && size.height > 0);
  UIGraphicsBeginImageContextWithOptions(size, false, 1);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
  return endImageContext();
}

UIImagePtr uncachedImageNamed(const QString &name) {
  const QFileInfo info(name);
  const QString ext = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
  const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
  const QString path = NSBundle::mainBundle()->pathForResource(base, ext);
  return path.isEmpty() ? nullptr : QV::decodedImageWithContentsOfFile(path);
}

UIImagePtr interfaceIdiomaticImageNamed(const QString &name) {
  const QString idiomatic = name + (QVDeviceIsPadIdiom() ? QStringLiteral("Pad") : QStringLiteral("Phone"));
  if (UIImagePtr image = UIImage::imageNamed(idiomatic)) return image;
  return UIImage::imageNamed(name);
}

UIImagePtr scaledImageWithData(const QByteArray &data) {
  const UIImagePtr image = UIImage::imageWithData(data);
  const CGFloat scale = UIScreen::mainScreen()->scale();
  if (!image || scale <= 1) return image;
  return UIImage::imageWithCGImage(image->CGImage(), scale, image->imageOrientation());
}

UIImagePtr makeDottedLineImageinRect(CGRect rect) { return makeDottedLineImageinRect(rect, UIColor::grayColor()); }

UIImagePtr makeDottedLineImageinRect(CGRect rect, const UIColorPtr &color) {
  const auto width = static_cast<size_t>(std::max<CGFloat>(0, rect.size.width));
  const auto height = static_cast<size_t>(std::max<CGFloat>(0, rect.size.height));
  // Alpha first in the native word order: the bitmaps here have no big-endian alpha-first layout.
  const CGContextRef c = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!c) return nullptr;
  CGContextSetLineWidth(c, 1);
  CGContextSetStrokeColorWithColor(c, (color ? color : UIColor::grayColor())->CGColor());
  const CGFloat dash[] = {1, 2};
  CGContextSetLineDash(c, 1, dash, 2);
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, rect.origin.x, rect.origin.y);
  CGContextAddLineToPoint(c, rect.size.width, rect.size.height);
  CGContextStrokePath(c);
  const CGImageRef whole = CGBitmapContextCreateImage(c);
  return UIImage::imageWithCGImage(CGImageCreateWithImageInRect(whole, rect), 1);
}

UIImagePtr colorSliceImageWithColor(const UIColorPtr &color, CGFloat height) {
  if (!isDrawable(CGSizeMake(1, height))) return nullptr;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, height), false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetBlendMode(c, kCGBlendModeNormal);
  if (color) CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, 1, height));
  return endImageContext();
}

UIImagePtr roundedCornerRectangleWithColorNoTemplate(const UIColorPtr &color) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(11, 11), false, 0);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  const CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddRoundedRect(path, nullptr, CGRectMake(0, 0, 11, 11), 3, 3);
  CGContextAddPath(c, path);
  if (color) CGContextSetFillColorWithColor(c, color->CGColor());
  CGContextFillPath(c);
  const UIImagePtr drawn = endImageContext();
  return drawn ? drawn->resizableImageWithCapInsets(UIEdgeInsetsMake(5, 5, 5, 5)) : nullptr;
}

UIImagePtr roundedCornerRectangleWithColor(const UIColorPtr &color) {
  const UIImagePtr image = roundedCornerRectangleWithColorNoTemplate(color);
  return image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
}

} // namespace QV

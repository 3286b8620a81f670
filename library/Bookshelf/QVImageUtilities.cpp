#include "QVImageUtilities.h"

#include "CoreGraphics/CGImageSource.h"
#include "Foundation/NSString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

QString QVCopyLongestWordInString(const QString &string) {
  QString longest;
  int seen = 0;
  NSString::enumerateSubstringsInRange(string, NSMakeRange(0, NSUInteger(string.size())),
                                       NSStringEnumerationByWords | NSStringEnumerationLocalized,
                                       [&](const QString &word, NSRange, NSRange, bool *stop) {
                                         if (word.size() > longest.size()) longest = word;
                                         if (++seen == 10) *stop = true;
                                       });
  return seen ? longest : QString();
}

void QVContextDrawImageWithCaps(const CGContextRef &context, CGRect rect, const CGImageRef &image, size_t leftCap,
                                size_t topCap) {
  if (!context || !image) return;
  const CGFloat wi = CGFloat(CGImageGetWidth(image)), hi = CGFloat(CGImageGetHeight(image));
  const CGFloat l = CGFloat(leftCap), tc = CGFloat(topCap);
  const CGFloat r = wi - l - 1, b = hi - tc - 1;
  const CGFloat midW = rect.size.width - l - r, midH = rect.size.height - tc - b;
  const CGFloat minX = CGRectGetMinX(rect), minY = CGRectGetMinY(rect);
  const CGFloat maxX = CGRectGetMaxX(rect), maxY = CGRectGetMaxY(rect);
  const struct {
    CGRect source, destination;
  } pieces[] = {
      {CGRectMake(0, 0, l, tc), CGRectMake(minX, maxY - tc, l, tc)},
      {CGRectMake(l, 0, 1, tc), CGRectMake(minX + l, maxY - tc, midW, tc)},
      {CGRectMake(wi - r, 0, r, tc), CGRectMake(maxX - r, maxY - tc, r, tc)},
      {CGRectMake(0, tc, l, 1), CGRectMake(minX, minY + b, l, midH)},
      {CGRectMake(l, tc, 1, 1), CGRectMake(minX + l, minY + b, midW, midH)},
      {CGRectMake(wi - r, tc, r, 1), CGRectMake(maxX - r, minY + b, r, midH)},
      {CGRectMake(0, hi - b, l, b), CGRectMake(minX, minY, l, b)},
      {CGRectMake(l, hi - b, 1, b), CGRectMake(minX + l, minY, midW, b)},
      {CGRectMake(wi - r, hi - b, r, b), CGRectMake(maxX - r, minY, r, b)},
  };
  for (const auto &piece : pieces) {
    // Caps wider than the image give negative sizes: nothing to cut there.
    if (piece.source.size.width <= 0 || piece.source.size.height <= 0) continue;
    if (piece.destination.size.width <= 0 || piece.destination.size.height <= 0) continue;
    const CGImageRef part = CGImageCreateWithImageInRect(image, piece.source);
    if (part) CGContextDrawImage(context, piece.destination, part);
  }
}

CGImageRef QVImageCreateFromURL(const QUrl &url) {
  const CGImageSourceRef source = CGImageSourceCreateWithURL(url, {});
  return source && CGImageSourceGetCount(source) > 0 ? CGImageSourceCreateImageAtIndex(source, 0, {}) : nullptr;
}

CGContextRef QVBitmapContextCreateWithImage(const CGImageRef &image) {
  if (!image) return nullptr;
  const CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  if (!space) return nullptr;
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  const CGContextRef context =
      CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space, kCGImageAlphaPremultipliedLast);
  if (!context) return nullptr;
  CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
  return context;
}

namespace {

struct HSV {
  double h, s, v;
};

HSV toHSV(double r, double g, double b) {
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  HSV out{0, 0, max};
  if (max > 0) out.s = (max - min) / max;
  if (out.s == 0) return out;
  const double d = max - min;
  const double rc = (max - r) / d, gc = (max - g) / d, bc = (max - b) / d;
  double h;
  if (r >= g && r >= b)
    h = min == g ? 5 + bc : 1 - gc;
  else if (g >= b && g >= r)
    h = min == b ? 1 + rc : 3 - bc;
  else
    h = min == r ? 3 + gc : 5 - rc;
  out.h = h / 6;
  return out;
}

double adjusted(double value, double change) {
  if (change < 0) return value * (1 + change);
  if (change > 0) return value + change * (1 - value);
  return value;
}

} // namespace

CGImageRef QVImageCreateByApplyingHueSaturationBrightness(const CGImageRef &image, CGFloat hue, CGFloat saturation,
                                                          CGFloat brightness) {
  double h = hue / 360;
  if (h < 0) h += 1;
  const double s = saturation / 100, v = brightness / 100;
  if ((h == 0 || h == 1) && s == 0 && v == 0) return image;
  const CGContextRef context = QVBitmapContextCreateWithImage(image);
  if (!context) return nullptr;
  auto *bytes = static_cast<uint8_t *>(CGBitmapContextGetData(context));
  const size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  const size_t bytesPerRow = CGBitmapContextGetBytesPerRow(context);
  for (size_t y = 0; y < height; ++y) {
    uint8_t *p = bytes + y * bytesPerRow;
    for (size_t x = 0; x < width; ++x, p += 4) {
      const int alpha = p[3];
      if (alpha == 0) continue; // no colour to turn
      // The context holds premultiplied colour; the colour model wants it straight.
      const double a = alpha / 255.0;
      const double r = std::min(1.0, p[0] / 255.0 / a), g = std::min(1.0, p[1] / 255.0 / a),
                   b = std::min(1.0, p[2] / 255.0 / a);
      HSV c = toHSV(r, g, b);
      c.h += h;
      if (c.h > 1) c.h -= 1;
      c.s = adjusted(c.s, s);
      c.v = adjusted(c.v, v);
      if (c.h == 1) c.h = 0;
      const int sector = int(c.h * 6);
      const double f = c.h * 6 - sector;
      const double pp = c.v * (1 - c.s), q = c.v * (1 - f * c.s), t = c.v * (1 - (1 - f) * c.s);
      double out[3];
      switch (sector) {
      case 0: out[0] = c.v, out[1] = t, out[2] = pp; break;
      case 1: out[0] = q, out[1] = c.v, out[2] = pp; break;
      case 2: out[0] = pp, out[1] = c.v, out[2] = t; break;
      case 3: out[0] = pp, out[1] = q, out[2] = c.v; break;
      case 4: out[0] = t, out[1] = pp, out[2] = c.v; break;
      case 5: out[0] = c.v, out[1] = pp, out[2] = q; break;
      default: continue;
      }
      for (int i = 0; i < 3; ++i)
        p[i] = uint8_t(std::clamp(int(out[i] * a * 255), 0, alpha));
    }
  }
  return CGBitmapContextCreateImage(context);
}

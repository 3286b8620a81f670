#include "CGImage.h"
#include "CGImageMask.h"

#include <QColorSpace>
#include <QtEndian>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pixel layouts below assume a little-endian host");

namespace {

struct LayoutEntry {
  CGPixelLayout layout;
  QImage::Format format;
};

// Memory order on a little-endian host: 32Little puts the alpha-first word as B G R A.
const LayoutEntry kLayouts[] = {
    {{8, 32, kCGColorSpaceModelRGB, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little},
     QImage::Format_ARGB32_Premultiplied},
    {{8, 32, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little}, QImage::Format_RGB32},
    {{8, 32, kCGColorSpaceModelRGB, kCGImageAlphaFirst | kCGBitmapByteOrder32Little}, QImage::Format_ARGB32},
    {{8, 32, kCGColorSpaceModelRGB, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrderDefault},
     QImage::Format_RGBA8888_Premultiplied},
    {{8, 32, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrderDefault}, QImage::Format_RGBX8888},
    {{8, 32, kCGColorSpaceModelRGB, kCGImageAlphaLast | kCGBitmapByteOrderDefault}, QImage::Format_RGBA8888},
    {{5, 16, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder16Little}, QImage::Format_RGB555},
    {{8, 8, kCGColorSpaceModelMonochrome, kCGImageAlphaNone}, QImage::Format_Grayscale8},
    {{8, 8, kCGColorSpaceModelUnknown, kCGImageAlphaOnly}, QImage::Format_Alpha8},
};

CGBitmapInfo normalized(const CGPixelLayout &l) {
  CGBitmapInfo order = l.bitmapInfo & kCGBitmapByteOrderMask;
  // Big-endian words are the default byte order for 8-bit components.
  if (l.bitsPerComponent == 8 && order == kCGBitmapByteOrder32Big) order = kCGBitmapByteOrderDefault;
  // Single bytes have no byte order.
  if (l.bitsPerPixel == 8) order = kCGBitmapByteOrderDefault;
  return (l.bitmapInfo & kCGBitmapAlphaInfoMask) | order;
}

} // namespace

std::optional<QImage::Format> CGPixelLayoutQImageFormat(const CGPixelLayout &layout) {
  const CGBitmapInfo info = normalized(layout);
  const bool alphaOnly = (info & kCGBitmapAlphaInfoMask) == kCGImageAlphaOnly;
  for (const LayoutEntry &e : kLayouts) {
    if (e.layout.bitsPerComponent != layout.bitsPerComponent || e.layout.bitsPerPixel != layout.bitsPerPixel) continue;
    if (!alphaOnly && e.layout.model != layout.model) continue;
    if (normalized(e.layout) == info) return e.format;
  }
  return std::nullopt;
}

CGPixelLayout CGPixelLayoutForQImageFormat(QImage::Format format) {
  for (const LayoutEntry &e : kLayouts) {
    if (e.format == format) return e.layout;
  }
  // Anything else is drawn after a conversion to the premultiplied default.
  return kLayouts[0].layout;
}

CGImage::CGImage(QImage image, bool shouldInterpolate) : m_image(std::move(image)), m_interpolate(shouldInterpolate) {}

namespace {

QImage::Format formatOf(const CGImageRef &image) { return image ? image->qImage().format() : QImage::Format_Invalid; }

} // namespace

size_t CGImageGetBitsPerComponent(const CGImageRef &image) {
  return image ? CGPixelLayoutForQImageFormat(formatOf(image)).bitsPerComponent : 0;
}

size_t CGImageGetBitsPerPixel(const CGImageRef &image) { return image ? size_t(image->qImage().depth()) : 0; }

size_t CGImageGetBytesPerRow(const CGImageRef &image) { return image ? size_t(image->qImage().bytesPerLine()) : 0; }

CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef &image) {
  return image ? CGPixelLayoutForQImageFormat(formatOf(image)).bitmapInfo : 0;
}

CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef &image) {
  return CGImageAlphaInfo(CGImageGetBitmapInfo(image) & kCGBitmapAlphaInfoMask);
}

CGColorSpaceRef CGImageGetColorSpace(const CGImageRef &image) {
  return image ? CGColorSpaceForModel(CGPixelLayoutForQImageFormat(formatOf(image)).model) : nullptr;
}

CGDataProviderRef CGImageGetDataProvider(const CGImageRef &image) {
  if (!image) return nullptr;
  const QImage &q = image->qImage();
  return std::make_shared<CGDataProvider>(
      QByteArray(reinterpret_cast<const char *>(q.constBits()), qsizetype(q.sizeInBytes())));
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
                         const CGColorSpaceRef &space, CGBitmapInfo bitmapInfo, const CGDataProviderRef &provider,
                         const double *decode, bool shouldInterpolate, CGColorRenderingIntent) {
  if (!provider || width == 0 || height == 0 || decode) return nullptr;
  const auto format =
      CGPixelLayoutQImageFormat({bitsPerComponent, bitsPerPixel, CGColorSpaceGetModel(space), bitmapInfo});
  if (!format) return nullptr;
  const size_t minRow = (width * bitsPerPixel + 7) / 8;
  if (bytesPerRow < minRow || bytesPerRow % 4 != 0) return nullptr;
  const QByteArray &bytes = provider->data();
  if (size_t(bytes.size()) < bytesPerRow * (height - 1) + minRow) return nullptr;
  // The image reads the provider's bytes in place and keeps them alive until it goes.
  auto *keep = new QByteArray(bytes);
  QImage image(
      reinterpret_cast<const uchar *>(keep->constData()), int(width), int(height), qsizetype(bytesPerRow), *format,
      [](void *p) { delete static_cast<QByteArray *>(p); }, keep);
  return std::make_shared<CGImage>(std::move(image), shouldInterpolate);
}

namespace {

CGImageRef decodeWith(const CGDataProviderRef &provider, const char *format, bool shouldInterpolate) {
  if (!provider) return nullptr;
  QImage image = QImage::fromData(provider->data(), format);
  if (image.isNull()) return nullptr;
  return std::make_shared<CGImage>(std::move(image), shouldInterpolate);
}

} // namespace

CGImageRef CGImageCreateWithPNGDataProvider(const CGDataProviderRef &provider, const double *, bool shouldInterpolate,
                                            CGColorRenderingIntent) {
  return decodeWith(provider, "PNG", shouldInterpolate);
}

CGImageRef CGImageCreateWithJPEGDataProvider(const CGDataProviderRef &provider, const double *, bool shouldInterpolate,
                                             CGColorRenderingIntent) {
  return decodeWith(provider, "JPEG", shouldInterpolate);
}

CGImageRef CGImageCreateWithImageInRect(const CGImageRef &image, const CGRect &rect) {
  if (!image) return nullptr;
  const CGRect bounds = CGRectMake(0, 0, CGFloat(image->width()), CGFloat(image->height()));
  const CGRect r = CGRectIntersection(CGRectIntegral(rect), bounds);
  if (CGRectIsEmpty(r)) return nullptr;
  const QImage &whole = image->qImage();
  const int x = int(r.origin.x), y = int(r.origin.y), w = int(r.size.width), h = int(r.size.height);
  if (x != 0 || w != whole.width()) return std::make_shared<CGImage>(whole.copy(x, y, w, h), image->shouldInterpolate());
  // Whole rows: the part reads them in place, keeping the whole's pixels alive (they never change,
  // as a writer of a shared image detaches first).
  auto *keep = new QImage(whole);
  QImage rows(
      keep->constScanLine(y), w, h, keep->bytesPerLine(), keep->format(),
      [](void *p) { delete static_cast<QImage *>(p); }, keep);
  rows.setColorTable(whole.colorTable());
  rows.setDotsPerMeterX(whole.dotsPerMeterX());
  rows.setDotsPerMeterY(whole.dotsPerMeterY());
  rows.setDevicePixelRatio(whole.devicePixelRatio());
  rows.setColorSpace(whole.colorSpace());
  rows.setOffset(whole.offset());
  for (const QString &key : whole.textKeys())
    rows.setText(key, whole.text(key));
  return std::make_shared<CGImage>(std::move(rows), image->shouldInterpolate());
}

CGImageRef CGImageCreateWithMask(const CGImageRef &image, const CGImageRef &mask) {
  if (!image || !mask || image->width() == 0 || image->height() == 0) return nullptr;
  const QImage &maskImage = mask->qImage();
  if (maskImage.hasAlphaChannel() || !maskImage.isGrayscale()) return nullptr;
  const QImage samples =
      maskImage.convertToFormat(QImage::Format_Grayscale8)
          .scaled(int(image->width()), int(image->height()), Qt::IgnoreAspectRatio,
                  mask->shouldInterpolate() ? Qt::SmoothTransformation : Qt::FastTransformation);
  QImage masked = image->qImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < masked.height(); ++y) {
    const uchar *alpha = samples.constScanLine(y);
    uchar *row = masked.scanLine(y);
    for (int x = 0; x < masked.width(); ++x)
      for (int c = 0; c < 4; ++c)
        row[x * 4 + c] = uchar((row[x * 4 + c] * alpha[x] + 127) / 255);
  }
  return std::make_shared<CGImage>(std::move(masked), image->shouldInterpolate());
}

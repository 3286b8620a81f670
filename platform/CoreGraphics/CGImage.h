#pragma once
// Bitmap images: immutable pixels with their layout (over QImage, shared without copying).

#include "CGColorSpace.h"
#include "CGGeometry.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>

enum CGImageAlphaInfo : uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
};

using CGBitmapInfo = uint32_t;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4 << 12;

enum CGColorRenderingIntent : int { kCGRenderingIntentDefault = 0 };

// The pixel layouts drawing supports, in both directions. Layouts Qt cannot hold answer nothing.
struct CGPixelLayout {
  size_t bitsPerComponent = 8;
  size_t bitsPerPixel = 32;
  CGColorSpaceModel model = kCGColorSpaceModelRGB; // unknown for alpha-only
  CGBitmapInfo bitmapInfo = 0;
};
std::optional<QImage::Format> CGPixelLayoutQImageFormat(const CGPixelLayout &layout);
CGPixelLayout CGPixelLayoutForQImageFormat(QImage::Format format);

class CGDataProvider {
public:
  explicit CGDataProvider(QByteArray data) : m_data(std::move(data)) {}
  const QByteArray &data() const { return m_data; }

private:
  QByteArray m_data;
};
using CGDataProviderRef = std::shared_ptr<const CGDataProvider>;

inline CGDataProviderRef CGDataProviderCreateWithCFData(const QByteArray &data) {
  return std::make_shared<CGDataProvider>(data);
}
inline QByteArray CGDataProviderCopyData(const CGDataProviderRef &provider) {
  return provider ? provider->data() : QByteArray();
}

class CGImage {
public:
  explicit CGImage(QImage image, bool shouldInterpolate = true);

  const QImage &qImage() const { return m_image; }
  size_t width() const { return size_t(m_image.width()); }
  size_t height() const { return size_t(m_image.height()); }
  bool shouldInterpolate() const { return m_interpolate; }

private:
  QImage m_image;
  bool m_interpolate;
};
using CGImageRef = std::shared_ptr<const CGImage>;

inline size_t CGImageGetWidth(const CGImageRef &image) { return image ? image->width() : 0; }
inline size_t CGImageGetHeight(const CGImageRef &image) { return image ? image->height() : 0; }
size_t CGImageGetBitsPerComponent(const CGImageRef &image);
size_t CGImageGetBitsPerPixel(const CGImageRef &image);
size_t CGImageGetBytesPerRow(const CGImageRef &image);
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef &image);
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef &image);
CGColorSpaceRef CGImageGetColorSpace(const CGImageRef &image);
inline bool CGImageGetShouldInterpolate(const CGImageRef &image) { return image && image->shouldInterpolate(); }
// The pixel bytes, rows top down, bytesPerRow apart.
CGDataProviderRef CGImageGetDataProvider(const CGImageRef &image);

// An image over the provider's bytes without copying them; null when the layout is not supported or
// the data is too short. Decode arrays are not supported (pass nullptr).
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
                         const CGColorSpaceRef &space, CGBitmapInfo bitmapInfo, const CGDataProviderRef &provider,
                         const double *decode, bool shouldInterpolate, CGColorRenderingIntent intent);
CGImageRef CGImageCreateWithPNGDataProvider(const CGDataProviderRef &provider, const double *decode,
                                            bool shouldInterpolate, CGColorRenderingIntent intent);
CGImageRef CGImageCreateWithJPEGDataProvider(const CGDataProviderRef &provider, const double *decode,
                                             bool shouldInterpolate, CGColorRenderingIntent intent);
// The part of the image inside `rect` (pixels, made integral); null when nothing is left.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef &image, const CGRect &rect);

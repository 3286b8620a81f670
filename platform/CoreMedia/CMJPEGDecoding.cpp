#include "CMJPEGDecoding.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace {

size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

uint8_t clamp8(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// Full-range (JFIF) RGB to YCbCr in 16.16 fixed point.
uint8_t lumaOf(QRgb p) { return clamp8((19595 * qRed(p) + 38470 * qGreen(p) + 7471 * qBlue(p) + 32768) >> 16); }
uint8_t cbOf(int r, int g, int b) { return clamp8(128 + ((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16)); }
uint8_t crOf(int r, int g, int b) { return clamp8(128 + ((32768 * r - 27439 * g - 5329 * b + 32768) >> 16)); }

void write420(const QImage &image, IOSurface &surface) {
  const auto &luma = surface.planes()[0];
  const auto &chroma = surface.planes()[1];
  uint8_t *base = surface.baseAddress();
  const int w = image.width(), h = image.height();
  for (int y = 0; y < h; ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    uint8_t *out = base + luma.offset + size_t(y) * luma.bytesPerRow;
    for (int x = 0; x < w; ++x)
      out[x] = lumaOf(line[x]);
  }
  // Each chroma pair is the mean of its (up to) 2 x 2 pixels.
  for (int y = 0; y < h; y += 2) {
    const auto *top = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    const auto *bottom = reinterpret_cast<const QRgb *>(image.constScanLine(std::min(y + 1, h - 1)));
    uint8_t *out = base + chroma.offset + size_t(y / 2) * chroma.bytesPerRow;
    for (int x = 0; x < w; x += 2) {
      const int x1 = std::min(x + 1, w - 1);
      const QRgb px[4] = {top[x], top[x1], bottom[x], bottom[x1]};
      int r = 0, g = 0, b = 0;
      for (QRgb p : px)
        r += qRed(p), g += qGreen(p), b += qBlue(p);
      r = (r + 2) / 4, g = (g + 2) / 4, b = (b + 2) / 4;
      out[x] = cbOf(r, g, b);
      out[x + 1] = crOf(r, g, b);
    }
  }
}

bool is420Output(const IOSurfaceRef &surface) {
  return surface && surface->pixelFormat() == kIOSurfacePixelFormat420 && surface->planes().size() == 2 &&
         surface->planes()[0].bytesPerRow >= surface->width() &&
         surface->planes()[1].bytesPerRow >= roundUp(surface->width(), 2);
}

} // namespace

IOSurfaceRef CMJPEGCreateOutputSurface(uint32_t width, uint32_t height, uint32_t blockWidth, uint32_t blockHeight) {
  if (width == 0 || height == 0) return nullptr;
  const size_t bw = blockWidth ? blockWidth : 16, bh = blockHeight ? blockHeight : 16;
  const size_t lumaRows = roundUp(height, bh);
  const size_t lumaBytesPerRow = roundUp(width, bw);
  const size_t chromaBytesPerRow = std::max(lumaBytesPerRow, roundUp(width, 2));
  const size_t chromaRows = (lumaRows + 1) / 2;
  const QVariantMap lumaPlane{{kIOSurfacePlaneWidth, qulonglong(width)},
                              {kIOSurfacePlaneHeight, qulonglong(height)},
                              {kIOSurfacePlaneBytesPerRow, qulonglong(lumaBytesPerRow)},
                              {kIOSurfacePlaneOffset, 0},
                              {kIOSurfacePlaneSize, qulonglong(lumaBytesPerRow * lumaRows)}};
  const QVariantMap chromaPlane{{kIOSurfacePlaneWidth, qulonglong((width + 1) / 2)},
                                {kIOSurfacePlaneHeight, qulonglong((height + 1) / 2)},
                                {kIOSurfacePlaneBytesPerRow, qulonglong(chromaBytesPerRow)},
                                {kIOSurfacePlaneOffset, qulonglong(lumaBytesPerRow * lumaRows)},
                                {kIOSurfacePlaneSize, qulonglong(chromaBytesPerRow * chromaRows)}};
  return IOSurfaceCreate({{kIOSurfaceWidth, width},
                          {kIOSurfaceHeight, height},
                          {kIOSurfaceBytesPerRow, qulonglong(lumaBytesPerRow)},
                          {kIOSurfacePixelFormat, kIOSurfacePixelFormat420},
                          {kIOSurfaceCacheMode, kIOMapWriteCombineCache},
                          {kIOSurfaceIsGlobal, true},
                          {kIOSurfacePlaneInfo, QVariantList{lumaPlane, chromaPlane}}});
}

int CMJPEGDecodeToSurface(const QByteArray &data, const QVariantMap &options, const IOSurfaceRef &output) {
  if (!is420Output(output)) return kCMJPEGDecodeErrorBadSurface;
  const auto input = options.value(kCMJPEGDecodeOptionCacheInputSurface).value<IOSurfaceRef>();
  if (data.isNull() && !input) return kCMJPEGDecodeErrorNoData;

  QImage image;
  {
    if (data.isNull()) IOSurfaceLock(input, kIOSurfaceLockReadOnly, nullptr);
    QByteArray bytes = data.isNull() ? QByteArray::fromRawData(reinterpret_cast<const char *>(input->baseAddress()),
                                                               qsizetype(input->allocSize()))
                                     : data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.canRead() ? reader.size() : QSize();
    const bool sized = size.width() == int(output->width()) && size.height() == int(output->height());
    if (sized) image = reader.read();
    if (data.isNull()) IOSurfaceUnlock(input, kIOSurfaceLockReadOnly, nullptr);
    if (size.isEmpty()) return kCMJPEGDecodeErrorBadData;
    if (!sized) return kCMJPEGDecodeErrorSizeMismatch;
    if (image.isNull()) return kCMJPEGDecodeErrorBadData;
  }
  image = image.convertToFormat(QImage::Format_RGB32);
  IOSurfaceLock(output, 0, nullptr);
  write420(image, *output);
  IOSurfaceUnlock(output, 0, nullptr);
  return 0;
}

QString CMJPEGCopyExportedOptionKey(const char *) { return {}; }

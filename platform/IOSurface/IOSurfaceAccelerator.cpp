#include "IOSurfaceAccelerator.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t clamp8(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// Full-range (JFIF) YCbCr to RGB in 16.16 fixed point.
void convert420ToBGRA(const IOSurface &source, IOSurface &destination) {
  const auto &luma = source.planes()[0];
  const auto &chroma = source.planes()[1];
  const uint8_t *y0 = source.baseAddress() + luma.offset;
  const uint8_t *c0 = source.baseAddress() + chroma.offset;
  uint8_t *out = destination.baseAddress();
  for (size_t row = 0; row < destination.height(); ++row) {
    const uint8_t *y = y0 + row * luma.bytesPerRow;
    const uint8_t *c = c0 + (row / 2) * chroma.bytesPerRow;
    uint8_t *pixel = out + row * destination.bytesPerRow();
    for (size_t column = 0; column < destination.width(); ++column, pixel += 4) {
      const int l = y[column] << 16;
      const int cb = c[(column / 2) * 2] - 128;
      const int cr = c[(column / 2) * 2 + 1] - 128;
      pixel[0] = clamp8((l + 116130 * cb + 32768) >> 16);
      pixel[1] = clamp8((l - 22554 * cb - 46802 * cr + 32768) >> 16);
      pixel[2] = clamp8((l + 91881 * cr + 32768) >> 16);
      pixel[3] = 0xFF;
    }
  }
}

void copyBGRA(const IOSurface &source, IOSurface &destination) {
  for (size_t row = 0; row < destination.height(); ++row)
    std::memcpy(destination.baseAddress() + row * destination.bytesPerRow(),
                source.baseAddress() + row * source.bytesPerRow(), destination.width() * 4);
}

bool fits420(const IOSurface &surface) {
  if (surface.planes().size() != 2) return false;
  const auto &luma = surface.planes()[0];
  const auto &chroma = surface.planes()[1];
  return luma.width >= surface.width() && luma.height >= surface.height() && chroma.width * 2 >= surface.width() &&
         chroma.height * 2 >= surface.height() && chroma.bytesPerRow >= chroma.width * 2;
}

} // namespace

IOReturn IOSurfaceAccelerator::transfer(const IOSurfaceRef &source, const IOSurfaceRef &destination,
                                        const QVariantMap &) {
  if (!source || !destination || source == destination) return kIOReturnBadArgument;
  if (source->width() != destination->width() || source->height() != destination->height()) return kIOReturnBadArgument;
  if (destination->pixelFormat() != kIOSurfacePixelFormatBGRA || destination->bytesPerRow() < destination->width() * 4)
    return kIOReturnUnsupported;
  const uint32_t format = source->pixelFormat();
  const bool bgra = format == kIOSurfacePixelFormatBGRA && source->bytesPerRow() >= source->width() * 4;
  if (!bgra && !(format == kIOSurfacePixelFormat420 && fits420(*source))) return kIOReturnUnsupported;

  IOSurfaceLock(source, kIOSurfaceLockReadOnly, nullptr);
  IOSurfaceLock(destination, 0, nullptr);
  if (format == kIOSurfacePixelFormatBGRA)
    copyBGRA(*source, *destination);
  else
    convert420ToBGRA(*source, *destination);
  IOSurfaceUnlock(destination, 0, nullptr);
  IOSurfaceUnlock(source, kIOSurfaceLockReadOnly, nullptr);
  return kIOReturnSuccess;
}

IOReturn IOSurfaceAcceleratorCreate(const QVariantMap &, IOSurfaceAcceleratorRef *out) {
  if (!out) return kIOReturnBadArgument;
  *out = std::make_shared<IOSurfaceAccelerator>();
  return kIOReturnSuccess;
}

IOReturn IOSurfaceAcceleratorTransferSurface(const IOSurfaceAcceleratorRef &accelerator, const IOSurfaceRef &source,
                                             const IOSurfaceRef &destination, const QVariantMap &options) {
  return accelerator ? accelerator->transfer(source, destination, options) : kIOReturnBadArgument;
}

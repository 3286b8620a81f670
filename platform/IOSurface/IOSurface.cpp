#include "IOSurface.h"

#include <algorithm>
#include <optional>

IOSurface::IOSurface(size_t width, size_t height, size_t bytesPerRow, size_t bytesPerElement, uint32_t pixelFormat,
                     size_t allocSize, size_t offset, uint32_t cacheMode, std::vector<Plane> planes)
    : m_width(width), m_height(height), m_bytesPerRow(bytesPerRow), m_bytesPerElement(bytesPerElement),
      m_pixelFormat(pixelFormat), m_allocSize(allocSize), m_offset(offset), m_cacheMode(cacheMode),
      m_planes(std::move(planes)), m_memory(new uint8_t[allocSize + offset]()) {}

IOReturn IOSurface::lock(uint32_t, uint32_t *seed) {
  std::unique_lock guard(m_mutex);
  m_unlocked.wait(guard, [this] { return !m_locked; });
  m_locked = true;
  if (seed) *seed = m_seed;
  return kIOReturnSuccess;
}

IOReturn IOSurface::unlock(uint32_t options, uint32_t *seed) {
  {
    std::lock_guard guard(m_mutex);
    if (!m_locked) return kIOReturnNotLocked;
    m_locked = false;
    if (!(options & kIOSurfaceLockReadOnly)) ++m_seed;
    if (seed) *seed = m_seed;
  }
  m_unlocked.notify_one();
  return kIOReturnSuccess;
}

namespace {

constexpr size_t kLargest = size_t(1) << 31; // no surface beyond 2 GiB

// A non-negative integer property no larger than kLargest; `fallback` when absent.
std::optional<size_t> sizeValue(const QVariantMap &map, const QString &key, std::optional<size_t> fallback) {
  const auto it = map.constFind(key);
  if (it == map.constEnd()) return fallback;
  bool ok = false;
  const qlonglong value = it->toLongLong(&ok);
  if (!ok || value < 0 || size_t(value) > kLargest) return std::nullopt;
  return size_t(value);
}

} // namespace

IOSurfaceRef IOSurfaceCreate(const QVariantMap &properties) {
  const auto width = sizeValue(properties, kIOSurfaceWidth, 0);
  const auto height = sizeValue(properties, kIOSurfaceHeight, 0);
  const auto element = sizeValue(properties, kIOSurfaceBytesPerElement, 1);
  if (!width || !height || !element) return nullptr;
  const auto bytesPerRow = sizeValue(properties, kIOSurfaceBytesPerRow, *width * *element);
  const auto offset = sizeValue(properties, kIOSurfaceOffset, 0);
  const auto format = sizeValue(properties, kIOSurfacePixelFormat, 0);
  const auto cacheMode = sizeValue(properties, kIOSurfaceCacheMode, kIOMapDefaultCache);
  if (!bytesPerRow || !offset || !format || !cacheMode || *bytesPerRow < *width * *element) return nullptr;

  size_t needed = *bytesPerRow * *height;
  std::vector<IOSurface::Plane> planes;
  for (const QVariant &entry : properties.value(kIOSurfacePlaneInfo).toList()) {
    const QVariantMap info = entry.toMap();
    const auto pw = sizeValue(info, kIOSurfacePlaneWidth, std::nullopt);
    const auto ph = sizeValue(info, kIOSurfacePlaneHeight, std::nullopt);
    const auto pbpr = sizeValue(info, kIOSurfacePlaneBytesPerRow, std::nullopt);
    const auto poffset = sizeValue(info, kIOSurfacePlaneOffset, std::nullopt);
    if (!pw || !ph || !pbpr || !poffset) return nullptr;
    const auto psize = sizeValue(info, kIOSurfacePlaneSize, *pbpr * *ph);
    if (!psize || *psize < *pbpr * *ph) return nullptr;
    planes.push_back({*pw, *ph, *pbpr, *poffset});
    needed = std::max(needed, *poffset + *psize);
  }
  const auto allocSize = sizeValue(properties, kIOSurfaceAllocSize, needed);
  if (!allocSize || *allocSize < needed || *allocSize == 0 || *allocSize + *offset > kLargest) return nullptr;
  return std::make_shared<IOSurface>(*width, *height, *bytesPerRow, *element, uint32_t(*format), *allocSize, *offset,
                                     uint32_t(*cacheMode), std::move(planes));
}

IOReturn IOSurfaceLock(const IOSurfaceRef &surface, uint32_t options, uint32_t *seed) {
  return surface ? surface->lock(options, seed) : kIOReturnBadArgument;
}

IOReturn IOSurfaceUnlock(const IOSurfaceRef &surface, uint32_t options, uint32_t *seed) {
  return surface ? surface->unlock(options, seed) : kIOReturnBadArgument;
}

void *IOSurfaceGetBaseAddress(const IOSurfaceRef &surface) { return surface ? surface->baseAddress() : nullptr; }
size_t IOSurfaceGetAllocSize(const IOSurfaceRef &surface) { return surface ? surface->allocSize() : 0; }
size_t IOSurfaceGetWidth(const IOSurfaceRef &surface) { return surface ? surface->width() : 0; }
size_t IOSurfaceGetHeight(const IOSurfaceRef &surface) { return surface ? surface->height() : 0; }
size_t IOSurfaceGetBytesPerRow(const IOSurfaceRef &surface) { return surface ? surface->bytesPerRow() : 0; }
uint32_t IOSurfaceGetPixelFormat(const IOSurfaceRef &surface) { return surface ? surface->pixelFormat() : 0; }
size_t IOSurfaceGetPlaneCount(const IOSurfaceRef &surface) { return surface ? surface->planes().size() : 0; }

namespace {
const IOSurface::Plane *plane(const IOSurfaceRef &surface, size_t index) {
  return surface && index < surface->planes().size() ? &surface->planes()[index] : nullptr;
}
} // namespace

void *IOSurfaceGetBaseAddressOfPlane(const IOSurfaceRef &surface, size_t index) {
  const auto *p = plane(surface, index);
  return p ? surface->baseAddress() + p->offset : nullptr;
}
size_t IOSurfaceGetWidthOfPlane(const IOSurfaceRef &surface, size_t index) {
  const auto *p = plane(surface, index);
  return p ? p->width : 0;
}
size_t IOSurfaceGetHeightOfPlane(const IOSurfaceRef &surface, size_t index) {
  const auto *p = plane(surface, index);
  return p ? p->height : 0;
}
size_t IOSurfaceGetBytesPerRowOfPlane(const IOSurfaceRef &surface, size_t index) {
  const auto *p = plane(surface, index);
  return p ? p->bytesPerRow : 0;
}

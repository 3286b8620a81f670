#pragma once
// Shared pixel surfaces: one block of zeroed memory described by a property dictionary (size,
// rows, pixel format, planes). The CPU reads or writes it between a lock and an unlock; the memory
// is freed when the last reference goes.

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

using IOReturn = int;
inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnBadArgument = -536870206;
inline constexpr IOReturn kIOReturnNotLocked = -536870190;
inline constexpr IOReturn kIOReturnUnsupported = -536870201;

// A pixel format as its four characters, first character in the high byte ('BGRA').
constexpr uint32_t IOSurfaceFourCharCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}
// Blue, green, red and an opaque byte, 4 bytes a pixel.
inline constexpr uint32_t kIOSurfacePixelFormatBGRA = IOSurfaceFourCharCode("BGRA");
// Compressed JPEG bytes from the start of the surface.
inline constexpr uint32_t kIOSurfacePixelFormatJPEG = IOSurfaceFourCharCode("JPEG");
// Full-range 4:2:0 in two planes: luma, then interleaved Cb,Cr pairs at half width and height.
inline constexpr uint32_t kIOSurfacePixelFormat420 = IOSurfaceFourCharCode("420f");

// Property keys (values are numbers or booleans; the plane info is a list of dictionaries).
inline const QString kIOSurfaceWidth = QStringLiteral("IOSurfaceWidth");
inline const QString kIOSurfaceHeight = QStringLiteral("IOSurfaceHeight");
inline const QString kIOSurfaceBytesPerRow = QStringLiteral("IOSurfaceBytesPerRow");
inline const QString kIOSurfaceBytesPerElement = QStringLiteral("IOSurfaceBytesPerElement");
inline const QString kIOSurfaceElementWidth = QStringLiteral("IOSurfaceElementWidth");
inline const QString kIOSurfaceElementHeight = QStringLiteral("IOSurfaceElementHeight");
inline const QString kIOSurfacePixelFormat = QStringLiteral("IOSurfacePixelFormat");
inline const QString kIOSurfaceAllocSize = QStringLiteral("IOSurfaceAllocSize");
inline const QString kIOSurfaceOffset = QStringLiteral("IOSurfaceOffset");
inline const QString kIOSurfaceCacheMode = QStringLiteral("IOSurfaceCacheMode");
inline const QString kIOSurfaceIsGlobal = QStringLiteral("IOSurfaceIsGlobal");
inline const QString kIOSurfacePlaneInfo = QStringLiteral("IOSurfacePlaneInfo");
// Keys of one plane's dictionary.
inline const QString kIOSurfacePlaneWidth = QStringLiteral("IOSurfacePlaneWidth");
inline const QString kIOSurfacePlaneHeight = QStringLiteral("IOSurfacePlaneHeight");
inline const QString kIOSurfacePlaneBytesPerRow = QStringLiteral("IOSurfacePlaneBytesPerRow");
inline const QString kIOSurfacePlaneOffset = QStringLiteral("IOSurfacePlaneOffset");
inline const QString kIOSurfacePlaneSize = QStringLiteral("IOSurfacePlaneSize");

// Cache modes: write-combined memory suits surfaces the CPU fills once and hardware reads.
inline constexpr uint32_t kIOMapDefaultCache = 0;
inline constexpr uint32_t kIOMapWriteCombineCache = 1024;

inline constexpr uint32_t kIOSurfaceLockReadOnly = 1;

class IOSurface {
public:
  struct Plane {
    size_t width = 0, height = 0, bytesPerRow = 0, offset = 0;
  };
  IOSurface(size_t width, size_t height, size_t bytesPerRow, size_t bytesPerElement, uint32_t pixelFormat,
            size_t allocSize, size_t offset, uint32_t cacheMode, std::vector<Plane> planes);
  IOSurface(const IOSurface &) = delete;
  IOSurface &operator=(const IOSurface &) = delete;

  size_t width() const { return m_width; }
  size_t height() const { return m_height; }
  size_t bytesPerRow() const { return m_bytesPerRow; }
  size_t bytesPerElement() const { return m_bytesPerElement; }
  uint32_t pixelFormat() const { return m_pixelFormat; }
  size_t allocSize() const { return m_allocSize; }
  uint32_t cacheMode() const { return m_cacheMode; }
  const std::vector<Plane> &planes() const { return m_planes; }
  // The first byte of the pixels (the allocation moved by the offset).
  uint8_t *baseAddress() const { return m_memory.get() + m_offset; }

  // Waits while another holder has it locked.
  IOReturn lock(uint32_t options, uint32_t *seed);
  IOReturn unlock(uint32_t options, uint32_t *seed);

private:
  size_t m_width, m_height, m_bytesPerRow, m_bytesPerElement;
  uint32_t m_pixelFormat;
  size_t m_allocSize, m_offset;
  uint32_t m_cacheMode;
  std::vector<Plane> m_planes;
  std::unique_ptr<uint8_t[]> m_memory;
  std::mutex m_mutex;
  std::condition_variable m_unlocked;
  bool m_locked = false;
  uint32_t m_seed = 0;
};
using IOSurfaceRef = std::shared_ptr<IOSurface>;
Q_DECLARE_METATYPE(IOSurfaceRef)

// A surface from the properties. Width and height default to 0 (a plain block of bytes, sized by
// the allocation size), bytes per element to 1, bytes per row to width x bytes per element, the
// allocation to what the rows (or planes) need. Null when a value is negative or not a number, or
// the allocation is empty or too small for the rows or planes described.
IOSurfaceRef IOSurfaceCreate(const QVariantMap &properties);
// `seed` may be null.
IOReturn IOSurfaceLock(const IOSurfaceRef &surface, uint32_t options, uint32_t *seed);
IOReturn IOSurfaceUnlock(const IOSurfaceRef &surface, uint32_t options, uint32_t *seed);
void *IOSurfaceGetBaseAddress(const IOSurfaceRef &surface);
size_t IOSurfaceGetAllocSize(const IOSurfaceRef &surface);
size_t IOSurfaceGetWidth(const IOSurfaceRef &surface);
size_t IOSurfaceGetHeight(const IOSurfaceRef &surface);
size_t IOSurfaceGetBytesPerRow(const IOSurfaceRef &surface);
uint32_t IOSurfaceGetPixelFormat(const IOSurfaceRef &surface);
size_t IOSurfaceGetPlaneCount(const IOSurfaceRef &surface);
void *IOSurfaceGetBaseAddressOfPlane(const IOSurfaceRef &surface, size_t plane);
size_t IOSurfaceGetWidthOfPlane(const IOSurfaceRef &surface, size_t plane);
size_t IOSurfaceGetHeightOfPlane(const IOSurfaceRef &surface, size_t plane);
size_t IOSurfaceGetBytesPerRowOfPlane(const IOSurfaceRef &surface, size_t plane);

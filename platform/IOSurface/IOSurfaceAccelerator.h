#pragma once
// The surface accelerator: a pixel-format converter between surfaces of the same size. It turns
// full-range 4:2:0 surfaces into BGRA, and copies BGRA into BGRA.

#include "IOSurface.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// Option of a transfer: run at the highest speed the converter has (a boolean).
inline const QString kIOSurfaceAcceleratorForceMaxSpeed = QStringLiteral("IOSurfaceAcceleratorForceMaxSpeed");

class IOSurfaceAccelerator {
public:
  IOSurfaceAccelerator() = default;
  IOSurfaceAccelerator(const IOSurfaceAccelerator &) = delete;
  IOSurfaceAccelerator &operator=(const IOSurfaceAccelerator &) = delete;

  IOReturn transfer(const IOSurfaceRef &source, const IOSurfaceRef &destination, const QVariantMap &options);
};
using IOSurfaceAcceleratorRef = std::shared_ptr<IOSurfaceAccelerator>;

// Fails only when `out` is null.
IOReturn IOSurfaceAcceleratorCreate(const QVariantMap &properties, IOSurfaceAcceleratorRef *out);
// kIOReturnBadArgument for a missing surface or different sizes, kIOReturnUnsupported for a pair of
// formats it cannot convert. Locks both surfaces while it works.
IOReturn IOSurfaceAcceleratorTransferSurface(const IOSurfaceAcceleratorRef &accelerator, const IOSurfaceRef &source,
                                             const IOSurfaceRef &destination, const QVariantMap &options);

#pragma once
// The platform's framework bundles that code loads at first use by path (the photos framework
// at "/System/Library/Frameworks/Photos.framework/"). Every framework this platform provides
// loads; the device setting "frameworks.unavailable" (a list of bundle names such as
// "Photos.framework") makes the named ones fail, as a device without them would.

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"

#include <QString>

// Errors of loading (NSCocoaErrorDomain), beside NSFileNoSuchFileError.
inline constexpr NSInteger NSExecutableLoadError = 3587;

inline const QString kFrameworksUnavailableSetting = QStringLiteral("frameworks.unavailable");

namespace platform {
// YES when the bundle at `path` is a framework of this platform and loads; NO with the error
// otherwise (no such bundle, or made unavailable).
bool loadFrameworkBundle(const QString &path, NSErrorPtr *error = nullptr);
} // namespace platform

#include "Services/FrameworkBundles.h"

#include "Services/DeviceSettings.h"

#include <QDir>
#include <QStringList>

namespace {
const QStringList &platformFrameworks() {
  static const QStringList frameworks{QStringLiteral("/System/Library/Frameworks/Photos.framework")};
  return frameworks;
}

NSErrorPtr loadError(NSInteger code, const QString &path, const QString &reason) {
  return NSError::errorWithDomain(
      NSCocoaErrorDomain, code,
      {{NSLocalizedDescriptionKey, QStringLiteral("The bundle at %1 couldn't be loaded: %2.").arg(path, reason)},
       {NSFilePathErrorKey, path}});
}
} // namespace

bool platform::loadFrameworkBundle(const QString &path, NSErrorPtr *error) {
  const QString bundle = QDir::cleanPath(path);
  if (!platformFrameworks().contains(bundle)) {
    if (error) *error = loadError(NSFileNoSuchFileError, path, QStringLiteral("it couldn't be found"));
    return false;
  }
  const QStringList unavailable = readDeviceSettings().value(kFrameworksUnavailableSetting).toStringList();
  if (unavailable.contains(bundle.section(u'/', -1))) {
    if (error) *error = loadError(NSExecutableLoadError, path, QStringLiteral("it is not available on this device"));
    return false;
  }
  return true;
}

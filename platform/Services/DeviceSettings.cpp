#include "Services/DeviceSettings.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QtDebug>

namespace platform {

QString deviceSettingsPath() {
  return NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
         QStringLiteral("/DeviceSettings.plist");
}

std::optional<QVariantMap> readDeviceSettingsIfReadable(NSErrorPtr *error) {
  return readPropertyListDictionary(deviceSettingsPath(), kDeviceSettingsMaxBytes, error);
}

QVariantMap readDeviceSettings() {
  NSErrorPtr error;
  const auto settings = readDeviceSettingsIfReadable(&error);
  if (!settings) {
    qWarning().noquote() << "DeviceSettings: using the defaults:" << error->localizedDescription();
    return {};
  }
  return *settings;
}

} // namespace platform

#include "Services/DeviceSettings.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QtDebug>

namespace platform {

QString deviceSettingsPath() {
  return NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
         QStringLiteral("/DeviceSettings.plist");
}

QVariantMap readDeviceSettings() {
  NSErrorPtr error;
  const auto settings = readPropertyListDictionary(deviceSettingsPath(), kDeviceSettingsMaxBytes, &error);
  if (!settings) {
    qWarning().noquote() << "DeviceSettings: using the defaults:" << error->localizedDescription();
    return {};
  }
  return *settings;
}

} // namespace platform

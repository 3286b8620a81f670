#include "ServiceRegistryScope.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Services/AddressBook/ABAddressBook.h"
#include "Services/Calendars/CalendarStoreService.h"
#include "Services/DeviceSettings.h"
#include "Services/Restrictions/RestrictionsService.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lumora::test {

namespace {

void writePlist(const QVariantMap &values, const QString &path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(values, path, NSPropertyListXMLFormat_v1_0, true))
      << path.toStdString();
}

} // namespace

void writeDeviceSettings(const QVariantMap &settings) {
  writePlist(settings, platform::deviceSettingsPath());
  using platform::ServiceRegistry;
  ServiceRegistry::install(std::shared_ptr<platform::RestrictionsService>());
  ServiceRegistry::install(std::shared_ptr<platform::ABAddressBook>());
  ServiceRegistry::install(std::shared_ptr<platform::CalendarStoreService>());
}

void writeManagedPreferences(const QString &domain, const QVariantMap &values) {
  writePlist(values, NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
                         QStringLiteral("/ManagedPreferences/") + domain + QStringLiteral(".plist"));
  NSUserDefaults::resetStandardUserDefaults();
}

} // namespace lumora::test

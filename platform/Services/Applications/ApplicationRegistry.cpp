#include "Services/Applications/ApplicationRegistry.h"

#include "Foundation/NSPropertyListSerialization.h"
#include "Services/DeviceSettings.h"

#include <QUrl>
#include <QtDebug>

namespace platform {

namespace {

const QString kApplicationsPrefix = QStringLiteral("applications.");

// The application that claims a URL scheme (compared ignoring case, as schemes are).
QString bundleForScheme(const QString &scheme) {
  return scheme.compare(kPaginetURLScheme, Qt::CaseInsensitive) == 0 ? kPaginetBundleIdentifier : QString();
}

} // namespace

std::shared_ptr<ApplicationRegistry> ApplicationRegistry::makeSubstitute() {
  return std::make_shared<DeviceApplications>();
}

DeviceApplications::DeviceApplications() {
  const QVariantMap settings = readDeviceSettings();
  for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
    if (!it.key().startsWith(kApplicationsPrefix)) continue;
    if (it.value().metaType().id() != QMetaType::QString) {
      qWarning().noquote() << "DeviceSettings: ignoring" << it.key() << "(not a version text)";
      continue;
    }
    m_versions.insert(it.key().mid(kApplicationsPrefix.size()), it.value().toString());
  }
}

QString DeviceApplications::versionOfApplication(const QString &bundleIdentifier) const {
  std::lock_guard lock(m_mutex);
  return m_versions.value(bundleIdentifier);
}

bool DeviceApplications::canOpenURL(const QString &url) const {
  const QString bundle = bundleForScheme(QUrl(url).scheme());
  return !bundle.isEmpty() && !versionOfApplication(bundle).isNull();
}

bool DeviceApplications::openURL(const QString &url) {
  if (!canOpenURL(url)) return false;
  std::lock_guard lock(m_mutex);
  m_opened.append(url);
  return true;
}

void DeviceApplications::setVersionOfApplication(const QString &version, const QString &bundleIdentifier) {
  std::lock_guard lock(m_mutex);
  if (version.isNull())
    m_versions.remove(bundleIdentifier);
  else
    m_versions.insert(bundleIdentifier, version);
}

bool DeviceApplications::recordInstalledApplication(const QString &bundleIdentifier, const QString &version) {
  if (bundleIdentifier.isEmpty() || version.isNull()) return false;
  std::lock_guard lock(m_mutex);
  QVariantMap settings = readDeviceSettings();
  settings.insert(kApplicationsPrefix + bundleIdentifier, version);
  NSErrorPtr error;
  if (!NSPropertyListSerialization::writePropertyListToFile(settings, deviceSettingsPath(),
                                                            NSPropertyListXMLFormat_v1_0, true, &error)) {
    qWarning().noquote() << "DeviceSettings: cannot record" << bundleIdentifier
                         << "as installed:" << (error ? error->localizedDescription() : QString());
    return false;
  }
  m_versions.insert(bundleIdentifier, version);
  return true;
}

QStringList DeviceApplications::openedURLs() const {
  std::lock_guard lock(m_mutex);
  return m_opened;
}

} // namespace platform

#include "Services/Applications/ApplicationRegistry.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Store/KSStoreSettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtDebug>

namespace platform {

namespace {

const QString kFileName = QStringLiteral("installed-apps.plist");
const QString kApplicationsKey = QStringLiteral("applications");
const QString kBundleIDKey = QStringLiteral("bundleID");
const QString kDisplayNameKey = QStringLiteral("displayName");
const QString kShortVersionKey = QStringLiteral("shortVersion");
const QString kURLSchemesKey = QStringLiteral("URLSchemes");

bool isWellFormedScheme(const QString &scheme) {
  static const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
  return form.match(scheme).hasMatch();
}

QString schemeOf(const QString &url) { return NSURL::URLWithString(url).scheme().toLower(); }

bool isText(const QVariant &value) { return value.metaType().id() == QMetaType::QString; }

std::optional<InstalledApplication> applicationFromEntry(const QVariant &entry) {
  if (entry.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = entry.toMap();
  if (!isText(map.value(kBundleIDKey))) return std::nullopt;
  InstalledApplication app;
  app.bundleIdentifier = map.value(kBundleIDKey).toString();
  if (isText(map.value(kDisplayNameKey))) app.displayName = map.value(kDisplayNameKey).toString();
  if (isText(map.value(kShortVersionKey))) app.shortVersion = map.value(kShortVersionKey).toString();
  for (const QVariant &scheme : map.value(kURLSchemesKey).toList())
    if (isText(scheme)) app.URLSchemes << scheme.toString();
  return ApplicationRegistry::normalized(app);
}

QVariantMap entryOf(const InstalledApplication &app) {
  QVariantMap entry{{kBundleIDKey, app.bundleIdentifier}, {kDisplayNameKey, app.displayName}};
  if (!app.shortVersion.isNull()) entry.insert(kShortVersionKey, app.shortVersion);
  entry.insert(kURLSchemesKey, app.URLSchemes);
  return entry;
}

} // namespace

std::shared_ptr<ApplicationRegistry> ApplicationRegistry::makeSubstitute() {
  return std::make_shared<PlistApplicationRegistry>();
}

std::optional<InstalledApplication> ApplicationRegistry::normalized(InstalledApplication app) {
  if (app.bundleIdentifier.isEmpty()) return std::nullopt;
  QStringList schemes;
  for (const QString &given : std::as_const(app.URLSchemes)) {
    const QString scheme = given.toLower();
    if (!isWellFormedScheme(scheme) || isSchemeReservedBySystem(scheme)) {
      qWarning().noquote() << "ApplicationRegistry: leaving out the scheme" << given << "of" << app.bundleIdentifier;
      continue;
    }
    if (!schemes.contains(scheme)) schemes << scheme;
  }
  if (schemes.isEmpty() && app.bundleIdentifier == kPaginetBundleIdentifier) schemes << kPaginetURLScheme;
  app.URLSchemes = schemes;
  return app;
}

std::optional<InstalledApplication>
ApplicationRegistry::applicationForBundleIdentifier(const QString &bundleIdentifier) const {
  std::lock_guard lock(m_mutex);
  for (const auto &app : m_applications)
    if (app.bundleIdentifier == bundleIdentifier) return app;
  return std::nullopt;
}

std::optional<InstalledApplication> ApplicationRegistry::applicationForURLScheme(const QString &scheme) const {
  const QString lower = scheme.toLower();
  if (lower.isEmpty()) return std::nullopt;
  std::lock_guard lock(m_mutex);
  for (const auto &app : m_applications)
    if (app.URLSchemes.contains(lower)) return app;
  return std::nullopt;
}

QList<InstalledApplication> ApplicationRegistry::installedApplications() const {
  std::lock_guard lock(m_mutex);
  return m_applications;
}

QString ApplicationRegistry::versionOfApplication(const QString &bundleIdentifier) const {
  const auto app = applicationForBundleIdentifier(bundleIdentifier);
  return app ? app->shortVersion : QString();
}

bool ApplicationRegistry::canOpenURL(const QString &url) const {
  return applicationForURLScheme(schemeOf(url)).has_value();
}

bool ApplicationRegistry::openURL(const QString &url) {
  if (!canOpenURL(url)) return false;
  std::lock_guard lock(m_mutex);
  m_opened << url;
  return true;
}

bool ApplicationRegistry::openSettingsURL(const QString &url) {
  if (schemeOf(url) != QLatin1String("prefs")) return false;
  std::lock_guard lock(m_mutex);
  m_opened << url;
  return true;
}

bool ApplicationRegistry::launchApplication(const QString &bundleIdentifier, bool suspended) {
  if (!applicationForBundleIdentifier(bundleIdentifier)) return false;
  {
    std::lock_guard lock(m_mutex);
    m_launches.append({bundleIdentifier, suspended});
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(
      kApplicationRegistryDidLaunchApplicationNotification, {},
      {{kApplicationRegistryBundleIdentifierKey, bundleIdentifier}, {kApplicationRegistrySuspendedKey, suspended}});
  return true;
}

bool ApplicationRegistry::recordInstalledApplication(const QString &bundleIdentifier, const QString &version) {
  if (bundleIdentifier.isEmpty() || version.isNull()) {
    qWarning().noquote() << "ApplicationRegistry: an installed application needs a bundle identifier and a version";
    return false;
  }
  return change([&](QList<InstalledApplication> &apps) {
    for (auto &app : apps) {
      if (app.bundleIdentifier != bundleIdentifier) continue;
      app.shortVersion = version;
      return true;
    }
    apps << *normalized({bundleIdentifier, QString(), version, {}});
    return true;
  });
}

bool ApplicationRegistry::installApplication(const InstalledApplication &application) {
  const auto app = normalized(application);
  if (!app) {
    qWarning().noquote() << "ApplicationRegistry: an application needs a bundle identifier";
    return false;
  }
  return change([&](QList<InstalledApplication> &apps) {
    for (auto &known : apps) {
      if (known.bundleIdentifier != app->bundleIdentifier) continue;
      known = *app;
      return true;
    }
    apps << *app;
    return true;
  });
}

bool ApplicationRegistry::removeApplication(const QString &bundleIdentifier) {
  return change([&](QList<InstalledApplication> &apps) {
    return apps.removeIf([&](const auto &app) { return app.bundleIdentifier == bundleIdentifier; }) > 0;
  });
}

QStringList ApplicationRegistry::openedURLs() const {
  std::lock_guard lock(m_mutex);
  return m_opened;
}

QList<ApplicationLaunchRequest> ApplicationRegistry::launchRequests() const {
  std::lock_guard lock(m_mutex);
  return m_launches;
}

void ApplicationRegistry::restore(QList<InstalledApplication> applications) {
  std::lock_guard lock(m_mutex);
  m_applications = std::move(applications);
}

bool ApplicationRegistry::keep(const QList<InstalledApplication> &) { return true; }

bool ApplicationRegistry::change(const std::function<bool(QList<InstalledApplication> &)> &edit) {
  std::lock_guard lock(m_mutex);
  QList<InstalledApplication> apps = m_applications;
  if (!edit(apps) || !keep(apps)) return false;
  m_applications = std::move(apps);
  return true;
}

PlistApplicationRegistry::PlistApplicationRegistry() {
  NSErrorPtr error;
  const auto file = readPropertyListDictionary(registryPath(), kMaxFileBytes, &error);
  if (!file) {
    qWarning().noquote() << "ApplicationRegistry: no applications known:" << error->localizedDescription();
    m_unreadable = true;
    return;
  }
  QList<InstalledApplication> apps;
  for (const QVariant &entry : file->value(kApplicationsKey).toList()) {
    const auto app = applicationFromEntry(entry);
    if (!app) {
      qWarning().noquote() << "ApplicationRegistry: leaving out an entry of" << registryPath() << "(no bundleID text)";
      continue;
    }
    const bool known = std::any_of(apps.cbegin(), apps.cend(),
                                   [&](const auto &other) { return other.bundleIdentifier == app->bundleIdentifier; });
    if (!known) apps << *app;
  }
  restore(std::move(apps));
}

QString PlistApplicationRegistry::registryPath() {
  return QDir(dataDirectory()).filePath(QStringLiteral("Library/Store/") + kFileName);
}

bool PlistApplicationRegistry::keep(const QList<InstalledApplication> &applications) {
  QVariantList entries;
  for (const auto &app : applications)
    entries << entryOf(app);
  NSErrorPtr error;
  const QByteArray data = NSPropertyListSerialization::dataWithPropertyList(QVariantMap{{kApplicationsKey, entries}},
                                                                            NSPropertyListXMLFormat_v1_0, 0, &error);
  if (data.isEmpty()) {
    qWarning().noquote() << "ApplicationRegistry: cannot write the registry:" << error->localizedDescription();
    return false;
  }
  if (m_unreadable) {
    // What could not be read is kept beside the new registry rather than lost.
    const QString aside = registryPath() + QStringLiteral(".unreadable");
    QFile::remove(aside);
    if (QFile::exists(registryPath()) && !QFile::rename(registryPath(), aside)) {
      qWarning().noquote() << "ApplicationRegistry: cannot set aside the unreadable" << registryPath();
      return false;
    }
    m_unreadable = false;
  }
  if (!writeStoreFile(kFileName, data, &error)) {
    qWarning().noquote() << "ApplicationRegistry: cannot write the registry:" << error->localizedDescription();
    return false;
  }
  return true;
}

} // namespace platform

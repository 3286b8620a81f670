#include "NSBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef LUMORA_SOURCE_RESOURCES
#define LUMORA_SOURCE_RESOURCES ""
#endif
#ifndef LUMORA_VERSION
#define LUMORA_VERSION "1.0"
#endif

namespace {

// Installed: <bin>/resources or <bin>/../share/lumora/resources; otherwise the source tree's.
QString findResourceFolder() {
  QStringList candidates;
  const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (!appDir.isEmpty()) {
    candidates << appDir + QStringLiteral("/resources") << appDir + QStringLiteral("/../share/lumora/resources");
  }
  candidates << QStringLiteral(LUMORA_SOURCE_RESOURCES);
  for (const QString &c : candidates) {
    if (!c.isEmpty() && QFileInfo(c).isDir()) return QDir(c).canonicalPath();
  }
  return QStringLiteral(LUMORA_SOURCE_RESOURCES);
}

} // namespace

NSBundle::NSBundle(QString resourcePath, QVariantMap infoDictionary)
    : m_resourcePath(std::move(resourcePath)), m_info(std::move(infoDictionary)) {}

NSBundlePtr NSBundle::mainBundle() {
  static NSBundlePtr bundle = std::make_shared<NSBundle>(
      findResourceFolder(), QVariantMap{
                                {kCFBundleIdentifierKey, QStringLiteral("com.zelvar.lumora")},
                                {kCFBundleNameKey, QStringLiteral("Lumora")},
                                {kCFBundleShortVersionStringKey, QStringLiteral(LUMORA_VERSION)},
                                {kCFBundleVersionKey, QStringLiteral(LUMORA_VERSION)},
                            });
  return bundle;
}

QString NSBundle::bundleIdentifier() const { return m_info.value(kCFBundleIdentifierKey).toString(); }

QString NSBundle::bundlePath() const { return QFileInfo(m_resourcePath).absolutePath(); }

QString NSBundle::pathForResource(const QString &name, const QString &type, const QString &subdirectory) const {
  if (name.isEmpty()) return {};
  QString file = name;
  if (!type.isEmpty() && !name.endsWith(QLatin1Char('.') + type)) file += QLatin1Char('.') + type;
  QString dir = m_resourcePath;
  if (!subdirectory.isEmpty()) dir += QLatin1Char('/') + subdirectory;
  const QString path = dir + QLatin1Char('/') + file;
  return QFileInfo(path).isFile() ? path : QString();
}

#pragma once
// The application bundle: its identity and its resource folder.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class NSBundle;
using NSBundlePtr = std::shared_ptr<NSBundle>;

class NSBundle {
public:
  explicit NSBundle(QString resourcePath, QVariantMap infoDictionary);

  static NSBundlePtr mainBundle();

  QString bundleIdentifier() const;
  QString bundlePath() const;
  const QString &resourcePath() const { return m_resourcePath; }
  const QVariantMap &infoDictionary() const { return m_info; }
  QVariant objectForInfoDictionaryKey(const QString &key) const { return m_info.value(key); }

  // Path of resource `name`.`type` (type may be empty or already part of the name), optionally in
  // a subfolder; empty when there is no such file.
  QString pathForResource(const QString &name, const QString &type, const QString &subdirectory = {}) const;

private:
  QString m_resourcePath;
  QVariantMap m_info;
};

inline const QString kCFBundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
inline const QString kCFBundleNameKey = QStringLiteral("CFBundleName");
inline const QString kCFBundleVersionKey = QStringLiteral("CFBundleVersion");
inline const QString kCFBundleShortVersionStringKey = QStringLiteral("CFBundleShortVersionString");

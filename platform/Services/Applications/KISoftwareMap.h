#pragma once
// The map of installed software: an entry per installed application (the application registry
// answers).

#include <QString>

#include <memory>

class KISoftwareMapEntry {
public:
  KISoftwareMapEntry(QString bundleIdentifier, QString shortVersion)
      : m_bundleIdentifier(std::move(bundleIdentifier)), m_shortVersion(std::move(shortVersion)) {}

  QString bundleIdentifier() const { return m_bundleIdentifier; }
  // Null when the registry knows no version.
  QString bundleShortVersionString() const { return m_shortVersion; }

private:
  QString m_bundleIdentifier;
  QString m_shortVersion;
};

class KISoftwareMap {
public:
  KISoftwareMap() = delete;
  // Nil when the application is not installed. The entry is what the registry held when asked.
  static std::shared_ptr<KISoftwareMapEntry> applicationForBundleIdentifier(const QString &bundleIdentifier);
};

#pragma once
// The workspace's view of one application by bundle identifier, installed or not (the
// application registry answers).

#include <QString>

#include <memory>

class KWApplicationProxy {
public:
  explicit KWApplicationProxy(QString bundleIdentifier) : m_bundleIdentifier(std::move(bundleIdentifier)) {}
  // Nil for an empty identifier; otherwise a proxy, whether or not the application is installed.
  static std::shared_ptr<KWApplicationProxy> applicationProxyForIdentifier(const QString &bundleIdentifier);

  QString bundleIdentifier() const { return m_bundleIdentifier; }
  // Asked of the registry at each call.
  bool isInstalled() const;

private:
  QString m_bundleIdentifier;
};

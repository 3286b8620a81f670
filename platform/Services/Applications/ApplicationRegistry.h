#pragma once
// The other applications installed on the device, as far as this one may know them: an
// application's version by bundle identifier, and whether a URL has an application that opens it.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace platform {

inline const QString kPaginetBundleIdentifier = QStringLiteral("com.zelvar.Paginet");
inline const QString kPaginetURLScheme = QStringLiteral("paginet");

class ApplicationRegistry {
public:
  virtual ~ApplicationRegistry() = default;
  static std::shared_ptr<ApplicationRegistry> makeSubstitute();

  // The short version string; null when the application is not installed.
  virtual QString versionOfApplication(const QString &bundleIdentifier) const = 0;
  virtual bool canOpenURL(const QString &url) const = 0;
  // Hands the URL to its application; false when none opens it.
  virtual bool openURL(const QString &url) = 0;
  // An application the store delivered is installed at this version (the catalogue's); false,
  // logged, when it could not be kept.
  [[nodiscard]] virtual bool recordInstalledApplication(const QString &bundleIdentifier, const QString &version) = 0;
};

// The substitute: an application is installed when the device settings name its version under
// "applications.<bundle identifier>" (a text); the e-book reader opens "paginet:" URLs. Opened
// URLs are kept, since the applications themselves live outside this system.
class DeviceApplications final : public ApplicationRegistry {
public:
  DeviceApplications();

  QString versionOfApplication(const QString &bundleIdentifier) const override;
  bool canOpenURL(const QString &url) const override;
  bool openURL(const QString &url) override;
  // Kept in the device settings, so the next substitute knows it too.
  [[nodiscard]] bool recordInstalledApplication(const QString &bundleIdentifier, const QString &version) override;

  // For tests and demos: until the substitute is made again. A null version uninstalls.
  void setVersionOfApplication(const QString &version, const QString &bundleIdentifier);
  QStringList openedURLs() const;

private:
  mutable std::mutex m_mutex;
  QHash<QString, QString> m_versions;
  QStringList m_opened;
};

} // namespace platform

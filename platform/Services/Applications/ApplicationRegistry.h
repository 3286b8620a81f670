#pragma once
// The other applications installed on the device, as far as this one may know them: bundle
// identifier, display name, short version and the URL schemes each claims. The applications
// themselves live outside this system, so opening one of their URLs, launching one or opening the
// device's settings is recorded here (and a launch announced); nothing is ever executed from the
// registry's data.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

inline const QString kPaginetBundleIdentifier = QStringLiteral("com.zelvar.Paginet");
inline const QString kPaginetURLScheme = QStringLiteral("paginet");

// Posted on the default centre, on the launching thread, for every launch made; no object.
inline const QString kApplicationRegistryDidLaunchApplicationNotification =
    QStringLiteral("ApplicationRegistryDidLaunchApplicationNotification");
// Its user info: the bundle identifier (text) and whether the launch was suspended (bool).
inline const QString kApplicationRegistryBundleIdentifierKey = QStringLiteral("bundleIdentifier");
inline const QString kApplicationRegistrySuspendedKey = QStringLiteral("suspended");

struct InstalledApplication {
  QString bundleIdentifier;
  QString displayName;    // empty when the registry was not told one
  QString shortVersion;   // null when unknown
  QStringList URLSchemes; // lower case
  friend bool operator==(const InstalledApplication &, const InstalledApplication &) = default;
};

struct ApplicationLaunchRequest {
  QString bundleIdentifier;
  bool suspended = false;
  friend bool operator==(const ApplicationLaunchRequest &, const ApplicationLaunchRequest &) = default;
};

// The registry kept in memory. The substitute (makeSubstitute) keeps it in a file; fakes derive
// from this class. Safe from any thread.
class ApplicationRegistry {
public:
  ApplicationRegistry() = default;
  virtual ~ApplicationRegistry() = default;
  ApplicationRegistry(const ApplicationRegistry &) = delete;
  ApplicationRegistry &operator=(const ApplicationRegistry &) = delete;
  static std::shared_ptr<ApplicationRegistry> makeSubstitute();

  std::optional<InstalledApplication> applicationForBundleIdentifier(const QString &bundleIdentifier) const;
  // The installed application that claims the scheme (case ignored, as schemes are).
  std::optional<InstalledApplication> applicationForURLScheme(const QString &scheme) const;
  QList<InstalledApplication> installedApplications() const;
  // The short version string; null when the application is not installed or its version unknown.
  QString versionOfApplication(const QString &bundleIdentifier) const;

  // Whether an installed application claims the URL's scheme.
  bool canOpenURL(const QString &url) const;
  // Hands the URL to its application (recorded); false when no installed application claims it.
  bool openURL(const QString &url);
  // The device's settings at the page a "prefs:" URL names (recorded with the opened URLs); false
  // for any other URL.
  bool openSettingsURL(const QString &url);
  // Recorded and announced (kApplicationRegistryDidLaunchApplicationNotification); false, and
  // nothing recorded, when the application is not installed.
  bool launchApplication(const QString &bundleIdentifier, bool suspended);

  // An application the store delivered is installed at this version (the catalogue's); false,
  // logged, when it could not be kept. Display name and URL schemes already known stay.
  [[nodiscard]] virtual bool recordInstalledApplication(const QString &bundleIdentifier, const QString &version);
  // Seeds (tests, demos): adds or replaces the application. False, logged, for an application
  // without a bundle identifier or when it could not be kept; schemes the system reserves for
  // itself are left out (logged).
  [[nodiscard]] bool installApplication(const InstalledApplication &application);
  // False when the application was not installed or the change could not be kept.
  [[nodiscard]] bool removeApplication(const QString &bundleIdentifier);

  // What was handed outside, oldest first.
  QStringList openedURLs() const;
  QList<ApplicationLaunchRequest> launchRequests() const;

  // The application with its schemes checked: lower case, well formed, none the system reserves,
  // and the reader's own scheme when the reader names none. Nullopt without a bundle identifier.
  static std::optional<InstalledApplication> normalized(InstalledApplication application);

protected:
  // Sets the list without keeping it (what a subclass read at start).
  void restore(QList<InstalledApplication> applications);
  // Keeps the list the registry is about to hold; false (logged by the subclass) leaves the
  // registry as it was. Called with the registry's lock held, so keeps happen one at a time.
  [[nodiscard]] virtual bool keep(const QList<InstalledApplication> &applications);

private:
  [[nodiscard]] bool change(const std::function<bool(QList<InstalledApplication> &)> &edit);

  mutable std::mutex m_mutex;
  QList<InstalledApplication> m_applications;
  QStringList m_opened;
  QList<ApplicationLaunchRequest> m_launches;
};

// The substitute: the registry in Library/Store/installed-apps.plist, a dictionary whose
// "applications" array holds one dictionary per application with "bundleID", "displayName",
// "shortVersion" (texts) and "URLSchemes" (an array of texts). Read when made (bounded; entries
// that are not of this form are left out, logged); every change is written back owner-only.
class PlistApplicationRegistry final : public ApplicationRegistry {
public:
  PlistApplicationRegistry();

  static QString registryPath();
  // Read at most this much of the file.
  static constexpr qint64 kMaxFileBytes = 1024 * 1024;

protected:
  bool keep(const QList<InstalledApplication> &applications) override;

private:
  // The file could not be read: it is set aside before the first write replaces it.
  bool m_unreadable = false;
};

} // namespace platform

#pragma once
// User defaults: the application's persistent domain (a binary property list in
// Library/Preferences/<bundle id>.plist), searched before the registration domain. Every change is
// written to the file at once (atomically) and announced with NSUserDefaultsDidChangeNotification
// on the changing thread. Safe from any thread.
//
// Managed preferences, which the device's management and other applications own, are read-only
// property lists in Library/ManagedPreferences/<domain>.plist: the managed application
// configuration answers under its own key ahead of the application's values, and another
// application's domain found there (the calendar's, the demo settings) is what
// persistentDomainForName answers for it. Neither can be written from here.

#include "NSObjCRuntime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

class NSUserDefaults;
using NSUserDefaultsPtr = std::shared_ptr<NSUserDefaults>;

inline const QString NSUserDefaultsDidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");

namespace platform {
// The key (and managed domain) of the application configuration that device management sets.
inline const QString kManagedConfigurationDomain = QStringLiteral("com.zelvar.configuration.managed");
// Managed preference files are read only up to this size.
inline constexpr qint64 kManagedPreferencesMaxBytes = 1 << 20;
} // namespace platform

class NSUserDefaults : public std::enable_shared_from_this<NSUserDefaults> {
public:
  // The defaults of the application's bundle identifier. They follow the data folder: after
  // platform::setDataDirectory a new instance reads the files there.
  static NSUserDefaultsPtr standardUserDefaults();
  // Forgets the shared instance; the next standardUserDefaults reads the files again.
  static void resetStandardUserDefaults();

  // The defaults of `domainName`, kept in `preferencesFolder`; managed preferences read from
  // `managedFolder` (none when empty).
  NSUserDefaults(QString domainName, QString preferencesFolder, QString managedFolder = QString());

  QVariant objectForKey(const QString &key) const;
  // A string, or a null QString when the value is missing or not a string.
  QString stringForKey(const QString &key) const;
  // Numbers, and strings that read as numbers ("YES", "12"); NO / 0 otherwise.
  bool boolForKey(const QString &key) const;
  NSInteger integerForKey(const QString &key) const;
  double doubleForKey(const QString &key) const;
  float floatForKey(const QString &key) const { return float(doubleForKey(key)); }
  // Empty when the value is missing or of another kind.
  QVariantList arrayForKey(const QString &key) const;
  QStringList stringArrayForKey(const QString &key) const;
  QVariantMap dictionaryForKey(const QString &key) const;
  QByteArray dataForKey(const QString &key) const; // null when missing or not data

  // An invalid value removes the key. A value that is no property list, or a managed key, is
  // refused and logged.
  void setObject(const QVariant &value, const QString &key);
  void setBool(bool value, const QString &key) { setObject(value, key); }
  void setInteger(NSInteger value, const QString &key) { setObject(qlonglong(value), key); }
  void setDouble(double value, const QString &key) { setObject(value, key); }
  void setFloat(float value, const QString &key) { setObject(value, key); }
  void removeObjectForKey(const QString &key) { setObject(QVariant(), key); }

  // Values answered when the persistent domain has none; never written to disk.
  void registerDefaults(const QVariantMap &registrationDictionary);
  QVariantMap dictionaryRepresentation() const;

  // Another application's (or this one's) persistent domain, read from and written to its file. A
  // domain with a managed file answers that file's contents and refuses changes.
  QVariantMap persistentDomainForName(const QString &domainName) const;
  void setPersistentDomain(const QVariantMap &domain, const QString &domainName);
  void removePersistentDomainForName(const QString &domainName);

  // Writes what is not yet on disk (after an earlier failed write); true when the file is current.
  [[nodiscard]] bool synchronize();

  const QString &domainName() const { return m_domainName; }

private:
  QString pathForDomain(const QString &domainName) const;
  QString managedPathForDomain(const QString &domainName) const;
  bool isManagedDomain(const QString &domainName) const;
  QVariantMap readDomainFile(const QString &domainName) const;
  QVariantMap readManagedFile(const QString &path) const;
  bool saveLocked();
  void changed();

  const QString m_domainName;
  const QString m_folder;
  const QString m_managedFolder;
  mutable std::mutex m_mutex;
  QVariantMap m_persistent;
  QVariantMap m_registration;
  QVariantMap m_managed; // read once, at construction
  bool m_dirty = false;
};

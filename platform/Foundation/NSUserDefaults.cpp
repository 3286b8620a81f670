#include "NSUserDefaults.h"

#include "NSBundle.h"
#include "NSNotificationCenter.h"
#include "NSPathUtilities.h"
#include "NSPropertyListSerialization.h"
#include "NSString.h"
#include "_ReplaceFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isNumber(const QVariant &v) {
  switch (v.metaType().id()) {
  case QMetaType::Bool:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Float:
  case QMetaType::Double: return true;
  default: return false;
  }
}

bool validDomainName(const QString &name) {
  return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QChar(0));
}

// Equal and of the same types throughout: storing one over the other leaves the file as it is.
bool NSUserDefaults_sameValue(const QVariant &a, const QVariant &b) {
  if (a.metaType() != b.metaType()) return false;
  if (a.metaType().id() == QMetaType::QVariantMap) {
    const QVariantMap x = a.toMap(), y = b.toMap();
    if (x.size() != y.size()) return false;
    for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j)
      if (i.key() != j.key() || !NSUserDefaults_sameValue(i.value(), j.value())) return false;
    return true;
  }
  if (a.metaType().id() == QMetaType::QVariantList) {
    const QVariantList x = a.toList(), y = b.toList();
    if (x.size() != y.size()) return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!NSUserDefaults_sameValue(x[i], y[i])) return false;
    return true;
  }
  return a == b;
}

std::mutex g_standardMutex;
NSUserDefaultsPtr g_standard;
QString g_standardDataFolder;

} // namespace

NSUserDefaultsPtr NSUserDefaults::standardUserDefaults() {
  const QString dataFolder = platform::dataDirectory();
  std::lock_guard lock(g_standardMutex);
  if (!g_standard || g_standardDataFolder != dataFolder) {
    const QString library = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0);
    g_standard = std::make_shared<NSUserDefaults>(NSBundle::mainBundle()->bundleIdentifier(),
                                                  library + QStringLiteral("/Preferences"),
                                                  library + QStringLiteral("/ManagedPreferences"));
    g_standardDataFolder = dataFolder;
  }
  return g_standard;
}

void NSUserDefaults::resetStandardUserDefaults() {
  NSUserDefaultsPtr old;
  std::lock_guard lock(g_standardMutex);
  old = std::move(g_standard);
  g_standardDataFolder.clear();
}

NSUserDefaults::NSUserDefaults(QString domainName, QString preferencesFolder, QString managedFolder)
    : m_domainName(std::move(domainName)), m_folder(std::move(preferencesFolder)),
      m_managedFolder(std::move(managedFolder)) {
  m_persistent = readDomainFile(m_domainName);
  const QString configuration = managedPathForDomain(platform::kManagedConfigurationDomain);
  if (!configuration.isEmpty() && QFileInfo::exists(configuration))
    m_managed.insert(platform::kManagedConfigurationDomain, readManagedFile(configuration));
}

QString NSUserDefaults::pathForDomain(const QString &domainName) const {
  if (!validDomainName(domainName)) return {};
  return m_folder + QLatin1Char('/') + domainName + QStringLiteral(".plist");
}

QString NSUserDefaults::managedPathForDomain(const QString &domainName) const {
  if (m_managedFolder.isEmpty() || !validDomainName(domainName)) return {};
  return m_managedFolder + QLatin1Char('/') + domainName + QStringLiteral(".plist");
}

bool NSUserDefaults::isManagedDomain(const QString &domainName) const {
  if (domainName == m_domainName) return false; // the application's own values are never managed as a whole
  const QString path = managedPathForDomain(domainName);
  return !path.isEmpty() && QFileInfo::exists(path);
}

QVariantMap NSUserDefaults::readManagedFile(const QString &path) const {
  NSErrorPtr error;
  const auto domain = platform::readPropertyListDictionary(path, platform::kManagedPreferencesMaxBytes, &error);
  if (!domain) {
    qWarning().noquote() << "NSUserDefaults: ignoring managed preferences" << error->localizedDescription();
    return {};
  }
  return *domain;
}

QVariant NSUserDefaults::objectForKey(const QString &key) const {
  std::lock_guard lock(m_mutex);
  if (auto managed = m_managed.constFind(key); managed != m_managed.cend()) return *managed;
  auto it = m_persistent.constFind(key);
  if (it != m_persistent.cend()) return *it;
  return m_registration.value(key);
}

QString NSUserDefaults::stringForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

bool NSUserDefaults::boolForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  if (isNumber(v)) return v.toDouble() != 0.0;
  if (v.metaType().id() == QMetaType::QString) return NSString::boolValue(v.toString());
  return false;
}

NSInteger NSUserDefaults::integerForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) return NSInteger(v.toDouble());
  if (isNumber(v)) return v.toLongLong();
  if (v.metaType().id() == QMetaType::QString) return NSString::integerValue(v.toString());
  return 0;
}

double NSUserDefaults::doubleForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  if (isNumber(v)) return v.toDouble();
  if (v.metaType().id() == QMetaType::QString) return NSString::doubleValue(v.toString());
  return 0.0;
}

QVariantList NSUserDefaults::arrayForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  const int id = v.metaType().id();
  return id == QMetaType::QVariantList || id == QMetaType::QStringList ? v.toList() : QVariantList();
}

QStringList NSUserDefaults::stringArrayForKey(const QString &key) const {
  const QVariantList list = arrayForKey(key);
  QStringList out;
  for (const QVariant &e : list) {
    if (e.metaType().id() != QMetaType::QString) return {};
    out << e.toString();
  }
  return out;
}

QVariantMap NSUserDefaults::dictionaryForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray NSUserDefaults::dataForKey(const QString &key) const {
  const QVariant v = objectForKey(key);
  return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void NSUserDefaults::setObject(const QVariant &value, const QString &key) {
  if (value.isValid() &&
      !NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListBinaryFormat_v1_0)) {
    qWarning().noquote() << "NSUserDefaults: refused a value that is no property list for key" << key << "of type"
                         << value.typeName();
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_managed.contains(key)) {
      qWarning().noquote() << "NSUserDefaults: the managed key" << key << "is read only";
      return;
    }
    if (value.isValid()) {
      const auto held = m_persistent.constFind(key);
      // The same value again: the saved file already says so.
      const bool same = !m_dirty && held != m_persistent.cend() && NSUserDefaults_sameValue(*held, value);
      m_persistent.insert(key, value);
      if (!same) m_dirty = true;
    } else if (!m_persistent.remove(key)) {
      return;
    } else {
      m_dirty = true;
    }
    (void)saveLocked();
  }
  changed();
}

void NSUserDefaults::registerDefaults(const QVariantMap &registrationDictionary) {
  {
    std::lock_guard lock(m_mutex);
    for (auto it = registrationDictionary.cbegin(); it != registrationDictionary.cend(); ++it) {
      m_registration.insert(it.key(), it.value());
    }
  }
  changed();
}

QVariantMap NSUserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(m_mutex);
  QVariantMap out = m_registration;
  for (auto it = m_persistent.cbegin(); it != m_persistent.cend(); ++it)
    out.insert(it.key(), it.value());
  for (auto it = m_managed.cbegin(); it != m_managed.cend(); ++it)
    out.insert(it.key(), it.value());
  return out;
}

QVariantMap NSUserDefaults::persistentDomainForName(const QString &domainName) const {
  // Read at every call: the owner of a managed domain may have changed it since.
  if (isManagedDomain(domainName)) return readManagedFile(managedPathForDomain(domainName));
  if (domainName == m_domainName) {
    std::lock_guard lock(m_mutex);
    return m_persistent;
  }
  return readDomainFile(domainName);
}

QVariantMap NSUserDefaults::readDomainFile(const QString &domainName) const {
  const QString path = pathForDomain(domainName);
  if (path.isEmpty() || !QFileInfo::exists(path)) return {};
  NSErrorPtr error;
  const QVariant plist = NSPropertyListSerialization::propertyListWithContentsOfFile(path, &error);
  if (plist.metaType().id() != QMetaType::QVariantMap) {
    qWarning().noquote() << "NSUserDefaults: ignoring unreadable preferences" << path << ":"
                         << (error ? error->localizedFailureReason() : QStringLiteral("not a dictionary"));
    return {};
  }
  return plist.toMap();
}

void NSUserDefaults::setPersistentDomain(const QVariantMap &domain, const QString &domainName) {
  const QString path = pathForDomain(domainName);
  if (path.isEmpty()) {
    qWarning().noquote() << "NSUserDefaults: invalid domain name" << domainName;
    return;
  }
  if (isManagedDomain(domainName)) {
    qWarning().noquote() << "NSUserDefaults: the managed domain" << domainName << "is read only";
    return;
  }
  if (domainName == m_domainName) {
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(domain, NSPropertyListBinaryFormat_v1_0)) {
      qWarning().noquote() << "NSUserDefaults: refused a domain that is no property list:" << domainName;
      return;
    }
    {
      std::lock_guard lock(m_mutex);
      m_persistent = domain;
      m_dirty = true;
      (void)saveLocked();
    }
    changed();
    return;
  }
  QDir().mkpath(m_folder);
  NSErrorPtr error;
  if (!NSPropertyListSerialization::writePropertyListToFile(domain, path, NSPropertyListBinaryFormat_v1_0, true,
                                                            &error)) {
    return; // logged by the writer
  }
  changed();
}

void NSUserDefaults::removePersistentDomainForName(const QString &domainName) {
  if (isManagedDomain(domainName)) {
    qWarning().noquote() << "NSUserDefaults: the managed domain" << domainName << "is read only";
    return;
  }
  if (domainName == m_domainName) {
    setPersistentDomain({}, domainName);
    return;
  }
  const QString path = pathForDomain(domainName);
  if (!path.isEmpty() && QFile::exists(path)) {
    if (!QFile::remove(path)) {
      qWarning().noquote() << "NSUserDefaults: cannot remove" << path;
      return;
    }
    changed();
  }
}

bool NSUserDefaults::synchronize() {
  std::lock_guard lock(m_mutex);
  if (!saveLocked()) return false;
  // Each change is written at once; only here is it also flushed to the disk.
  const QString path = pathForDomain(m_domainName);
  const int fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT; // nothing saved yet
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

bool NSUserDefaults::saveLocked() {
  if (!m_dirty) return true;
  const QString path = pathForDomain(m_domainName);
  if (path.isEmpty()) return false;
  QDir().mkpath(m_folder);
  NSErrorPtr failure;
  const QByteArray data =
      NSPropertyListSerialization::dataWithPropertyList(m_persistent, NSPropertyListBinaryFormat_v1_0, 0, &failure);
  if (data.isEmpty()) {
    qWarning().noquote() << "NSUserDefaults: cannot write" << path << ":"
                         << (failure ? failure->localizedFailureReason() : QString());
    return false; // kept dirty for the next change or synchronize
  }
  // Whole, but not flushed to the disk at every change (a wait of many milliseconds on the caller's
  // thread): a crash finds the old file or the new one; synchronize() flushes.
  if (const int err = platform::replaceFile(QFile::encodeName(path), data, false)) {
    qWarning().noquote() << "NSUserDefaults: cannot write" << path << ":" << QString::fromLocal8Bit(std::strerror(err));
    return false;
  }
  m_dirty = false;
  return true;
}

void NSUserDefaults::changed() {
  const NSUserDefaultsPtr self = weak_from_this().lock();
  NSNotificationCenter::defaultCenter()->postNotificationName(
      NSUserDefaultsDidChangeNotification, self ? NSNotificationObject(self) : NSNotificationObject(this));
}

#include "Services/Credentials/CredentialStore.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Services/ServicePaths.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kSecretSuffix = QStringLiteral(".secret");
const QString kTemporaryMark = QStringLiteral(".tmp-");

QString itemName(const QString &service, const QString &account) {
  return QStringLiteral("(%1, %2)").arg(service, account);
}

NSErrorPtr storeError(CredentialStoreError code, const QString &description, NSErrorPtr underlying = {}) {
  QVariantMap info{{NSLocalizedDescriptionKey, description}};
  if (underlying) info.insert(NSUnderlyingErrorKey, QVariant::fromValue(underlying));
  return NSError::errorWithDomain(kCredentialStoreErrorDomain, code, info);
}

NSErrorPtr posixError(int code, const QString &path) {
  return NSError::errorWithPOSIXCode(code, {{NSFilePathErrorKey, path}});
}

// Names and causes only: the secret itself is never part of a log line or an error.
bool fail(NSErrorPtr *out, NSErrorPtr error) {
  qWarning().noquote() << "CredentialStore:" << error->localizedDescription()
                       << (error->underlyingError() ? error->underlyingError()->localizedFailureReason() : QString());
  NSSetError(out, std::move(error));
  return false;
}

// A failure of the system: `cause` is the errno taken right after the failing call, before
// anything else could change it.
bool systemFail(NSErrorPtr *out, int cause, const QString &description, const QString &path) {
  return fail(out, storeError(CredentialStoreIOFailed, description, posixError(cause, path)));
}

// 0, or the errno of the failure.
int syncFolder(const QString &folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int cause = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return cause;
}

bool writeAll(int fd, const QByteArray &bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Files a crash left behind for this item.
void removeStaleTemporaries(const QString &folder, const QString &fileName) {
  const QString prefix = fileName + kTemporaryMark;
  for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (entry.startsWith(prefix)) QFile::remove(folder + QLatin1Char('/') + entry);
  }
}

} // namespace

std::shared_ptr<CredentialStorage> CredentialStorage::makeSubstitute() {
  return std::make_shared<CredentialStore>(
      NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
      QStringLiteral("/Credentials"));
}

CredentialStore::CredentialStore(QString folder) : m_folder(QDir::cleanPath(std::move(folder))) {}

QString CredentialStore::pathForItem(const QString &service, const QString &account) const {
  if (!isSafePathComponent(service) || !isSafePathComponent(account)) return {};
  return m_folder + QLatin1Char('/') + service + QLatin1Char('/') + account + kSecretSuffix;
}

bool CredentialStore::checkedItem(const QString &service, const QString &account, QString *path,
                                  NSErrorPtr *error) const {
  *path = pathForItem(service, account);
  if (path->isEmpty() || !pathResolvesUnder(*path, m_folder)) {
    // Not echoed: names that fail the check may hold anything, line breaks included.
    return fail(error, storeError(CredentialStoreInvalidIdentifier,
                                  QStringLiteral("refused a service or account name that cannot name an item")));
  }
  return true;
}

bool CredentialStore::ensureFolder(const QString &path, NSErrorPtr *error) const {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) {
    int cause = errno;
    if (cause == ENOENT) {
      cause = QDir().mkpath(QFileInfo(path).path()) ? 0 : EACCES;
      if (cause == 0 && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) cause = errno;
    }
    if (cause != 0) return systemFail(error, cause, QStringLiteral("cannot make the folder %1").arg(path), path);
    if (::lstat(native.constData(), &info) != 0)
      return systemFail(error, errno, QStringLiteral("cannot read the folder %1").arg(path), path);
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return fail(error,
                storeError(CredentialStoreUnavailable, QStringLiteral("%1 is not a folder of this user").arg(path)));
  }
  // The mode asked of mkdir is cut by the umask, and an older folder may be wider: always 0700.
  if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    return systemFail(error, errno, QStringLiteral("cannot restrict the folder %1").arg(path), path);
  return true;
}

std::optional<QByteArray> CredentialStore::secretForItem(const QString &service, const QString &account,
                                                         NSErrorPtr *error) {
  QString path;
  if (!checkedItem(service, account, &path, error)) return std::nullopt;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int cause = errno;
    if (cause != ENOENT)
      systemFail(error, cause, QStringLiteral("cannot read the item %1").arg(itemName(service, account)), path);
    return std::nullopt;
  }
  struct stat info {};
  QByteArray secret;
  bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kCredentialMaxSecretBytes;
  if (readable) {
    secret.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    while (readable && done < secret.size()) {
      const ssize_t n = ::read(fd, secret.data() + done, size_t(secret.size() - done));
      if (n < 0 && errno == EINTR) continue;
      readable = n > 0;
      done += n > 0 ? n : 0;
    }
  }
  ::close(fd);
  if (!readable) {
    fail(error, storeError(CredentialStoreUnreadable,
                           QStringLiteral("the item %1 is unreadable").arg(itemName(service, account))));
    return std::nullopt;
  }
  return secret;
}

bool CredentialStore::setSecretForItem(const QByteArray &secret, const QString &service, const QString &account,
                                       NSErrorPtr *error) {
  QString path;
  if (!checkedItem(service, account, &path, error)) return false;
  if (secret.size() > kCredentialMaxSecretBytes) {
    return fail(error,
                storeError(CredentialStoreSecretTooLarge, QStringLiteral("the secret for %1 is larger than %2 bytes")
                                                              .arg(itemName(service, account))
                                                              .arg(kCredentialMaxSecretBytes)));
  }
  std::lock_guard lock(m_mutex);
  const QString serviceFolder = QFileInfo(path).path();
  if (!ensureFolder(m_folder, error) || !ensureFolder(serviceFolder, error)) return false;

  const QString fileName = QFileInfo(path).fileName();
  QByteArray temporary = QFile::encodeName(path + kTemporaryMark + QStringLiteral("XXXXXX"));
  // mkstemp makes the file 0600 and exclusively; fchmod holds that whatever the umask.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return systemFail(error, errno, QStringLiteral("cannot write the item %1").arg(itemName(service, account)),
                      serviceFolder);
  const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, secret) && ::fsync(fd) == 0;
  const int writeErrno = written ? 0 : (errno ? errno : EIO);
  ::close(fd);
  if (!written) {
    ::unlink(temporary.constData());
    return systemFail(error, writeErrno, QStringLiteral("cannot write the item %1").arg(itemName(service, account)),
                      path);
  }
  if (m_interruptBeforeRename) {
    return fail(error, storeError(CredentialStoreIOFailed,
                                  QStringLiteral("the write of %1 was interrupted").arg(itemName(service, account))));
  }
  if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    const int renameErrno = errno;
    ::unlink(temporary.constData());
    return systemFail(error, renameErrno, QStringLiteral("cannot replace the item %1").arg(itemName(service, account)),
                      path);
  }
  if (const int cause = syncFolder(serviceFolder))
    return systemFail(error, cause, QStringLiteral("cannot sync the item %1").arg(itemName(service, account)),
                      serviceFolder);
  removeStaleTemporaries(serviceFolder, fileName);
  return true;
}

bool CredentialStore::removeItem(const QString &service, const QString &account, NSErrorPtr *error) {
  QString path;
  if (!checkedItem(service, account, &path, error)) return false;
  std::lock_guard lock(m_mutex);
  if (::unlink(QFile::encodeName(path).constData()) != 0) {
    const int cause = errno;
    if (cause == ENOENT) return true;
    return systemFail(error, cause, QStringLiteral("cannot remove the item %1").arg(itemName(service, account)), path);
  }
  if (const int cause = syncFolder(QFileInfo(path).path()))
    return systemFail(error, cause, QStringLiteral("cannot sync the removal of %1").arg(itemName(service, account)),
                      path);
  return true;
}

bool moveSecretFromUserDefaults(NSUserDefaults &defaults, const QString &key, CredentialStorage &store,
                                const QString &service, const QString &account, NSErrorPtr *error) {
  const QVariant plain = defaults.objectForKey(key);
  if (!plain.isValid()) return true;
  if (plain.metaType().id() != QMetaType::QString) {
    qWarning().noquote() << "CredentialStore: removed the plain preference" << key << "of type" << plain.typeName()
                         << ", which cannot hold a secret";
    defaults.removeObjectForKey(key);
    return true;
  }
  NSErrorPtr failure;
  const auto stored = store.secretForItem(service, account, &failure);
  if (!stored && failure) {
    NSSetError(error, failure);
    return false; // logged by the store; the plain value stays for a later attempt
  }
  if (!stored && !store.setSecretForItem(plain.toString().toUtf8(), service, account, error)) return false;
  defaults.removeObjectForKey(key);
  if (!defaults.synchronize()) {
    return fail(error,
                storeError(CredentialStoreIOFailed, QStringLiteral("cannot remove the plain preference %1").arg(key)));
  }
  return true;
}

} // namespace platform

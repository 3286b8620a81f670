#include "NSFileManager.h"

#include "NSDate.h"
#include "NSPathUtilities.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

NSInteger cocoaCode(int err, bool writing) {
  switch (err) {
  case ENOENT:
  case ENOTDIR: return writing ? NSFileNoSuchFileError : NSFileReadNoSuchFileError;
  case EEXIST:
  case ENOTEMPTY: return NSFileWriteFileExistsError;
  case EACCES:
  case EPERM:
  case EROFS: return writing ? NSFileWriteNoPermissionError : NSFileReadNoPermissionError;
  case ENOSPC:
  case EDQUOT: return NSFileWriteOutOfSpaceError;
  case ENAMETOOLONG: return NSFileWriteInvalidFileNameError;
  default: return writing ? NSFileWriteUnknownError : NSFileReadUnknownError;
  }
}

// Logs the failure once and stores it for the caller.
bool failed(NSErrorPtr *error, const char *operation, const QString &path, int err, bool writing) {
  qWarning().noquote() << "NSFileManager:" << operation << path << "failed:" << strerror(err);
  NSSetError(error, platform::fileError(cocoaCode(err, writing), path, err));
  return false;
}

QString join(const QString &folder, const QString &name) {
  return folder.endsWith(u'/') ? folder + name : folder + QLatin1Char('/') + name;
}

// Names in a folder, sorted; errno is set on failure.
std::optional<QStringList> listFolder(const QString &path) {
  DIR *dir = ::opendir(native(path).constData());
  if (!dir) return std::nullopt;
  QStringList names;
  while (dirent *entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names << QFile::decodeName(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// errno of the first failure, 0 on success.
int removeTree(const QString &path) {
  const QByteArray p = native(path);
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) {
    const auto names = listFolder(path);
    if (!names) return errno;
    for (const QString &name : *names) {
      if (const int err = removeTree(join(path, name))) return err;
    }
    return ::rmdir(p.constData()) == 0 ? 0 : errno;
  }
  return ::unlink(p.constData()) == 0 ? 0 : errno;
}

int copyFile(const QString &source, const QString &destination, mode_t mode) {
  const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  char buffer[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!platform::writeAll(out, buffer, n)) err = errno;
    if (err) break;
  }
  ::close(in);
  if (::close(out) != 0 && !err) err = errno;
  if (err) ::unlink(native(destination).constData());
  return err;
}

int copyTree(const QString &source, const QString &destination) {
  struct stat st {};
  if (::lstat(native(source).constData(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) {
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(native(source).constData(), target.data(), size_t(target.size()));
    if (n < 0) return errno;
    target.truncate(n);
    return ::symlink(target.constData(), native(destination).constData()) == 0 ? 0 : errno;
  }
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(native(destination).constData(), (st.st_mode & 07777) | S_IRWXU) != 0) return errno;
    const auto names = listFolder(source);
    if (!names) return errno;
    for (const QString &name : *names) {
      if (const int err = copyTree(join(source, name), join(destination, name))) return err;
    }
    return 0;
  }
  return copyFile(source, destination, st.st_mode);
}

QByteArray attributeName(const QString &name) {
  const QByteArray utf8 = name.toUtf8();
  return utf8.startsWith("user.") ? utf8 : "user." + utf8;
}

} // namespace

NSFileManagerPtr NSFileManager::defaultManager() {
  static const NSFileManagerPtr manager = std::make_shared<NSFileManager>();
  return manager;
}

bool NSFileManager::fileExistsAtPath(const QString &path) const { return fileExistsAtPath(path, nullptr); }

bool NSFileManager::fileExistsAtPath(const QString &path, bool *isDirectory) const {
  struct stat st {};
  const bool exists = !path.isEmpty() && ::stat(native(path).constData(), &st) == 0;
  if (isDirectory) *isDirectory = exists && S_ISDIR(st.st_mode);
  return exists;
}

std::optional<QVariantMap> NSFileManager::attributesOfItemAtPath(const QString &path, NSErrorPtr *error) const {
  struct stat st {};
  if (::lstat(native(path).constData(), &st) != 0) {
    failed(error, "attributes of", path, errno, false);
    return std::nullopt;
  }
  QString type = NSFileTypeUnknown;
  if (S_ISDIR(st.st_mode)) type = NSFileTypeDirectory;
  if (S_ISREG(st.st_mode)) type = NSFileTypeRegular;
  if (S_ISLNK(st.st_mode)) type = NSFileTypeSymbolicLink;
  const double modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
  return QVariantMap{
      {NSFileSize, qulonglong(st.st_size)},
      {NSFileModificationDate, QVariant::fromValue(NSDate::dateWithTimeIntervalSince1970(modified))},
      {NSFileType, type},
      {NSFilePosixPermissions, int(st.st_mode & 07777)},
  };
}

bool NSFileManager::setAttributes(const QVariantMap &attributes, const QString &path, NSErrorPtr *error) {
  const QByteArray p = native(path);
  if (attributes.contains(NSFilePosixPermissions) &&
      ::chmod(p.constData(), mode_t(attributes.value(NSFilePosixPermissions).toInt() & 07777)) != 0) {
    return failed(error, "set permissions of", path, errno, true);
  }
  if (attributes.contains(NSFileModificationDate)) {
    const double t = attributes.value(NSFileModificationDate).value<NSDate>().timeIntervalSince1970();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(std::floor(t));
    times[1].tv_nsec = long((t - std::floor(t)) * 1e9);
    if (::utimensat(AT_FDCWD, p.constData(), times, 0) != 0) {
      return failed(error, "set the modification date of", path, errno, true);
    }
  }
  return true;
}

bool NSFileManager::createDirectoryAtPath(const QString &path, bool withIntermediateDirectories,
                                          const QVariantMap &attributes, NSErrorPtr *error) {
  if (path.isEmpty()) return failed(error, "create folder", path, ENOENT, true);
  if (withIntermediateDirectories) {
    const QString clean = QDir::cleanPath(path);
    qsizetype from = clean.startsWith(u'/') ? 1 : 0;
    for (;;) {
      const qsizetype slash = clean.indexOf(u'/', from);
      const QString prefix = slash < 0 ? clean : clean.left(slash);
      if (::mkdir(native(prefix).constData(), 0755) != 0) {
        const int err = errno;
        bool isDirectory = false;
        if (err != EEXIST || !fileExistsAtPath(prefix, &isDirectory) || !isDirectory) {
          return failed(error, "create folder", path, err == EEXIST ? ENOTDIR : err, true);
        }
      }
      if (slash < 0) break;
      from = slash + 1;
    }
  } else if (::mkdir(native(path).constData(), 0755) != 0) {
    return failed(error, "create folder", path, errno, true);
  }
  return attributes.isEmpty() || setAttributes(attributes, path, error);
}

bool NSFileManager::createFileAtPath(const QString &path, const QByteArray &contents, const QVariantMap &attributes) {
  if (!NSData::writeToFile(contents, path, NSDataWritingAtomic)) return false; // logged by the writer
  return attributes.isEmpty() || setAttributes(attributes, path);
}

bool NSFileManager::removeItemAtPath(const QString &path, NSErrorPtr *error) {
  if (path.isEmpty()) return failed(error, "remove", path, ENOENT, true);
  if (const int err = removeTree(path)) return failed(error, "remove", path, err, true);
  return true;
}

bool NSFileManager::moveItemAtPath(const QString &source, const QString &destination, NSErrorPtr *error) {
  struct stat st {};
  if (::lstat(native(source).constData(), &st) != 0) return failed(error, "move", source, errno, true);
  if (::lstat(native(destination).constData(), &st) == 0) return failed(error, "move to", destination, EEXIST, true);
  if (::rename(native(source).constData(), native(destination).constData()) == 0) return true;
  if (errno != EXDEV) return failed(error, "move", source, errno, true);
  if (const int err = copyTree(source, destination)) {
    (void)removeTree(destination);
    return failed(error, "move", source, err, true);
  }
  if (const int err = removeTree(source)) return failed(error, "remove the moved", source, err, true);
  return true;
}

bool NSFileManager::copyItemAtPath(const QString &source, const QString &destination, NSErrorPtr *error) {
  struct stat st {};
  if (::lstat(native(source).constData(), &st) != 0) return failed(error, "copy", source, errno, false);
  if (::lstat(native(destination).constData(), &st) == 0) return failed(error, "copy to", destination, EEXIST, true);
  if (const int err = copyTree(source, destination)) {
    (void)removeTree(destination);
    return failed(error, "copy", source, err, true);
  }
  return true;
}

std::optional<QStringList> NSFileManager::contentsOfDirectoryAtPath(const QString &path, NSErrorPtr *error) const {
  auto names = listFolder(path);
  if (!names) failed(error, "list", path, errno, false);
  return names;
}

NSDirectoryEnumeratorPtr NSFileManager::enumeratorAtPath(const QString &path) const {
  bool isDirectory = false;
  if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) return nullptr;
  return std::make_shared<NSDirectoryEnumerator>(path);
}

std::optional<QByteArray> NSFileManager::extendedAttribute(const QString &name, const QString &path,
                                                           NSErrorPtr *error) const {
  const QByteArray p = native(path);
  const QByteArray attr = attributeName(name);
  for (;;) {
    const ssize_t size = ::getxattr(p.constData(), attr.constData(), nullptr, 0);
    if (size < 0) {
      // A missing attribute is an answer, not a failure worth a log line.
      if (errno != ENODATA)
        failed(error, "read an extended attribute of", path, errno, false);
      else
        NSSetError(error, platform::fileError(NSFileReadUnknownError, path, errno));
      return std::nullopt;
    }
    QByteArray value(size, '\0');
    const ssize_t n = ::getxattr(p.constData(), attr.constData(), value.data(), size_t(value.size()));
    if (n < 0 && errno == ERANGE) continue; // grew in between
    if (n < 0) {
      failed(error, "read an extended attribute of", path, errno, false);
      return std::nullopt;
    }
    value.truncate(n);
    return value;
  }
}

bool NSFileManager::setExtendedAttribute(const QString &name, const QByteArray &value, const QString &path,
                                         NSErrorPtr *error) {
  if (::setxattr(native(path).constData(), attributeName(name).constData(), value.constData(), size_t(value.size()),
                 0) != 0) {
    return failed(error, "set an extended attribute of", path, errno, true);
  }
  return true;
}

bool NSFileManager::removeExtendedAttribute(const QString &name, const QString &path, NSErrorPtr *error) {
  if (::removexattr(native(path).constData(), attributeName(name).constData()) != 0) {
    return failed(error, "remove an extended attribute of", path, errno, true);
  }
  return true;
}

QString NSFileManager::currentDirectoryPath() const { return QDir::currentPath(); }

QString NSFileManager::temporaryDirectory() const { return NSTemporaryDirectory(); }

NSDirectoryEnumerator::NSDirectoryEnumerator(QString root) : m_root(std::move(root)) {
  m_stack.push_back({QString(), listFolder(m_root).value_or(QStringList())});
}

QString NSDirectoryEnumerator::nextObject() {
  if (!m_pendingFolder.isNull() && !m_skip) {
    m_stack.push_back({m_pendingFolder, listFolder(join(m_root, m_pendingFolder)).value_or(QStringList())});
  }
  m_pendingFolder = QString();
  m_skip = false;
  while (!m_stack.empty() && m_stack.back().next >= m_stack.back().names.size())
    m_stack.pop_back();
  if (m_stack.empty()) return {};
  Frame &frame = m_stack.back();
  const QString name = frame.names[frame.next++];
  const QString relative = frame.relative.isEmpty() ? name : frame.relative + QLatin1Char('/') + name;
  m_level = NSUInteger(m_stack.size());
  struct stat st {};
  if (::lstat(native(join(m_root, relative)).constData(), &st) == 0 && S_ISDIR(st.st_mode)) m_pendingFolder = relative;
  return relative;
}

QStringList NSDirectoryEnumerator::allObjects() {
  QStringList out;
  for (QString next = nextObject(); !next.isNull(); next = nextObject())
    out << next;
  return out;
}

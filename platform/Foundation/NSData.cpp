#include "NSData.h"
#include "_ReplaceFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

NSInteger writeCodeFor(int err) {
  switch (err) {
  case EACCES:
  case EPERM:
  case EROFS: return NSFileWriteNoPermissionError;
  case ENOSPC:
  case EDQUOT: return NSFileWriteOutOfSpaceError;
  case ENAMETOOLONG: return NSFileWriteInvalidFileNameError;
  case EEXIST: return NSFileWriteFileExistsError;
  case ENOENT: return NSFileNoSuchFileError;
  default: return NSFileWriteUnknownError;
  }
}

NSErrorPtr writeFailed(const QString &path, int err) {
  auto e = platform::fileError(writeCodeFor(err), path, err);
  qWarning().noquote() << "NSData: cannot write" << path << ":" << strerror(err);
  return e;
}

} // namespace

namespace platform {

bool writeAll(int fd, const char *bytes, qsizetype length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, size_t(length));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    length -= n;
  }
  return true;
}

NSErrorPtr fileError(NSInteger code, const QString &path, int posixError, const QString &reason) {
  QVariantMap info{{NSFilePathErrorKey, path}};
  if (posixError) {
    const QString text = QString::fromLocal8Bit(strerror(posixError));
    info.insert(NSUnderlyingErrorKey, QVariant::fromValue(NSError::errorWithPOSIXCode(posixError)));
    info.insert(NSLocalizedFailureReasonErrorKey, reason.isEmpty() ? text : reason);
  } else if (!reason.isEmpty()) {
    info.insert(NSLocalizedFailureReasonErrorKey, reason);
  }
  info.insert(
      NSLocalizedDescriptionKey,
      QStringLiteral("The operation on the file \"%1\" couldn't be completed.").arg(QFileInfo(path).fileName()));
  return NSError::errorWithDomain(NSCocoaErrorDomain, code, info);
}

int openForeignFile(const QString &path, NSErrorPtr *error) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    NSSetError(error, fileError(err == ENOENT   ? NSFileReadNoSuchFileError
                                : err == EACCES ? NSFileReadNoPermissionError
                                                : NSFileReadUnknownError,
                                path, err));
    return -1;
  }
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // A folder says so underneath, as reading it would; other kinds have no POSIX error of their own.
    const int err = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    NSSetError(error, fileError(NSFileReadUnknownError, path, err,
                                statted ? QStringLiteral("not a regular file") : QString()));
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::optional<QByteArray> dataWithContentsOfForeignFile(const QString &path, qint64 maxBytes, NSErrorPtr *error) {
  const int fd = openForeignFile(path, error);
  if (fd < 0) return std::nullopt;
  QByteArray out;
  char buffer[65536];
  const qint64 wanted = std::max<qint64>(0, maxBytes) + 1;
  while (out.size() < wanted) {
    const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), wanted - out.size())));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      NSSetError(error, fileError(NSFileReadUnknownError, path, err));
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, n);
  }
  ::close(fd);
  if (out.size() > maxBytes) {
    NSSetError(error,
               fileError(NSFileReadTooLargeError, path, 0, QStringLiteral("larger than %1 bytes").arg(maxBytes)));
    return std::nullopt;
  }
  return out;
}

} // namespace platform

std::optional<QByteArray> NSData::dataWithContentsOfFile(const QString &path, NSErrorPtr *error) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    NSSetError(error, platform::fileError(err == ENOENT   ? NSFileReadNoSuchFileError
                                          : err == EACCES ? NSFileReadNoPermissionError
                                                          : NSFileReadUnknownError,
                                          path, err));
    return std::nullopt;
  }
  QByteArray out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      NSSetError(error, platform::fileError(NSFileReadUnknownError, path, err));
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, n);
  }
  ::close(fd);
  return out;
}

bool NSData::writeToFile(const QByteArray &data, const QString &path, NSUInteger options, NSErrorPtr *error) {
  const QByteArray native = QFile::encodeName(path);
  if (native.isEmpty()) {
    NSSetError(error, writeFailed(path, ENOENT));
    return false;
  }
  if ((options & NSDataWritingWithoutOverwriting) && QFileInfo::exists(path)) {
    NSSetError(error, writeFailed(path, EEXIST));
    return false;
  }
  if (!(options & NSDataWritingAtomic)) {
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !platform::writeAll(fd, data.constData(), data.size())) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      NSSetError(error, writeFailed(path, err));
      return false;
    }
    if (::close(fd) != 0) {
      NSSetError(error, writeFailed(path, errno));
      return false;
    }
    return true;
  }
  if (const int err = platform::replaceFile(native, data, true)) {
    NSSetError(error, writeFailed(path, err));
    return false;
  }
  return true;
}

namespace platform {

int replaceFile(const QByteArray &nativePath, const QByteArray &bytes, bool flush) {
  QByteArray temp = nativePath + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno ? errno : EIO;
  struct stat st {};
  const mode_t mode = ::stat(nativePath.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  const bool ok = ::fchmod(fd, mode) == 0 && platform::writeAll(fd, bytes.constData(), bytes.size()) &&
                  (!flush || ::fsync(fd) == 0);
  const int err = errno;
  if (::close(fd) != 0 || !ok) {
    const int closeErr = errno;
    ::unlink(temp.constData());
    const int failed = ok ? closeErr : err;
    return failed ? failed : EIO;
  }
  if (::rename(temp.constData(), nativePath.constData()) != 0) {
    const int renameErr = errno;
    ::unlink(temp.constData());
    return renameErr ? renameErr : EIO;
  }
  return 0;
}

} // namespace platform

QString NSData::base64EncodedString(const QByteArray &data, NSUInteger options) {
  const QByteArray plain = data.toBase64();
  const int lineLength = (options & NSDataBase64Encoding64CharacterLineLength)   ? 64
                         : (options & NSDataBase64Encoding76CharacterLineLength) ? 76
                                                                                 : 0;
  if (!lineLength) return QString::fromLatin1(plain);
  QByteArray ending;
  if (options & NSDataBase64EncodingEndLineWithCarriageReturn) ending += '\r';
  if (options & NSDataBase64EncodingEndLineWithLineFeed) ending += '\n';
  if (ending.isEmpty()) ending = "\r\n";
  QByteArray out;
  for (qsizetype i = 0; i < plain.size(); i += lineLength) {
    if (i) out += ending;
    out += plain.mid(i, lineLength);
  }
  return QString::fromLatin1(out);
}

std::optional<QByteArray> NSData::dataWithBase64EncodedString(const QString &text, NSUInteger options) {
  const bool tolerant = options & NSDataBase64DecodingIgnoreUnknownCharacters;
  QByteArray symbols;
  symbols.reserve(text.size());
  qsizetype padding = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool alphabet =
        (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/';
    if (alphabet) {
      if (padding && !tolerant) return std::nullopt; // data after padding
      symbols += char(u);
    } else if (u == '=') {
      ++padding;
    } else if (!tolerant) {
      return std::nullopt;
    }
  }
  if (!tolerant) {
    if ((symbols.size() + padding) % 4 != 0 || padding > 2) return std::nullopt;
  }
  if (symbols.size() % 4 == 1) return std::nullopt; // a lone symbol spells no byte
  while (symbols.size() % 4)
    symbols += '=';
  auto result = QByteArray::fromBase64Encoding(symbols, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return std::nullopt;
  return *result;
}

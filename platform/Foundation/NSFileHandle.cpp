#include "NSFileHandle.h"

#include "NSData.h"

#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

NSFileHandlePtr open(const QString &path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<NSFileHandle>(fd);
}

} // namespace

NSFileHandlePtr NSFileHandle::fileHandleForReadingAtPath(const QString &path) { return open(path, O_RDONLY); }

NSFileHandlePtr NSFileHandle::fileHandleForWritingAtPath(const QString &path) { return open(path, O_WRONLY); }

NSFileHandlePtr NSFileHandle::fileHandleForUpdatingAtPath(const QString &path) { return open(path, O_RDWR); }

NSFileHandle::NSFileHandle(int fileDescriptor, bool closeOnDealloc) : m_fd(fileDescriptor), m_owned(closeOnDealloc) {}

NSFileHandle::~NSFileHandle() {
  if (m_owned) closeFile();
}

NSErrorPtr NSFileHandle::failure(const char *operation, int err) {
  if (!m_logged) {
    qWarning().noquote() << "NSFileHandle: cannot" << operation << ":" << strerror(err);
    m_logged = true;
  }
  return NSError::errorWithPOSIXCode(err);
}

QByteArray NSFileHandle::readDataOfLength(NSUInteger length, NSErrorPtr *error) {
  QByteArray out;
  if (m_fd < 0) {
    NSSetError(error, failure("read a closed file", EBADF));
    return out;
  }
  constexpr NSUInteger kChunk = 65536;
  char buffer[kChunk];
  while (NSUInteger(out.size()) < length) {
    const size_t want = size_t(std::min<NSUInteger>(kChunk, length - NSUInteger(out.size())));
    const ssize_t n = ::read(m_fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      NSSetError(error, failure("read", errno));
      return {};
    }
    if (n == 0) break;
    out.append(buffer, n);
  }
  return out;
}

QByteArray NSFileHandle::readDataToEndOfFile(NSErrorPtr *error) {
  return readDataOfLength(NSUInteger(std::numeric_limits<qsizetype>::max()), error);
}

bool NSFileHandle::writeData(const QByteArray &data, NSErrorPtr *error) {
  if (m_fd < 0) {
    NSSetError(error, failure("write a closed file", EBADF));
    return false;
  }
  if (!platform::writeAll(m_fd, data.constData(), data.size())) {
    NSSetError(error, failure("write", errno));
    return false;
  }
  return true;
}

unsigned long long NSFileHandle::seekToEndOfFile() {
  const off_t at = m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_END);
  if (at < 0) {
    failure("seek", m_fd < 0 ? EBADF : errno);
    return 0;
  }
  return (unsigned long long)at;
}

bool NSFileHandle::seekToFileOffset(unsigned long long offset) {
  if (m_fd < 0 || ::lseek(m_fd, off_t(offset), SEEK_SET) < 0) {
    failure("seek", m_fd < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

unsigned long long NSFileHandle::offsetInFile() const {
  const off_t at = m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
  return at < 0 ? 0 : (unsigned long long)at;
}

bool NSFileHandle::truncateFileAtOffset(unsigned long long offset) {
  if (m_fd < 0 || ::ftruncate(m_fd, off_t(offset)) != 0 || ::lseek(m_fd, off_t(offset), SEEK_SET) < 0) {
    failure("truncate", m_fd < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

bool NSFileHandle::synchronizeFile() {
  if (m_fd < 0 || ::fsync(m_fd) != 0) {
    failure("synchronize", m_fd < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

void NSFileHandle::closeFile() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

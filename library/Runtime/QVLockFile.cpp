#include "QVLockFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool QVLockFile::take(bool exclusive, bool wait) {
  if (m_locked) return true;
  if (m_path.isEmpty()) return false;
  const QByteArray native = QFile::encodeName(m_path);
  m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (m_fd < 0) return false;
  const int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  int rc;
  do {
    rc = ::flock(m_fd, op);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    m_locked = true;
    return true;
  }
  ::close(m_fd);
  m_fd = -1;
  return false;
}

void QVLockFile::unlock() {
  if (!m_locked) return;
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
  m_locked = false;
}

#pragma once
// An advisory whole-file lock, shared or exclusive.

#include <QString>

class QVLockFile {
public:
  explicit QVLockFile(QString path) : m_path(std::move(path)) {}
  ~QVLockFile() { unlock(); }
  QVLockFile(const QVLockFile &) = delete;
  QVLockFile &operator=(const QVLockFile &) = delete;

  // Waits for the lock. YES at once when this object already holds one (its kind is kept).
  [[nodiscard]] bool lock(bool exclusive) { return take(exclusive, true); }
  // Fails at once when another holder has a conflicting lock.
  [[nodiscard]] bool tryLock(bool exclusive) { return take(exclusive, false); }
  void unlock();

  const QString &path() const { return m_path; }
  bool isLocked() const { return m_locked; }

private:
  bool take(bool exclusive, bool wait);

  QString m_path;
  int m_fd = -1;
  bool m_locked = false;
};

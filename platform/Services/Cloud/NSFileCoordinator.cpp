#include "Services/Cloud/NSFileCoordinator.h"

#include "Foundation/NSData.h"
#include "Services/Cloud/NSFileManager+Ubiquity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// One lock per coordinated path while someone holds or waits for it.
struct NSFileCoordinator_PathLock {
  std::recursive_mutex mutex;
  int users = 0;
};

std::mutex &NSFileCoordinator_tableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<QString, NSFileCoordinator_PathLock> &NSFileCoordinator_table() {
  static std::map<QString, NSFileCoordinator_PathLock> table;
  return table;
}

// The path as the file system knows it, so that two spellings of one file share a lock.
QString NSFileCoordinator_key(const QString &path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
}

class NSFileCoordinator_Hold {
public:
  explicit NSFileCoordinator_Hold(const QString &path) : m_key(NSFileCoordinator_key(path)) {
    {
      std::lock_guard lock(NSFileCoordinator_tableMutex());
      m_entry = &NSFileCoordinator_table()[m_key];
      ++m_entry->users;
    }
    m_entry->mutex.lock();
  }
  ~NSFileCoordinator_Hold() {
    m_entry->mutex.unlock();
    std::lock_guard lock(NSFileCoordinator_tableMutex());
    if (--m_entry->users == 0) NSFileCoordinator_table().erase(m_key);
  }
  NSFileCoordinator_Hold(const NSFileCoordinator_Hold &) = delete;
  NSFileCoordinator_Hold &operator=(const NSFileCoordinator_Hold &) = delete;

private:
  QString m_key;
  NSFileCoordinator_PathLock *m_entry = nullptr;
};

bool NSFileCoordinator_checkURL(const NSURL &url, NSErrorPtr *error) {
  if (url.isFileURL() && !url.path().isEmpty()) return true;
  NSSetError(error, platform::fileError(NSFileReadUnknownError, url.absoluteString(), EINVAL,
                                        QStringLiteral("Only file URLs can be coordinated")));
  return false;
}

} // namespace

void NSFileCoordinator::coordinateReadingItemAtURL(const NSURL &url, unsigned, NSErrorPtr *error,
                                                   const Accessor &accessor) {
  if (!NSFileCoordinator_checkURL(url, error)) return;
  NSFileCoordinator_Hold hold(url.path());
  // A cloud item is read once its contents are here: one not yet asked for is fetched (its bytes
  // are local), one still arriving cannot be read yet.
  if (platform::isUbiquitousItemAtURL(url) &&
      !platform::ubiquitousItemResourceValue(url, NSURLUbiquitousItemIsDownloadedKey).value_or(true)) {
    if (platform::ubiquitousItemResourceValue(url, NSURLUbiquitousItemIsDownloadingKey).value_or(false)) {
      NSSetError(error, platform::fileError(NSFileReadUnknownError, url.path(), EAGAIN,
                                            QStringLiteral("The item is still downloading")));
      return;
    }
    if (!platform::startDownloadingUbiquitousItemAtURL(url, error)) return;
  }
  if (accessor) accessor(url);
}

void NSFileCoordinator::coordinateWritingItemAtURL(const NSURL &url, unsigned options, NSErrorPtr *error,
                                                   const Accessor &accessor) {
  if (!NSFileCoordinator_checkURL(url, error)) return;
  NSFileCoordinator_Hold hold(url.path());
  if (!accessor) return;
  if (!(options & NSFileCoordinatorWritingForReplacing)) {
    accessor(url);
    return;
  }
  const QFileInfo info(url.path());
  const QString staged = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".replacing");
  QFile::remove(staged);
  accessor(NSURL::fileURLWithPath(staged, false));
  if (!QFileInfo::exists(staged)) return;
  // rename(2) swaps the name in one step: readers see the old file or the new one, never half.
  if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(url.path()).constData()) != 0) {
    const int saved = errno;
    QFile::remove(staged);
    NSSetError(error, platform::fileError(NSFileWriteUnknownError, url.path(), saved));
  }
}

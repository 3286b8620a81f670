#pragma once
// The process-wide registry of open persistent cache files: one cache object per path, open while
// it has requests not yet returned. Also cleans up cache files on disk by total size, oldest first,
// sparing open caches and excluded paths.

#include "Cache/QVPersistentCache.h"
#include "Foundation/dispatch.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>

// Cache identifiers from callers become part of a file name: one containing "/", NUL or ".."
// raises NSInvalidArgumentException ("Invalid cache identifier <identifier>").
void QVRequireCacheFileIdentifier(const QString &identifier);

class QVPersistentCacheManager {
public:
  static QVPersistentCacheManager &sharedInstance();

  // The cache of the path, opened on first request; counts one request (also when no cache could
  // be made). The maximum size applies only when the file is opened here.
  QVPersistentCachePtr cacheForPath(const QString &path, uint32_t maxSize);
  // Returns one request; the last one closes the file (unless another owner still holds the
  // object). A path without requests changes nothing.
  void purgeFromCache(const QString &path);
  void addCleanupExclusionPath(const QString &path);
  // Over 200 MiB of files with the extension below the directory: deletes the oldest by
  // modification date until the total is below 200 MiB, skipping open caches and excluded paths.
  void cleanUpCacheFilesInPath(const QString &directory, const QString &extension);
  void _cleanCachesInPath(const QString &cacheFilePath);

  // Tests: requests not yet returned for the path.
  int requestCountForPath(const QString &path);

  QVPersistentCacheManager() = default;
  QVPersistentCacheManager(const QVPersistentCacheManager &) = delete;
  QVPersistentCacheManager &operator=(const QVPersistentCacheManager &) = delete;

private:
  QHash<QString, QVPersistentCachePtr> m_caches;
  QHash<QString, int> m_pathRequestCount;
  QSet<QString> m_excludedPaths;
  dispatch_queue_t m_queue = dispatch_queue_create("com.zelvar.corvanemobile.qvpersistentcachemanager");
};

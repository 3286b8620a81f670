#include "Cache/QVPersistentCacheManager.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr qint64 kCleanUpLimit = 209715200; // 200 MiB
} // namespace

void QVRequireCacheFileIdentifier(const QString &identifier) {
  if (identifier.contains(QLatin1Char('/')) || identifier.contains(QChar(0)) ||
      identifier.contains(QLatin1String("..")))
    NSException::raise(NSInvalidArgumentException, QStringLiteral("Invalid cache identifier %1").arg(identifier));
}

QVPersistentCacheManager &QVPersistentCacheManager::sharedInstance() {
  static auto *instance = new QVPersistentCacheManager; // lives for the whole process
  return *instance;
}

QVPersistentCachePtr QVPersistentCacheManager::cacheForPath(const QString &path, uint32_t maxSize) {
  QVPersistentCachePtr cache;
  dispatch_sync(m_queue, [&] {
    cache = m_caches.value(path);
    if (!cache) {
      cache = std::make_shared<QVPersistentCache>(path, maxSize);
      m_caches.insert(path, cache);
    }
    m_pathRequestCount[path] += 1;
  });
  return cache;
}

void QVPersistentCacheManager::purgeFromCache(const QString &path) {
  QVPersistentCachePtr closing;
  dispatch_sync(m_queue, [&] {
    auto found = m_pathRequestCount.find(path);
    if (found == m_pathRequestCount.end()) return;
    if (--found.value() > 0) return;
    m_pathRequestCount.erase(found);
    closing = m_caches.take(path);
    closing.reset(); // closes the file here, inside the registry, unless another owner holds it
  });
}

void QVPersistentCacheManager::addCleanupExclusionPath(const QString &path) {
  dispatch_sync(m_queue, [&] { m_excludedPaths.insert(path); });
}

int QVPersistentCacheManager::requestCountForPath(const QString &path) {
  int count = 0;
  dispatch_sync(m_queue, [&] { count = m_pathRequestCount.value(path); });
  return count;
}

void QVPersistentCacheManager::cleanUpCacheFilesInPath(const QString &directory, const QString &extension) {
  dispatch_sync(m_queue, [&] {
    struct Record {
      QString path;
      qint64 size;
      QDateTime modified;
    };
    std::vector<Record> records;
    qint64 total = 0;
    QDirIterator entries(directory, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
      const QString fullPath = entries.next();
      const QFileInfo info = entries.fileInfo();
      if (info.suffix() != extension || !info.exists()) continue;
      if (m_excludedPaths.contains(fullPath)) continue;
      records.push_back({fullPath, info.size(), info.lastModified()});
      total += info.size();
    }
    if (total <= kCleanUpLimit) return;
    std::stable_sort(records.begin(), records.end(),
                     [](const Record &a, const Record &b) { return a.modified < b.modified; });
    for (const Record &record : records) {
      if (m_caches.contains(record.path)) continue;
      if (QFile::remove(record.path)) total -= record.size;
      if (total < kCleanUpLimit) break;
    }
  });
}

void QVPersistentCacheManager::_cleanCachesInPath(const QString &cacheFilePath) {
  const QFileInfo info(cacheFilePath);
  cleanUpCacheFilesInPath(info.path(), info.suffix());
}

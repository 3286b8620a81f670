#include "Cache/QVUbiquitousFileCache.h"

#include "Device/UIApplication+QVCompatibility.h"
#include "Files/NSFileManager+QVAdditions.h"
#include "Files/NSURL+QVUbiquity.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Logging/QVLogger.h"
#include "Services/Cloud/NSFileManager+Ubiquity.h"
#include "Services/ServicePaths.h"

#include <QFileInfo>

#include <cerrno>

QVUbiquitousFileCachePtr QVUbiquitousFileCache::init() { return initWithCacheName(QString()); }

QVUbiquitousFileCachePtr QVUbiquitousFileCache::initWithCacheName(const QString &name) {
  QString prefix = QV::applicationCacheDirectory() + QStringLiteral("/UbiquityCache");
  if (!name.isEmpty()) prefix += QLatin1Char('/') + name;
  QVUbiquitousFileCachePtr cache(new QVUbiquitousFileCache(prefix));
  NSErrorPtr error;
  if (!cache->makeCacheDirectory(&error)) {
    QVLog(QStringLiteral("Failed to create cache folder: %@ -- %@"), prefix, error);
    return nullptr;
  }
  return cache;
}

bool QVUbiquitousFileCache::makeCacheDirectory(NSErrorPtr *error) const {
  return NSFileManager::defaultManager()->createDirectoryAtPath(m_cachePrefix, true, {}, error);
}

NSURL QVUbiquitousFileCache::cacheUbiquitousURL(const NSURL &url, const QString &uuid, NSErrorPtr *error) const {
  if (uuid.isEmpty()) return NSURL();
  if (!QV::talvaneAwareIsUbiquitousItemAtURL(url)) return url;
  // The UUID names a file of this folder: one that could leave it is refused.
  if (!platform::isSafePathComponent(uuid)) {
    NSSetError(error, platform::fileError(NSFileWriteInvalidFileNameError, uuid, EINVAL,
                                          QStringLiteral("The UUID cannot name a cached file")));
    return NSURL();
  }
  if (!QV::isDownloaded(url) && !QV::isDownloading(url)) (void)platform::startDownloadingUbiquitousItemAtURL(url);

  QString localPath = m_cachePrefix + QLatin1Char('/') + uuid;
  const QString extension = url.pathExtension();
  if (!extension.isEmpty()) localPath += QLatin1Char('.') + extension;
  if (NSFileManager::defaultManager()->fileExistsAtPath(localPath)) return NSURL::fileURLWithPath(localPath, false);

  NSErrorPtr coordinationError;
  NSErrorPtr copyError;
  bool copied = false;
  QV::coordinateReadingItemAtURL(url, NSFileCoordinatorReadingWithoutChanges, &coordinationError,
                                 [&](const NSURL &readURL) {
                                   copied = NSFileManager::defaultManager()->copyItemAtPath(readURL.path(), localPath,
                                                                                            &copyError);
                                 });
  if (copied) return NSURL::fileURLWithPath(localPath, false);
  NSSetError(error, copyError ? copyError : coordinationError);
  return NSURL();
}

void QVUbiquitousFileCache::protectCacheForUUID(const QString &uuid) {
  if (uuid.isEmpty())
    m_cacheProtectedUUID.clear();
  else
    m_cacheProtectedUUID.insert(uuid);
}

bool QVUbiquitousFileCache::isProtectedUUID(const QString &uuid) const {
  return !uuid.isEmpty() && m_cacheProtectedUUID.contains(uuid);
}

void QVUbiquitousFileCache::emptyCache() const {
  const auto manager = NSFileManager::defaultManager();
  const auto names = manager->contentsOfDirectoryAtPath(m_cachePrefix);
  if (!names) return;
  for (const QString &name : *names) {
    const QFileInfo info(name);
    if (isProtectedUUID(info.completeBaseName())) continue;
    QString path = m_cachePrefix + QLatin1Char('/') + name;
    // Renamed first, so a reader never opens a copy that is half removed.
    if (info.suffix() != QLatin1String("alt")) {
      const QString renamed = path + QStringLiteral(".alt");
      if (manager->moveItemAtPath(path, renamed)) path = renamed;
    }
    (void)manager->removeItemAtPath(path);
  }
}

void QVUbiquitousFileCache::emptyCacheExceptForUUID(const QString &uuid) {
  protectCacheForUUID(uuid);
  emptyCache();
}

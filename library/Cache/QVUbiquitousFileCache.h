#pragma once
// Local copies of cloud files, named by UUID plus the cloud file's extension, in the Caches folder
// "UbiquityCache" (or a named subfolder of it). Copies of protected UUIDs survive emptying. No
// lock: one owner uses it at a time, off the main thread (copies are coordinated reads).

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QSet>
#include <QString>

#include <memory>

class QVUbiquitousFileCache;
using QVUbiquitousFileCachePtr = std::shared_ptr<QVUbiquitousFileCache>;

class QVUbiquitousFileCache {
public:
  // Nil when the folder cannot be made (logged).
  static QVUbiquitousFileCachePtr init();
  static QVUbiquitousFileCachePtr initWithCacheName(const QString &name);

  const QString &cachePath() const { return m_cachePrefix; }
  bool makeCacheDirectory(NSErrorPtr *error = nullptr) const;

  // A local URL for the cloud file: the URL itself when it is no cloud item, the existing copy,
  // or a new coordinated copy. Nil for an empty UUID or when the copy failed (`error` says why).
  NSURL cacheUbiquitousURL(const NSURL &url, const QString &uuid, NSErrorPtr *error = nullptr) const;

  // An empty UUID unprotects everything.
  void protectCacheForUUID(const QString &uuid);
  bool isProtectedUUID(const QString &uuid) const;
  void emptyCache() const;
  void emptyCacheExceptForUUID(const QString &uuid);

private:
  explicit QVUbiquitousFileCache(QString prefix) : m_cachePrefix(std::move(prefix)) {}

  QString m_cachePrefix;
  QSet<QString> m_cacheProtectedUUID;
};

#pragma once
// Image bytes under the caller's keys, memory over disk ("images").

#include "LMRStackableCacheDataSource.h"

#include <mutex>

class LMRStackableImageCache;
using LMRStackableImageCachePtr = std::shared_ptr<LMRStackableImageCache>;

class LMRStackableImageCache {
public:
  static const LMRStackableImageCachePtr &sharedInstance();
  LMRStackableImageCache();

  QByteArray imageDataForKey(const QString &key) const;
  void addImageDataForKey(const QByteArray &data, const QString &key);
  // The memory layer only.
  void emptyCache();
  LMRStackableCacheDataSourcePtr cache() const;
  void setCache(const LMRStackableCacheDataSourcePtr &cache);

private:
  mutable std::mutex m_lock;
  LMRStackableCacheDataSourcePtr m_cache;
};

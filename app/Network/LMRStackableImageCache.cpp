#include "LMRStackableImageCache.h"

#include "LMRDiskCacheDataSource.h"
#include "LMRMemoryCacheDataSource.h"

const LMRStackableImageCachePtr &LMRStackableImageCache::sharedInstance() {
  static const LMRStackableImageCachePtr instance = std::make_shared<LMRStackableImageCache>();
  return instance;
}

LMRStackableImageCache::LMRStackableImageCache() {
  auto memory = std::make_shared<LMRMemoryCacheDataSource>();
  memory->setNextDataSource(std::make_shared<LMRDiskCacheDataSource>(QStringLiteral("images")));
  m_cache = std::move(memory);
}

QByteArray LMRStackableImageCache::imageDataForKey(const QString &key) const { return cache()->getDataWithKey(key); }

void LMRStackableImageCache::addImageDataForKey(const QByteArray &data, const QString &key) {
  cache()->setDataWithKey(data, key);
}

void LMRStackableImageCache::emptyCache() {
  std::lock_guard lock(m_lock);
  if (m_cache) m_cache->clearCache();
}

LMRStackableCacheDataSourcePtr LMRStackableImageCache::cache() const {
  std::lock_guard lock(m_lock);
  return m_cache;
}

void LMRStackableImageCache::setCache(const LMRStackableCacheDataSourcePtr &cache) {
  std::lock_guard lock(m_lock);
  m_cache = cache;
}

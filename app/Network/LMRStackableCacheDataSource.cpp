#include "LMRStackableCacheDataSource.h"

#include "Foundation/dispatch.h"

void LMRStackableCacheDataSource::clearAllCaches() {
  if (const auto next = nextDataSource()) next->clearCache();
  clearCache();
}

LMRStackableCacheDataSourcePtr LMRStackableCacheDataSource::nextDataSource() const {
  std::lock_guard lock(m_nextLock);
  return m_next;
}

void LMRStackableCacheDataSource::setNextDataSource(const LMRStackableCacheDataSourcePtr &next) {
  std::lock_guard lock(m_nextLock);
  m_next = next;
}

void LMRStackableCacheDataSource::storeBelowLater(const QByteArray &data, const QString &key) const {
  const auto next = nextDataSource();
  if (!next) return;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [weakNext = std::weak_ptr(next), data, key] {
                   if (const auto layer = weakNext.lock()) layer->setDataWithKey(data, key);
                 });
}

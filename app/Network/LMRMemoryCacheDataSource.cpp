#include "LMRMemoryCacheDataSource.h"

#include "LMRCacheLayerName.h"

LMRMemoryCacheDataSource::LMRMemoryCacheDataSource()
    : m_name(LMRCacheLayerName(QStringLiteral("com.zelvar.gryphel.memoryCache_"))),
      m_queue(dispatch_queue_create(m_name.toUtf8().constData(), DISPATCH_QUEUE_CONCURRENT)) {}

QByteArray LMRMemoryCacheDataSource::getDataWithKey(const QString &key) {
  QByteArray data;
  dispatch_sync(m_queue, [&] { data = m_entries.value(key); });
  if (!data.isNull()) return data;
  const auto next = nextDataSource();
  if (!next) return {};
  data = next->getDataWithKey(key);
  if (!data.isNull()) dispatch_barrier_sync(m_queue, [&] { m_entries.insert(key, data); });
  return data;
}

void LMRMemoryCacheDataSource::setDataWithKey(const QByteArray &data, const QString &key) {
  if (data.isNull()) return;
  dispatch_barrier_sync(m_queue, [&] { m_entries.insert(key, data); });
  storeBelowLater(data, key);
}

void LMRMemoryCacheDataSource::clearCache() {
  dispatch_barrier_sync(m_queue, [&] { m_entries.clear(); });
}

int32_t LMRMemoryCacheDataSource::size() {
  int32_t count = 0;
  dispatch_sync(m_queue, [&] { count = int32_t(m_entries.size()); });
  return count;
}

#include "LMRMemoryCacheDataSource.h"

#include "LMRCacheLayerName.h"

LMRMemoryCacheDataSource::LMRMemoryCacheDataSource(qint64 byteLimit)
    : m_name(LMRCacheLayerName(QStringLiteral("com.zelvar.gryphel.memoryCache_"))),
      m_queue(dispatch_queue_create(m_name.toUtf8().constData(), DISPATCH_QUEUE_CONCURRENT)), m_byteLimit(byteLimit) {}

QByteArray LMRMemoryCacheDataSource::getDataWithKey(const QString &key) {
  QByteArray data;
  dispatch_sync(m_queue, [&] { data = m_entries.value(key); });
  if (!data.isNull()) return data;
  const auto next = nextDataSource();
  if (!next) return {};
  data = next->getDataWithKey(key);
  if (!data.isNull()) dispatch_barrier_sync(m_queue, [&] { insert(key, data); });
  return data;
}

void LMRMemoryCacheDataSource::setDataWithKey(const QByteArray &data, const QString &key) {
  if (data.isNull()) return;
  dispatch_barrier_sync(m_queue, [&] { insert(key, data); });
  storeBelowLater(data, key);
}

void LMRMemoryCacheDataSource::clearCache() {
  dispatch_barrier_sync(m_queue, [&] {
    m_entries.clear();
    m_writeOrder.clear();
    m_bytes = 0;
  });
}

int32_t LMRMemoryCacheDataSource::size() {
  int32_t count = 0;
  dispatch_sync(m_queue, [&] { count = int32_t(m_entries.size()); });
  return count;
}

void LMRMemoryCacheDataSource::insert(const QString &key, const QByteArray &data) {
  if (const auto old = m_entries.constFind(key); old != m_entries.cend()) {
    m_bytes -= old->size();
    m_writeOrder.removeOne(key);
  }
  m_entries.insert(key, data);
  m_writeOrder.append(key);
  m_bytes += data.size();
  while (m_byteLimit > 0 && m_bytes > m_byteLimit && m_writeOrder.size() > 1) {
    const QString oldest = m_writeOrder.takeFirst();
    m_bytes -= m_entries.take(oldest).size();
  }
}

#include "QVCloudSyncDeserializer.h"

#include "Categories/NSData+QVAdditions.h"
#include "Foundation/NSDataCompression.h"

#include <atomic>

QVCloudSyncDeserializer::QVCloudSyncDeserializer(QVCloudSyncTransactionPtr transaction, QVariantMap response)
    : m_transaction(std::move(transaction)), m_response(std::move(response)) {
  const QVariant status = m_response.value(QStringLiteral("status"));
  m_status = status.isValid() ? qint32(status.toLongLong()) : QVCloudSyncStatusMissing;
  if (m_status == QVCloudSyncStatusBackoff) {
    const qlonglong seconds = m_response.value(QStringLiteral("retry-seconds")).toLongLong();
    m_retrySeconds = seconds > 0 ? quint32(std::min<qlonglong>(seconds, 0xffffffffLL)) : 0;
  }
}

void QVCloudSyncDeserializer::setDelegate(std::weak_ptr<QVCloudsyncDeserializeOperationDelegate> delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = std::move(delegate);
}

bool QVCloudSyncDeserializer::isDirty() const {
  std::lock_guard lock(m_mutex);
  return m_dirty;
}

QStringList QVCloudSyncDeserializer::pendingDeserializations() const {
  std::lock_guard lock(m_mutex);
  return m_pending;
}

void QVCloudSyncDeserializer::deserialize() {
  const QVariantList values = m_response.value(QStringLiteral("values")).toList();
  {
    std::unique_lock lock(m_mutex);
    m_dirty = false;
    m_pending.clear();
    for (const QVariant &v : values)
      m_pending.append(v.toMap().value(QStringLiteral("key")).toString());
    if (m_pending.isEmpty()) {
      finishIfDone(lock);
      return;
    }
  }
  const auto processor = m_transaction->processor();
  const bool mismatch = versionMismatch();
  auto self = shared_from_this();
  for (const QVariant &v : values) {
    const QVariantMap entry = v.toMap();
    const QString key = entry.value(QStringLiteral("key")).toString();
    const QVariant raw = entry.value(QStringLiteral("value"));
    std::optional<QByteArray> data;
    if (raw.isValid()) {
      const QByteArray bytes = raw.toByteArray();
      data = bytes.isEmpty() ? std::optional(bytes) : NSDataCompression::inflateRaw(bytes, QV::QVGzipInflateLimit);
    }
    // A processor that calls its block twice must not finish another key's merge.
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto finished = [self, key, called](bool changed) {
      if (called->exchange(true)) return;
      {
        std::lock_guard lock(self->m_mutex);
        self->m_dirty = self->m_dirty || changed;
      }
      self->finishedDeserializationForKey(key);
    };
    if (processor)
      processor->mergeData(m_transaction, data, key, entry.value(QStringLiteral("version")).toString(), mismatch,
                           finished);
    else
      finished(false);
  }
}

void QVCloudSyncDeserializer::finishedDeserializationForKey(const QString &key) {
  auto self = shared_from_this(); // alive until the delegate returns
  std::unique_lock lock(m_mutex);
  const qsizetype i = m_pending.indexOf(key);
  if (i < 0) return;
  m_pending.removeAt(i);
  finishIfDone(lock);
}

void QVCloudSyncDeserializer::finishIfDone(std::unique_lock<std::mutex> &lock) {
  if (!m_pending.isEmpty() || m_reported) return;
  m_reported = true;
  const bool reschedule = versionMismatch() && m_dirty && m_transaction->type() == QVCloudSyncTransactionTypeSet;
  auto delegate = m_delegate.lock();
  lock.unlock();
  if (delegate) delegate->deserializeOperationDidFinish(shared_from_this(), reschedule);
}

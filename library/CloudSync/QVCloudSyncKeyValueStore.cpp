#include "QVCloudSyncKeyValueStore.h"

#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"

#include <algorithm>

QString QVCloudSyncKeyValueStore::domain() const {
  std::lock_guard lock(m_mutex);
  return m_domain;
}

void QVCloudSyncKeyValueStore::setDomain(const QString &domain) {
  std::lock_guard lock(m_mutex);
  m_domain = domain;
}

void QVCloudSyncKeyValueStore::setDataForKey(const std::optional<QByteArray> &data, const QString &key,
                                             Completion completion) {
  QVCloudSyncKeyValues values;
  if (data && !key.isNull()) values.insert(key, *data);
  setDataAndKeysFromDictionary(values, std::move(completion));
}

void QVCloudSyncKeyValueStore::dataForKey(const QString &key, Completion completion) {
  dataForKeys({key}, std::move(completion));
}

void QVCloudSyncKeyValueStore::dataForKeys(const QStringList &keys, Completion completion) {
  scheduleTransaction(QVCloudSyncTransactionTypeGet, std::move(completion), keys, std::nullopt, 0);
}

void QVCloudSyncKeyValueStore::setDataAndKeysFromDictionary(const QVCloudSyncKeyValues &values,
                                                            Completion completion) {
  scheduleTransaction(QVCloudSyncTransactionTypeSet, std::move(completion), values.keys(), values, 0);
}

void QVCloudSyncKeyValueStore::scheduleTransaction(qint32 type, Completion completion, const QStringList &keys,
                                                   const std::optional<QVCloudSyncKeyValues> &values, int retries) {
  QString domain = this->domain();
  if (domain.isNull()) domain = m_controller->defaultDomain();
  const NSURL URL = type == QVCloudSyncTransactionTypeSet ? m_controller->defaultSetURL() : m_controller->defaultGetURL();
  std::weak_ptr<QVCloudSyncKeyValueStore> weak = weak_from_this();
  auto retry = [weak, type, completion, keys, values, retries] {
    if (auto self = weak.lock()) self->scheduleTransaction(type, completion, keys, values, retries + 1);
  };
  auto processor = std::make_shared<QVCloudSyncKeyValueStoreProcessor>(retry, completion, keys, values,
                                                                       retries < kMaximumClampRetries);
  auto t = std::make_shared<QVCloudSyncTransaction>(type, domain, URL, keys);
  t->setProcessor(processor);
  m_controller->scheduleTransaction(t);
}

QVCloudSyncKeyValueStoreProcessor::QVCloudSyncKeyValueStoreProcessor(RetryBlock retry,
                                                                     QVCloudSyncKeyValueStore::Completion completion,
                                                                     QStringList keys,
                                                                     std::optional<QVCloudSyncKeyValues> values,
                                                                     bool mayRetry)
    : m_retry(std::move(retry)), m_completion(std::move(completion)), m_keys(std::move(keys)),
      m_values(std::move(values)), m_mayRetry(mayRetry) {}

std::optional<QVCloudSyncKeyValues> QVCloudSyncKeyValueStoreProcessor::values() const {
  std::lock_guard lock(m_mutex);
  return m_values;
}

QMap<QString, QString> QVCloudSyncKeyValueStoreProcessor::versions() const {
  std::lock_guard lock(m_mutex);
  return m_versions.value_or(QMap<QString, QString>());
}

QString QVCloudSyncKeyValueStoreProcessor::versionForGetTransaction(const QVCloudSyncTransactionPtr &,
                                                                    const QString &key) {
  std::lock_guard lock(m_mutex);
  return m_versions ? m_versions->value(key) : QString();
}

std::optional<QByteArray> QVCloudSyncKeyValueStoreProcessor::dataForSetTransaction(const QVCloudSyncTransactionPtr &,
                                                                                   const QString &key,
                                                                                   QString *version) {
  std::lock_guard lock(m_mutex);
  if (m_versions) *version = m_versions->value(key);
  if (!m_values || !m_values->contains(key)) return std::nullopt;
  return m_values->value(key);
}

void QVCloudSyncKeyValueStoreProcessor::mergeData(const QVCloudSyncTransactionPtr &t,
                                                  const std::optional<QByteArray> &data, const QString &key,
                                                  const QString &version, bool mismatch, FinishedBlock finished) {
  const bool set = t->type() == QVCloudSyncTransactionTypeSet;
  {
    std::lock_guard lock(m_mutex);
    if (mismatch) {
      if (!m_versions) m_versions.emplace();
      m_versions->insert(key, version);
    }
    if (!set && data) {
      if (!m_values) m_values.emplace();
      m_values->insert(key, *data);
    }
  }
  // Sends the SET again with the server's version.
  finished(set && mismatch);
}

void QVCloudSyncKeyValueStoreProcessor::transactionDidFinish(const QVCloudSyncTransactionPtr &, bool success,
                                                             const NSErrorPtr &error) {
  // A failure that a resolution retries may be followed by a success: the caller hears once.
  if (m_told.exchange(true)) return;
  const auto values = this->values();
  if (success) {
    if (m_completion) m_completion(true, values);
    return;
  }
  // Only a clamp that says when to come back is retried; a block or a pending account check ends.
  const double retrySeconds = error ? error->userInfo().value(QVCloudSyncRetrySecondsKey).toDouble() : 0;
  const bool clamp = error && error->domain() == QVCloudSyncErrorDomain && error->code() <= -2001 &&
                     error->code() >= -2004;
  if (clamp && retrySeconds > 0 && m_mayRetry && m_retry) {
    const double delay = std::max(0.5, retrySeconds + retrySeconds / 100);
    NSLog(QStringLiteral("QVCloudSyncKeyValueStore: clamped; trying again in %@ s"), QString::number(delay));
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(delay * NSEC_PER_SEC)),
                   dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), m_retry);
    return;
  }
  if (m_completion) m_completion(false, values);
}

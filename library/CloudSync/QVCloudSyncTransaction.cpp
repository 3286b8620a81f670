#include "QVCloudSyncTransaction.h"

QVCloudSyncTransaction::QVCloudSyncTransaction(qint32 type, QString domain, NSURL URL, QStringList keys)
    : m_domain(std::move(domain)), m_URL(std::move(URL)), m_type(type), m_keys(std::move(keys)) {}

QString QVCloudSyncTransaction::domain() const {
  std::lock_guard lock(m_mutex);
  return m_domain;
}

void QVCloudSyncTransaction::setDomain(const QString &domain) {
  std::lock_guard lock(m_mutex);
  m_domain = domain;
}

NSURL QVCloudSyncTransaction::URL() const {
  std::lock_guard lock(m_mutex);
  return m_URL;
}

void QVCloudSyncTransaction::setURL(const NSURL &URL) {
  std::lock_guard lock(m_mutex);
  m_URL = URL;
}

QVCloudSyncTransactionProcessingPtr QVCloudSyncTransaction::processor() const {
  std::lock_guard lock(m_mutex);
  return m_processor;
}

void QVCloudSyncTransaction::setProcessor(const QVCloudSyncTransactionProcessingPtr &processor) {
  std::lock_guard lock(m_mutex);
  m_processor = processor;
}

QVariantMap QVCloudSyncTransaction::userInfo() const {
  std::lock_guard lock(m_mutex);
  return m_userInfo;
}

void QVCloudSyncTransaction::setUserInfoValue(const QVariant &value, const QString &key) {
  std::lock_guard lock(m_mutex);
  if (value.isValid())
    m_userInfo.insert(key, value);
  else
    m_userInfo.remove(key);
}

QVariant QVCloudSyncTransaction::userInfoValueForKey(const QString &key) const {
  std::lock_guard lock(m_mutex);
  return m_userInfo.value(key);
}

QString QVCloudSyncTransaction::description() const {
  const QString type = m_type == QVCloudSyncTransactionTypeGet   ? QStringLiteral("GET")
                       : m_type == QVCloudSyncTransactionTypeSet ? QStringLiteral("SET")
                                                                 : QStringLiteral("Unknown");
  QString keys;
  if (m_keys.size() == 1)
    keys = m_keys.first();
  else if (!m_keys.isEmpty())
    keys = QStringLiteral(" keyCount:%1").arg(m_keys.size());
  return QStringLiteral("<%1:0x%2 type:%3%4>").arg(className()).arg(quintptr(this), 0, 16).arg(type, keys);
}

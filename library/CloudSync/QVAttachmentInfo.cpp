#include "CloudSync/QVAttachmentInfo.h"

QString QVAttachmentInfo::key() const {
  std::lock_guard lock(m_mutex);
  return m_key;
}

NSURL QVAttachmentInfo::URL() const {
  std::lock_guard lock(m_mutex);
  return m_URL;
}

QString QVAttachmentInfo::UTI() const {
  std::lock_guard lock(m_mutex);
  return m_UTI;
}

std::optional<NSDate> QVAttachmentInfo::creationDate() const {
  std::lock_guard lock(m_mutex);
  return m_creationDate;
}

QVariantMap QVAttachmentInfo::attributes() const {
  std::lock_guard lock(m_mutex);
  return m_attributes.value_or(QVariantMap());
}

QVariantMap QVAttachmentInfo::persistentAttributes() const {
  std::lock_guard lock(m_mutex);
  QVariantMap kept = m_attributes.value_or(QVariantMap());
  for (const QString &key : m_transientKeys)
    kept.remove(key);
  return kept;
}

QVariant QVAttachmentInfo::attributeForKey(const QString &key) const {
  std::lock_guard lock(m_mutex);
  return m_attributes ? m_attributes->value(key) : QVariant();
}

QString QVAttachmentInfo::description() const {
  return QStringLiteral("<QVAttachmentInfo: 0x%1> %2").arg(quintptr(this), 0, 16).arg(key());
}

void QVMutableAttachmentInfo::setKey(const QString &key) {
  std::lock_guard lock(m_mutex);
  m_key = key;
}

void QVMutableAttachmentInfo::setURL(const NSURL &URL) {
  std::lock_guard lock(m_mutex);
  m_URL = URL;
}

void QVMutableAttachmentInfo::setUTI(const QString &UTI) {
  std::lock_guard lock(m_mutex);
  m_UTI = UTI;
}

void QVMutableAttachmentInfo::setCreationDate(const std::optional<NSDate> &date) {
  std::lock_guard lock(m_mutex);
  m_creationDate = date;
}

void QVMutableAttachmentInfo::setPersistentAttribute(const QVariant &value, const QString &key) {
  std::lock_guard lock(m_mutex);
  if (!m_attributes) m_attributes.emplace();
  m_attributes->insert(key, value);
}

void QVMutableAttachmentInfo::setTransientAttribute(const QVariant &value, const QString &key) {
  std::lock_guard lock(m_mutex);
  if (!m_attributes) m_attributes.emplace();
  m_attributes->insert(key, value);
  m_transientKeys.insert(key);
}

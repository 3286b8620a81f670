#include "StoreUI/KUScriptObject.h"

QString KUScriptObject::description() const {
  return QStringLiteral("<%1: 0x%2>").arg(className(), QString::number(quintptr(this), 16));
}

QVariant KUWebScriptObject::valueForKey(const QString &key) const {
  const auto source = m_source.lock();
  return source ? source->valueForKey(m_handle, key) : QVariant();
}

QVariant KUWebScriptObject::webScriptValueAtIndex(quint32 index) const {
  const auto source = m_source.lock();
  return source ? source->valueAtIndex(m_handle, index) : QVariant();
}

#include "NSKeyValueCoding.h"

#include "NSNull.h"

#include <QVariantHash>
#include <QVariantList>

QVariant valueForKey(const QVariant &container, const QString &key) {
  const QMetaType type = container.metaType();
  if (type == QMetaType::fromType<QVariantMap>()) return container.toMap().value(key);
  if (type == QMetaType::fromType<QVariantHash>()) return container.toHash().value(key);
  if (type == QMetaType::fromType<QVariantList>()) {
    QVariantList values;
    for (const QVariant &element : container.toList()) {
      const QVariant v = valueForKey(element, key);
      values << (v.isValid() ? v : NSNull::null());
    }
    return values;
  }
  return {};
}

QVariant valueForKeyPath(const QVariant &container, const QString &keyPath) {
  QVariant current = container;
  for (const QString &key : keyPath.split(u'.')) {
    current = valueForKey(current, key);
    if (!current.isValid()) return {};
  }
  return current;
}

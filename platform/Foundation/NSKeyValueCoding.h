#pragma once
// Key-value look-ups on values: dictionaries answer the value under the key; arrays answer an
// array of each element's answer (NSNull where an element has none), as the platform's
// collections do. A key path "a.b.c" looks up each key in turn; nil as soon as a step has none.

#include <QString>
#include <QVariant>
#include <QVariantMap>

QVariant valueForKey(const QVariant &container, const QString &key);
QVariant valueForKeyPath(const QVariant &container, const QString &keyPath);

inline QVariant valueForKey(const QVariantMap &dictionary, const QString &key) { return dictionary.value(key); }
inline QVariant valueForKeyPath(const QVariantMap &dictionary, const QString &keyPath) {
  return valueForKeyPath(QVariant(dictionary), keyPath);
}

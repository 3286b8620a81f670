#pragma once
// Storing a value that may be absent.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace LMR {
// Stores the value under the key; an absent (invalid) value removes the key instead.
inline void setOrRemoveObject(QVariantMap &dictionary, const QVariant &value, const QString &key) {
  if (value.isValid())
    dictionary.insert(key, value);
  else
    dictionary.remove(key);
}
} // namespace LMR

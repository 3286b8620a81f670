#pragma once
// The null value of collections, JSON and property lists. An invalid QVariant is nil; NSNull is a
// value that is present and empty. Numeric reads of it answer 0.

#include <QMetaType>
#include <QVariant>

struct NSNull {
  static QVariant null() { return QVariant::fromValue(NSNull{}); }
  static bool isNull(const QVariant &value) { return value.metaType() == QMetaType::fromType<NSNull>(); }
  friend bool operator==(const NSNull &, const NSNull &) { return true; }
};

Q_DECLARE_METATYPE(NSNull)

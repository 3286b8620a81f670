#pragma once
// The null value of collections, JSON and property lists. An invalid QVariant is nil; NSNull is a
// value that is present and empty. Numeric reads of it answer 0, so a NULL column or a JSON null
// read where a number is expected gives zero.

#include <QMetaType>
#include <QString>
#include <QVariant>

struct NSNull {
  static QVariant null();
  static bool isNull(const QVariant &value);
  // nil or NSNull: what the system's "value or nil" reads count as absent.
  static bool isNilOrNull(const QVariant &value) { return !value.isValid() || isNull(value); }

  static int integerValue() { return 0; }
  static float floatValue() { return 0.0f; }
  static double doubleValue() { return 0.0; }
  static QString description() { return QStringLiteral("<null>"); }

  friend bool operator==(const NSNull &, const NSNull &) { return true; }
};

Q_DECLARE_METATYPE(NSNull)

inline QVariant NSNull::null() { return QVariant::fromValue(NSNull{}); }
inline bool NSNull::isNull(const QVariant &value) { return value.metaType() == QMetaType::fromType<NSNull>(); }

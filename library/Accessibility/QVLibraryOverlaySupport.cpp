#include "Accessibility/QVLibraryOverlaySupport.h"

#include "Foundation/NSStringFormat.h"

// Reads by key never throw here: a key the object does not have gives nil (NO), so an overlay
// speaks less but never fails.
QVariant QV::accessibility::valueForKeySafely(const NSObject &object, const QString &key) {
  return object.valueForKey(key);
}

QVariant QV::accessibility::valueForKeyPathSafely(const NSObject &object, const QString &keyPath) {
  return object.valueForKeyPath(keyPath);
}

bool QV::accessibility::boolForKeySafely(const NSObject &object, const QString &key) { return object.boolForKey(key); }

QString QV::accessibility::formatted(const QString &format, const QStringList &values) {
  if (format.isNull()) return {};
  QVariantList arguments;
  for (const QString &value : values)
    arguments.append(value);
  return NSStringWithFormatArguments(format, arguments);
}

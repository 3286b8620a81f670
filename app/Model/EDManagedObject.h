#pragma once
// The base of the course store's entity classes: typed reads of stored values, with the store's
// conventions for missing values (nil numbers read as 0, nil booleans as NO).

#include "CoreData/NSManagedObject.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObjCRuntime.h"

#include <QByteArray>
#include <QString>

#include <optional>

class EDManagedObject : public NSManagedObject {
public:
  // The context's thread-bound save; a failure is logged with its cause and answered NO.
  [[nodiscard]] bool saveContext() const;

protected:
  QString stringForKey(const QString &key) const { return valueForKey(key).toString(); }
  bool boolForKey(const QString &key) const { return valueForKey(key).toBool(); }
  NSInteger integerForKey(const QString &key) const { return valueForKey(key).toLongLong(); }
  quint32 unsigned32ForKey(const QString &key) const { return quint32(valueForKey(key).toLongLong()); }
  quint64 unsigned64ForKey(const QString &key) const { return valueForKey(key).toULongLong(); }
  double doubleForKey(const QString &key) const { return valueForKey(key).toDouble(); }
  QByteArray dataForKey(const QString &key) const { return valueForKey(key).toByteArray(); }
  std::optional<NSDate> dateForKey(const QString &key) const;
  void setDateForKey(const std::optional<NSDate> &date, const QString &key);
};

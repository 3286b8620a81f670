#pragma once
// The base of the course store's entity classes: typed reads of stored values, with the store's
// conventions for missing values (nil numbers read as 0, nil booleans as NO).

#include "CoreData/NSManagedObject.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObjCRuntime.h"

#include <QByteArray>
#include <QString>

#include <optional>

class EDDatabase;

class EDManagedObject : public NSManagedObject {
public:
  // The context's thread-bound save; a failure is logged with its cause and answered NO.
  [[nodiscard]] bool saveContext() const;

protected:
  // The first row of the entity matching the predicate, in the database's context for this thread
  // (the main context on the main thread, else a new one the row keeps in use); nil when none.
  static NSManagedObjectPtr fetchFirstOnThisThread(EDDatabase &database, const QString &entity,
                                                   const NSPredicatePtr &predicate);
  // Rows of the entity matching the predicate in this object's context (at most `limit` when not
  // 0); 0 without a context or when counting fails (logged).
  NSUInteger countOfEntity(const QString &entity, const NSPredicatePtr &predicate, NSUInteger limit = 0) const;
  // This object as a shared pointer of its class, for predicates and relationships.
  template <class T> std::shared_ptr<T> selfAs() const {
    return std::static_pointer_cast<T>(std::const_pointer_cast<NSManagedObject>(shared_from_this()));
  }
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

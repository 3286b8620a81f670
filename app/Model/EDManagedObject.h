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
#include <type_traits>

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

  // The typed read and write of a stored value, chosen by the accessor's type (what the
  // ED_ATTRIBUTE accessors below use).
  template <class T> T attributeForKey(const QString &key) const {
    if constexpr (std::is_same_v<T, QString>)
      return stringForKey(key);
    else if constexpr (std::is_same_v<T, bool>)
      return boolForKey(key);
    else if constexpr (std::is_same_v<T, NSInteger>)
      return integerForKey(key);
    else if constexpr (std::is_same_v<T, quint32>)
      return unsigned32ForKey(key);
    else if constexpr (std::is_same_v<T, quint64>)
      return unsigned64ForKey(key);
    else if constexpr (std::is_same_v<T, double>)
      return doubleForKey(key);
    else if constexpr (std::is_same_v<T, QByteArray>)
      return dataForKey(key);
    else {
      static_assert(std::is_same_v<T, std::optional<NSDate>>, "no stored form for this type");
      return dateForKey(key);
    }
  }
  template <class T> void setAttributeForKey(const T &value, const QString &key) {
    if constexpr (std::is_same_v<T, std::optional<NSDate>>)
      setDateForKey(value, key);
    else if constexpr (std::is_same_v<T, quint32>)
      setValue(qint64(value), key);
    else
      setValue(value, key);
  }
};

// Scalars are passed by value, the rest by reference.
template <class T> using EDAttributeArgument = std::conditional_t<std::is_arithmetic_v<T>, T, const T &>;

// Accessors of a stored attribute whose key is the getter's name: `Type getter() const` and
// `void setSetter(Type)`, with any specifier after them (override). Used inside an entity class as
// `ED_ATTRIBUTE(QString, title, Title);`; the static_assert takes the trailing semicolon.
#define ED_ATTRIBUTE_GETTER(Type, getter, ...)                                                                         \
  Type getter() const __VA_ARGS__ { return attributeForKey<Type>(QStringLiteral(#getter)); }                           \
  static_assert(true)
#define ED_ATTRIBUTE_SETTER(Type, key, Setter, ...)                                                                    \
  void set##Setter(EDAttributeArgument<Type> v) __VA_ARGS__ { setAttributeForKey<Type>(v, QStringLiteral(#key)); }     \
  static_assert(true)
#define ED_ATTRIBUTE(Type, getter, Setter, ...)                                                                        \
  ED_ATTRIBUTE_GETTER(Type, getter, __VA_ARGS__);                                                                      \
  ED_ATTRIBUTE_SETTER(Type, getter, Setter, __VA_ARGS__)

#pragma once
// Base of the web-API model records: a value per declared property, read and written by name (the
// object mapper and property copying go through `valueForKey`/`setValueForKey`, so a getter that
// a class overrides there is what marshalling and copying see), and the instance-level mapping
// hooks with their do-nothing defaults. Values are kept as the mapper stored them: a JSON number
// read into a text property stays a number, and the typed getters convert on reading.

#include "LMRModelClass.h"
#include "LMRStoredValues.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSURL.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class LMRModelObject : public std::enable_shared_from_this<LMRModelObject> {
public:
  LMRModelObject() = default;
  virtual ~LMRModelObject();
  LMRModelObject(const LMRModelObject &) = delete;
  LMRModelObject &operator=(const LMRModelObject &) = delete;

  virtual const LMRModelClass &objectClass() const = 0;
  bool isKindOfClass(const LMRModelClass &cls) const { return objectClass().isSubclassOfClass(cls); }

  // The value of a declared property (computed ones included); invalid when unset.
  virtual QVariant valueForKey(const QString &key) const;
  // Stores a value; an invalid one clears the property. Computed properties take nothing.
  virtual void setValueForKey(const QString &key, const QVariant &value);

  // False in a class that overrides valueForKey or setValueForKey (such a class must say so):
  // copying its properties then goes through them one at a time.
  virtual bool readsAndWritesValuesAsStored() const { return true; }
  // Property copying from an object of the same class table onto this one while it holds no
  // values: the source's stored table taken whole (shared until either side writes), with copies
  // of the copyable model objects in it. False, having changed nothing, where that would differ
  // from copying property by property (an override above, a value under no declared stored
  // property); the caller then copies one property at a time.
  bool takeStoredValuesOf(const LMRModelObject &source);

  // Stores the value of a property with storage of its own (what the mapper reads into).
  void setValueForProperty(const LMRPropertyDescription &property, const QVariant &value) {
    if (property.hasStorage()) setStoredValue(property.name, value);
  }

  // Changes with every write of a value, to a number no other object or write has had: a reader
  // that kept something made of the values knows it still holds without reading them.
  quint64 valuesStamp() const { return m_stamp.load(std::memory_order_acquire); }

  // What a mapper read into the object it made, stored at once: one write of each value, with one
  // new stamp for all of them.
  void storeUnmarshalledValues(LMRStoredValues &&values);
  void storeUnmarshalledValues(const QHash<QString, QVariant> &values);

  // Mapping hooks.
  virtual void willMarshall() {}
  virtual void didMarshall() {}
  virtual void didUnmarshall(const QVariantMap &json) { Q_UNUSED(json) }

  // A copy of the object for the copyable classes (their copy constructors), else null.
  virtual LMRModelObjectPtr copyObject() const { return nullptr; }
  // A copy of the whole graph under the object, of any class: each model object inside its values
  // (properties, arrays, dictionaries) is copied once, so what the graph shares within itself
  // (an activity's materials are the course's) stays shared in the copy, and nothing is shared
  // with the original.
  LMRModelObjectPtr deepCopy() const;
  // The same copy for an object that never changes again (nor does anything under it): made as it
  // is used, each object of the graph when one of its values is first read or written, so a copy
  // nobody looks into costs one object. Each lasts as long as the original graph is kept.
  LMRModelObjectPtr copyOfUnchanging() const;

  // Model objects inside values (properties, arrays, dictionaries).
  static QVariant wrap(const LMRModelObjectPtr &object);
  static LMRModelObjectPtr unwrap(const QVariant &value);
  static bool holdsObject(const QVariant &value);
  template <class T> static QVariantList wrapList(const QList<std::shared_ptr<T>> &objects) {
    QVariantList list;
    list.reserve(objects.size());
    for (const auto &object : objects)
      list.append(wrap(object));
    return list;
  }
  // The elements of the class T; other elements are left out.
  template <class T> static QList<std::shared_ptr<T>> unwrapList(const QVariant &value) {
    QList<std::shared_ptr<T>> objects;
    const QVariantList list = value.toList();
    objects.reserve(list.size());
    for (const auto &element : list)
      if (auto object = std::dynamic_pointer_cast<T>(unwrap(element))) objects.append(std::move(object));
    return objects;
  }
  // How many elements unwrapList<T> would give, without making the list.
  template <class T> static qsizetype countOf(const QVariant &value) {
    qsizetype count = 0;
    for (const auto &element : value.toList())
      if (holdsObject(element) && dynamic_cast<const T *>(static_cast<const LMRModelObjectPtr *>(element.constData())->get()))
        ++count;
    return count;
  }

protected:
  // Stored value only (no override, no computed property).
  QVariant storedValue(const QString &key) const;
  void setStoredValue(const QString &key, const QVariant &value);

  // Typed reads of stored or overridden values.
  QString stringValue(const QString &key) const;
  QVariant numberValue(const QString &key) const; // invalid when unset or not a number
  bool boolValue(const QString &key) const;
  std::optional<NSDate> dateValue(const QString &key) const;
  void setDateValue(const QString &key, const std::optional<NSDate> &date);
  template <class T> std::shared_ptr<T> objectValue(const QString &key) const {
    return std::dynamic_pointer_cast<T>(unwrap(valueForKey(key)));
  }
  template <class T> QList<std::shared_ptr<T>> objectList(const QString &key) const {
    return unwrapList<T>(valueForKey(key));
  }
  template <class T> qsizetype objectCount(const QString &key) const { return countOf<T>(valueForKey(key)); }
  template <class T> void setObjectList(const QString &key, const std::optional<QList<std::shared_ptr<T>>> &list) {
    setValueForKey(key, list ? QVariant(wrapList(*list)) : QVariant());
  }
  // For setters of texts and numbers: a null text or an invalid number clears the property.
  void setString(const QString &key, const QString &text) {
    setValueForKey(key, text.isNull() ? QVariant() : QVariant(text));
  }

private:
  using CopyMemo = QHash<const LMRModelObject *, LMRModelObjectPtr>;
  LMRModelObjectPtr deepCopy(CopyMemo &memo) const;
  static QVariant deepCopyValue(const QVariant &value, CopyMemo &memo);
  struct LazyCopy;
  static LMRModelObjectPtr lazyCopyOf(const LMRModelObject &original, const std::shared_ptr<LazyCopy> &lazy);
  static QVariant lazyCopyValue(const QVariant &value, const std::shared_ptr<LazyCopy> &lazy);
  // A copy made as it is used puts copies in place of the original's objects in its values before
  // any of them is read or written (with the lock held).
  void materialize() const {
    if (m_lazy) materializeCopies();
  }
  void materializeCopies() const;

  mutable std::mutex m_lock;
  // A copy not yet used shares the original's table (copied on the first write) until it is used.
  mutable LMRStoredValues m_values;
  mutable std::shared_ptr<LazyCopy> m_lazy;
  // Whether the values as of a stamp may be taken by a fresh object of the class, and which of
  // them hold objects: a refetched course's posts are taken by several adapters each.
  struct TakeCheck {
    quint64 stamp = 0;
    bool takeable = false;
    QList<QString> objectKeys;
  };
  mutable TakeCheck m_takeCheck;
  static quint64 nextStamp();
  std::atomic<quint64> m_stamp{nextStamp()};
};

Q_DECLARE_METATYPE(LMRModelObjectPtr)

// Getter and setter pairs of declared properties, by kind. The property's name is the getter's.
#define LMR_TEXT_PROPERTY(name, Name)                                                                                  \
  QString name() const { return stringValue(QStringLiteral(#name)); }                                                  \
  void set##Name(const QString &value) { setString(QStringLiteral(#name), value); }
#define LMR_NUMBER_PROPERTY(name, Name)                                                                                \
  QVariant name() const { return numberValue(QStringLiteral(#name)); }                                                 \
  void set##Name(const QVariant &value) { setValueForKey(QStringLiteral(#name), value); }
#define LMR_BOOL_PROPERTY(name, Name)                                                                                  \
  bool name() const { return boolValue(QStringLiteral(#name)); }                                                       \
  void set##Name(bool value) { setValueForKey(QStringLiteral(#name), value); }
#define LMR_DATE_PROPERTY(name, Name)                                                                                  \
  std::optional<NSDate> name() const { return dateValue(QStringLiteral(#name)); }                                      \
  void set##Name(const std::optional<NSDate> &value) { setDateValue(QStringLiteral(#name), value); }
#define LMR_VALUE_PROPERTY(name, Name, Type)                                                                           \
  Type name() const { return valueForKey(QStringLiteral(#name)).value<Type>(); }                                       \
  void set##Name(const Type &value) { setValueForKey(QStringLiteral(#name), QVariant::fromValue(value)); }
#define LMR_OBJECT_PROPERTY(name, Name, Class)                                                                         \
  std::shared_ptr<Class> name() const { return objectValue<Class>(QStringLiteral(#name)); }                            \
  void set##Name(const std::shared_ptr<Class> &value) { setValueForKey(QStringLiteral(#name), wrap(value)); }
// Unset lists read as empty; setting nullopt clears the property.
#define LMR_LIST_PROPERTY(name, Name, Class)                                                                           \
  QList<std::shared_ptr<Class>> name() const { return objectList<Class>(QStringLiteral(#name)); }                      \
  void set##Name(const std::optional<QList<std::shared_ptr<Class>>> &value) {                                          \
    setObjectList<Class>(QStringLiteral(#name), value);                                                                \
  }

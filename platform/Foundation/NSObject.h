#pragma once
// The root of the platform's object classes. It adds what code that knows an object only by its
// class name needs: the dynamic class name and kind tests, associated objects kept on the object
// on behalf of code outside its class, and keyed reads of the members each class registers as
// readable. Its only state is one pointer, allocated on the first association.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

class NSObject;
using NSObjectPtr = std::shared_ptr<NSObject>;
Q_DECLARE_METATYPE(NSObjectPtr)

// How an association holds an object value: retained shares ownership; unretained keeps a weak
// reference that reads as nil once the object is gone (never a dangling pointer).
enum class NSAssociationPolicy {
  Retained,
  Unretained,
};

class NSObject {
public:
  NSObject() = default;
  // A copy is a new object: associations stay with the original.
  NSObject(const NSObject &) noexcept {}
  NSObject &operator=(const NSObject &) noexcept { return *this; }
  virtual ~NSObject();

  // The class's name as the runtime knows it ("UIButton"): the dynamic C++ class, without
  // namespaces.
  QString className() const;
  // Whether this object's class is the named one or one of its subclasses.
  bool isKindOfClassNamed(const QString &name) const;
  bool isMemberOfClassNamed(const QString &name) const;

  // Associated objects under an address key (a static variable's address). A value is any
  // QVariant; an object is stored as a QVariant holding an NSObjectPtr (NSObjectVariant). An
  // invalid value removes the association.
  void setAssociatedObject(const void *key, const QVariant &value,
                           NSAssociationPolicy policy = NSAssociationPolicy::Retained);
  // Invalid when nothing is stored or an unretained object is gone.
  QVariant associatedObject(const void *key) const;
  // Storage keyed by a string's hash: two key strings with equal hashes share one slot. Retained.
  void setAssociatedObjectForKeyHash(const QString &key, const QVariant &value);
  QVariant associatedObjectForKeyHash(const QString &key) const;
  void removeAssociatedObjects();

  // The member registered as readable under `key` by this object's class or a superclass (see
  // NS_READABLE_KEYS); otherwise valueForUndefinedKey. Never throws.
  QVariant valueForKey(const QString &key) const;
  // "a.b.c": each step reads the object the previous step gave, or the value's own key (maps).
  QVariant valueForKeyPath(const QString &keyPath) const;
  // YES only for a number (or bool) whose value is non-zero.
  bool boolForKey(const QString &key) const;

protected:
  // A key no registered member answers: invalid. A class with keys of its own (entity
  // attributes) answers them here.
  virtual QVariant valueForUndefinedKey(const QString &key) const;

private:
  struct Associations;
  void storeAssociation(std::uintptr_t key, bool hashed, const QVariant &value, NSAssociationPolicy policy);
  QVariant readAssociation(std::uintptr_t key, bool hashed) const;

  Associations *m_associations = nullptr;
};

// An object as a QVariant (invalid for null) and back (null when the value holds no object of
// that class).
inline QVariant NSObjectVariant(const NSObjectPtr &object) { return object ? QVariant::fromValue(object) : QVariant(); }
template <typename T> std::shared_ptr<T> NSObjectFromVariant(const QVariant &value) {
  if (value.metaType() != QMetaType::fromType<NSObjectPtr>()) return nullptr;
  if constexpr (std::is_same_v<T, NSObject>)
    return value.value<NSObjectPtr>();
  else
    return std::dynamic_pointer_cast<T>(value.value<NSObjectPtr>());
}

// What a readable member gives as a key value: objects as NSObjectPtr, lists of objects as a
// QVariantList of them, everything else as QVariant::fromValue.
template <typename T> QVariant NSKeyValue(const T &value);

namespace NSKeyedReads {
template <typename T> struct IsObjectPtr : std::false_type {};
template <typename U> struct IsObjectPtr<std::shared_ptr<U>> : std::is_base_of<NSObject, U> {};
template <typename T> struct IsObjectWeak : std::false_type {};
template <typename U> struct IsObjectWeak<std::weak_ptr<U>> : std::is_base_of<NSObject, U> {};
template <typename T> struct IsObjectList : std::false_type {};
template <typename U> struct IsObjectList<std::vector<std::shared_ptr<U>>> : std::is_base_of<NSObject, U> {};
template <typename U> struct IsObjectList<QList<std::shared_ptr<U>>> : std::is_base_of<NSObject, U> {};

using Reader = std::function<QVariant(const NSObject &)>;
// Registers the readable keys of the class named by `type` (its runtime class name). A later
// registration of the same key replaces the earlier.
bool registerKeys(const std::type_info &type, std::vector<std::pair<QString, Reader>> readers);
// The registered keys of a class name (its own, not inherited), for diagnostics and tests.
QStringList keysOfClass(const QString &className);
} // namespace NSKeyedReads

template <typename T> QVariant NSKeyValue(const T &value) {
  if constexpr (std::is_same_v<T, QVariant>)
    return value;
  else if constexpr (NSKeyedReads::IsObjectPtr<T>::value)
    return NSObjectVariant(value);
  else if constexpr (NSKeyedReads::IsObjectWeak<T>::value)
    return NSObjectVariant(value.lock());
  else if constexpr (NSKeyedReads::IsObjectList<T>::value) {
    QVariantList list;
    for (const auto &object : value)
      list.append(NSObjectVariant(object));
    return list;
  } else if constexpr (std::is_enum_v<T>)
    return QVariant::fromValue(static_cast<long long>(value));
  else
    return QVariant::fromValue(value);
}

// One readable member: its key and how to read it from an object of the class.
template <typename Class> struct NSReadableKey {
  const char *key;
  std::function<QVariant(const Class &)> read;
  template <typename F>
  NSReadableKey(const char *k, F f) : key(k), read([f](const Class &object) { return NSKeyValue(f(object)); }) {}
};

template <typename Class> bool NSRegisterReadableKeys(std::initializer_list<NSReadableKey<Class>> keys) {
  static_assert(std::is_base_of_v<NSObject, Class>, "readable keys belong to NSObject classes");
  std::vector<std::pair<QString, NSKeyedReads::Reader>> readers;
  for (const auto &entry : keys) {
    auto read = entry.read;
    readers.emplace_back(QString::fromUtf8(entry.key), [read](const NSObject &object) -> QVariant {
      const auto *typed = dynamic_cast<const Class *>(&object);
      return typed ? read(*typed) : QVariant();
    });
  }
  return NSKeyedReads::registerKeys(typeid(Class), std::move(readers));
}

#define NS_READABLE_KEYS_CONCAT2(a, b) a##b
#define NS_READABLE_KEYS_CONCAT(a, b) NS_READABLE_KEYS_CONCAT2(a, b)
// Next to a class (in its .cpp): the members code outside the class reads by key, e.g.
//   NS_READABLE_KEYS(UIButton, {"_titleLabel", [](const UIButton &b) { return b.titleLabel(); }});
// A name of its own per use (a counter, not the line): unity batches put several files in one unit.
#define NS_READABLE_KEYS(Class, ...)                                                                                   \
  [[maybe_unused]] static const bool NS_READABLE_KEYS_CONCAT(nsReadableKeys_, __COUNTER__) =                           \
      NSRegisterReadableKeys<Class>({__VA_ARGS__})

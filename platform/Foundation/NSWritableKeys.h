#pragma once
// Writes by key: the members a class lets code outside it set, each through a typed setter the
// class registers beside its readable keys (NS_READABLE_KEYS). No address is handed out; a value
// is converted to the setter's type first, and one that does not convert is refused.

#include "NSObject.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// Sets the member registered as writable under `key` by the object's class or a superclass. NO,
// and nothing changes, for a key no class registered or a value that does not convert to the
// member's type. Never throws.
bool NSSetValueForKey(NSObject &object, const QString &key, const QVariant &value);

namespace NSKeyedWrites {
using Writer = std::function<bool(NSObject &, const QVariant &)>;
// A later registration of the same key replaces the earlier.
bool registerKeys(const std::type_info &type, std::vector<std::pair<QString, Writer>> writers);
// The writable keys of a class name (its own, not inherited).
QStringList keysOfClass(const QString &className);

// The value type a setter takes as its second parameter.
template <typename F> struct SetterValue : SetterValue<decltype(&F::operator())> {};
template <typename C, typename R, typename O, typename T> struct SetterValue<R (C::*)(O, T) const> {
  using type = std::decay_t<T>;
};
template <typename R, typename O, typename T> struct SetterValue<R (*)(O, T)> {
  using type = std::decay_t<T>;
};
} // namespace NSKeyedWrites

template <typename Class> struct NSWritableKey {
  const char *key;
  std::function<bool(Class &, const QVariant &)> write;
  template <typename F> NSWritableKey(const char *k, F f) : key(k) {
    using T = typename NSKeyedWrites::SetterValue<F>::type;
    write = [f](Class &object, const QVariant &value) {
      if constexpr (std::is_same_v<T, QVariant>) {
        f(object, value);
        return true;
      } else {
        QVariant converted = value;
        if (!converted.isValid() || !converted.convert(QMetaType::fromType<T>())) return false;
        f(object, converted.value<T>());
        return true;
      }
    };
  }
};

template <typename Class> bool NSRegisterWritableKeys(std::initializer_list<NSWritableKey<Class>> keys) {
  static_assert(std::is_base_of_v<NSObject, Class>, "writable keys belong to NSObject classes");
  std::vector<std::pair<QString, NSKeyedWrites::Writer>> writers;
  for (const auto &entry : keys) {
    auto write = entry.write;
    writers.emplace_back(QString::fromUtf8(entry.key), [write](NSObject &object, const QVariant &value) {
      auto *typed = dynamic_cast<Class *>(&object);
      return typed && write(*typed, value);
    });
  }
  return NSKeyedWrites::registerKeys(typeid(Class), std::move(writers));
}

// Next to a class (in its .cpp), e.g.
//   NS_WRITABLE_KEYS(QVGridView, {"_preventAutoScroll", [](QVGridView &v, bool on) { v.setPreventAutoScroll(on); }});
#define NS_WRITABLE_KEYS(Class, ...)                                                                                   \
  [[maybe_unused]] static const bool NS_READABLE_KEYS_CONCAT(nsWritableKeys_, __COUNTER__) =                           \
      NSRegisterWritableKeys<Class>({__VA_ARGS__})

#pragma once
// A dictionary that keeps its key objects themselves (shared, never copied), so objects whose
// identity matters (views, layers, annotations) can be keys. Keys compare by their own equality
// and hash (the object's address for shared pointers). Not thread-safe: one owner.

#include "Foundation/NSException.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

template <class Key, class Value> class AENoCopyDictionary {
public:
  AENoCopyDictionary() = default;
  explicit AENoCopyDictionary(std::size_t capacity) { m_dictionary.reserve(capacity); }

  // A missing value is refused (NSInvalidArgumentException); the dictionary stays as it was.
  void setObject(const Value &value, const Key &key) {
    if (isNil(value))
      NSException::raise(NSInvalidArgumentException,
                         QStringLiteral("Attempt to insert nil value into AENoCopyDictionary"));
    m_dictionary.insert_or_assign(key, value);
  }
  // A default (nil) value when the key is not there.
  Value objectForKey(const Key &key) const {
    auto it = m_dictionary.find(key);
    return it == m_dictionary.end() ? Value() : it->second;
  }
  void removeObjectForKey(const Key &key) { m_dictionary.erase(key); }
  void removeAllObjects() { m_dictionary.clear(); }
  std::size_t count() const { return m_dictionary.size(); }

  // Snapshots at the time of the call; enumerating them is safe while the dictionary changes.
  std::vector<Key> allKeys() const {
    std::vector<Key> keys;
    keys.reserve(m_dictionary.size());
    for (auto &[key, value] : m_dictionary)
      keys.push_back(key);
    return keys;
  }
  std::vector<Value> allValues() const {
    std::vector<Value> values;
    values.reserve(m_dictionary.size());
    for (auto &[key, value] : m_dictionary)
      values.push_back(value);
    return values;
  }
  // A new dictionary sharing the keys and values.
  AENoCopyDictionary mutableCopy() const { return *this; }

private:
  static bool isNil(const Value &value) {
    if constexpr (std::is_same_v<Value, QVariant>)
      return !value.isValid();
    else if constexpr (std::is_constructible_v<bool, Value>)
      return !static_cast<bool>(value);
    else
      return false;
  }

  std::unordered_map<Key, Value> m_dictionary;
};

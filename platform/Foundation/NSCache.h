#pragma once
// A thread-safe store of objects by key that lets go of entries on its own: beyond a count limit
// or a total-cost limit (0 = none) the least recently used go first, and an object whose
// discardable content was discarded leaves when it is next looked at. Objects are values: a null
// shared pointer (or an empty value) is "none".

#include "NSObjCRuntime.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

// Objects whose memory can be given back while they are cached. Access between begin and end keeps
// the content; outside it the owner may discard it.
class NSDiscardableContent {
public:
  virtual ~NSDiscardableContent() = default;
  // False when the content is already gone.
  virtual bool beginContentAccess() = 0;
  virtual void endContentAccess() = 0;
  virtual void discardContentIfPossible() = 0;
  virtual bool isContentDiscarded() const = 0;
};

namespace platform {
// The discardable face of a cached object, if it has one.
template <typename T> NSDiscardableContent *discardableContentOf(const T &object) {
  if constexpr (requires { object.get(); }) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<decltype(object.get())>>;
    if constexpr (std::is_base_of_v<NSDiscardableContent, Pointee>)
      return object.get();
    else if constexpr (std::is_polymorphic_v<Pointee>)
      return dynamic_cast<NSDiscardableContent *>(object.get());
  }
  return nullptr;
}
} // namespace platform

template <typename KeyType, typename ObjectType> class NSCache {
public:
  NSCache() = default;
  NSCache(const NSCache &) = delete;
  NSCache &operator=(const NSCache &) = delete;

  // The object, or an empty value when none; marks it most recently used.
  ObjectType objectForKey(const KeyType &key) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) return ObjectType();
    NSDiscardableContent *discardable = platform::discardableContentOf(found->object);
    if (discardable && m_evictsObjectsWithDiscardedContent && discardable->isContentDiscarded()) {
      removeLocked(found);
      return ObjectType();
    }
    m_recency.erase(found->stamp);
    found->stamp = ++m_lastStamp;
    m_recency.emplace(found->stamp, key);
    return found->object;
  }

  void setObject(ObjectType object, const KeyType &key, NSUInteger cost = 0) {
    std::lock_guard lock(m_mutex);
    if (const auto found = m_entries.find(key); found != m_entries.end()) removeLocked(found);
    const std::uint64_t stamp = ++m_lastStamp;
    m_entries.insert(key, Entry{std::move(object), cost, stamp});
    m_recency.emplace(stamp, key);
    m_totalCost += cost;
    evictLocked();
  }

  void removeObjectForKey(const KeyType &key) {
    std::lock_guard lock(m_mutex);
    if (const auto found = m_entries.find(key); found != m_entries.end()) removeLocked(found);
  }

  void removeAllObjects() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_recency.clear();
    m_totalCost = 0;
  }

  NSUInteger countLimit() const {
    std::lock_guard lock(m_mutex);
    return m_countLimit;
  }
  void setCountLimit(NSUInteger limit) {
    std::lock_guard lock(m_mutex);
    m_countLimit = limit;
    evictLocked();
  }
  NSUInteger totalCostLimit() const {
    std::lock_guard lock(m_mutex);
    return m_totalCostLimit;
  }
  void setTotalCostLimit(NSUInteger limit) {
    std::lock_guard lock(m_mutex);
    m_totalCostLimit = limit;
    evictLocked();
  }
  bool evictsObjectsWithDiscardedContent() const {
    std::lock_guard lock(m_mutex);
    return m_evictsObjectsWithDiscardedContent;
  }
  void setEvictsObjectsWithDiscardedContent(bool evicts) {
    std::lock_guard lock(m_mutex);
    m_evictsObjectsWithDiscardedContent = evicts;
  }
  QString name() const {
    std::lock_guard lock(m_mutex);
    return m_name;
  }
  void setName(const QString &name) {
    std::lock_guard lock(m_mutex);
    m_name = name;
  }

private:
  struct Entry {
    ObjectType object;
    NSUInteger cost = 0;
    std::uint64_t stamp = 0;
  };
  using Entries = QHash<KeyType, Entry>;

  void removeLocked(typename Entries::iterator found) {
    m_recency.erase(found->stamp);
    m_totalCost -= found->cost;
    m_entries.erase(found);
  }

  bool overLimits() const {
    return (m_countLimit > 0 && NSUInteger(m_entries.size()) > m_countLimit) ||
           (m_totalCostLimit > 0 && m_totalCost > m_totalCostLimit);
  }

  void evictLocked() {
    if (!overLimits()) return;
    // Entries whose content is already gone cost nothing to lose: they leave first.
    if (m_evictsObjectsWithDiscardedContent) {
      for (auto it = m_recency.begin(); it != m_recency.end() && overLimits();) {
        const auto found = m_entries.find((it++)->second);
        NSDiscardableContent *discardable = platform::discardableContentOf(found->object);
        if (discardable && discardable->isContentDiscarded()) removeLocked(found);
      }
    }
    while (overLimits() && !m_recency.empty()) {
      removeLocked(m_entries.find(m_recency.begin()->second));
    }
  }

  mutable std::mutex m_mutex;
  Entries m_entries;
  std::map<std::uint64_t, KeyType> m_recency; // least recently used first
  std::uint64_t m_lastStamp = 0;
  NSUInteger m_totalCost = 0;
  NSUInteger m_countLimit = 0;
  NSUInteger m_totalCostLimit = 0;
  bool m_evictsObjectsWithDiscardedContent = true;
  QString m_name;
};

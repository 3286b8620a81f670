#pragma once
// Objects in memory under string keys with a cost, bounded by a count limit and a total-cost limit
// (0 = none), evicting the least recently used first. Discardable objects are first asked to drop
// their content and are evicted only when they did. One lock guards every read and change, so any
// thread may call it. QVMemoryCache<T> is the typed face of the untyped store.

#include "Foundation/NSCache.h"
#include "Foundation/NSObjCRuntime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The record of one entry, linked into the cache's recency list.
class _QVMemoryCacheItem {
public:
  // A cost of 0 writes "Adding Cost Zero Cache Item: <key>" to the console log.
  _QVMemoryCacheItem(std::shared_ptr<void> item, NSDiscardableContent *discardable, const QString &key, uint32_t cost);
  _QVMemoryCacheItem(const _QVMemoryCacheItem &) = delete;
  _QVMemoryCacheItem &operator=(const _QVMemoryCacheItem &) = delete;

  const std::shared_ptr<void> &item() const { return m_item; }
  NSDiscardableContent *discardable() const { return m_discardable; }
  uint32_t cost() const { return m_cost; }
  const QString &key() const { return m_key; }
  bool conformsToProtocol() const { return m_discardable != nullptr; }
  QString description() const;

private:
  friend class QVMemoryCacheStore;
  std::shared_ptr<void> m_item;
  NSDiscardableContent *m_discardable = nullptr; // the same object, when it adopts the protocol
  uint32_t m_cost = 0;
  QString m_key;
  // Neighbours in the recency list; the map owns the records.
  _QVMemoryCacheItem *m_older = nullptr;
  _QVMemoryCacheItem *m_newer = nullptr;
};

class QVMemoryCacheStore {
public:
  QVMemoryCacheStore();
  virtual ~QVMemoryCacheStore() = default;
  QVMemoryCacheStore(const QVMemoryCacheStore &) = delete;
  QVMemoryCacheStore &operator=(const QVMemoryCacheStore &) = delete;

  // Keys must not be null ("Invalid parameter not satisfying: key != nil").
  void removeObjectForKey(const QString &key);
  // An empty prefix removes nothing.
  void removeObjectsForKeyWithPrefix(const QString &prefix);
  void removeAllObjects();
  // Evicts now, without waiting for the automatic check's 0.1-second gate.
  void checkLimitsAndEvictObjects();
  // NSNotFound when the key is absent.
  NSUInteger costForObjectWithKey(const QString &key);
  NSUInteger numberOfCachedItems();
  QStringList allKeys();
  // Read without the lock.
  uint32_t count() const { return m_count.load(std::memory_order_relaxed); }
  uint32_t totalCost() const { return m_totalCost.load(std::memory_order_relaxed); }
  QString description();

  uint32_t countLimit() const { return m_countLimit.load(); }
  void setCountLimit(uint32_t limit) { m_countLimit = limit; }
  uint32_t totalCostLimit() const { return m_totalCostLimit.load(); }
  void setTotalCostLimit(uint32_t limit) { m_totalCostLimit = limit; }
  QString name() const;
  void setName(const QString &name);
  bool evictsItemsWithDiscardedContent() const { return m_evictsItemsWithDiscardedContent.load(); }
  void setEvictsItemsWithDiscardedContent(bool evicts) { m_evictsItemsWithDiscardedContent = evicts; }

protected:
  std::shared_ptr<void> objectForKeyUntyped(const QString &key);
  void setObjectUntyped(std::shared_ptr<void> object, NSDiscardableContent *discardable, const QString &key,
                        uint32_t cost);
  // Told, with the cache locked, about each object about to be evicted; must not call back into
  // the cache.
  virtual void willEvictObject(const std::shared_ptr<void> &) {}

private:
  using Item = _QVMemoryCacheItem;
  struct KeyHash {
    size_t operator()(const QString &key) const noexcept { return qHash(key); }
  };
  // Node-based, so records keep their addresses while linked.
  using Items = std::unordered_map<QString, Item, KeyHash>;

  void link(Item &item);
  void unlink(Item &item);
  void setCounts(uint32_t count, uint32_t cost);
  void _removeItem(Items::iterator found);
  void _checkLimits();
  void _checkLimitsAndEvictObjects();
  bool _shouldRemoveIndex(Item &item);

  // Every member below is guarded by m_mutex; the counts are also read without it.
  std::mutex m_mutex;
  Items m_items;
  // Least recently used at the oldest end, each hit or store moved to the newest end.
  Item *m_oldest = nullptr;
  Item *m_newest = nullptr;
  std::atomic<uint32_t> m_count{0};
  std::atomic<uint32_t> m_totalCost{0};
  std::atomic<uint32_t> m_countLimit{0};
  std::atomic<uint32_t> m_totalCostLimit{0};
  std::atomic<bool> m_evictsItemsWithDiscardedContent{false};
  double m_lastCheckTime = 0.0;
  mutable std::mutex m_nameMutex;
  QString m_name;
};

template <typename T> class QVMemoryCache;

template <typename T> class QVMemoryCacheDelegate {
public:
  virtual ~QVMemoryCacheDelegate() = default;
  // Sent with the cache locked during eviction, never for removals; must not call into the cache.
  virtual void willEvictObject(QVMemoryCache<T> &cache, const std::shared_ptr<T> &object) = 0;
};

template <typename T> class QVMemoryCache : public QVMemoryCacheStore {
public:
  // Marks the entry most recently used.
  std::shared_ptr<T> objectForKey(const QString &key) { return std::static_pointer_cast<T>(objectForKeyUntyped(key)); }
  // Replaces an entry of the same key.
  void setObject(std::shared_ptr<T> object, const QString &key, uint32_t cost) {
    NSDiscardableContent *discardable = platform::discardableContentOf(object);
    setObjectUntyped(std::move(object), discardable, key, cost);
  }
  void setObject(std::shared_ptr<T> object, const QString &key) { setObject(std::move(object), key, 0); }

  std::weak_ptr<QVMemoryCacheDelegate<T>> delegate() const { return m_delegate; }
  void setDelegate(std::weak_ptr<QVMemoryCacheDelegate<T>> delegate) { m_delegate = std::move(delegate); }

protected:
  void willEvictObject(const std::shared_ptr<void> &object) override {
    if (auto delegate = m_delegate.lock()) delegate->willEvictObject(*this, std::static_pointer_cast<T>(object));
  }

private:
  std::weak_ptr<QVMemoryCacheDelegate<T>> m_delegate;
};

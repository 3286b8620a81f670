#pragma once
// Objects in memory under string keys with a cost, bounded by a count limit and a total-cost limit
// (0 = none), evicting the least recently used first. Discardable objects are first asked to drop
// their content and are evicted only when they did. One lock guards every read and change, so any
// thread may call it. QVMemoryCache<T> is the typed face of the untyped store.

#include "Foundation/NSCache.h"
#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// The record of one entry, linked into the cache's recency list. Records live in the cache's slot
// array and are reused once their entry goes.
class _QVMemoryCacheItem {
public:
  _QVMemoryCacheItem() = default;

  const std::shared_ptr<void> &item() const { return m_item; }
  NSDiscardableContent *discardable() const { return m_discardable; }
  uint32_t cost() const { return m_cost; }
  const QString &key() const { return m_key; }
  bool conformsToProtocol() const { return m_discardable != nullptr; }
  QString description() const;

private:
  friend class QVMemoryCacheStore;
  static constexpr uint32_t kNone = UINT32_MAX;
  // A cost of 0 writes "Adding Cost Zero Cache Item: <key>" to the console log.
  void fill(std::shared_ptr<void> item, NSDiscardableContent *discardable, const QString &key, uint32_t cost);

  std::shared_ptr<void> m_item;
  NSDiscardableContent *m_discardable = nullptr; // the same object, when it adopts the protocol
  uint32_t m_cost = 0;
  uint32_t m_hash = 0; // the key's, as the index keeps it
  QString m_key;
  // Neighbours in the recency list, as slots; kNone at the ends. A free slot's m_newer is the
  // next free one.
  uint32_t m_older = kNone;
  uint32_t m_newer = kNone;
};

// The store's lock, taken and given back inline with one atomic exchange each while nobody waits;
// a thread that waits sleeps on the lock's word.
class _QVMemoryCacheLock {
public:
  void lock() {
    uint32_t free = 0;
    if (m_state.compare_exchange_strong(free, kHeld, std::memory_order_acquire)) return;
    while (m_state.exchange(kWaited, std::memory_order_acquire) != 0)
      m_state.wait(kWaited, std::memory_order_relaxed);
  }
  void unlock() {
    if (m_state.exchange(0, std::memory_order_release) == kWaited) m_state.notify_one();
  }

private:
  static constexpr uint32_t kHeld = 1, kWaited = 2; // 0: free; kWaited: held, and a thread may wait
  std::atomic<uint32_t> m_state{0};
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
  static constexpr uint32_t kNone = Item::kNone;
  // Records sit in one array, not a node each: a store and an eviction allocate nothing once the
  // array has grown, and a walk over the recency list stays in that array. The index maps a key
  // to its slot by open addressing over (hash, slot) pairs: the key is kept once, in its record,
  // and an eviction or a growing index never hashes a key again. A few bytes an entry keep the
  // index in the processor's nearer caches.
  struct IndexEntry {
    uint32_t hash = 0;
    uint32_t slot = kNone; // kNone: empty
  };
  static constexpr std::size_t kNotIndexed = SIZE_MAX;

  uint32_t hashOf(const QString &key) const;
  // The index position of `key`, kNotIndexed when absent.
  std::size_t findKey(const QString &key, uint32_t hash) const;
  std::size_t findSlot(uint32_t slot) const;
  // Indexes a slot whose key is not indexed yet.
  void index(uint32_t hash, uint32_t slot);
  void unindex(std::size_t position);
  void link(uint32_t slot);
  void unlink(uint32_t slot);
  uint32_t takeSlot();
  // Unlinks the slot, empties it (releasing its object) and gives it back.
  void freeSlot(uint32_t slot);
  void setCounts(uint32_t count, uint32_t cost);
  void _removeItem(std::size_t position);
  void _checkLimits();
  void _checkLimitsAndEvictObjects();
  template <class Fits> void evictOldestUntil(Fits fits);
  bool _shouldRemoveIndex(Item &item);

  // Every member below is guarded by m_mutex; the counts are also read without it.
  _QVMemoryCacheLock m_mutex;
  const std::size_t m_seed;        // the keys' hash seed, set once
  std::vector<IndexEntry> m_index; // a power of two long, at most half full; empty at first
  uint32_t m_indexed = 0;
  std::vector<Item> m_slots;
  uint32_t m_free = kNone; // the first free slot
  // Least recently used at the oldest end, each hit or store moved to the newest end.
  uint32_t m_oldest = kNone;
  uint32_t m_newest = kNone;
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

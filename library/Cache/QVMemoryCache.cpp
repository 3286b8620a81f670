#include "Cache/QVMemoryCache.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Logging/QVLogger.h"

#include <QHashFunctions>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

[[noreturn]] Q_DECL_COLD_FUNCTION void raiseNullKey() {
  NSException::raise(NSInternalInconsistencyException,
                     QStringLiteral("Invalid parameter not satisfying: %1").arg(QLatin1String("key != nil")));
}

inline void requireKey(const QString &key) {
  if (key.isNull()) [[unlikely]]
    raiseNullKey();
}

} // namespace

void _QVMemoryCacheItem::fill(std::shared_ptr<void> item, NSDiscardableContent *discardable, const QString &key,
                              uint32_t cost) {
  m_item = std::move(item);
  m_discardable = discardable;
  m_cost = cost;
  m_key = key;
  if (cost == 0) NSLogString(QStringLiteral("Adding Cost Zero Cache Item: %1").arg(key));
}

QString _QVMemoryCacheItem::description() const {
  return QStringLiteral("<_QVMemoryCacheItem: %1>; Item: %2; Cost: %3; Key: %4; Conforms: %5")
      .arg(QVLogAddress(this), QVLogAddress(m_item.get()))
      .arg(m_cost)
      .arg(m_key)
      .arg(conformsToProtocol() ? 1 : 0);
}

QVMemoryCacheStore::QVMemoryCacheStore() : m_seed(QHashSeed::globalSeed()), m_lastCheckTime(NSClock::now()) {}

uint32_t QVMemoryCacheStore::hashOf(const QString &key) const {
  const std::size_t h = qHash(key, m_seed);
  return uint32_t(h ^ (h >> 32));
}

std::size_t QVMemoryCacheStore::findKey(const QString &key, uint32_t hash) const {
  if (m_index.empty()) return kNotIndexed;
  const std::size_t mask = m_index.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const IndexEntry &entry = m_index[at];
    if (entry.slot == kNone) return kNotIndexed;
    if (entry.hash != hash) continue;
    // Callers mostly hand in the very key they stored: the same characters need no comparing.
    const QString &stored = m_slots[entry.slot].m_key;
    if (stored.size() == key.size() && (stored.constData() == key.constData() || QStringView(stored) == key)) return at;
  }
}

std::size_t QVMemoryCacheStore::findSlot(uint32_t slot) const {
  const std::size_t mask = m_index.size() - 1;
  std::size_t at = m_slots[slot].m_hash & mask;
  while (m_index[at].slot != slot)
    at = (at + 1) & mask;
  return at;
}

void QVMemoryCacheStore::index(uint32_t hash, uint32_t slot) {
  if ((std::size_t(m_indexed) + 1) * 2 > m_index.size()) {
    std::vector<IndexEntry> old(std::max<std::size_t>(16, m_index.size() * 2));
    old.swap(m_index);
    const std::size_t mask = m_index.size() - 1;
    for (const IndexEntry &entry : old) {
      if (entry.slot == kNone) continue;
      std::size_t at = entry.hash & mask;
      while (m_index[at].slot != kNone)
        at = (at + 1) & mask;
      m_index[at] = entry;
    }
  }
  const std::size_t mask = m_index.size() - 1;
  std::size_t at = hash & mask;
  while (m_index[at].slot != kNone)
    at = (at + 1) & mask;
  m_index[at] = {hash, slot};
  ++m_indexed;
}

void QVMemoryCacheStore::unindex(std::size_t position) {
  // Later entries of the run move back into the hole unless that would put them before their
  // home position: every entry stays reachable from its home without gaps.
  const std::size_t mask = m_index.size() - 1;
  std::size_t hole = position;
  for (std::size_t at = (position + 1) & mask; m_index[at].slot != kNone; at = (at + 1) & mask) {
    const std::size_t home = m_index[at].hash & mask;
    if (((at - home) & mask) >= ((at - hole) & mask)) {
      m_index[hole] = m_index[at];
      hole = at;
    }
  }
  m_index[hole] = IndexEntry{};
  --m_indexed;
}

void QVMemoryCacheStore::link(uint32_t slot) {
  Item &item = m_slots[slot];
  item.m_older = m_newest;
  item.m_newer = kNone;
  if (m_newest != kNone) {
    m_slots[m_newest].m_newer = slot;
  } else {
    m_oldest = slot;
  }
  m_newest = slot;
}

void QVMemoryCacheStore::unlink(uint32_t slot) {
  Item &item = m_slots[slot];
  (item.m_older != kNone ? m_slots[item.m_older].m_newer : m_oldest) = item.m_newer;
  (item.m_newer != kNone ? m_slots[item.m_newer].m_older : m_newest) = item.m_older;
  item.m_older = item.m_newer = kNone;
}

uint32_t QVMemoryCacheStore::takeSlot() {
  if (m_free == kNone) {
    m_slots.emplace_back();
    return uint32_t(m_slots.size() - 1);
  }
  const uint32_t slot = m_free;
  m_free = m_slots[slot].m_newer;
  m_slots[slot].m_newer = kNone;
  return slot;
}

void QVMemoryCacheStore::freeSlot(uint32_t slot) {
  unlink(slot);
  Item &item = m_slots[slot];
  item.m_item.reset();
  item.m_discardable = nullptr;
  item.m_key = QString();
  item.m_newer = m_free;
  m_free = slot;
}

void QVMemoryCacheStore::setCounts(uint32_t count, uint32_t cost) {
  m_count.store(count, std::memory_order_relaxed);
  m_totalCost.store(cost, std::memory_order_relaxed);
}

std::shared_ptr<void> QVMemoryCacheStore::objectForKeyUntyped(const QString &key) {
  requireKey(key);
  const uint32_t hash = hashOf(key);
  std::lock_guard lock(m_mutex);
  const std::size_t found = findKey(key, hash);
  if (found == kNotIndexed) return nullptr;
  const uint32_t slot = m_index[found].slot;
  if (m_newest != slot) {
    unlink(slot);
    link(slot);
  }
  return m_slots[slot].m_item;
}

void QVMemoryCacheStore::setObjectUntyped(std::shared_ptr<void> object, NSDiscardableContent *discardable,
                                          const QString &key, uint32_t cost) {
  requireKey(key);
  const uint32_t hash = hashOf(key);
  std::shared_ptr<void> replaced; // released after the lock
  std::lock_guard lock(m_mutex);
  const std::size_t found = findKey(key, hash);
  if (found == kNotIndexed) {
    const uint32_t slot = takeSlot();
    m_slots[slot].fill(std::move(object), discardable, key, cost);
    m_slots[slot].m_hash = hash;
    index(hash, slot);
    setCounts(count() + 1, totalCost() + cost);
    link(slot);
  } else {
    // A replacement: the key's record takes the new object and cost and becomes the most recent.
    const uint32_t slot = m_index[found].slot;
    Item &item = m_slots[slot];
    if (cost == 0) NSLogString(QStringLiteral("Adding Cost Zero Cache Item: %1").arg(key));
    setCounts(count(), totalCost() - std::min(item.m_cost, totalCost()) + cost);
    replaced = std::exchange(item.m_item, std::move(object));
    item.m_discardable = discardable;
    item.m_cost = cost;
    unlink(slot);
    link(slot);
  }
  _checkLimits();
}

void QVMemoryCacheStore::_removeItem(std::size_t position) {
  const uint32_t slot = m_index[position].slot;
  setCounts(count() - 1, totalCost() - std::min(m_slots[slot].m_cost, totalCost()));
  unindex(position);
  freeSlot(slot);
}

void QVMemoryCacheStore::removeObjectForKey(const QString &key) {
  requireKey(key);
  const uint32_t hash = hashOf(key);
  std::lock_guard lock(m_mutex);
  const std::size_t found = findKey(key, hash);
  if (found != kNotIndexed) _removeItem(found);
}

void QVMemoryCacheStore::removeObjectsForKeyWithPrefix(const QString &prefix) {
  if (prefix.isEmpty()) return;
  std::lock_guard lock(m_mutex);
  for (uint32_t slot = m_oldest; slot != kNone;) {
    const uint32_t newer = m_slots[slot].m_newer;
    if (m_slots[slot].m_key.startsWith(prefix)) _removeItem(findSlot(slot));
    slot = newer;
  }
}

void QVMemoryCacheStore::removeAllObjects() {
  std::lock_guard lock(m_mutex);
  setCounts(0, 0);
  m_oldest = m_newest = m_free = kNone;
  m_index.clear();
  m_indexed = 0;
  m_slots.clear();
}

void QVMemoryCacheStore::checkLimitsAndEvictObjects() {
  std::lock_guard lock(m_mutex);
  _checkLimitsAndEvictObjects();
}

void QVMemoryCacheStore::_checkLimits() {
  const uint32_t countLimit = m_countLimit.load();
  const uint32_t costLimit = m_totalCostLimit.load();
  const bool overCount = countLimit != 0 && count() > countLimit;
  const bool overCost = costLimit != 0 && totalCost() > costLimit;
  if (!overCount && !overCost) return;
  const double now = NSClock::now();
  if (now - m_lastCheckTime <= 0.1) return;
  m_lastCheckTime = now;
  _checkLimitsAndEvictObjects();
}

// From the least recently used on; content that could not be discarded keeps its place.
template <class Fits> void QVMemoryCacheStore::evictOldestUntil(Fits fits) {
  for (uint32_t slot = m_oldest; slot != kNone;) {
    const uint32_t newer = m_slots[slot].m_newer;
    if (_shouldRemoveIndex(m_slots[slot])) {
      unindex(findSlot(slot));
      freeSlot(slot);
    }
    if (fits()) break;
    slot = newer;
  }
}

void QVMemoryCacheStore::_checkLimitsAndEvictObjects() {
  const uint32_t costLimit = m_totalCostLimit.load();
  if (costLimit != 0 && totalCost() > costLimit) evictOldestUntil([&] { return totalCost() <= costLimit; });
  const uint32_t countLimit = m_countLimit.load();
  if (countLimit != 0 && count() > countLimit) evictOldestUntil([&] { return count() <= countLimit; });
}

bool QVMemoryCacheStore::_shouldRemoveIndex(Item &item) {
  if (NSDiscardableContent *discardable = item.discardable()) {
    discardable->discardContentIfPossible();
    if (!discardable->isContentDiscarded()) return false;
  }
  willEvictObject(item.item());
  setCounts(count() - 1, totalCost() - std::min(item.cost(), totalCost()));
  return true;
}

NSUInteger QVMemoryCacheStore::costForObjectWithKey(const QString &key) {
  const uint32_t hash = hashOf(key);
  std::lock_guard lock(m_mutex);
  const std::size_t found = findKey(key, hash);
  return found == kNotIndexed ? NSNotFound : NSUInteger(m_slots[m_index[found].slot].cost());
}

NSUInteger QVMemoryCacheStore::numberOfCachedItems() {
  std::lock_guard lock(m_mutex);
  return NSUInteger(m_indexed);
}

QStringList QVMemoryCacheStore::allKeys() {
  std::lock_guard lock(m_mutex);
  QStringList keys;
  keys.reserve(qsizetype(m_indexed));
  for (uint32_t slot = m_oldest; slot != kNone; slot = m_slots[slot].m_newer)
    keys << m_slots[slot].m_key;
  return keys;
}

QString QVMemoryCacheStore::name() const {
  std::lock_guard lock(m_nameMutex);
  return m_name;
}

void QVMemoryCacheStore::setName(const QString &name) {
  std::lock_guard lock(m_nameMutex);
  m_name = name;
}

QString QVMemoryCacheStore::description() {
  std::lock_guard lock(m_mutex);
  QStringList items;
  for (uint32_t slot = m_oldest; slot != kNone; slot = m_slots[slot].m_newer)
    items << QStringLiteral("%1 = %2").arg(m_slots[slot].m_key, m_slots[slot].description());
  return QStringLiteral("<QVMemoryCache: %1>; Item Dictionary Count: %2; Item Array Count: %3; Internal Count: %4; "
                        "Count Limit: %5; Current Cost: %6; Cost Limit: %7; Items: {%8}")
      .arg(QVLogAddress(this))
      .arg(m_indexed)
      .arg(m_indexed)
      .arg(count())
      .arg(m_countLimit.load())
      .arg(totalCost())
      .arg(m_totalCostLimit.load())
      .arg(items.join(QStringLiteral("; ")));
}

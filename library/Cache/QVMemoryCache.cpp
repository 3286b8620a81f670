#include "Cache/QVMemoryCache.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Logging/QVLogger.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

void requireKey(const QString &key) {
  if (key.isNull()) {
    NSException::raise(NSInternalInconsistencyException,
                       QStringLiteral("Invalid parameter not satisfying: %1").arg(QLatin1String("key != nil")));
  }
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

QVMemoryCacheStore::QVMemoryCacheStore() : m_lastCheckTime(NSClock::now()) {}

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
  std::lock_guard lock(m_mutex);
  const auto found = m_index.constFind(key);
  if (found == m_index.constEnd()) return nullptr;
  const uint32_t slot = found.value().value;
  if (m_newest != slot) {
    unlink(slot);
    link(slot);
  }
  return m_slots[slot].m_item;
}

void QVMemoryCacheStore::setObjectUntyped(std::shared_ptr<void> object, NSDiscardableContent *discardable,
                                          const QString &key, uint32_t cost) {
  requireKey(key);
  std::shared_ptr<void> replaced; // released after the lock
  std::lock_guard lock(m_mutex);
  uint32_t &indexed = m_index[key].value; // one lookup, adding the key when it is new
  if (indexed == kNone) {
    const uint32_t slot = takeSlot();
    indexed = slot;
    m_slots[slot].fill(std::move(object), discardable, key, cost);
    setCounts(count() + 1, totalCost() + cost);
    link(slot);
  } else {
    // A replacement: the key's record takes the new object and cost and becomes the most recent.
    const uint32_t slot = indexed;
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

void QVMemoryCacheStore::_removeItem(Index::iterator found) {
  const uint32_t slot = found.value().value;
  setCounts(count() - 1, totalCost() - std::min(m_slots[slot].m_cost, totalCost()));
  m_index.erase(found);
  freeSlot(slot);
}

void QVMemoryCacheStore::removeObjectForKey(const QString &key) {
  requireKey(key);
  std::lock_guard lock(m_mutex);
  const auto found = m_index.find(key);
  if (found != m_index.end()) _removeItem(found);
}

void QVMemoryCacheStore::removeObjectsForKeyWithPrefix(const QString &prefix) {
  if (prefix.isEmpty()) return;
  std::lock_guard lock(m_mutex);
  for (auto it = m_index.begin(); it != m_index.end();) {
    if (it.key().startsWith(prefix)) {
      const uint32_t slot = it.value().value;
      setCounts(count() - 1, totalCost() - std::min(m_slots[slot].m_cost, totalCost()));
      it = m_index.erase(it);
      freeSlot(slot);
    } else {
      ++it;
    }
  }
}

void QVMemoryCacheStore::removeAllObjects() {
  std::lock_guard lock(m_mutex);
  setCounts(0, 0);
  m_oldest = m_newest = m_free = kNone;
  m_index.clear();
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
      m_index.remove(m_slots[slot].m_key);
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
  std::lock_guard lock(m_mutex);
  const auto found = m_index.constFind(key);
  return found == m_index.constEnd() ? NSNotFound : NSUInteger(m_slots[found.value().value].cost());
}

NSUInteger QVMemoryCacheStore::numberOfCachedItems() {
  std::lock_guard lock(m_mutex);
  return NSUInteger(m_index.size());
}

QStringList QVMemoryCacheStore::allKeys() {
  std::lock_guard lock(m_mutex);
  return m_index.keys();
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
  for (auto it = m_index.constBegin(); it != m_index.constEnd(); ++it)
    items << QStringLiteral("%1 = %2").arg(it.key(), m_slots[it.value().value].description());
  return QStringLiteral("<QVMemoryCache: %1>; Item Dictionary Count: %2; Item Array Count: %3; Internal Count: %4; "
                        "Count Limit: %5; Current Cost: %6; Cost Limit: %7; Items: {%8}")
      .arg(QVLogAddress(this))
      .arg(m_index.size())
      .arg(m_index.size())
      .arg(count())
      .arg(m_countLimit.load())
      .arg(totalCost())
      .arg(m_totalCostLimit.load())
      .arg(items.join(QStringLiteral("; ")));
}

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

_QVMemoryCacheItem::_QVMemoryCacheItem(std::shared_ptr<void> item, NSDiscardableContent *discardable,
                                       const QString &key, uint32_t cost)
    : m_item(std::move(item)), m_discardable(discardable), m_cost(cost), m_key(key) {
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

void QVMemoryCacheStore::link(Item &item) {
  item.m_older = m_newest;
  item.m_newer = nullptr;
  if (m_newest) {
    m_newest->m_newer = &item;
  } else {
    m_oldest = &item;
  }
  m_newest = &item;
}

void QVMemoryCacheStore::unlink(Item &item) {
  (item.m_older ? item.m_older->m_newer : m_oldest) = item.m_newer;
  (item.m_newer ? item.m_newer->m_older : m_newest) = item.m_older;
  item.m_older = item.m_newer = nullptr;
}

void QVMemoryCacheStore::setCounts(uint32_t count, uint32_t cost) {
  m_count.store(count, std::memory_order_relaxed);
  m_totalCost.store(cost, std::memory_order_relaxed);
}

std::shared_ptr<void> QVMemoryCacheStore::objectForKeyUntyped(const QString &key) {
  requireKey(key);
  std::lock_guard lock(m_mutex);
  const auto found = m_items.find(key);
  if (found == m_items.end()) return nullptr;
  Item &item = found->second;
  if (m_newest != &item) {
    unlink(item);
    link(item);
  }
  return item.m_item;
}

void QVMemoryCacheStore::setObjectUntyped(std::shared_ptr<void> object, NSDiscardableContent *discardable,
                                          const QString &key, uint32_t cost) {
  requireKey(key);
  std::shared_ptr<void> replaced; // released after the lock
  std::lock_guard lock(m_mutex);
  const auto [found, inserted] = m_items.try_emplace(key, std::move(object), discardable, key, cost);
  Item &item = found->second;
  if (inserted) {
    setCounts(count() + 1, totalCost() + cost);
  } else {
    // A replacement: the key's record takes the new object and cost and becomes the most recent.
    if (cost == 0) NSLogString(QStringLiteral("Adding Cost Zero Cache Item: %1").arg(key));
    setCounts(count(), totalCost() - std::min(item.m_cost, totalCost()) + cost);
    replaced = std::exchange(item.m_item, std::move(object));
    item.m_discardable = discardable;
    item.m_cost = cost;
    unlink(item);
  }
  link(item);
  _checkLimits();
}

void QVMemoryCacheStore::_removeItem(Items::iterator found) {
  Item &item = found->second;
  setCounts(count() - 1, totalCost() - std::min(item.m_cost, totalCost()));
  unlink(item);
  m_items.erase(found);
}

void QVMemoryCacheStore::removeObjectForKey(const QString &key) {
  requireKey(key);
  std::lock_guard lock(m_mutex);
  const auto found = m_items.find(key);
  if (found != m_items.end()) _removeItem(found);
}

void QVMemoryCacheStore::removeObjectsForKeyWithPrefix(const QString &prefix) {
  if (prefix.isEmpty()) return;
  std::lock_guard lock(m_mutex);
  for (auto it = m_items.begin(); it != m_items.end();) {
    const auto next = std::next(it);
    if (it->first.startsWith(prefix)) _removeItem(it);
    it = next;
  }
}

void QVMemoryCacheStore::removeAllObjects() {
  std::lock_guard lock(m_mutex);
  setCounts(0, 0);
  m_oldest = m_newest = nullptr;
  m_items.clear();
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

void QVMemoryCacheStore::_checkLimitsAndEvictObjects() {
  // From the least recently used on; content that could not be discarded keeps its place.
  const auto walk = [this](const std::function<bool()> &fits) {
    for (Item *item = m_oldest; item;) {
      Item *const newer = item->m_newer;
      if (_shouldRemoveIndex(*item)) {
        unlink(*item);
        const QString key = item->m_key; // not a reference into the record being erased
        m_items.erase(key);
      }
      if (fits()) break;
      item = newer;
    }
  };
  const uint32_t costLimit = m_totalCostLimit.load();
  if (costLimit != 0 && totalCost() > costLimit) walk([&] { return totalCost() <= costLimit; });
  const uint32_t countLimit = m_countLimit.load();
  if (countLimit != 0 && count() > countLimit) walk([&] { return count() <= countLimit; });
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
  const auto found = m_items.find(key);
  return found == m_items.end() ? NSNotFound : NSUInteger(found->second.cost());
}

NSUInteger QVMemoryCacheStore::numberOfCachedItems() {
  std::lock_guard lock(m_mutex);
  return m_items.size();
}

QStringList QVMemoryCacheStore::allKeys() {
  std::lock_guard lock(m_mutex);
  QStringList keys;
  keys.reserve(qsizetype(m_items.size()));
  for (const auto &entry : m_items)
    keys << entry.first;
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
  for (const auto &entry : m_items)
    items << QStringLiteral("%1 = %2").arg(entry.first, entry.second.description());
  return QStringLiteral("<QVMemoryCache: %1>; Item Dictionary Count: %2; Item Array Count: %3; Internal Count: %4; "
                        "Count Limit: %5; Current Cost: %6; Cost Limit: %7; Items: {%8}")
      .arg(QVLogAddress(this))
      .arg(m_items.size())
      .arg(m_items.size())
      .arg(count())
      .arg(m_countLimit.load())
      .arg(totalCost())
      .arg(m_totalCostLimit.load())
      .arg(items.join(QStringLiteral("; ")));
}

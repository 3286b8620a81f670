#include "Cache/QVMemoryCache.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"

#include <algorithm>
#include <cmath>

namespace {

void requireKey(const QString &key) {
  if (key.isNull()) {
    NSException::raise(NSInternalInconsistencyException,
                       QStringLiteral("Invalid parameter not satisfying: %1").arg(QLatin1String("key != nil")));
  }
}

QString address(const void *pointer) { return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16); }

} // namespace

std::shared_ptr<_QVMemoryCacheItem> _QVMemoryCacheItem::cacheItemWithItem(std::shared_ptr<void> item,
                                                                          NSDiscardableContent *discardable,
                                                                          const QString &key, uint32_t cost) {
  auto record = std::make_shared<_QVMemoryCacheItem>();
  record->m_item = std::move(item);
  record->m_discardable = discardable;
  record->m_key = key;
  record->m_cost = cost;
  if (cost == 0) NSLogString(QStringLiteral("Adding Cost Zero Cache Item: %1").arg(key));
  return record;
}

QString _QVMemoryCacheItem::description() const {
  return QStringLiteral("<_QVMemoryCacheItem: %1>; Item: %2; Cost: %3; Key: %4; Conforms: %5")
      .arg(address(this), address(m_item.get()))
      .arg(m_cost)
      .arg(m_key)
      .arg(conformsToProtocol() ? 1 : 0);
}

QVMemoryCacheStore::QVMemoryCacheStore() : m_lastCheckTime(NSClock::now()) {}

uint64_t QVMemoryCacheStore::nextTimeStamp() {
  // The monotonic clock in nanoseconds, nudged so that every stamp is larger than the one before
  // (the virtual clock of the tests stands still), which keeps the recency array sorted.
  const auto now = uint64_t(std::llround(NSClock::monotonicNow() * 1e9));
  m_lastTimeStamp = std::max(m_lastTimeStamp + 1, now);
  return m_lastTimeStamp;
}

QVMemoryCacheStore::Recency::iterator QVMemoryCacheStore::findItem(const Item &item, const char *function) {
  const auto found = m_itemsArray.find(item->timeStamp());
  if (found != m_itemsArray.end() && found->second == item) return found;
  if (function) NSLogString(QStringLiteral("%1 Initial Object mismatch").arg(QLatin1String(function)));
  return std::find_if(m_itemsArray.begin(), m_itemsArray.end(),
                      [&](const auto &entry) { return entry.second == item; });
}

std::shared_ptr<void> QVMemoryCacheStore::objectForKeyUntyped(const QString &key) {
  requireKey(key);
  std::shared_ptr<void> object;
  dispatch_sync(m_queue, [&] {
    const Item item = m_items.value(key);
    if (!item) return;
    const char *function = "-[QVMemoryCache objectForKey:]";
    const auto found = findItem(item, function);
    if (found == m_itemsArray.end()) {
      NSLogString(QStringLiteral("%1 Complete Object mismatch").arg(QLatin1String(function)));
      m_items.remove(key);
      return;
    }
    m_itemsArray.erase(found);
    item->setTimeStamp(nextTimeStamp());
    m_itemsArray.emplace(item->timeStamp(), item);
    object = item->item();
  });
  return object;
}

void QVMemoryCacheStore::setObjectUntyped(std::shared_ptr<void> object, NSDiscardableContent *discardable,
                                          const QString &key, uint32_t cost) {
  requireKey(key);
  const Item item = _QVMemoryCacheItem::cacheItemWithItem(std::move(object), discardable, key, cost);
  dispatch_sync(m_queue, [&] { _addItem(item, key); });
}

void QVMemoryCacheStore::_addItem(const Item &item, const QString &key) {
  if (m_items.contains(key)) _removeObjectForKey(key);
  item->setTimeStamp(nextTimeStamp());
  m_items.insert(key, item);
  m_itemsArray.emplace(item->timeStamp(), item);
  m_count += 1;
  if (item->cost() != 0) m_totalCost += item->cost();
  _checkLimits();
}

void QVMemoryCacheStore::_removeObjectForKey(const QString &key) {
  requireKey(key);
  const Item item = m_items.value(key);
  if (!item) return;
  m_count -= 1;
  m_totalCost -= std::min(item->cost(), m_totalCost.load());
  m_items.remove(key);
  const auto found = findItem(item, nullptr);
  if (found != m_itemsArray.end()) m_itemsArray.erase(found);
}

void QVMemoryCacheStore::removeObjectForKey(const QString &key) {
  requireKey(key);
  dispatch_sync(m_queue, [&] { _removeObjectForKey(key); });
}

void QVMemoryCacheStore::removeObjectsForKeyWithPrefix(const QString &prefix) {
  if (prefix.isEmpty()) return;
  dispatch_sync(m_queue, [&] {
    const QStringList keys = m_items.keys();
    for (const QString &key : keys) {
      if (key.startsWith(prefix)) _removeObjectForKey(key);
    }
  });
}

void QVMemoryCacheStore::removeAllObjects() {
  dispatch_sync(m_queue, [&] {
    m_count = 0;
    m_totalCost = 0;
    m_items.clear();
    m_itemsArray.clear();
  });
}

void QVMemoryCacheStore::checkLimitsAndEvictObjects() {
  dispatch_sync(m_queue, [&] { _checkLimitsAndEvictObjects(); });
}

void QVMemoryCacheStore::_checkLimits() {
  const double now = NSClock::now();
  if (now - m_lastCheckTime <= 0.1) return;
  const uint32_t countLimit = m_countLimit.load();
  const uint32_t costLimit = m_totalCostLimit.load();
  const bool overCount = countLimit != 0 && m_count.load() > countLimit;
  const bool overCost = costLimit != 0 && m_totalCost.load() > costLimit;
  if (!overCount && !overCost) return;
  m_lastCheckTime = now;
  _checkLimitsAndEvictObjects();
}

void QVMemoryCacheStore::_checkLimitsAndEvictObjects() {
  const auto walk = [this](const std::function<bool()> &fits) {
    std::vector<Recency::iterator> noted;
    for (auto it = m_itemsArray.begin(); it != m_itemsArray.end(); ++it) {
      if (_shouldRemoveIndex(it->second)) noted.push_back(it);
      if (fits()) break;
    }
    // Noted records leave the recency order only after the walk.
    for (const auto &it : noted)
      m_itemsArray.erase(it);
  };
  const uint32_t costLimit = m_totalCostLimit.load();
  if (costLimit != 0 && m_totalCost.load() > costLimit) walk([&] { return m_totalCost.load() <= costLimit; });
  const uint32_t countLimit = m_countLimit.load();
  if (countLimit != 0 && m_count.load() > countLimit) walk([&] { return m_count.load() <= countLimit; });
}

bool QVMemoryCacheStore::_shouldRemoveIndex(const Item &item) {
  if (NSDiscardableContent *discardable = item->discardable()) {
    discardable->discardContentIfPossible();
    if (!discardable->isContentDiscarded()) return false;
  }
  willEvictObject(item->item());
  m_totalCost -= std::min(item->cost(), m_totalCost.load());
  m_count -= 1;
  m_items.remove(item->key());
  return true;
}

NSUInteger QVMemoryCacheStore::costForObjectWithKey(const QString &key) {
  NSUInteger cost = NSNotFound;
  dispatch_sync(m_queue, [&] {
    if (const Item item = m_items.value(key)) cost = item->cost();
  });
  return cost;
}

NSUInteger QVMemoryCacheStore::numberOfCachedItems() {
  NSUInteger n = 0;
  dispatch_sync(m_queue, [&] { n = m_itemsArray.size(); });
  return n;
}

QStringList QVMemoryCacheStore::allKeys() {
  QStringList keys;
  dispatch_sync(m_queue, [&] { keys = m_items.keys(); });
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
  QString text;
  dispatch_sync(m_queue, [&] {
    QStringList items;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
      items << QStringLiteral("%1 = %2").arg(it.key(), it.value()->description());
    }
    text = QStringLiteral("<QVMemoryCache: %1>; Item Dictionary Count: %2; Item Array Count: %3; Internal Count: %4; "
                          "Count Limit: %5; Current Cost: %6; Cost Limit: %7; Items: {%8}")
               .arg(address(this))
               .arg(m_items.size())
               .arg(m_itemsArray.size())
               .arg(m_count.load())
               .arg(m_countLimit.load())
               .arg(m_totalCost.load())
               .arg(m_totalCostLimit.load())
               .arg(items.join(QStringLiteral("; ")));
  });
  return text;
}

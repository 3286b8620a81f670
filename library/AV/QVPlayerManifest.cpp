#include "AV/QVPlayerManifest.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSObjCRuntime.h"

#include <typeinfo>

QVPlayerManifestPtr QVPlayerManifest::manifestWithItems(std::vector<QVMediaItemPtr> items) {
  return std::make_shared<QVPlayerManifest>(std::move(items));
}

QVMediaItemPtr QVPlayerManifest::currentItem() const {
  return m_currentIndex < m_items.size() ? m_items[m_currentIndex] : nullptr;
}

void QVPlayerManifest::setCurrentItem(const QVMediaItemPtr &item) {
  const int index = indexOfObject(item);
  if (index >= 0) m_currentIndex = unsigned(index);
}

void QVPlayerManifest::setCurrentIndex(unsigned index) {
  if (index >= m_items.size()) {
    // A caller's mistake: refused and said, the list goes on as it was.
    NSLog(QStringLiteral("Invalid parameter not satisfying: %@ (index %@ of %@)"),
          QStringLiteral("currentIndex < [_items count]"), QString::number(index), QString::number(m_items.size()));
    return;
  }
  m_currentIndex = index;
}

QVMediaItemPtr QVPlayerManifest::nextItem() {
  if (m_currentIndex + 1 >= m_items.size()) return nullptr;
  ++m_currentIndex;
  return currentItem();
}

QVMediaItemPtr QVPlayerManifest::nextItemUserDriven(bool) { return nextItem(); }

QVMediaItemPtr QVPlayerManifest::previousItem() {
  if (m_currentIndex == 0) return nullptr;
  --m_currentIndex;
  return currentItem();
}

int QVPlayerManifest::indexOfObject(const QVMediaItemPtr &item) const {
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (QVMediaItemsEqual(m_items[i], item)) return int(i);
  return -1;
}

std::vector<QVMediaItemPtr> QVPlayerManifest::remainingItems() const {
  if (m_currentIndex >= m_items.size()) return {};
  return {m_items.begin() + m_currentIndex, m_items.end()};
}

bool QVPlayerManifest::isEqual(const QVPlayerManifest &other) const {
  if (other.m_items.size() != m_items.size() || other.m_currentIndex != m_currentIndex) return false;
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (!QVMediaItemsEqual(m_items[i], other.m_items[i])) return false;
  return true;
}

std::size_t QVPlayerManifest::hash() const {
  // Order counts, as it does for equality.
  std::size_t h = 0;
  for (const auto &item : m_items)
    h = h * 31 + (item ? item->hash() : 0);
  return h + m_currentIndex;
}

QString QVPlayerManifest::description() const {
  return QStringLiteral("<%1 %2> count:%3 currentIndex:%4")
      .arg(NSClassNameFromTypeInfo(typeid(*this)))
      .arg(QStringLiteral("0x") + QString::number(quintptr(this), 16))
      .arg(m_items.size())
      .arg(m_currentIndex);
}

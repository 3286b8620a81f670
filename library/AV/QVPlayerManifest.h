#pragma once
// An ordered list of media items with a current one, stepped through by the manifest player.

#include "AV/QVMediaItem.h"

#include <QString>

#include <memory>
#include <vector>

class QVPlayerManifest;
using QVPlayerManifestPtr = std::shared_ptr<QVPlayerManifest>;

class QVPlayerManifest {
public:
  static QVPlayerManifestPtr manifestWithItems(std::vector<QVMediaItemPtr> items);
  explicit QVPlayerManifest(std::vector<QVMediaItemPtr> items) : m_items(std::move(items)) {}
  virtual ~QVPlayerManifest() = default;

  const std::vector<QVMediaItemPtr> &items() const { return m_items; }
  // Null without items.
  QVMediaItemPtr currentItem() const;
  // Moves to the item when it is in the list; does nothing otherwise.
  void setCurrentItem(const QVMediaItemPtr &item);
  unsigned currentIndex() const { return m_currentIndex; }
  // An index not below the count is refused (logged) and not stored.
  void setCurrentIndex(unsigned index);

  // The next (previous) item, made current; null at the end (start), the index unchanged.
  QVMediaItemPtr nextItem();
  QVMediaItemPtr nextItemUserDriven(bool userDriven);
  QVMediaItemPtr previousItem();

  unsigned count() const { return unsigned(m_items.size()); }
  // -1 when absent.
  int indexOfObject(const QVMediaItemPtr &item) const;
  QVMediaItemPtr objectAtIndex(unsigned index) const { return m_items.at(index); }
  // From the current item to the end.
  std::vector<QVMediaItemPtr> remainingItems() const;

  // Equal: the same items in the same order at the same current index.
  bool isEqual(const QVPlayerManifest &other) const;
  std::size_t hash() const;
  QString description() const;

private:
  std::vector<QVMediaItemPtr> m_items;
  unsigned m_currentIndex = 0;
};

inline bool QVPlayerManifestsEqual(const QVPlayerManifestPtr &a, const QVPlayerManifestPtr &b) {
  if (!a || !b) return !a && !b;
  return a == b || a->isEqual(*b);
}

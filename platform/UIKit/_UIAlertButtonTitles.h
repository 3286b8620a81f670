#pragma once
// Button titles by index, as alerts and action sheets number their buttons.

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <vector>

class _UIAlertButtonTitles {
public:
  // Appends; answers the new button's index.
  NSInteger add(const QString &title) {
    m_titles.push_back(title);
    return count() - 1;
  }
  NSInteger count() const { return static_cast<NSInteger>(m_titles.size()); }
  // Empty out of range.
  QString at(NSInteger index) const {
    return valid(index) >= 0 ? m_titles[static_cast<std::size_t>(index)] : QString();
  }
  // `index` when it names a button, else -1.
  NSInteger valid(NSInteger index) const { return index >= 0 && index < count() ? index : -1; }
  // The first index that is neither `a` nor `b`; -1 when there is none.
  NSInteger firstExcept(NSInteger a, NSInteger b = -1) const {
    for (NSInteger i = 0; i < count(); ++i)
      if (i != a && i != b) return i;
    return -1;
  }

private:
  std::vector<QString> m_titles;
};

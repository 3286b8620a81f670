#pragma once
// The position of a row in a sectioned list. Ordered by section, then row. A nil index path is an
// empty std::optional<NSIndexPath>.

#include "NSObjCRuntime.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <compare>

class NSIndexPath {
public:
  constexpr NSIndexPath() = default;

  static constexpr NSIndexPath indexPathForRow(NSInteger row, NSInteger section) { return NSIndexPath(section, row); }
  // Collection views name the same place an item.
  static constexpr NSIndexPath indexPathForItemInSection(NSInteger item, NSInteger section) {
    return NSIndexPath(section, item);
  }

  constexpr NSInteger section() const { return m_section; }
  constexpr NSInteger row() const { return m_row; }
  constexpr NSInteger item() const { return m_row; }

  constexpr NSComparisonResult compare(const NSIndexPath &other) const {
    return m_section != other.m_section ? NSCompareScalars(m_section, other.m_section)
                                        : NSCompareScalars(m_row, other.m_row);
  }
  // "{length = 2, path = 0 - 3}"
  QString description() const { return QStringLiteral("{length = 2, path = %1 - %2}").arg(m_section).arg(m_row); }

  friend constexpr bool operator==(const NSIndexPath &, const NSIndexPath &) = default;
  friend constexpr auto operator<=>(const NSIndexPath &, const NSIndexPath &) = default;
  friend size_t qHash(const NSIndexPath &path, size_t seed = 0) { return qHashMulti(seed, path.m_section, path.m_row); }

private:
  constexpr NSIndexPath(NSInteger section, NSInteger row) : m_section(section), m_row(row) {}

  // Section first: the defaulted ordering compares members in declaration order.
  NSInteger m_section = 0;
  NSInteger m_row = 0;
};

Q_DECLARE_METATYPE(NSIndexPath)

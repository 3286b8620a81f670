#pragma once
// An ordering by the value at a key path, ascending or descending, with the comparison the
// selector names.

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class NSSortDescriptor;
using NSSortDescriptorPtr = std::shared_ptr<const NSSortDescriptor>;

class NSSortDescriptor {
public:
  // `selector`: "compare:" (default), "caseInsensitiveCompare:", "localizedCompare:",
  // "localizedCaseInsensitiveCompare:", "localizedStandardCompare:".
  NSSortDescriptor(QString key, bool ascending, QString selector = QStringLiteral("compare:"));
  static NSSortDescriptorPtr sortDescriptorWithKey(const QString &key, bool ascending,
                                                   const QString &selector = QStringLiteral("compare:")) {
    return std::make_shared<NSSortDescriptor>(key, ascending, selector);
  }

  const QString &key() const { return m_key; }
  bool ascending() const { return m_ascending; }
  const QString &selector() const { return m_selector; }
  NSSortDescriptorPtr reversedSortDescriptor() const {
    return std::make_shared<NSSortDescriptor>(m_key, !m_ascending, m_selector);
  }

  // Orders two objects (managed objects or dictionaries in a QVariant) by the key path. Nil
  // comes first ascending, last descending.
  NSComparisonResult compareObject(const QVariant &a, const QVariant &b) const;
  // Orders two values with the selector (ignoring the direction).
  NSComparisonResult compareValues(const QVariant &a, const QVariant &b) const;

  enum class Comparison { Compare, CaseInsensitive, Localized, LocalizedCaseInsensitive, LocalizedStandard };
  Comparison comparison() const { return m_comparison; }

private:
  QString m_key;
  bool m_ascending;
  QString m_selector;
  Comparison m_comparison;
};

namespace coredata {
// The comparisons of the sort selectors on two strings, shared with the store's collations.
int compareStrings(NSSortDescriptor::Comparison comparison, const QString &a, const QString &b);
} // namespace coredata

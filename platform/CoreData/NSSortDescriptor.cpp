/*
 * Turns a selector name into a comparison once, at construction, and orders values or objects with
 * it afterwards. compareObject reads the key path from both objects, passes the values to
 * compareValues and applies the direction. compareValues sends pairs of strings to compareStrings
 * and everything else to the general comparison.
 */
#include "CoreData/NSSortDescriptor.h"

#include "CoreData/NSExpression.h"
#include "Foundation/NSNull.h"

#include <QDebug>

#include "Foundation/NSString.h"

#include <array>
#include <memory>

namespace coredata {

int compareStrings(NSSortDescriptor::Comparison comparison, const QString &a, const QString &b) {
  switch (comparison) {
  case NSSortDescriptor::Comparison::Compare: return compareValues(a, b);
  case NSSortDescriptor::Comparison::CaseInsensitive: return int(NSString::caseInsensitiveCompare(a, b));
  case NSSortDescriptor::Comparison::Localized: return int(NSString::localizedCompare(a, b));
  case NSSortDescriptor::Comparison::LocalizedCaseInsensitive:
    return int(NSString::localizedCaseInsensitiveCompare(a, b));
  case NSSortDescriptor::Comparison::LocalizedStandard: return int(NSString::localizedStandardCompare(a, b));
  }
  return 0;
}

} // namespace coredata

NSSortDescriptor::NSSortDescriptor(QString key, bool ascending, QString selector)
    : m_key(std::move(key)), m_ascending(ascending), m_selector(std::move(selector)) {
  if (m_selector == QLatin1String("caseInsensitiveCompare:"))
    m_comparison = Comparison::CaseInsensitive;
  else if (m_selector == QLatin1String("localizedCompare:"))
    m_comparison = Comparison::Localized;
  else if (m_selector == QLatin1String("localizedCaseInsensitiveCompare:"))
    m_comparison = Comparison::LocalizedCaseInsensitive;
  else if (m_selector == QLatin1String("localizedStandardCompare:"))
    m_comparison = Comparison::LocalizedStandard;
  else {
    // An unknown selector warns and falls back, while selector() still returns the name as given.
    if (m_selector != QLatin1String("compare:"))
      qWarning().noquote() << "CoreData: sort selector" << m_selector << "is not supported; compare: is used";
    m_comparison = Comparison::Compare;
  }
}

NSComparisonResult NSSortDescriptor::compareValues(const QVariant &a, const QVariant &b) const {
  int r;
  // The selector matters only when both sides are strings; a string against nil or a number takes
  // the general comparison.
  if (m_comparison != Comparison::Compare && a.metaType().id() == QMetaType::QString &&
      b.metaType().id() == QMetaType::QString)
    r = coredata::compareStrings(m_comparison, a.toString(), b.toString());
  else
    r = coredata::compareValues(a, b);
  // Reduces any sign to one of three results, which lets compareObject negate it.
  return r < 0 ? NSOrderedAscending : (r > 0 ? NSOrderedDescending : NSOrderedSame);
}

NSComparisonResult NSSortDescriptor::compareObject(const QVariant &a, const QVariant &b) const {
  const NSComparisonResult r = compareValues(coredata::valueForKeyPath(a, m_key), coredata::valueForKeyPath(b, m_key));
  // Negation swaps -1 and 1 and leaves 0, so equal objects stay equal in both directions.
  return m_ascending ? r : NSComparisonResult(-r);
}

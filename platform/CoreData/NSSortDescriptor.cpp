#include "CoreData/NSSortDescriptor.h"

#include "CoreData/NSExpression.h"
#include "Foundation/NSNull.h"

#include <QDebug>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <array>
#include <memory>

namespace coredata {

namespace {

// One collator per comparison, made once; ICU collators may be used from several threads for
// comparing.
const icu::Collator *collator(NSSortDescriptor::Comparison comparison) {
  static const std::array<std::unique_ptr<icu::Collator>, 3> collators = [] {
    std::unique_ptr<icu::Collator> made[3];
    for (int i = 0; i < 3; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      made[i].reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
      if (U_FAILURE(status)) {
        made[i].reset();
        continue;
      }
      if (i == 1) made[i]->setStrength(icu::Collator::SECONDARY);
      if (i == 2) {
        made[i]->setStrength(icu::Collator::SECONDARY);
        made[i]->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
      }
    }
    return std::array<std::unique_ptr<icu::Collator>, 3>{std::move(made[0]), std::move(made[1]), std::move(made[2])};
  }();
  switch (comparison) {
  case NSSortDescriptor::Comparison::Localized: return collators[0].get();
  case NSSortDescriptor::Comparison::LocalizedCaseInsensitive: return collators[1].get();
  case NSSortDescriptor::Comparison::LocalizedStandard: return collators[2].get();
  default: return nullptr;
  }
}

} // namespace

int compareStrings(NSSortDescriptor::Comparison comparison, const QString &a, const QString &b) {
  switch (comparison) {
  case NSSortDescriptor::Comparison::Compare: return compareValues(a, b);
  case NSSortDescriptor::Comparison::CaseInsensitive: return compareValues(a.toCaseFolded(), b.toCaseFolded());
  default: break;
  }
  const icu::Collator *c = collator(comparison);
  if (!c) return compareValues(a, b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = c->compare(reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                                        reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()), status);
  if (U_FAILURE(status)) return compareValues(a, b);
  if (r == UCOL_EQUAL && comparison == NSSortDescriptor::Comparison::LocalizedStandard) return 0;
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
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
    if (m_selector != QLatin1String("compare:"))
      qWarning().noquote() << "CoreData: sort selector" << m_selector << "is not supported; compare: is used";
    m_comparison = Comparison::Compare;
  }
}

NSComparisonResult NSSortDescriptor::compareValues(const QVariant &a, const QVariant &b) const {
  int r;
  if (a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString)
    r = coredata::compareStrings(m_comparison, a.toString(), b.toString());
  else
    r = coredata::compareValues(a, b);
  return r < 0 ? NSOrderedAscending : (r > 0 ? NSOrderedDescending : NSOrderedSame);
}

NSComparisonResult NSSortDescriptor::compareObject(const QVariant &a, const QVariant &b) const {
  const NSComparisonResult r = compareValues(coredata::valueForKeyPath(a, m_key), coredata::valueForKeyPath(b, m_key));
  return m_ascending ? r : NSComparisonResult(-r);
}

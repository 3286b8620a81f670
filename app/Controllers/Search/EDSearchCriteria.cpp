#include "Controllers/Search/EDSearchCriteria.h"

EDSearchCriteria::EDSearchCriteria(NSPredicatePtr predicate, std::uint32_t weight, QString propertyKeyPath,
                                   QString secondaryKeyPath)
    : m_predicate(std::move(predicate)), m_weight(weight), m_propertyKeyPath(std::move(propertyKeyPath)),
      m_secondaryKeyPath(std::move(secondaryKeyPath)) {}

EDSearchCriteriaPtr EDSearchCriteria::searchCriteriaWithPredicateWeightPropertyKeyPathSecondaryKeyPath(
    const NSPredicatePtr &predicate, std::uint32_t weight, const QString &propertyKeyPath,
    const QString &secondaryKeyPath) {
  return std::make_shared<const EDSearchCriteria>(predicate, weight, propertyKeyPath, secondaryKeyPath);
}

EDSearchCriteriaPtr EDSearchCriteria::searchCriteriaWithStringAttributeNameWeight(const QString &attributeName,
                                                                                  std::uint32_t weight) {
  auto criteria = std::make_shared<EDSearchCriteria>(
      NSPredicate::predicateWithFormat(QStringLiteral("%K CONTAINS[cd] $SEARCH_STRING"), attributeName), weight,
      attributeName, QString());
  criteria->m_stringAttribute = attributeName;
  return criteria;
}

NSPredicatePtr EDSearchCriteria::predicateForSearchString(const QString &searchString) const {
  if (!m_predicate) return nullptr;
  return m_predicate->predicateWithSubstitutionVariables({{QStringLiteral("SEARCH_STRING"), searchString}});
}

QString EDSearchCriteria::description() const {
  return QStringLiteral("<EDSearchCriteria> PropertyKeyPath: %1 secondaryKeyPath: %2 Relevance: %3 Predicate: %4")
      .arg(m_propertyKeyPath, m_secondaryKeyPath.isNull() ? QStringLiteral("(null)") : m_secondaryKeyPath)
      .arg(m_weight)
      .arg(m_predicate ? m_predicate->predicateFormat() : QStringLiteral("(null)"));
}

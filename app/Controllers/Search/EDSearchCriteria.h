#pragma once
// One weighted text test of the search: a predicate template over $SEARCH_STRING, the weight a
// match adds, and the key whose text is shown as the match's context (a to-many key names the
// members' key in secondaryKeyPath). Immutable.

#include "CoreData/NSPredicate.h"

#include <QString>

#include <cstdint>
#include <memory>

class EDSearchCriteria;
using EDSearchCriteriaPtr = std::shared_ptr<const EDSearchCriteria>;

class EDSearchCriteria {
public:
  EDSearchCriteria(NSPredicatePtr predicate, std::uint32_t weight, QString propertyKeyPath,
                   QString secondaryKeyPath);
  static EDSearchCriteriaPtr searchCriteriaWithPredicateWeightPropertyKeyPathSecondaryKeyPath(
      const NSPredicatePtr &predicate, std::uint32_t weight, const QString &propertyKeyPath,
      const QString &secondaryKeyPath);
  // "<attribute> CONTAINS[cd] $SEARCH_STRING", shown by the attribute itself.
  static EDSearchCriteriaPtr searchCriteriaWithStringAttributeNameWeight(const QString &attributeName,
                                                                         std::uint32_t weight);

  const NSPredicatePtr &predicate() const { return m_predicate; }
  std::uint32_t relevanceWeight() const { return m_weight; }
  const QString &propertyKeyPath() const { return m_propertyKeyPath; }
  const QString &secondaryKeyPath() const { return m_secondaryKeyPath; }
  // The attribute of a plain string criterion; empty for any other.
  const QString &stringAttributeName() const { return m_stringAttribute; }

  // The predicate with the search string in place of $SEARCH_STRING.
  NSPredicatePtr predicateForSearchString(const QString &searchString) const;
  // For logs only.
  QString description() const;

private:
  NSPredicatePtr m_predicate;
  std::uint32_t m_weight;
  QString m_propertyKeyPath;
  QString m_secondaryKeyPath;
  QString m_stringAttribute;
};

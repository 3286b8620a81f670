#pragma once
// What the search looks through in one entity: its rows that pass the base predicate, tested by
// each criterion in order, listed as one result kind.

#include "Controllers/Search/EDSearchCriteria.h"

#include <QString>

#include <vector>

struct EDSearchSetup {
  QString entityName;
  int resultType = 0;
  NSPredicatePtr basePredicate;
  std::vector<EDSearchCriteriaPtr> criteria;
};

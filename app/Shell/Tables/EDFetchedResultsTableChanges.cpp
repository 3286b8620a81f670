#include "Shell/Tables/EDFetchedResultsTableChanges.h"

namespace ED {

bool fetchedResultsPredicatesEqual(const NSPredicatePtr &a, const NSPredicatePtr &b) {
  return a && b && (a == b || a->predicateFormat() == b->predicateFormat());
}

void applyFetchedResultsSectionChange(const UITableViewPtr &table, NSUInteger sectionIndex,
                                      NSFetchedResultsChangeType type) {
  if (!table) return;
  if (type == NSFetchedResultsChangeInsert)
    table->insertSectionsWithRowAnimation({NSInteger(sectionIndex)}, UITableViewRowAnimationNone);
  else if (type == NSFetchedResultsChangeDelete)
    table->deleteSectionsWithRowAnimation({NSInteger(sectionIndex)}, UITableViewRowAnimationNone);
}

} // namespace ED

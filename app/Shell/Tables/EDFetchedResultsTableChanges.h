#pragma once
// What the two fetched-results list bases share: when a delegate's predicate counts as the one a
// fetch request holds, and how a section change report reaches the table.

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSPredicate.h"
#include "UIKit/UITableView.h"

namespace ED {

// Nil never equals anything, itself included.
bool fetchedResultsPredicatesEqual(const NSPredicatePtr &a, const NSPredicatePtr &b);
// Inserts or deletes the section without animation; other change types do nothing.
void applyFetchedResultsSectionChange(const UITableViewPtr &table, NSUInteger sectionIndex,
                                      NSFetchedResultsChangeType type);

} // namespace ED

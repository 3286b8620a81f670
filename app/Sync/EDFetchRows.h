#pragma once
// One fetch of fully loaded rows; a fetch error is logged and reads as no rows.

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"

namespace ED {

template <class T>
std::vector<std::shared_ptr<T>> fetchRows(const NSManagedObjectContextPtr &moc, const QString &entity,
                                          const NSPredicatePtr &predicate, NSUInteger limit = 0) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate);
  request->setFetchLimit(limit);
  request->setReturnsObjectsAsFaults(false);
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestOf<T>(request, &error);
  QV::logRecursively(error);
  return rows;
}

} // namespace ED

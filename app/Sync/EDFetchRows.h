#pragma once
// One fetch of fully loaded rows, or of rows as dictionaries; a fetch error is logged and reads as
// no rows.

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSExpressionDescription.h"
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

// The fetched column "objectID": the row's object ID (an NSManagedObjectIDPtr).
inline NSFetchProperty objectIDFetchProperty() {
  return NSExpressionDescription::make(QStringLiteral("objectID"), NSExpression::expressionForEvaluatedObject(),
                                       NSObjectIDAttributeType);
}

// Nothing without a context.
inline std::vector<QVariantMap> fetchDictionaries(const NSManagedObjectContextPtr &moc, const QString &entity,
                                                  const NSPredicatePtr &predicate,
                                                  const std::vector<NSFetchProperty> &properties,
                                                  bool distinct = false) {
  if (!moc) return {};
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(properties);
  request->setReturnsDistinctResults(distinct);
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  QV::logRecursively(error);
  return rows;
}

} // namespace ED

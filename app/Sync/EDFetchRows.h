#pragma once
// One fetch of fully loaded rows, or of rows as dictionaries or values; a fetch error is logged and
// reads as no rows.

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

// A request for the properties of the rows matching `predicate`, as dictionaries.
inline NSFetchRequestPtr dictionaryRequest(const QString &entity, const NSPredicatePtr &predicate,
                                           const std::vector<NSFetchProperty> &properties) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(properties);
  return request;
}

// Nothing without a context.
inline std::vector<QVariantMap> fetchDictionaries(const NSManagedObjectContextPtr &moc, const QString &entity,
                                                  const NSPredicatePtr &predicate,
                                                  const std::vector<NSFetchProperty> &properties,
                                                  bool distinct = false) {
  if (!moc) return {};
  auto request = dictionaryRequest(entity, predicate, properties);
  request->setReturnsDistinctResults(distinct);
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  QV::logRecursively(error);
  return rows;
}

// The same rows as values in the order of `properties` (invalid for none), in no set order;
// nothing without a context.
inline std::vector<std::vector<QVariant>> fetchValues(const NSManagedObjectContextPtr &moc, const QString &entity,
                                                      const NSPredicatePtr &predicate,
                                                      const std::vector<NSFetchProperty> &properties) {
  if (!moc) return {};
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestForValues(dictionaryRequest(entity, predicate, properties), &error);
  QV::logRecursively(error);
  return rows;
}

} // namespace ED

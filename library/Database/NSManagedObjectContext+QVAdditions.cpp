#include "Database/NSManagedObjectContext+QVAdditions.h"

#include "Categories/NSData+QVAdditions.h"
#include "Logging/QVLogger.h"

#include <QHash>

namespace QV {

namespace {

NSFetchRequestPtr QVAdditions_request(const QString &entityName, const NSPredicatePtr &predicate) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
  request->setPredicate(predicate);
  return request;
}

} // namespace

NSPredicatePtr mergePredicate(const NSPredicatePtr &first, const NSPredicatePtr &second) {
  if (!first) return second;
  if (!second) return first;
  return NSCompoundPredicate::andPredicateWithSubpredicates({first, second});
}

NSUInteger countEntity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                       const NSPredicatePtr &predicate) {
  if (!moc) return 0;
  NSErrorPtr error;
  const NSUInteger count = moc->countForFetchRequest(QVAdditions_request(entityName, predicate), &error);
  if (count == NSUInteger(NSNotFound)) {
    logRecursively(error);
    return 0;
  }
  return count;
}

QVariantList copyEntityPropertiesArray(const NSManagedObjectContextPtr &moc, const QStringList &properties,
                                       const QString &entityName, const NSPredicatePtr &predicate,
                                       const QString &sortKey, bool ascending, bool distinct) {
  QVariantList result;
  if (!moc) return result;
  auto request = QVAdditions_request(entityName, predicate);
  if (!sortKey.isEmpty()) request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(sortKey, ascending)});
  NSErrorPtr error;
  if (properties == QStringList{QStringLiteral("objectID")}) {
    request->setResultType(NSManagedObjectIDResultType);
    const auto ids = moc->executeFetchRequestForIDs(request, &error);
    if (error) logRecursively(error);
    for (auto &id : ids)
      result << QVariant::fromValue(id);
    return result;
  }
  request->setResultType(NSDictionaryResultType);
  std::vector<NSFetchProperty> fetched;
  for (const QString &name : properties)
    if (name == QLatin1String("objectID"))
      fetched.emplace_back(QVCoreDataObjectIDExpression());
    else
      fetched.emplace_back(name);
  request->setPropertiesToFetch(fetched);
  request->setReturnsDistinctResults(distinct);
  const auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  if (error) logRecursively(error);
  for (auto &row : rows)
    result << row;
  return result;
}

QVariantList copyEntityPropertyArray(const NSManagedObjectContextPtr &moc, const QString &property,
                                     const QString &entityName, const NSPredicatePtr &predicate, const QString &sortKey,
                                     bool ascending) {
  return copyEntityPropertiesArray(moc, {property}, entityName, predicate, sortKey, ascending);
}

QVariant copyEntityProperty(const NSManagedObjectContextPtr &moc, const QString &property, const QString &entityName,
                            const NSPredicatePtr &predicate) {
  const QVariantList rows = copyEntityPropertiesArray(moc, {property}, entityName, predicate);
  return rows.isEmpty() ? QVariant() : rows.last();
}

std::vector<NSManagedObjectIDPtr> objectIDsWithPredicate(const NSManagedObjectContextPtr &moc,
                                                         const NSPredicatePtr &predicate, const QString &entityName) {
  if (!moc) return {};
  auto request = QVAdditions_request(entityName, predicate);
  request->setResultType(NSManagedObjectIDResultType);
  request->setIncludesPropertyValues(false);
  NSErrorPtr error;
  auto ids = moc->executeFetchRequestForIDs(request, &error);
  if (error) logRecursively(error);
  return ids;
}

NSManagedObjectArray unbatchedObjectsWithPredicate(const NSManagedObjectContextPtr &moc,
                                                   const NSPredicatePtr &predicate, const QString &entityName) {
  if (!moc) return {};
  auto request = QVAdditions_request(entityName, predicate);
  request->setReturnsObjectsAsFaults(false);
  NSErrorPtr error;
  auto objects = moc->executeFetchRequest(request, &error);
  if (error) logRecursively(error);
  return objects;
}

NSManagedObjectArray entity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                            const NSPredicatePtr &predicate, const std::vector<NSSortDescriptorPtr> &sortDescriptors,
                            NSInteger fetchLimit, const QStringList &prefetchRelationships) {
  if (!moc) return {};
  auto request = QVAdditions_request(entityName, predicate);
  request->setSortDescriptors(sortDescriptors);
  if (!prefetchRelationships.isEmpty()) request->setRelationshipKeyPathsForPrefetching(prefetchRelationships);
  if (fetchLimit <= 0) {
    request->setFetchBatchSize(100);
  } else {
    request->setFetchLimit(NSUInteger(fetchLimit));
    if (fetchLimit <= 10) request->setReturnsObjectsAsFaults(false);
  }
  NSErrorPtr error;
  auto objects = moc->executeFetchRequest(request, &error);
  if (error) logRecursively(error);
  return objects;
}

NSManagedObjectArray entity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                            const NSPredicatePtr &predicate, const QString &sortKey, bool ascending,
                            NSInteger fetchLimit, const QStringList &prefetchRelationships) {
  std::vector<NSSortDescriptorPtr> sorts;
  if (!sortKey.isEmpty()) sorts.push_back(NSSortDescriptor::sortDescriptorWithKey(sortKey, ascending));
  return entity(moc, entityName, predicate, sorts, fetchLimit, prefetchRelationships);
}

NSManagedObjectArray entity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                            const NSPredicatePtr &predicate) {
  return entity(moc, entityName, predicate, std::vector<NSSortDescriptorPtr>{}, 0);
}

bool batchDeleteEntity(const NSManagedObjectContextPtr &moc, const QString &entityName, const NSPredicatePtr &predicate,
                       const QStringList &) {
  if (!moc) return false;
  bool saved = true;
  auto save = [&] {
    NSErrorPtr error;
    if (!moc->save(&error)) {
      QVLog(QStringLiteral("Batch delete of %@ could not save: %@"), entityName, error);
      saved = false;
    }
  };
  int counter = 0;
  for (auto &object : unbatchedObjectsWithPredicate(moc, predicate, entityName)) {
    moc->deleteObject(object);
    if (counter == 99) {
      save();
      counter = 0;
    } else {
      ++counter;
    }
  }
  if (counter != 0) save();
  return saved;
}

void workaround11293869ForUpdatedSet(const NSManagedObjectContextPtr &moc, const NSManagedObjectArray &updated) {
  if (!moc) return;
  QHash<QString, std::vector<NSManagedObjectIDPtr>> byEntity;
  QStringList order;
  for (auto &object : updated) {
    auto id = object ? object->objectID() : nullptr;
    if (!id || id->isTemporaryID()) continue;
    const QString name = object->entityDescription()->name();
    if (!byEntity.contains(name)) order << name;
    byEntity[name].push_back(id);
  }
  for (const QString &name : order) {
    auto request =
        QVAdditions_request(name, NSPredicate::predicateWithFormat(QStringLiteral("self IN %@"), byEntity.value(name)));
    request->setReturnsObjectsAsFaults(false);
    NSErrorPtr error;
    const auto objects = moc->executeFetchRequest(request, &error);
    if (error) logRecursively(error);
    for (auto &object : objects)
      object->willAccessValueForKey(QString());
  }
}

NSExpressionDescriptionPtr QVCoreDataObjectIDExpression() {
  return NSExpressionDescription::make(QStringLiteral("objectID"), NSExpression::expressionForEvaluatedObject(),
                                       NSObjectIDAttributeType);
}

} // namespace QV

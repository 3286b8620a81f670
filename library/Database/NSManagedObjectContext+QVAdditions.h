#pragma once
// Fetch, insert and bulk-delete helpers over a context. Fetch errors never reach the caller: they
// are logged with their sub-errors and the caller gets what the fetch returned (nothing).
// Every call runs on the context's own thread.

#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace QV {

// The other one when one is missing (the same object), else both under AND.
NSPredicatePtr mergePredicate(const NSPredicatePtr &first, const NSPredicatePtr &second);

// 0 when counting fails (logged).
NSUInteger countEntity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                       const NSPredicatePtr &predicate);

// Exactly ["objectID"]: the object IDs, as QVariants holding NSManagedObjectIDPtr; otherwise
// dictionaries of the named properties (distinct when asked), sorted by the one key when given.
QVariantList copyEntityPropertiesArray(const NSManagedObjectContextPtr &moc, const QStringList &properties,
                                       const QString &entityName, const NSPredicatePtr &predicate,
                                       const QString &sortKey = {}, bool ascending = true, bool distinct = false);
QVariantList copyEntityPropertyArray(const NSManagedObjectContextPtr &moc, const QString &property,
                                     const QString &entityName, const NSPredicatePtr &predicate,
                                     const QString &sortKey = {}, bool ascending = true);
// The last row of the unsorted fetch (a dictionary, or an object ID for "objectID"); nil when none.
QVariant copyEntityProperty(const NSManagedObjectContextPtr &moc, const QString &property, const QString &entityName,
                            const NSPredicatePtr &predicate);

// A new object of the entity named like the class (T::entityName), inserted into the context.
template <class T> std::shared_ptr<T> newByClass(const NSManagedObjectContextPtr &moc) {
  return NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, moc);
}

std::vector<NSManagedObjectIDPtr> objectIDsWithPredicate(const NSManagedObjectContextPtr &moc,
                                                         const NSPredicatePtr &predicate, const QString &entityName);
NSManagedObjectArray unbatchedObjectsWithPredicate(const NSManagedObjectContextPtr &moc,
                                                   const NSPredicatePtr &predicate, const QString &entityName);

// A limit of 0 or less: no limit, batches of 100. 1 to 10: that limit, objects loaded whole (not
// faults). Larger: the limit only. Relationship key paths are prefetched when given.
NSManagedObjectArray entity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                            const NSPredicatePtr &predicate, const std::vector<NSSortDescriptorPtr> &sortDescriptors,
                            NSInteger fetchLimit, const QStringList &prefetchRelationships = {});
NSManagedObjectArray entity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                            const NSPredicatePtr &predicate, const QString &sortKey, bool ascending,
                            NSInteger fetchLimit, const QStringList &prefetchRelationships = {});
NSManagedObjectArray entity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                            const NSPredicatePtr &predicate);

// Deletes every match, saving after each 100 deletions and once more for the rest. NO when a
// save failed (logged); the deletions stay in the context either way.
[[nodiscard]] bool batchDeleteEntity(const NSManagedObjectContextPtr &moc, const QString &entityName,
                                     const NSPredicatePtr &predicate, const QStringList &prefetchRelationships = {});

// Loads every object of the set (by permanent ID, per entity) into the context before a merge.
void workaround11293869ForUpdatedSet(const NSManagedObjectContextPtr &moc, const NSManagedObjectArray &updated);

// A description named "objectID" of the evaluated object, with the object-ID result type.
NSExpressionDescriptionPtr QVCoreDataObjectIDExpression();

// Group-by properties of a dictionary fetch.
inline void spi_setPropertiesToGroupBy(const NSFetchRequestPtr &request, const std::vector<NSFetchProperty> &groups) {
  request->setPropertiesToGroupBy(groups);
}

} // namespace QV

// Class-level fetches of an entity class T (entity named T::entityName).
template <class T> struct QVManagedObjectAdditions {
  static std::shared_ptr<T> newObjectFromMOC(const NSManagedObjectContextPtr &moc) { return QV::newByClass<T>(moc); }
  template <class... Args>
  static std::shared_ptr<T> fetchObjectFromMOC(const NSManagedObjectContextPtr &moc, const QString &format,
                                               const Args &...args) {
    auto all = fetchObjectsFromMOC(moc, format, args...);
    return all.empty() ? nullptr : all.back();
  }
  template <class... Args>
  static std::vector<std::shared_ptr<T>> fetchObjectsFromMOC(const NSManagedObjectContextPtr &moc,
                                                             const QString &format, const Args &...args) {
    return typed(QV::entity(moc, T::entityName, NSPredicate::predicateWithFormat(format, args...)));
  }
  static std::vector<std::shared_ptr<T>> fetchObjectsFromMOC(const NSManagedObjectContextPtr &moc,
                                                             const NSPredicatePtr &predicate, const QString &sortKey,
                                                             bool ascending, NSInteger fetchLimit,
                                                             const QStringList &prefetch = {}) {
    return typed(QV::entity(moc, T::entityName, predicate, sortKey, ascending, fetchLimit, prefetch));
  }

private:
  static std::vector<std::shared_ptr<T>> typed(const NSManagedObjectArray &objects) {
    std::vector<std::shared_ptr<T>> result;
    for (auto &o : objects)
      if (auto t = std::dynamic_pointer_cast<T>(o)) result.push_back(std::move(t));
    return result;
  }
};

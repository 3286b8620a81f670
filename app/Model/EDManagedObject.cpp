#include "Model/EDManagedObject.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSThread.h"
#include "Library/EDDatabase.h"

bool EDManagedObject::saveContext() const {
  auto context = managedObjectContext();
  if (!context) {
    NSLog("EDManagedObject: cannot save %@ without a context", entityDescription()->name());
    return false;
  }
  NSErrorPtr error;
  if (context->save(&error)) return true;
  NSLog("EDManagedObject: save failed: %@", error ? error->description() : QString());
  return false;
}

std::optional<NSDate> EDManagedObject::dateForKey(const QString &key) const {
  const QVariant value = valueForKey(key);
  if (value.metaType() != QMetaType::fromType<NSDate>()) return std::nullopt;
  return value.value<NSDate>();
}

void EDManagedObject::setDateForKey(const std::optional<NSDate> &date, const QString &key) {
  setValue(date ? QVariant::fromValue(*date) : QVariant(), key);
}

NSUInteger EDManagedObject::countOfEntity(const QString &entity, const NSPredicatePtr &predicate,
                                          NSUInteger limit) const {
  auto context = managedObjectContext();
  if (!context) return 0;
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate);
  request->setFetchLimit(limit);
  NSErrorPtr error;
  const NSUInteger count = context->countForFetchRequest(request, &error);
  if (count == NSNotFound) {
    NSLog("EDManagedObject: counting %@ failed: %@", entity, error ? error->description() : QString());
    return 0;
  }
  return count;
}

NSManagedObjectPtr EDManagedObject::fetchFirstOnThisThread(EDDatabase &database, const QString &entity,
                                                           const NSPredicatePtr &predicate) {
  auto context = NSThread::isMainThread() ? database.mainManagedObjectContext() : database.newManagedObjectContext();
  if (!context) return nullptr;
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate);
  request->setFetchLimit(1);
  NSErrorPtr error;
  auto found = context->executeFetchRequest(request, &error);
  if (error) {
    NSLog("EDManagedObject: looking up %@ failed: %@", entity, error->description());
    return nullptr;
  }
  return found.empty() ? nullptr : found.front();
}

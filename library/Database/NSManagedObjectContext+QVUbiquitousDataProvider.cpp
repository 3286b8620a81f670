#include "Database/NSManagedObjectContext+QVUbiquitousDataProvider.h"

#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Database/QVUbiquitousDataProvider.h"
#include "Logging/QVLogger.h"

namespace QV {

void mergeChangesFromUbiquitousDataProviderDidUpdateNotification(const NSManagedObjectContextPtr &moc,
                                                                 const NSNotification &notification) {
  if (!moc || notification.name() != kQVUbiquitousDataProviderDidUpdateDataNotification) return;
  const QVariant imported = notification.userInfo().value(kAECoreDataNotificationKey);
  if (imported.isValid()) moc->mergeChangesFromSaveUserInfo(imported.toMap());
}

void mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(
    const NSManagedObjectContextPtr &moc, const NSNotification &notification) {
  if (!moc || notification.name() != NSManagedObjectContextDidSaveNotification) return;
  const auto coordinator = moc->persistentStoreCoordinator();
  for (const QString &key : {NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey}) {
    const auto objects = NSManagedObjectContext::objectsInUserInfo(notification.userInfo(), key);
    if (objects.empty()) continue;
    // One object of the set tells which store the whole save went to.
    const auto objectID = objects.front()->objectID();
    const bool ours = coordinator && objectID && [&] {
      for (const auto &store : coordinator->persistentStores())
        if (store->identifier() == objectID->storeIdentifier()) return true;
      return false;
    }();
    if (!ours) {
      const auto other = objects.front()->managedObjectContext();
      QVLog(QStringLiteral("ObjectID persistentStoreCoordinator: %@ != moc.persistentStoreCoordinator: %@"),
            QVLogAddress(other ? other->persistentStoreCoordinator().get() : nullptr),
            QVLogAddress(coordinator.get()));
      QVLog(QStringLiteral("Dropped MOC merge because the persistentStores didn't match"));
      return;
    }
  }
  moc->mergeChangesFromContextDidSaveNotification(notification);
}

} // namespace QV

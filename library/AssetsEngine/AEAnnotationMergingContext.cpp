#include "AssetsEngine/AEAnnotationMergingContext.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "Database/NSManagedObjectContext+QVUbiquitousDataProvider.h"
#include "Foundation/NSOperation.h"

NSManagedObjectContextPtr AENewMergingAnnotationContext(std::vector<NSNotificationObserverToken> &observers) {
  const AEAnnotationProviderPtr provider = AEAnnotationProvider::sharedInstance();
  const NSManagedObjectContextPtr context = provider->newManagedObjectContext();
  if (!context) return nullptr;
  const auto center = NSNotificationCenter::defaultCenter();
  const auto queue = NSOperationQueue::currentQueue();
  const std::weak_ptr<NSManagedObjectContext> weakContext = context;
  observers.push_back(center->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(), queue,
      [weakContext](const NSNotification &saved) {
        const NSManagedObjectContextPtr own = weakContext.lock();
        if (!own) return;
        const auto *saver = saved.object().as<NSManagedObjectContext>();
        // Saves of other stores' contexts are not ours to merge.
        if (!saver || saver == own.get() || saver->persistentStoreCoordinator() != own->persistentStoreCoordinator())
          return;
        own->mergeChangesFromContextDidSaveNotification(saved);
      }));
  observers.push_back(center->addObserverForName(
      kQVUbiquitousDataProviderDidUpdateDataNotification, NSNotificationObject(provider.get()), queue,
      [weakContext](const NSNotification &update) {
        if (const NSManagedObjectContextPtr own = weakContext.lock())
          QV::mergeChangesFromUbiquitousDataProviderDidUpdateNotification(own, update);
      }));
  return context;
}

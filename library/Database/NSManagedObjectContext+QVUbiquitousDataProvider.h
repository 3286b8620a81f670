#pragma once
// How screens' contexts take in the changes a provider reports. Run on the context's own thread.

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotification.h"

namespace QV {

// For "kQVUbiquitousDataProviderDidUpdateDataNotification": merges the imported changes it carries;
// other notifications are ignored.
void mergeChangesFromUbiquitousDataProviderDidUpdateNotification(const NSManagedObjectContextPtr &moc,
                                                                 const NSNotification &notification);
// For a did-save notification: merged only when its objects belong to a store of the context's own
// coordinator (a save from a store swapped out is dropped and logged).
void mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(
    const NSManagedObjectContextPtr &moc, const NSNotification &notification);

} // namespace QV

#pragma once
// The one gate to a store file, shared by every context of it and safe across threads: it
// opens (and migrates) the store, reads and writes its rows under one lock, and finds objects
// from their URIs.

#include "CoreData/NSManagedObjectID.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStore.h"
#include "Foundation/NSError.h"

#include "Foundation/NSURL.h"
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class NSPersistentStoreCoordinator;
using NSPersistentStoreCoordinatorPtr = std::shared_ptr<NSPersistentStoreCoordinator>;

// What a recovering attach did when the store would not open.
struct NSPersistentStoreRecovery {
  NSErrorPtr openError;   // why the store could not be opened or migrated
  QString movedAsidePath; // where the old file went (its -wal and -shm beside it); empty: nothing moved
};

class NSPersistentStoreCoordinator : public std::enable_shared_from_this<NSPersistentStoreCoordinator> {
public:
  explicit NSPersistentStoreCoordinator(NSManagedObjectModelPtr model);
  ~NSPersistentStoreCoordinator();

  const NSManagedObjectModelPtr &managedObjectModel() const { return m_model; }

  // Opens (creating when missing) the store file. An older store is migrated when both the
  // automatic-migration and the inferred-mapping options are YES and the change can be inferred.
  [[nodiscard]] NSPersistentStorePtr addPersistentStoreWithType(const QString &storeType, const QString &configuration,
                                                                const QString &path, const QVariantMap &options,
                                                                NSErrorPtr *error);
  // The same, but a store that cannot be opened or migrated is moved aside with its -wal and -shm
  // files, under a name with a time stamp, and a fresh store is made; `recovery` says so. Nothing
  // is deleted.
  [[nodiscard]] NSPersistentStorePtr
  addPersistentStoreRecoveringWithType(const QString &storeType, const QString &configuration, const QString &path,
                                       const QVariantMap &options, NSPersistentStoreRecovery *recovery,
                                       NSErrorPtr *error);
  // The same with a file URL.
  [[nodiscard]] NSPersistentStorePtr addPersistentStoreWithType(const QString &storeType, const QString &configuration,
                                                                const NSURL &url, const QVariantMap &options,
                                                                NSErrorPtr *error) {
    return addPersistentStoreWithType(storeType, configuration, url.path(), options, error);
  }
  [[nodiscard]] bool removePersistentStore(const NSPersistentStorePtr &store, NSErrorPtr *error);
  std::vector<NSPersistentStorePtr> persistentStores() const;
  NSPersistentStorePtr persistentStoreForPath(const QString &path) const;

  QVariantMap metadataForPersistentStore(const NSPersistentStorePtr &store) const;
  // Replaces the store's metadata (the store's own keys are kept) and writes it at once.
  [[nodiscard]] bool setMetadata(const QVariantMap &metadata, const NSPersistentStorePtr &store,
                                 NSErrorPtr *error = nullptr);
  // The metadata of a store file without attaching it.
  static QVariantMap metadataForPersistentStoreOfType(const QString &storeType, const QString &path, NSErrorPtr *error);

  // The ID for a URI made by URIRepresentation, nil when it names no entity of this model or
  // another store.
  NSManagedObjectIDPtr managedObjectIDForURIRepresentation(const NSURL &uri) const;

  // Holds the coordinator for a sequence of calls (recursive).
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  std::recursive_mutex &mutex() { return m_mutex; }
  // The attached store (contexts use the first one).
  NSPersistentStorePtr store() const;
  NSEntityDescriptionPtr entityAtIndex(int index) const { return m_model->entityAtIndex(index)->shared(); }

private:
  NSPersistentStorePtr attach(const QString &storeType, const QString &configuration, const QString &path,
                              const QVariantMap &options, NSErrorPtr *error);

  NSManagedObjectModelPtr m_model;
  mutable std::recursive_mutex m_mutex;
  std::vector<NSPersistentStorePtr> m_stores;
};

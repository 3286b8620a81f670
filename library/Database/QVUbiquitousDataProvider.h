#pragma once
// The library's object-store stack for one store: the model, one coordinator, the store attached
// now, contexts, and a small metadata dictionary kept inside the store (generation counters and
// other values of subclasses). Abstract: a subclass names the model and the store. Only the local
// store is built; a store that cannot be attached leaves the provider without one, and isReady
// says so. Contexts belong to the thread that asked for them.

#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Database/QVUbiquitousPersistentStoreLoader.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

inline const QString kQVUbiquitousDataProviderDidUpdateDataNotification =
    QStringLiteral("kQVUbiquitousDataProviderDidUpdateDataNotification");
inline const QString kQVUbiquitousDataProviderDidChangePersistentStoreNotification =
    QStringLiteral("kQVUbiquitousDataProviderDidChangePersistentStoreNotification");
inline const QString kAECoreDataNotificationKey = QStringLiteral("kAECoreDataNotificationKey");
// Posted by a coordinator after its cloud store took in changes from other devices (none are
// simulated on this platform, so only a device's own daemon would post it).
inline const QString NSPersistentStoreDidImportUbiquitousContentChangesNotification =
    QStringLiteral("NSPersistentStoreDidImportUbiquitousContentChangesNotification");
// Where the provider's metadata lives in the store's metadata.
inline const QString kQVUbiquitousDataProviderMetadataKey = QStringLiteral("PGDatabase-Metadata");

class QVUbiquitousDataProvider : public std::enable_shared_from_this<QVUbiquitousDataProvider> {
public:
  enum StoreType : int { None = 0, Local = 1, BringUp = 2, Ubiquitous = 3 };

  virtual ~QVUbiquitousDataProvider();
  QVUbiquitousDataProvider(const QVUbiquitousDataProvider &) = delete;
  QVUbiquitousDataProvider &operator=(const QVUbiquitousDataProvider &) = delete;

  // The serial queue "com.zelvar.corvanemobile.ubiquity" shared by every provider, where background
  // merges of the annotation store run.
  static dispatch_queue_t ubiquityQueue();
  // "kQVUbiquitousDataProviderDebug" is "YES" in the environment or the user defaults; read once.
  static bool ubiquityDebug();

  // The subclass's model name; the base raises the abstract-class error.
  virtual QString managedObjectModelName() const;
  // "<model name>_UUID".
  QString ubiquityUUIDUserDefaultsKey() const { return managedObjectModelName() + QStringLiteral("_UUID"); }

  // Once per provider: model, coordinator, local store.
  void loadCoreData();
  void loadManagedObjectModel();
  void loadPersistentStoreCoordinator();
  void loadLocalPersistentStoreWithCompletionBlock(const std::function<void()> &block);
  virtual void updateCurrentPersistentStore() {}
  void removePersistentStores();

  NSManagedObjectModelPtr managedObjectModel() const;
  NSPersistentStoreCoordinatorPtr persistentStoreCoordinator() const;
  NSPersistentStorePtr currentPersistentStore() const;
  int currentPersistentStoreType() const { return m_storeType.load(); }
  // A store is attached (local or cloud).
  bool isReady() const;
  bool isEnabled() const { return true; }
  // The flag is set and the cloud loader has a container (cloud documents switched on).
  bool isUbiquityEnabled() const;
  void setUbiquityEnabled(bool enabled) { m_ubiquityEnabled = enabled; }
  const QVUbiquitousPersistentStoreLoaderPtr &localPersistentStoreLoader() const { return m_localLoader; }
  // The cloud branch's loaders; no initialiser makes them (this application keeps its store local).
  QVUbiquitousPersistentStoreLoaderPtr bringUpPersistentStoreLoader() const;
  void setBringUpPersistentStoreLoader(QVUbiquitousPersistentStoreLoaderPtr loader);
  QVUbiquitousPersistentStoreLoaderPtr ubiquityPersistentStoreLoader() const;
  void setUbiquityPersistentStoreLoader(QVUbiquitousPersistentStoreLoaderPtr loader);

  // Cloud branch. Main thread only, and only while no store is attached: the bring-up store
  // (type 2, not ready).
  void loadBringUpPersistentStore();
  // On the ubiquity queue only: attaches the cloud store (moving this device's local data into it
  // once), swaps it in on the main queue and posts the change notification; then the block.
  void loadUbiquityPersistentStoreWithCompletionBlock(const std::function<void()> &block);
  // Reports YES once the container's initial baseline can be read (or there is none to wait for);
  // a baseline that cannot be read yet is tried again every 30 s.
  void prefligthUbiquityBaseline(const std::function<void(bool)> &block);
  void scheduleRetryTimerWithCompletionBlock(const std::function<void(bool)> &block);
  void notifyAnnotationsUpdated(const NSNotification &notification);
  // A file of this device's folder in the container is not uploaded yet.
  bool isUploadingUbiquitousLogs() const;

  // Which device's local data is already in the cloud store: the local identifier (user defaults)
  // and the remote one (a file in the container).
  QString localUbiquityUUID() const;
  void setLocalUbiquityUUID(const QString &uuid);
  NSURL ubiquityUUIDFileURL() const;
  QString ubiquityUUIDFileName() const;
  QString remoteUbiquityUUID() const;
  void setRemoteUbiquityUUID(const QString &uuid);
  bool isUbiquityUUIDValid() const;
  void generateUbiquityUUID();
  void reset();

  // A new context on the coordinator (the stack is loaded first): property-object-trump merging, no
  // undo. Confined to the calling thread.
  virtual NSManagedObjectContextPtr newManagedObjectContext();
  // Writes dirty metadata into the store first (when the context is on this provider's
  // coordinator), then saves. NO when the save failed (logged).
  [[nodiscard]] bool saveManagedObjectContext(const NSManagedObjectContextPtr &moc);

  // Nothing happens without a store.
  void setMetadataObject(const QVariant &value, const QString &key);
  QVariant metadataObjectForKey(const QString &key) const;
  // 0 when missing.
  std::uint64_t generationValue(const QString &key) const;
  void setGenerationValue(std::uint64_t value, const QString &key);
  void incrementGeneration(const QString &key);

  virtual void migrateFromPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &,
                                                     const NSPersistentStoreCoordinatorPtr &) {}

protected:
  explicit QVUbiquitousDataProvider(bool ubiquityEnabled);
  explicit QVUbiquitousDataProvider(const NSURL &persistentStoreURL);
  // The model of the name, as the application's resources hold it; nil when there is none.
  virtual NSManagedObjectModelPtr compiledManagedObjectModel() const { return nullptr; }

private:
  void cacheMetadataDictionary() const;
  void setCurrentStore(const NSPersistentStorePtr &store, int type);

  mutable std::mutex m_stackMutex; // model, coordinator, store
  NSManagedObjectModelPtr m_model;
  NSPersistentStoreCoordinatorPtr m_coordinator;
  NSPersistentStorePtr m_store;
  std::atomic<int> m_storeType{None};
  QVUbiquitousPersistentStoreLoaderPtr m_localLoader;
  QVUbiquitousPersistentStoreLoaderPtr m_bringUpLoader;
  QVUbiquitousPersistentStoreLoaderPtr m_ubiquityLoader;
  std::once_flag m_loadOnce;
  std::mutex m_timerMutex;
  dispatch_source_t m_retryTimer;
  NSNotificationObserverToken m_importObserver;
  bool m_ubiquityEnabled = false;
  mutable std::recursive_mutex m_metadataMutex;
  mutable bool m_metadataDirty = false;
  mutable bool m_metadataCached = false;
  mutable QVariantMap m_metadata;
};

#include "Database/QVUbiquitousDataProvider.h"

#include "Files/NSURL+QVUbiquity.h"
#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSThread.h"
#include "Services/Cloud/NSFileManager+Ubiquity.h"
#include "Text/NSString+QVAdditions.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSUserDefaults.h"
#include "Logging/QVLogger.h"

QVUbiquitousDataProvider::QVUbiquitousDataProvider(bool)
    : m_localLoader(QVUbiquitousPersistentStoreLoader::initWithIdentifier(QStringLiteral("local"))) {}

QVUbiquitousDataProvider::QVUbiquitousDataProvider(const NSURL &persistentStoreURL)
    : m_localLoader(QVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(persistentStoreURL)) {}

QVUbiquitousDataProvider::~QVUbiquitousDataProvider() {
  if (m_importObserver) NSNotificationCenter::defaultCenter()->removeObserver(m_importObserver);
  std::lock_guard lock(m_timerMutex);
  if (m_retryTimer) dispatch_source_cancel(m_retryTimer);
}

dispatch_queue_t QVUbiquitousDataProvider::ubiquityQueue() {
  static const dispatch_queue_t queue = dispatch_queue_create("com.zelvar.corvanemobile.ubiquity");
  return queue;
}

bool QVUbiquitousDataProvider::ubiquityDebug() {
  static const bool debug = [] {
    const QString key = QStringLiteral("kQVUbiquitousDataProviderDebug");
    return qEnvironmentVariable(key.toUtf8().constData()) == QLatin1String("YES") ||
           NSUserDefaults::standardUserDefaults()->stringForKey(key) == QLatin1String("YES");
  }();
  return debug;
}

QString QVUbiquitousDataProvider::managedObjectModelName() const {
  NSException::raise(NSGenericException,
                     QStringLiteral("%1 is an abstract class, %2 should be implemented by a concrete subclass")
                         .arg(QStringLiteral("QVUbiquitousDataProvider"), QStringLiteral("managedObjectModelName")));
}

void QVUbiquitousDataProvider::loadCoreData() {
  std::call_once(m_loadOnce, [this] {
    loadManagedObjectModel();
    loadPersistentStoreCoordinator();
    loadLocalPersistentStoreWithCompletionBlock(nullptr);
  });
}

void QVUbiquitousDataProvider::loadManagedObjectModel() {
  std::lock_guard lock(m_stackMutex);
  if (m_model) return;
  m_model = compiledManagedObjectModel();
  if (!m_model)
    NSException::raise(
        NSInternalInconsistencyException,
        QStringLiteral("[[NSBundle bundleForClass:%1] pathForResource:%2 ofType:%3] failed")
            .arg(QStringLiteral("QVUbiquitousDataProvider"), managedObjectModelName(), QStringLiteral("momd")));
}

void QVUbiquitousDataProvider::loadPersistentStoreCoordinator() {
  std::lock_guard lock(m_stackMutex);
  if (m_coordinator) return;
  if (!m_model)
    NSException::raise(NSInternalInconsistencyException,
                       QStringLiteral("-[%1 loadPersistentStoreCoordinator] Shouldn't be called before calling "
                                      "loadManagedObjectModel")
                           .arg(QStringLiteral("QVUbiquitousDataProvider")));
  m_coordinator = std::make_shared<NSPersistentStoreCoordinator>(m_model);
}

void QVUbiquitousDataProvider::loadLocalPersistentStoreWithCompletionBlock(const std::function<void()> &block) {
  NSPersistentStoreCoordinatorPtr coordinator = persistentStoreCoordinator();
  NSPersistentStorePtr store;
  if (coordinator) {
    std::lock_guard coordinatorLock(coordinator->mutex());
    store = m_localLoader->addPersistentStoreToPersistentStoreCoordinator(coordinator, true);
  }
  // Without a store the provider is not ready: callers see it rather than a store that quietly
  // keeps nothing.
  setCurrentStore(store, store ? Local : None);
  if (!store)
    QVLog(QStringLiteral("Running without the %@ store: nothing is kept until it opens"), managedObjectModelName());
  if (block) block();
}

void QVUbiquitousDataProvider::removePersistentStores() {
  auto coordinator = persistentStoreCoordinator();
  if (!coordinator) return;
  std::lock_guard coordinatorLock(coordinator->mutex());
  for (auto &store : coordinator->persistentStores()) {
    NSErrorPtr error;
    if (!coordinator->removePersistentStore(store, &error))
      QVLog(QStringLiteral("%@ Could not remove local Persistent Store: %@\nError: %@"),
            QStringLiteral("QVUbiquitousDataProvider"), store->path(), error);
  }
  std::lock_guard lock(m_stackMutex);
  m_store.reset();
  m_storeType.store(None);
}

NSManagedObjectModelPtr QVUbiquitousDataProvider::managedObjectModel() const {
  std::lock_guard lock(m_stackMutex);
  return m_model;
}

NSPersistentStoreCoordinatorPtr QVUbiquitousDataProvider::persistentStoreCoordinator() const {
  std::lock_guard lock(m_stackMutex);
  return m_coordinator;
}

NSPersistentStorePtr QVUbiquitousDataProvider::currentPersistentStore() const {
  std::lock_guard lock(m_stackMutex);
  return m_store;
}

bool QVUbiquitousDataProvider::isReady() const {
  const int type = m_storeType.load();
  return type != None && type != BringUp;
}

void QVUbiquitousDataProvider::setCurrentStore(const NSPersistentStorePtr &store, int type) {
  {
    std::lock_guard lock(m_stackMutex);
    m_store = store;
  }
  {
    std::lock_guard metadataLock(m_metadataMutex);
    m_metadataCached = false;
    m_metadataDirty = false;
  }
  m_storeType.store(type);
}

bool QVUbiquitousDataProvider::isUbiquityEnabled() const {
  const auto loader = ubiquityPersistentStoreLoader();
  return m_ubiquityEnabled && loader && !loader->ubiquitousContainerURL().isNil();
}

QVUbiquitousPersistentStoreLoaderPtr QVUbiquitousDataProvider::bringUpPersistentStoreLoader() const {
  std::lock_guard lock(m_stackMutex);
  return m_bringUpLoader;
}

void QVUbiquitousDataProvider::setBringUpPersistentStoreLoader(QVUbiquitousPersistentStoreLoaderPtr loader) {
  std::lock_guard lock(m_stackMutex);
  m_bringUpLoader = std::move(loader);
}

QVUbiquitousPersistentStoreLoaderPtr QVUbiquitousDataProvider::ubiquityPersistentStoreLoader() const {
  std::lock_guard lock(m_stackMutex);
  return m_ubiquityLoader;
}

void QVUbiquitousDataProvider::setUbiquityPersistentStoreLoader(QVUbiquitousPersistentStoreLoaderPtr loader) {
  std::lock_guard lock(m_stackMutex);
  m_ubiquityLoader = std::move(loader);
}

NSManagedObjectContextPtr QVUbiquitousDataProvider::newManagedObjectContext() {
  loadCoreData();
  auto moc = NSManagedObjectContext::make();
  moc->setPersistentStoreCoordinator(persistentStoreCoordinator());
  moc->setUndoManager(nullptr);
  moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  return moc;
}

bool QVUbiquitousDataProvider::saveManagedObjectContext(const NSManagedObjectContextPtr &moc) {
  if (!moc) return false;
  auto coordinator = persistentStoreCoordinator();
  {
    std::lock_guard metadataLock(m_metadataMutex);
    auto store = currentPersistentStore();
    if (m_metadataDirty && m_metadataCached && store && coordinator &&
        moc->persistentStoreCoordinator() == coordinator) {
      std::lock_guard coordinatorLock(coordinator->mutex());
      QVariantMap stored = coordinator->metadataForPersistentStore(store);
      stored.insert(kQVUbiquitousDataProviderMetadataKey, m_metadata);
      NSErrorPtr error;
      if (coordinator->setMetadata(stored, store, &error))
        m_metadataDirty = false;
      else
        QVLog(QStringLiteral("Failed to write the store metadata: %@"), error);
    }
  }
  NSErrorPtr error;
  if (!moc->save(&error)) {
    QVLog(QStringLiteral("Failed to save syncMOC with error: %@"), error);
    return false;
  }
  return true;
}

void QVUbiquitousDataProvider::cacheMetadataDictionary() const {
  if (m_metadataCached) return;
  auto coordinator = persistentStoreCoordinator();
  auto store = currentPersistentStore();
  m_metadata = coordinator && store
                   ? coordinator->metadataForPersistentStore(store).value(kQVUbiquitousDataProviderMetadataKey).toMap()
                   : QVariantMap();
  m_metadataCached = true;
  m_metadataDirty = false;
}

void QVUbiquitousDataProvider::setMetadataObject(const QVariant &value, const QString &key) {
  std::lock_guard metadataLock(m_metadataMutex);
  auto coordinator = persistentStoreCoordinator();
  if (!coordinator || !currentPersistentStore()) return;
  std::lock_guard coordinatorLock(coordinator->mutex());
  cacheMetadataDictionary();
  if (value.isValid())
    m_metadata.insert(key, value);
  else
    m_metadata.remove(key);
  m_metadataDirty = true;
}

QVariant QVUbiquitousDataProvider::metadataObjectForKey(const QString &key) const {
  std::lock_guard metadataLock(m_metadataMutex);
  auto coordinator = persistentStoreCoordinator();
  if (!coordinator || !currentPersistentStore()) return {};
  std::lock_guard coordinatorLock(coordinator->mutex());
  cacheMetadataDictionary();
  return m_metadata.value(key);
}

std::uint64_t QVUbiquitousDataProvider::generationValue(const QString &key) const {
  const QVariant value = metadataObjectForKey(key);
  return value.isValid() ? value.toULongLong() : 0;
}

void QVUbiquitousDataProvider::setGenerationValue(std::uint64_t value, const QString &key) {
  setMetadataObject(QVariant::fromValue(qulonglong(value)), key);
}

void QVUbiquitousDataProvider::incrementGeneration(const QString &key) {
  std::lock_guard metadataLock(m_metadataMutex);
  setGenerationValue(generationValue(key) + 1, key);
}

// The cloud branch.

void QVUbiquitousDataProvider::loadBringUpPersistentStore() {
  if (currentPersistentStore()) return;
  if (!NSThread::isMainThread())
    NSException::raise(NSInternalInconsistencyException, QStringLiteral("This code must run on the mainThread"));
  const auto coordinator = persistentStoreCoordinator();
  const auto loader = bringUpPersistentStoreLoader();
  if (!coordinator || !loader) {
    QVLog(QStringLiteral("No bring-up store to load for %@"), managedObjectModelName());
    return;
  }
  std::lock_guard coordinatorLock(coordinator->mutex());
  removePersistentStores();
  const auto store = loader->addPersistentStoreToPersistentStoreCoordinator(coordinator, false);
  setCurrentStore(store, store ? BringUp : None);
}

void QVUbiquitousDataProvider::loadUbiquityPersistentStoreWithCompletionBlock(const std::function<void()> &block) {
  if (dispatch_get_current_queue() != ubiquityQueue())
    NSException::raise(NSInternalInconsistencyException, QStringLiteral("This code must be run in the ubiquityQueue"));
  if (m_storeType.load() == Ubiquitous) {
    if (block) block();
    return;
  }
  const auto coordinator = persistentStoreCoordinator();
  const auto loader = ubiquityPersistentStoreLoader();
  if (!coordinator || !loader) {
    QVLog(QStringLiteral("No cloud store to load for %@"), managedObjectModelName());
    return;
  }
  if (!m_importObserver) {
    std::weak_ptr<QVUbiquitousDataProvider> weak = weak_from_this();
    m_importObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSPersistentStoreDidImportUbiquitousContentChangesNotification, NSNotificationObject(coordinator.get()),
        NSNotificationDelivery(), [weak](const NSNotification &notification) {
          if (auto self = weak.lock()) self->notifyAnnotationsUpdated(notification);
        });
  }
  std::weak_ptr<QVUbiquitousDataProvider> weak = weak_from_this();
  prefligthUbiquityBaseline([weak, block](bool ready) {
    auto self = weak.lock();
    if (!self || !ready) return;
    const auto model = self->managedObjectModel();
    const auto coordinator = self->persistentStoreCoordinator();
    const auto loader = self->ubiquityPersistentStoreLoader();
    auto cloud = std::make_shared<NSPersistentStoreCoordinator>(model);
    if (const auto cloudStore = loader->addPersistentStoreToPersistentStoreCoordinator(cloud, true)) {
      if (self->isUbiquityUUIDValid() && self->m_localLoader->storeFileExists()) {
        auto local = std::make_shared<NSPersistentStoreCoordinator>(model);
        if (self->m_localLoader->addPersistentStoreToPersistentStoreCoordinator(local, false)) {
          self->migrateFromPersistentStoreCoordinator(local, cloud);
          self->generateUbiquityUUID();
        }
      }
      self->migrateFromPersistentStoreCoordinator(coordinator, cloud);
      // One connection to the cloud file at a time: this coordinator lets it go before the swap.
      (void)cloud->removePersistentStore(cloudStore, nullptr);
      dispatch_sync(dispatch_get_main_queue(), [&] {
        {
          std::lock_guard coordinatorLock(coordinator->mutex());
          self->removePersistentStores();
          const auto store = loader->addPersistentStoreToPersistentStoreCoordinator(coordinator, true);
          self->setCurrentStore(store, store ? Ubiquitous : None);
        }
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kQVUbiquitousDataProviderDidChangePersistentStoreNotification, NSNotificationObject(self.get()));
      });
    }
    cloud.reset();
    if (block) block();
  });
}

void QVUbiquitousDataProvider::prefligthUbiquityBaseline(const std::function<void(bool)> &block) {
  const auto loader = ubiquityPersistentStoreLoader();
  const NSURL container = loader ? loader->ubiquitousContainerURL() : NSURL();
  auto succeed = [this, &block] {
    {
      std::lock_guard lock(m_timerMutex);
      // Cancelled, not dropped: this may be the timer's own handler running.
      if (m_retryTimer) dispatch_source_cancel(m_retryTimer);
    }
    if (block) block(true);
  };
  if (!loader || loader->storeFileExists() || loader->ubiquitousContentName().isEmpty() || container.isNil()) {
    succeed();
    return;
  }
  const QString folder = container.path() + QStringLiteral("/.baseline/") + loader->ubiquitousContentName();
  QStringList baselines;
  if (auto enumerator = NSFileManager::defaultManager()->enumeratorAtPath(folder))
    for (QString relative = enumerator->nextObject(); !relative.isNull(); relative = enumerator->nextObject())
      if (relative.contains(QLatin1String(".zip"))) baselines << relative;
  // No baseline (yet) means nothing to wait for: waiting for one that may never come would stall
  // the store for good.
  if (baselines.isEmpty()) {
    succeed();
    return;
  }
  for (const QString &relative : baselines) {
    const NSURL url = NSURL::fileURLWithPath(folder + QLatin1Char('/') + relative);
    NSErrorPtr error;
    bool ran = false;
    QV::coordinateReadingItemAtURL(url, NSFileCoordinatorReadingWithoutChanges, &error,
                                   [&ran](const NSURL &) { ran = true; });
    if (ran) {
      succeed();
      return;
    }
    QVLog(QStringLiteral("Failed to read baseline at URL: %@\nError: %@"), url.absoluteString(), error);
    scheduleRetryTimerWithCompletionBlock(block);
    return;
  }
}

void QVUbiquitousDataProvider::scheduleRetryTimerWithCompletionBlock(const std::function<void(bool)> &block) {
  std::lock_guard lock(m_timerMutex);
  if (m_retryTimer && !dispatch_source_testcancel(m_retryTimer)) return;
  m_retryTimer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, ubiquityQueue());
  dispatch_source_set_timer(m_retryTimer, dispatch_time(DISPATCH_TIME_NOW, 30 * std::int64_t(NSEC_PER_SEC)),
                            30 * NSEC_PER_SEC, NSEC_PER_SEC);
  std::weak_ptr<QVUbiquitousDataProvider> weak = weak_from_this();
  dispatch_source_set_event_handler(m_retryTimer, [weak, block] {
    if (auto self = weak.lock()) self->prefligthUbiquityBaseline(block);
  });
  dispatch_resume(m_retryTimer);
}

void QVUbiquitousDataProvider::notifyAnnotationsUpdated(const NSNotification &notification) {
  std::weak_ptr<QVUbiquitousDataProvider> weak = weak_from_this();
  const QVariantMap imported = notification.userInfo();
  dispatch_async(dispatch_get_main_queue(), [weak, imported] {
    if (auto self = weak.lock())
      NSNotificationCenter::defaultCenter()->postNotificationName(kQVUbiquitousDataProviderDidUpdateDataNotification,
                                                                  NSNotificationObject(self.get()),
                                                                  {{kAECoreDataNotificationKey, imported}});
  });
}

bool QVUbiquitousDataProvider::isUploadingUbiquitousLogs() const {
  const auto loader = ubiquityPersistentStoreLoader();
  const NSURL container = loader ? loader->ubiquitousContainerURL() : NSURL();
  if (container.isNil()) return false;
  const QString folder = container.path() + QLatin1Char('/') + loader->ubiquitousPeerIDOverride();
  auto enumerator = NSFileManager::defaultManager()->enumeratorAtPath(folder);
  if (!enumerator) return false;
  for (QString relative = enumerator->nextObject(); !relative.isNull(); relative = enumerator->nextObject()) {
    const QString path = folder + QLatin1Char('/') + relative;
    bool directory = false;
    NSFileManager::defaultManager()->fileExistsAtPath(path, &directory);
    if (directory) {
      if (relative.endsWith(QLatin1String(".nosync"))) enumerator->skipDescendants();
      continue;
    }
    if (!QV::isUploaded(NSURL::fileURLWithPath(path, false))) return true;
  }
  return false;
}

QString QVUbiquitousDataProvider::localUbiquityUUID() const {
  return NSUserDefaults::standardUserDefaults()->stringForKey(ubiquityUUIDUserDefaultsKey());
}

void QVUbiquitousDataProvider::setLocalUbiquityUUID(const QString &uuid) {
  NSUserDefaults::standardUserDefaults()->setObject(uuid.isEmpty() ? QVariant() : QVariant(uuid),
                                                    ubiquityUUIDUserDefaultsKey());
}

QString QVUbiquitousDataProvider::ubiquityUUIDFileName() const {
  const auto loader = ubiquityPersistentStoreLoader();
  return QStringLiteral("%1_%2").arg(loader ? loader->ubiquitousPeerIDOverride() : QString(),
                                     managedObjectModelName());
}

NSURL QVUbiquitousDataProvider::ubiquityUUIDFileURL() const {
  const auto loader = ubiquityPersistentStoreLoader();
  const NSURL container = loader ? loader->ubiquitousContainerURL() : NSURL();
  if (container.isNil()) return NSURL();
  const QString folder = container.path() + QStringLiteral("/ApplicationData");
  NSErrorPtr error;
  if (!NSFileManager::defaultManager()->createDirectoryAtPath(folder, true, {}, &error))
    QVLog(QStringLiteral("Failed to create %@: %@"), folder, error);
  return NSURL::fileURLWithPath(folder + QLatin1Char('/') + ubiquityUUIDFileName() + QStringLiteral(".uuid"), false);
}

QString QVUbiquitousDataProvider::remoteUbiquityUUID() const {
  const NSURL url = ubiquityUUIDFileURL();
  std::optional<QByteArray> contents;
  NSErrorPtr error;
  if (!url.isNil())
    QV::coordinateReadingItemAtURL(url, NSFileCoordinatorReadingWithoutChanges, &error, [&](const NSURL &readURL) {
      contents = NSData::dataWithContentsOfFile(readURL.path(), &error);
    });
  if (!contents) {
    QVLog(QStringLiteral("Failed to read fileUUID at URL: %@"), url.absoluteString());
    return {};
  }
  return QString::fromUtf8(*contents);
}

void QVUbiquitousDataProvider::setRemoteUbiquityUUID(const QString &uuid) {
  const NSURL url = ubiquityUUIDFileURL();
  bool written = false;
  NSErrorPtr error;
  if (!url.isNil() && !uuid.isEmpty())
    QV::coordinateWritingItemAtURL(url, NSFileCoordinatorWritingForReplacing, &error, [&](const NSURL &writeURL) {
      written = NSData::writeToFile(uuid.toUtf8(), writeURL.path(), NSDataWritingAtomic, &error);
    });
  if (!written || error) QVLog(QStringLiteral("Failed to write UUID: %@ at URL: %@"), uuid, url.absoluteString());
}

bool QVUbiquitousDataProvider::isUbiquityUUIDValid() const {
  const QString local = localUbiquityUUID();
  const QString remote = remoteUbiquityUUID();
  if (local.isEmpty() && remote.isEmpty()) return true;
  return !remote.isEmpty() && remote == local;
}

void QVUbiquitousDataProvider::generateUbiquityUUID() {
  const QString remote = remoteUbiquityUUID();
  if (remote.isEmpty()) {
    const QString uuid = QV::UUID();
    setLocalUbiquityUUID(uuid);
    setRemoteUbiquityUUID(uuid);
  } else if (remote != localUbiquityUUID()) {
    setLocalUbiquityUUID(remote);
  }
}

void QVUbiquitousDataProvider::reset() {
  const NSURL url = ubiquityUUIDFileURL();
  if (!url.isNil())
    QV::coordinateWritingItemAtURL(url, NSFileCoordinatorWritingForDeleting, nullptr, [](const NSURL &deleteURL) {
      if (NSFileManager::defaultManager()->fileExistsAtPath(deleteURL.path()))
        (void)NSFileManager::defaultManager()->removeItemAtPath(deleteURL.path());
    });
  setLocalUbiquityUUID(QString());
}

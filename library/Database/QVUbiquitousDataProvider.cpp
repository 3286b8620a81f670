#include "Database/QVUbiquitousDataProvider.h"

#include "Foundation/NSException.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSUserDefaults.h"
#include "Logging/QVLogger.h"

QVUbiquitousDataProvider::QVUbiquitousDataProvider(bool)
    : m_localLoader(QVUbiquitousPersistentStoreLoader::initWithIdentifier(QStringLiteral("local"))) {}

QVUbiquitousDataProvider::QVUbiquitousDataProvider(const NSURL &persistentStoreURL)
    : m_localLoader(QVUbiquitousPersistentStoreLoader::initWithPersistentStoreURL(persistentStoreURL)) {}

QVUbiquitousDataProvider::~QVUbiquitousDataProvider() = default;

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
  {
    std::lock_guard lock(m_stackMutex);
    m_store = store;
  }
  {
    std::lock_guard metadataLock(m_metadataMutex);
    m_metadataCached = false;
    m_metadataDirty = false;
  }
  // Without a store the provider is not ready: callers see it rather than a store that quietly
  // keeps nothing.
  m_storeType.store(store ? Local : None);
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

bool QVUbiquitousDataProvider::isUbiquityEnabled() const {
  // No cloud store loader exists in this build, so the cloud store is never on.
  return false;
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

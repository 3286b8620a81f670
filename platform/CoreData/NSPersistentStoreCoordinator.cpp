#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreData/NSPersistentStoreCoordinatorNotifications.h"

#include "CoreData/CoreDataErrors.h"
#include "CoreData/SQLiteStore.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
void NSPersistentStoreCoordinator_postStoresDidChange(NSPersistentStoreCoordinator *coordinator, const QString &key,
                                                      const NSPersistentStorePtr &store) {
  const auto self = coordinator->weak_from_this().lock();
  NSNotificationCenter::defaultCenter()->postNotificationName(
      NSPersistentStoreCoordinatorStoresDidChangeNotification,
      self ? NSNotificationObject(self) : NSNotificationObject(coordinator), {{key, QStringList{store->path()}}});
}
} // namespace

bool NSPersistentStore::isReadOnly() const { return m_options.value(NSReadOnlyPersistentStoreOption).toBool(); }

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(NSManagedObjectModelPtr model) : m_model(std::move(model)) {}
NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() = default;

NSPersistentStorePtr NSPersistentStoreCoordinator::attach(const QString &storeType, const QString &configuration,
                                                          const QString &path, const QVariantMap &options,
                                                          NSErrorPtr *error) {
  if (!m_model) {
    NSSetError(error, coredata::makeError(NSPersistentStoreOpenError, QStringLiteral("The coordinator has no model")));
    return nullptr;
  }
  const bool memory = storeType == NSInMemoryStoreType;
  if (!memory && storeType != NSSQLiteStoreType) {
    NSSetError(error, coredata::makeError(NSPersistentStoreInvalidTypeError,
                                          QStringLiteral("Unknown store type %1").arg(storeType)));
    return nullptr;
  }
  if (!memory && path.isEmpty()) {
    NSSetError(error, coredata::makeError(NSPersistentStoreOpenError, QStringLiteral("A SQLite store needs a file")));
    return nullptr;
  }
  std::unique_lock lock(m_mutex);
  if (!m_stores.empty()) {
    NSSetError(error, coredata::makeError(NSPersistentStoreOperationError,
                                          QStringLiteral("The coordinator already has a store")));
    return nullptr;
  }
  if (!memory) QDir().mkpath(QFileInfo(path).absolutePath());
  const bool migrate = options.value(NSMigratePersistentStoresAutomaticallyOption).toBool() &&
                       options.value(NSInferMappingModelAutomaticallyOption).toBool();
  auto engine = coredata::SQLiteStore::open(memory ? QStringLiteral(":memory:") : path, m_model.get(), migrate,
                                            options.value(NSReadOnlyPersistentStoreOption).toBool(), error);
  if (!engine) return nullptr;
  auto store = std::make_shared<NSPersistentStore>();
  store->m_type = memory ? NSInMemoryStoreType : NSSQLiteStoreType;
  store->m_identifier = engine->uuid();
  store->m_configuration = configuration;
  store->m_path = memory ? QString() : path;
  store->m_options = options;
  store->m_engine = std::move(engine);
  m_stores.push_back(store);
  lock.unlock();
  NSPersistentStoreCoordinator_postStoresDidChange(this, NSAddedPersistentStoresKey, store);
  return store;
}

NSPersistentStorePtr NSPersistentStoreCoordinator::addPersistentStoreWithType(const QString &storeType,
                                                                              const QString &configuration,
                                                                              const QString &path,
                                                                              const QVariantMap &options,
                                                                              NSErrorPtr *error) {
  return attach(storeType, configuration, path, options, error);
}

NSPersistentStorePtr NSPersistentStoreCoordinator::addPersistentStoreRecoveringWithType(
    const QString &storeType, const QString &configuration, const QString &path, const QVariantMap &options,
    NSPersistentStoreRecovery *recovery, NSErrorPtr *error) {
  // SQLite removes the journal of a file it cannot open when it closes it; hard links keep the
  // journal for the copy moved aside.
  const QStringList journals{QStringLiteral("-wal"), QStringLiteral("-shm")};
  QStringList kept;
  for (const QString &suffix : journals) {
    const QString keep = path + suffix + QStringLiteral(".keep");
    QFile::remove(keep);
    if (QFileInfo::exists(path + suffix) &&
        ::link(QFile::encodeName(path + suffix).constData(), QFile::encodeName(keep).constData()) == 0)
      kept << suffix;
  }
  auto dropKept = [&] {
    for (const QString &suffix : kept)
      QFile::remove(path + suffix + QStringLiteral(".keep"));
  };
  NSErrorPtr openError;
  if (auto store = attach(storeType, configuration, path, options, &openError)) {
    dropKept();
    return store;
  }
  if (recovery) recovery->openError = openError;
  if (storeType != NSSQLiteStoreType || !QFileInfo::exists(path) ||
      openError->code() == NSPersistentStoreOperationError) {
    dropKept();
    NSSetError(error, openError);
    return nullptr;
  }
  // Move the file and its journal aside under one time stamp; never delete them.
  const QFileInfo info(path);
  const QString stamp = NSDate::date().toQDateTime().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString moved;
  for (int n = 0;; ++n) {
    moved = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') + stamp +
            (n ? QStringLiteral("-%1").arg(n) : QString()) +
            (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    if (!QFileInfo::exists(moved)) break;
  }
  for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
    QString source = path + suffix;
    if (kept.contains(suffix)) {
      QFile::remove(source);
      source += QStringLiteral(".keep");
    }
    if (!QFileInfo::exists(source)) continue;
    if (!QFile::rename(source, moved + suffix)) {
      dropKept();
      NSSetError(error, coredata::makeError(
                            NSPersistentStoreOpenError,
                            QStringLiteral("Cannot move the unreadable store %1 aside").arg(path + suffix),
                            {{NSUnderlyingErrorKey, QVariant::fromValue(openError)}, {NSFilePathErrorKey, path}}));
      return nullptr;
    }
  }
  qWarning().noquote() << "CoreData: the store" << path << "could not be opened and was moved to" << moved;
  if (recovery) recovery->movedAsidePath = moved;
  return attach(storeType, configuration, path, options, error);
}

bool NSPersistentStoreCoordinator::removePersistentStore(const NSPersistentStorePtr &store, NSErrorPtr *error) {
  std::unique_lock lock(m_mutex);
  auto it = std::find(m_stores.begin(), m_stores.end(), store);
  if (it == m_stores.end()) {
    NSSetError(error,
               coredata::makeError(NSPersistentStoreOperationError, QStringLiteral("The store is not attached")));
    return false;
  }
  m_stores.erase(it);
  lock.unlock();
  NSPersistentStoreCoordinator_postStoresDidChange(this, NSRemovedPersistentStoresKey, store);
  return true;
}


std::vector<NSPersistentStorePtr> NSPersistentStoreCoordinator::persistentStores() const {
  std::lock_guard lock(m_mutex);
  return m_stores;
}

NSPersistentStorePtr NSPersistentStoreCoordinator::store() const {
  std::lock_guard lock(m_mutex);
  return m_stores.empty() ? nullptr : m_stores.front();
}

NSPersistentStorePtr NSPersistentStoreCoordinator::persistentStoreForPath(const QString &path) const {
  std::lock_guard lock(m_mutex);
  for (auto &s : m_stores)
    if (QFileInfo(s->path()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) return s;
  return nullptr;
}

QVariantMap NSPersistentStoreCoordinator::metadataForPersistentStore(const NSPersistentStorePtr &store) const {
  std::lock_guard lock(m_mutex);
  return store ? store->engine().metadata() : QVariantMap();
}

bool NSPersistentStoreCoordinator::setMetadata(const QVariantMap &metadata, const NSPersistentStorePtr &store,
                                               NSErrorPtr *error) {
  std::lock_guard lock(m_mutex);
  if (!store) {
    NSSetError(error,
               coredata::makeError(NSPersistentStoreOperationError, QStringLiteral("No store for the metadata")));
    return false;
  }
  return store->engine().writeMetadata(metadata, error);
}

QVariantMap NSPersistentStoreCoordinator::metadataForPersistentStoreOfType(const QString &, const QString &path,
                                                                           NSErrorPtr *error) {
  return coredata::SQLiteStore::readMetadata(path, error);
}

NSManagedObjectIDPtr NSPersistentStoreCoordinator::managedObjectIDForURIRepresentation(const NSURL &uri) const {
  if (uri.scheme() != QLatin1String("x-coredata")) return nullptr;
  const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() != 2 || !parts[1].startsWith(QLatin1Char('p'))) return nullptr;
  auto s = store();
  if (!s || uri.host().compare(s->identifier(), Qt::CaseInsensitive) != 0) return nullptr;
  auto *entity = m_model->entityForName(parts[0]);
  bool ok = false;
  const qlonglong pk = parts[1].mid(1).toLongLong(&ok);
  if (!entity || !ok || pk <= 0) return nullptr;
  return std::make_shared<NSManagedObjectID>(entity->shared(), s->identifier(), pk);
}

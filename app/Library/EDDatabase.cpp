#include "Library/EDDatabase.h"

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Model/EDCourseStoreModel.h"

#include <QDir>

namespace {
const QString kCourseStoreName = QStringLiteral("Lumora");
}

EDDatabase::EDDatabase(const QString &name) : m_name(name) {
  if (name.isEmpty()) NSException::raise(QStringLiteral("[EDDatabase initWithName]"), QStringLiteral("nil filename"));
}

QString EDDatabase::storePath() const {
  const QStringList documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  const QString folder = documents.isEmpty() ? QString() : documents.last();
  return folder + QLatin1Char('/') + m_name + QStringLiteral(".sqlite");
}

NSURL EDDatabase::urlForStore() const { return NSURL::fileURLWithPath(storePath(), false); }

NSManagedObjectModelPtr EDDatabase::modelForName(const QString &name) {
  if (name == kCourseStoreName) return EDCourseStoreModel();
  return nullptr;
}

NSManagedObjectModelPtr EDDatabase::managedObjectModel() {
  std::call_once(m_modelOnce, [this] {
    m_model = modelForName(m_name);
    if (!m_model) NSLog("EDDatabase: no model named %@", m_name);
  });
  return m_model;
}

NSPersistentStoreCoordinatorPtr EDDatabase::persistentStoreCoordinator() {
  std::call_once(m_coordinatorOnce, [this] { buildCoordinator(); });
  return m_coordinator;
}

void EDDatabase::buildCoordinator() {
  auto model = managedObjectModel();
  if (!model) return;
  m_coordinator = std::make_shared<NSPersistentStoreCoordinator>(model);
  const QString path = storePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QVariantMap options{{NSMigratePersistentStoresAutomaticallyOption, true},
                            {NSInferMappingModelAutomaticallyOption, true}};
  NSErrorPtr error;
  if (m_coordinator->addPersistentStoreRecoveringWithType(NSSQLiteStoreType, QString(), path, options, &m_recovery,
                                                          &error))
    return; // a store moved aside was logged where it was moved
  // The cause was logged where it arose.
  NSLog("EDDatabase: no store at %@; the library is kept in memory only", path);
  m_storeUnavailable = true;
  NSErrorPtr memoryError;
  if (!m_coordinator->addPersistentStoreWithType(NSInMemoryStoreType, QString(), QString(), {}, &memoryError))
    NSLog("EDDatabase: not even an in-memory store could be made: %@",
          memoryError ? memoryError->description() : QString());
}

NSManagedObjectContextPtr EDDatabase::newManagedObjectContext(NSManagedObjectContextConcurrencyType type) {
  auto coordinator = persistentStoreCoordinator();
  if (!coordinator || coordinator->persistentStores().empty()) return nullptr;
  auto context = std::make_shared<NSManagedObjectContext>(type);
  context->setPersistentStoreCoordinator(coordinator);
  context->setUndoManager(nullptr);
  return context;
}

NSManagedObjectContextPtr EDDatabase::mainManagedObjectContext() {
  std::call_once(m_mainOnce, [this] {
    m_mainContext = newManagedObjectContext(NSMainQueueConcurrencyType);
    if (m_mainContext) m_mainContext->setMergePolicy(NSMergeByPropertyStoreTrumpMergePolicy);
  });
  return m_mainContext;
}

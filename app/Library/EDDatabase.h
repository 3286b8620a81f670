#pragma once
// The course store's stack: the model, one coordinator over <Documents>/<name>.sqlite, the main
// thread's context and fresh contexts for background work. A store that cannot be opened is moved
// aside and replaced by an empty one; when not even that can be made, the stack runs on an
// in-memory store and says so (isStoreUnavailable), so the application can tell the user.

#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <memory>
#include <mutex>

class EDDatabase;
using EDDatabasePtr = std::shared_ptr<EDDatabase>;

class EDDatabase {
public:
  // Keeps the name; opens nothing yet. A nil (empty) name raises "[EDDatabase initWithName]".
  explicit EDDatabase(const QString &name);
  EDDatabase(const EDDatabase &) = delete;
  EDDatabase &operator=(const EDDatabase &) = delete;

  const QString &dbName() const { return m_name; }
  // <Documents>/<dbName>.sqlite as a file URL.
  NSURL urlForStore() const;
  QString storePath() const;

  // The model declared in code for the name (nil for a name without one), made on first use.
  NSManagedObjectModelPtr managedObjectModel();
  // Made on first use with the store attached (see the class comment); nil without a model.
  NSPersistentStoreCoordinatorPtr persistentStoreCoordinator();
  // The main thread's context, made on first use from any thread; store-trumps merging, property
  // by property.
  NSManagedObjectContextPtr mainManagedObjectContext();
  // A new context on the coordinator, without undo, confined to the calling thread unless the
  // type says main; nil without a store.
  NSManagedObjectContextPtr newManagedObjectContext(
      NSManagedObjectContextConcurrencyType type = NSConfinementConcurrencyType);

  // What happened when the store file would not open (empty when it opened).
  const NSPersistentStoreRecovery &storeRecovery() const { return m_recovery; }
  // Neither the store file nor a fresh one could be opened: rows live in memory only.
  bool isStoreUnavailable() const { return m_storeUnavailable; }

  // The model a stack of that name uses.
  static NSManagedObjectModelPtr modelForName(const QString &name);

private:
  void buildCoordinator();

  QString m_name;
  std::once_flag m_modelOnce;
  std::once_flag m_coordinatorOnce;
  std::once_flag m_mainOnce;
  NSManagedObjectModelPtr m_model;
  NSPersistentStoreCoordinatorPtr m_coordinator;
  NSManagedObjectContextPtr m_mainContext;
  NSPersistentStoreRecovery m_recovery;
  bool m_storeUnavailable = false;
};

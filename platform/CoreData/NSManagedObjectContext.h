#pragma once
// A scratch pad of objects over a coordinator: inserts, changes and deletions stay here until
// save. Bound to the thread that made it; only object IDs and plain values leave that thread.

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSError.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

class NSNotification;
namespace coredata {
struct SQLFragment;
}

inline const QString NSManagedObjectContextObjectsDidChangeNotification =
    QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");
inline const QString NSManagedObjectContextWillSaveNotification =
    QStringLiteral("NSManagedObjectContextWillSaveNotification");
inline const QString NSManagedObjectContextDidSaveNotification =
    QStringLiteral("NSManagedObjectContextDidSaveNotification");
inline const QString NSInsertedObjectsKey = QStringLiteral("inserted");
inline const QString NSUpdatedObjectsKey = QStringLiteral("updated");
inline const QString NSDeletedObjectsKey = QStringLiteral("deleted");
// In a did-save notification: a coredata::SavedChangesPtr, what the save wrote (IDs and values),
// the part other threads' contexts merge from.
inline const QString NSSavedChangesKey = QStringLiteral("savedChanges");

enum NSMergePolicyType : NSUInteger {
  NSErrorMergePolicyType = 0x00,
  NSMergeByPropertyStoreTrumpMergePolicyType = 0x01,
  NSMergeByPropertyObjectTrumpMergePolicyType = 0x02,
  NSOverwriteMergePolicyType = 0x03,
  NSRollbackMergePolicyType = 0x04,
};
// The policies by their usual names.
inline constexpr NSMergePolicyType NSErrorMergePolicy = NSErrorMergePolicyType;
inline constexpr NSMergePolicyType NSMergeByPropertyStoreTrumpMergePolicy = NSMergeByPropertyStoreTrumpMergePolicyType;
inline constexpr NSMergePolicyType NSMergeByPropertyObjectTrumpMergePolicy =
    NSMergeByPropertyObjectTrumpMergePolicyType;
inline constexpr NSMergePolicyType NSOverwriteMergePolicy = NSOverwriteMergePolicyType;
inline constexpr NSMergePolicyType NSRollbackMergePolicy = NSRollbackMergePolicyType;

enum NSManagedObjectContextConcurrencyType : NSUInteger {
  NSConfinementConcurrencyType = 0x00,
  // Belongs to the main thread wherever it is made: a worker may be first to ask for it.
  NSMainQueueConcurrencyType = 0x02,
};

class NSManagedObjectContext : public std::enable_shared_from_this<NSManagedObjectContext> {
public:
  explicit NSManagedObjectContext(NSManagedObjectContextConcurrencyType type = NSConfinementConcurrencyType);
  ~NSManagedObjectContext();
  NSManagedObjectContext(const NSManagedObjectContext &) = delete;
  NSManagedObjectContext &operator=(const NSManagedObjectContext &) = delete;

  static NSManagedObjectContextPtr make() { return std::make_shared<NSManagedObjectContext>(); }

  NSPersistentStoreCoordinatorPtr persistentStoreCoordinator() const { return m_coordinator; }
  void setPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &coordinator);
  NSMergePolicyType mergePolicy() const { return m_mergePolicy; }
  void setMergePolicy(NSMergePolicyType policy) { m_mergePolicy = policy; }
  // Always nil: contexts here keep no undo history.
  std::nullptr_t undoManager() const { return nullptr; }
  void setUndoManager(std::nullptr_t) {}
  std::thread::id thread() const { return m_thread; }
  // Using a context or its objects off that thread is a programming error. It raises
  // NSInternalInconsistencyException when this is set (the tests set it); otherwise it is
  // logged once per operation and the call goes on.
  static void setRaisesOnWrongThread(bool raises);

  // Objects.
  void insertObject(const NSManagedObjectPtr &object);
  void deleteObject(const NSManagedObjectPtr &object);
  // The registered object for the ID, else a fault for it (the row is read on first use).
  NSManagedObjectPtr objectWithID(const NSManagedObjectIDPtr &objectID);
  // The object with its values loaded, or nil and an error when the row does not exist.
  NSManagedObjectPtr existingObjectWithID(const NSManagedObjectIDPtr &objectID, NSErrorPtr *error);
  NSManagedObjectPtr objectRegisteredForID(const NSManagedObjectIDPtr &objectID) const;
  // Permanent IDs for the objects now, before the save (their rows are reserved).
  [[nodiscard]] bool obtainPermanentIDsForObjects(const NSManagedObjectArray &objects, NSErrorPtr *error);

  bool hasChanges() const;
  NSManagedObjectArray registeredObjects() const;
  NSManagedObjectArray insertedObjects() const;
  NSManagedObjectArray updatedObjects() const;
  NSManagedObjectArray deletedObjects() const;

  // Writes every change to the store in one transaction. On failure the changes stay in the
  // context, nothing stored is lost, and `error` says why (validation, conflicts, the store).
  [[nodiscard]] bool save(NSErrorPtr *error);
  // Propagates deletions and posts the objects-did-change notification for what changed since
  // the last call. Runs by itself at the end of the thread's current event.
  void processPendingChanges();
  // Back to the last saved state.
  void rollback();
  // Forgets every object; the objects given out become unusable (no context).
  void reset();
  // Reloads an object from the store: without merging its changes are dropped (it becomes a
  // fault), with merging they are kept on top of the stored values.
  void refreshObject(const NSManagedObjectPtr &object, bool mergeChanges);

  // Fetching.
  // Objects (managed-object results).
  [[nodiscard]] NSManagedObjectArray executeFetchRequest(const NSFetchRequestPtr &request, NSErrorPtr *error);
  template <class T>
  [[nodiscard]] std::vector<std::shared_ptr<T>> executeFetchRequestOf(const NSFetchRequestPtr &request,
                                                                      NSErrorPtr *error) {
    std::vector<std::shared_ptr<T>> typed;
    for (auto &o : executeFetchRequest(request, error))
      if (auto t = std::dynamic_pointer_cast<T>(o)) typed.push_back(std::move(t));
    return typed;
  }
  // IDs (ID results), dictionaries (dictionary results).
  [[nodiscard]] std::vector<NSManagedObjectIDPtr> executeFetchRequestForIDs(const NSFetchRequestPtr &request,
                                                                            NSErrorPtr *error);
  [[nodiscard]] std::vector<QVariantMap> executeFetchRequestForDictionaries(const NSFetchRequestPtr &request,
                                                                            NSErrorPtr *error);
  // A dictionary fetch's rows as values in the order of its properties to fetch (invalid for a
  // missing value), for readers of many rows that look each value up by its place; without sort
  // descriptors the rows come in no set order. As dictionary results, they are the store's values:
  // the context's unsaved changes are not in them.
  [[nodiscard]] std::vector<std::vector<QVariant>> executeFetchRequestForValues(const NSFetchRequestPtr &request,
                                                                                NSErrorPtr *error);
  // NSNotFound and an error on failure.
  [[nodiscard]] NSUInteger countForFetchRequest(const NSFetchRequestPtr &request, NSErrorPtr *error);

  // Merges another context's did-save notification from its saved IDs and values (never touching
  // the other context's objects): refreshes the updated objects, registers the inserted ones,
  // drops the deleted ones, then posts this context's objects-did-change.
  void mergeChangesFromContextDidSaveNotification(const NSNotification &notification);
  // The same from the notification's user info.
  void mergeChangesFromSaveUserInfo(const QVariantMap &userInfo);

  // The objects stored under a key of a notification's user info.
  static NSManagedObjectArray objectsInUserInfo(const QVariantMap &userInfo, const QString &key);

  // ---- used by NSEntityDescription, NSManagedObject and the fetched-results controller and the fetched-results
  // controller
  void fireFault(NSManagedObject *object);
  void loadToMany(NSManagedObject *object, const NSRelationshipDescription *r, coredata::ToManySlot &slot);
  // `store` (when given) is the coordinator's store, looked up once by a caller going through many rows.
  // `known`, when given, is an ID the caller holds that may name the row (IDs are immutable): a new
  // object takes it when it does, rather than a new equal one.
  NSManagedObjectPtr objectForRow(const coredata::RowRef &ref, const NSPersistentStore *store = nullptr,
                                  const NSManagedObjectIDPtr &known = nullptr);
  NSManagedObjectPtr registerRow(const coredata::RowData &row, const NSPersistentStore *store = nullptr);
  // The ID of the row: the registered object's when there is one (rows of a fetch mostly refer to
  // the same few objects), else a new one; null without a store.
  // `registered`, when given, is set to the object registered for the row (else null).
  NSManagedObjectIDPtr idForRow(const coredata::RowRef &ref, const NSPersistentStore *store = nullptr,
                                NSManagedObjectPtr *registered = nullptr);
  void objectDidChange(NSManagedObject *object);
  // Inline: every read and write asks, and almost always from the context's own thread.
  void checkThread(const char *what) const {
    if (std::this_thread::get_id() != m_thread) reportWrongThread(what);
  }
  const NSManagedObjectModel *model() const;

private:
  friend class NSFetchedResultsController;
  static coredata::IDKey keyFor(const NSManagedObjectID &id);

  void reportWrongThread(const char *what) const;
  void registerObject(const NSManagedObjectPtr &object);
  // Every object given out loses its context.
  void detachAll();
  void unregisterObject(NSManagedObject *object);
  void scheduleProcessPendingChanges();
  void propagateDeletes();
  bool validate(NSErrorPtr *error);
  // Writes the changes in one transaction; the inserted objects' rows go to `saved` in their order.
  bool writeChanges(NSErrorPtr *error, const NSManagedObjectArray &inserted, coredata::SavedChanges *saved);
  void post(const QString &name, const QVariantMap &userInfo);
  const NSEntityDescription *fetchEntity(const NSFetchRequestPtr &request, NSErrorPtr *error) const;
  bool pendingChangesMatter(const NSFetchRequestPtr &request) const;
  // `keyPaths`/`keys`: for a batched fetch, each object's values of the paths as the rows hold
  // them (left empty when they could not be read with the rows).
  bool fetchMatches(const NSFetchRequestPtr &request, const NSEntityDescription *entity, NSErrorPtr *error,
                    std::vector<NSManagedObjectPtr> *objects, const QStringList &keyPaths = {},
                    std::vector<QVariantList> *keys = nullptr);
  // A batched fetch: the rows' objects, faults for those not yet here.
  bool fetchBatched(const NSFetchRequestPtr &request, const NSEntityDescription *entity,
                    const coredata::SQLFragment &fragment, NSErrorPtr *error, std::vector<NSManagedObjectPtr> *objects,
                    const QStringList &keyPaths, std::vector<QVariantList> *keys);
  // Fills the batch of a fault of a batched fetch; false when it has none.
  bool fireBatchedFault(NSManagedObject *object);
  // executeFetchRequest for the fetched-results controller, with the values of `keyPaths`.
  NSManagedObjectArray executeFetchRequest(const NSFetchRequestPtr &request, NSErrorPtr *error,
                                           const QStringList &keyPaths, std::vector<QVariantList> *keys);
  void prefetch(const NSEntityDescription *entity, const QStringList &keyPaths, const NSManagedObjectArray &objects);
  void invalidateToManyFor(const std::vector<const NSEntityDescription *> &entities);

  NSPersistentStoreCoordinatorPtr m_coordinator;
  NSMergePolicyType m_mergePolicy = NSErrorMergePolicy;
  std::thread::id m_thread;
  coredata::OrderedTable<coredata::IDKey, NSManagedObjectPtr, coredata::IDKeyHash> m_registered;
  coredata::StrongObjectSet m_inserted;
  coredata::StrongObjectSet m_updated;
  coredata::StrongObjectSet m_deleted;
  // Since the last objects-did-change.
  coredata::StrongObjectSet m_eventInserted;
  coredata::StrongObjectSet m_eventUpdated;
  coredata::StrongObjectSet m_eventDeleted;
  std::vector<NSManagedObjectPtr> m_deletesToPropagate;
  bool m_processScheduled = false;
  bool m_saving = false;
  bool m_processing = false;
};

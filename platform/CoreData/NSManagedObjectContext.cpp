#include "CoreData/NSManagedObjectContext.h"

#include "CoreData/CoreDataErrors.h"
#include "CoreData/MergedChanges.h"
#include "CoreData/SQLiteStore.h"

#include "Foundation/NSException.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QMutex>
#include <QSet>
#include <QThread>

#if __has_include("Foundation/NSNotificationCenter.h")
#include "Foundation/NSNotificationCenter.h"
#define LUMORA_HAS_NOTIFICATIONS 1
#endif

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

using coredata::RowData;
using coredata::RowRef;

// ---- entity conveniences

NSManagedObjectPtr NSEntityDescription::insertNewObjectForEntityForName(const QString &entityName,
                                                                        const NSManagedObjectContextPtr &context) {
  if (!context || !context->model()) {
    qWarning().noquote() << "CoreData: no context (or model) to insert" << entityName << "into";
    return nullptr;
  }
  auto *entity = context->model()->entityForName(entityName);
  if (!entity || entity->isAbstract()) {
    qWarning().noquote() << "CoreData: cannot insert an object of" << (entity ? "abstract" : "unknown") << "entity"
                         << entityName;
    return nullptr;
  }
  auto object = entity->makeObject();
  // Numbered by the object's serial: the context finds it among its inserted objects by that.
  object->attach(nullptr, {}, entity, std::make_shared<NSManagedObjectID>(entity->shared(), object->serial()), false);
  object->m_values = entity->defaultValues();
  context->insertObject(object);
  return object;
}

NSEntityDescriptionPtr NSEntityDescription::entityForName(const QString &entityName,
                                                          const NSManagedObjectContextPtr &context) {
  if (!context || !context->model()) return nullptr;
  auto *entity = context->model()->entityForName(entityName);
  return entity ? entity->shared() : nullptr;
}

// ---- context

namespace {
// The list handed to a notification without copying it (a copy costs a reference count per object).
QVariant movedIntoVariant(NSManagedObjectArray &objects) {
  QVariant value = QVariant::fromValue(NSManagedObjectArray());
  static_cast<NSManagedObjectArray *>(value.data())->swap(objects);
  return value;
}

// A notification's list of the set's members under `key` (none when it is empty); the set is left empty.
void takeInto(QVariantMap &info, const QString &key, coredata::StrongObjectSet &set) {
  if (set.empty()) return;
  auto members = set.take();
  info.insert(key, movedIntoVariant(members));
}
// Static initialisation runs on the thread that runs main().
const std::thread::id gMainThreadID = std::this_thread::get_id();
} // namespace

NSManagedObjectContext::NSManagedObjectContext(NSManagedObjectContextConcurrencyType type)
    : m_thread(type == NSMainQueueConcurrencyType ? gMainThreadID : std::this_thread::get_id()) {}

NSManagedObjectContext::~NSManagedObjectContext() {
  // Objects outliving their context keep the values they had, as whole ones do: the faults of
  // batched fetches still held elsewhere are filled first (the rest go unread).
  std::vector<NSManagedObjectPtr> held;
  m_registered.forEach([&](const coredata::IDKey &, const NSManagedObjectPtr &object) {
    if (object->m_fault && object->m_batch && object.use_count() > 1) held.push_back(object);
  });
  for (auto &object : held)
    fireFault(object.get());
  detachAll();
}

void NSManagedObjectContext::detachAll() {
  m_registered.forEach([](const coredata::IDKey &, const NSManagedObjectPtr &object) { object->detach(); });
  for (auto &object : m_inserted.raw())
    object->detach();
}

void NSManagedObjectContext::setPersistentStoreCoordinator(const NSPersistentStoreCoordinatorPtr &coordinator) {
  m_coordinator = coordinator;
}

const NSManagedObjectModel *NSManagedObjectContext::model() const {
  return m_coordinator ? m_coordinator->managedObjectModel().get() : nullptr;
}

namespace {
std::atomic<bool> raisesOnWrongThread{false};
} // namespace

void NSManagedObjectContext::setRaisesOnWrongThread(bool raises) { raisesOnWrongThread = raises; }

void NSManagedObjectContext::reportWrongThread(const char *what) const {
  const QString reason = QStringLiteral("A context was used off the thread that made it: %1").arg(QLatin1String(what));
  if (raisesOnWrongThread) NSException::raise(NSInternalInconsistencyException, reason);
  // Once per operation: a wrong-thread caller in a loop would flood the log.
  static QMutex mutex;
  static QSet<QByteArray> logged;
  QMutexLocker lock(&mutex);
  if (!logged.contains(what)) {
    logged.insert(what);
    qCritical().noquote() << "CoreData:" << reason;
  }
}

coredata::IDKey NSManagedObjectContext::keyFor(const NSManagedObjectID &id) {
  if (id.isTemporaryID()) return {nullptr, id.temporaryNumber()};
  return {id.entity()->rootEntity(), std::uint64_t(id.primaryKey())};
}

void NSManagedObjectContext::registerObject(const NSManagedObjectPtr &object) {
  // Objects with a temporary ID are found among the inserted ones.
  if (!object->m_objectID->isTemporaryID()) m_registered.assign(keyFor(*object->m_objectID), object);
}

void NSManagedObjectContext::unregisterObject(NSManagedObject *object) {
  auto keep = object->shared_from_this();
  m_registered.erase(keyFor(*object->objectID()));
  m_inserted.remove(object);
  m_updated.remove(object);
  m_deleted.remove(object);
  object->detach();
}

void NSManagedObjectContext::insertObject(const NSManagedObjectPtr &object) {
  checkThread("insertObject");
  if (!object || !object->m_entity) return;
  if (object->m_context == this) {
    if (object->m_deleted && !object->m_inserted) {
      object->m_deleted = false;
      m_deleted.remove(object.get());
      m_eventDeleted.remove(object.get());
    }
    return;
  }
  if (object->m_context) {
    qWarning() << "CoreData: an object cannot move to another context";
    return;
  }
  object->m_context = this;
  object->m_contextRef = weak_from_this();
  object->m_inserted = true;
  object->m_fault = false;
  object->markSetsLoaded();
  registerObject(object);
  m_inserted.insert(object);
  m_eventInserted.insert(object);
  object->awakeFromInsert();
  scheduleProcessPendingChanges();
}

void NSManagedObjectContext::deleteObject(const NSManagedObjectPtr &object) {
  checkThread("deleteObject");
  if (!object || object->m_context != this || object->m_deleted) return;
  object->fireFault();
  object->prepareForDeletion();
  object->m_deleted = true;
  if (!object->m_inserted) {
    m_deleted.insert(object);
    m_updated.remove(object.get());
  }
  m_eventDeleted.insert(object);
  m_eventUpdated.remove(object.get());
  m_deletesToPropagate.push_back(object);
  scheduleProcessPendingChanges();
}

void NSManagedObjectContext::propagateDeletes() {
  while (!m_deletesToPropagate.empty()) {
    auto object = m_deletesToPropagate.front();
    m_deletesToPropagate.erase(m_deletesToPropagate.begin());
    if (object->m_context != this) continue;
    for (auto *r : object->m_entity->relationships()) {
      if (r->deleteRule() != NSCascadeDeleteRule && r->deleteRule() != NSNullifyDeleteRule) continue;
      std::vector<NSManagedObjectPtr> targets;
      if (r->isToMany())
        targets = object->toManySlot(r).objects.objects();
      else if (auto t = object->resolveToOne(r->slot()))
        targets.push_back(t);
      for (auto &t : targets) {
        if (r->deleteRule() == NSCascadeDeleteRule) {
          deleteObject(t);
          continue;
        }
        auto *inverse = r->inverseRelationship();
        if (!inverse || t->m_deleted) continue;
        if (inverse->isToMany())
          t->removeMember(inverse, object.get(), false);
        else if (t->resolveToOne(inverse->slot()) == object)
          t->setToOnePrimitive(inverse->slot(), nullptr);
      }
    }
    if (object->m_inserted) {
      // Never saved: it simply goes away.
      if (m_eventInserted.remove(object.get())) m_eventDeleted.remove(object.get());
      unregisterObject(object.get());
    }
  }
}

void NSManagedObjectContext::objectDidChange(NSManagedObject *object) {
  if (object->m_inserted || object->m_deleted) return;
  auto shared = object->shared_from_this();
  m_updated.insert(shared);
  if (!m_eventInserted.contains(object)) m_eventUpdated.insert(shared);
  scheduleProcessPendingChanges();
}

void NSManagedObjectContext::scheduleProcessPendingChanges() {
  if (m_processScheduled || std::this_thread::get_id() != m_thread) return;
  auto *dispatcher = QThread::currentThread()->eventDispatcher();
  auto weak = weak_from_this();
  if (!dispatcher || weak.expired()) return;
  m_processScheduled = true;
  QMetaObject::invokeMethod(
      dispatcher,
      [weak] {
        if (auto context = weak.lock()) {
          context->m_processScheduled = false;
          context->processPendingChanges();
        }
      },
      Qt::QueuedConnection);
}

void NSManagedObjectContext::processPendingChanges() {
  checkThread("processPendingChanges");
  if (m_processing) return;
  m_processing = true;
  propagateDeletes();
  QVariantMap info;
  takeInto(info, NSInsertedObjectsKey, m_eventInserted);
  takeInto(info, NSUpdatedObjectsKey, m_eventUpdated);
  takeInto(info, NSDeletedObjectsKey, m_eventDeleted);
  m_processing = false;
  if (!info.isEmpty()) post(NSManagedObjectContextObjectsDidChangeNotification, info);
}

void NSManagedObjectContext::post(const QString &name, const QVariantMap &userInfo) {
#ifdef LUMORA_HAS_NOTIFICATIONS
  if (auto self = weak_from_this().lock())
    NSNotificationCenter::defaultCenter()->postNotificationName(name, NSNotificationObject(self), userInfo);
  else
    NSNotificationCenter::defaultCenter()->postNotificationName(name, NSNotificationObject(this), userInfo);
#else
  Q_UNUSED(name);
  Q_UNUSED(userInfo);
#endif
}

NSManagedObjectArray NSManagedObjectContext::objectsInUserInfo(const QVariantMap &userInfo, const QString &key) {
  return userInfo.value(key).value<NSManagedObjectArray>();
}

bool NSManagedObjectContext::hasChanges() const {
  checkThread("hasChanges");
  if (!m_inserted.empty() || !m_deleted.empty() || !m_deletesToPropagate.empty()) return true;
  for (auto &o : m_updated.raw())
    if (o->isUpdated()) return true;
  return false;
}

NSManagedObjectArray NSManagedObjectContext::registeredObjects() const {
  checkThread("registeredObjects");
  NSManagedObjectArray all;
  all.reserve(m_registered.size() + m_inserted.size());
  m_registered.forEach([&](const coredata::IDKey &, const NSManagedObjectPtr &object) { all.push_back(object); });
  for (auto &object : m_inserted.raw())
    if (object->m_objectID->isTemporaryID()) all.push_back(object);
  return all;
}

NSManagedObjectArray NSManagedObjectContext::insertedObjects() const {
  checkThread("insertedObjects");
  return m_inserted.objects();
}

NSManagedObjectArray NSManagedObjectContext::deletedObjects() const {
  checkThread("deletedObjects");
  return m_deleted.objects();
}

NSManagedObjectArray NSManagedObjectContext::updatedObjects() const {
  checkThread("updatedObjects");
  NSManagedObjectArray updated;
  for (auto &o : m_updated.raw())
    if (o->isUpdated()) updated.push_back(o);
  return updated;
}

// ---- rows and faults

NSManagedObjectPtr NSManagedObjectContext::objectRegisteredForID(const NSManagedObjectIDPtr &objectID) const {
  checkThread("objectRegisteredForID");
  if (!objectID) return nullptr;
  if (objectID->isTemporaryID()) {
    auto *found = m_inserted.find(objectID->temporaryNumber());
    return found && (*found)->m_objectID->isEqual(*objectID) ? *found : nullptr;
  }
  auto *found = m_registered.find(keyFor(*objectID));
  return found ? *found : nullptr;
}

NSManagedObjectPtr NSManagedObjectContext::objectForRow(const RowRef &ref, const NSPersistentStore *store,
                                                        const NSManagedObjectIDPtr &known) {
  auto *m = model();
  if (!m || ref.entity < 0 || ref.entity >= m->entityCount() || !ref.pk) return nullptr;
  auto *entity = m->entityAtIndex(ref.entity);
  if (auto *found = m_registered.find({entity->rootEntity(), std::uint64_t(ref.pk)})) return *found;
  NSPersistentStorePtr held;
  if (!store) {
    held = m_coordinator->store();
    store = held.get();
  }
  if (!store) return nullptr;
  auto object = entity->makeObject();
  const bool knownFits = known && known->primaryKey() == ref.pk && known->entity().get() == entity &&
                         known->storeIdentifier() == store->identifier();
  object->attach(this, weak_from_this(), entity,
                 knownFits ? known : std::make_shared<NSManagedObjectID>(entity->shared(), store->identifier(), ref.pk),
                 true);
  registerObject(object);
  return object;
}

NSManagedObjectIDPtr NSManagedObjectContext::idForRow(const RowRef &ref, const NSPersistentStore *store,
                                                      NSManagedObjectPtr *registered) {
  if (registered) registered->reset();
  auto *m = model();
  if (!m || ref.entity < 0 || ref.entity >= m->entityCount() || !ref.pk) return nullptr;
  auto *entity = m->entityAtIndex(ref.entity);
  if (auto *found = m_registered.find({entity->rootEntity(), std::uint64_t(ref.pk)}))
    if ((*found)->m_objectID->entity().get() == entity) {
      if (registered) *registered = *found;
      return (*found)->m_objectID;
    }
  NSPersistentStorePtr held;
  if (!store) {
    held = m_coordinator->store();
    store = held.get();
  }
  return store ? std::make_shared<NSManagedObjectID>(entity->shared(), store->identifier(), ref.pk) : nullptr;
}

NSManagedObjectPtr NSManagedObjectContext::registerRow(const RowData &row, const NSPersistentStore *store) {
  auto object = objectForRow({row.pk, row.entity}, store);
  if (!object) return nullptr;
  if (object->m_fault) {
    object->applyRow(row, false, store);
    object->awakeFromFetch();
  } else if (!object->hasChanges() && object->m_version != row.version) {
    object->applyRow(row, false, store);
  }
  return object;
}

void NSManagedObjectContext::fireFault(NSManagedObject *object) {
  if (!object->m_fault) return;
  object->m_fault = false; // no re-entry while loading
  auto store = m_coordinator ? m_coordinator->store() : nullptr;
  if (!store || !object->m_objectID || object->m_objectID->isTemporaryID()) return;
  if (object->m_batch && fireBatchedFault(object)) return;
  std::optional<RowData> row;
  NSErrorPtr error;
  bool ok;
  {
    std::lock_guard lock(m_coordinator->mutex());
    ok = store->engine().fetchRow(object->m_entity, object->m_objectID->primaryKey(), &row, &error);
  }
  if (ok && row) {
    object->applyRow(*row, false);
    object->awakeFromFetch();
  } else {
    object->m_missing = true;
    if (ok)
      qWarning().noquote() << "CoreData: could not fulfill a fault for" << object->m_objectID->description()
                           << "(the row is gone); its values read as nil";
  }
}

void NSManagedObjectContext::loadToMany(NSManagedObject *object, const NSRelationshipDescription *r,
                                        coredata::ToManySlot &slot) {
  auto store = m_coordinator ? m_coordinator->store() : nullptr;
  if (!store) return;
  std::vector<RowRef> members;
  NSErrorPtr error;
  {
    std::lock_guard lock(m_coordinator->mutex());
    if (!store->engine().fetchMembers(r, object->m_objectID->primaryKey(), &members, &error)) return;
  }
  slot.committed.clear();
  for (auto &ref : members)
    if (auto member = objectForRow(ref)) {
      slot.committed.push_back(member->objectID());
      // A member deleted here, or moved away by an unsaved change, is not listed.
      if (member->m_deleted) continue;
      if (auto *inverse = r->inverseRelationship(); inverse && !inverse->isToMany() && !member->m_fault &&
                                                    member->m_changedToOne[inverse->slot()] &&
                                                    member->resolveToOne(inverse->slot()).get() != object)
        continue;
      slot.objects.insert(member);
    }
}

NSManagedObjectPtr NSManagedObjectContext::objectWithID(const NSManagedObjectIDPtr &objectID) {
  checkThread("objectWithID");
  if (!objectID) return nullptr;
  if (auto registered = objectRegisteredForID(objectID)) return registered;
  auto *m = model();
  if (!m || objectID->isTemporaryID() || objectID->entity()->managedObjectModel() != m) return nullptr;
  return objectForRow({objectID->primaryKey(), objectID->entity()->index()});
}

NSManagedObjectPtr NSManagedObjectContext::existingObjectWithID(const NSManagedObjectIDPtr &objectID,
                                                                NSErrorPtr *error) {
  checkThread("existingObjectWithID");
  auto object = objectWithID(objectID);
  if (object) object->fireFault();
  if (!object || object->m_missing || object->m_deleted) {
    NSSetError(error,
               coredata::makeError(
                   NSManagedObjectReferentialIntegrityError,
                   QStringLiteral("No object for %1").arg(objectID ? objectID->description() : QStringLiteral("nil"))));
    if (object && object->m_missing) unregisterObject(object.get());
    return nullptr;
  }
  return object;
}

bool NSManagedObjectContext::obtainPermanentIDsForObjects(const NSManagedObjectArray &objects, NSErrorPtr *error) {
  checkThread("obtainPermanentIDsForObjects");
  auto store = m_coordinator ? m_coordinator->store() : nullptr;
  if (!store) {
    NSSetError(error,
               coredata::makeError(NSPersistentStoreOperationError, QStringLiteral("No store to take IDs from")));
    return false;
  }
  std::map<const NSEntityDescription *, std::vector<NSManagedObjectPtr>> byRoot;
  for (auto &o : objects)
    if (o && o->m_context == this && o->m_objectID->isTemporaryID()) byRoot[o->m_entity->rootEntity()].push_back(o);
  if (byRoot.empty()) return true;
  std::lock_guard lock(m_coordinator->mutex());
  auto &engine = store->engine();
  if (!engine.begin(error)) return false;
  std::vector<std::pair<NSManagedObjectPtr, std::int64_t>> assigned;
  for (auto &[root, list] : byRoot) {
    std::int64_t first = 0;
    if (!engine.reservePrimaryKeys(root, std::int64_t(list.size()), &first, error)) {
      engine.rollback();
      return false;
    }
    for (auto &o : list)
      assigned.emplace_back(o, first++);
  }
  if (!engine.commit(error)) return false;
  for (auto &[o, pk] : assigned) {
    o->m_objectID = std::make_shared<NSManagedObjectID>(o->m_entity->shared(), store->identifier(), pk);
    registerObject(o); // it was found by its temporary ID among the inserted objects until now
  }
  return true;
}

// ---- save

bool NSManagedObjectContext::validate(NSErrorPtr *error) {
  std::vector<NSErrorPtr> errors;
  auto collect = [&](const NSErrorPtr &e) {
    if (!e) return;
    if (e->code() == NSValidationMultipleErrorsError)
      for (auto &d : e->detailedErrors())
        errors.push_back(d);
    else
      errors.push_back(e);
  };
  for (auto &o : m_inserted.objects()) {
    NSErrorPtr e;
    if (!o->validateForInsert(&e)) collect(e);
  }
  for (auto &o : m_updated.objects()) {
    NSErrorPtr e;
    if (o->isUpdated() && !o->validateForUpdate(&e)) collect(e);
  }
  for (auto &o : m_deleted.objects()) {
    NSErrorPtr e;
    if (!o->validateForDelete(&e)) collect(e);
  }
  if (errors.empty()) return true;
  if (errors.size() == 1) {
    NSSetError(error, errors.front());
  } else {
    QVariantList detailed;
    for (auto &e : errors)
      detailed << QVariant::fromValue(e);
    NSSetError(error, coredata::makeError(NSValidationMultipleErrorsError,
                                          QStringLiteral("Multiple validation errors occurred."),
                                          {{NSDetailedErrorsKey, detailed}}));
  }
  return false;
}

bool NSManagedObjectContext::writeChanges(NSErrorPtr *error, const NSManagedObjectArray &inserted,
                                          coredata::SavedChanges *saved) {
  auto store = m_coordinator->store();
  std::lock_guard lock(m_coordinator->mutex());
  auto &engine = store->engine();
  if (!engine.begin(error)) return false;
  // New objects are version 0 until their rows are in the store.
  auto forget = [&] {
    for (auto &o : inserted) {
      o->m_newPK = 0;
      o->m_version = 0;
    }
    saved->inserted.clear();
    saved->updated.clear();
    return false;
  };
  auto fail = [&] {
    engine.rollback();
    return forget();
  };

  std::vector<NSManagedObjectPtr> updated;
  for (auto &o : m_updated.raw())
    if (o->isUpdated()) updated.push_back(o);
  auto deleted = m_deleted.objects();

  // Rows for the new objects, reserved per inheritance tree and numbered in insertion order.
  {
    std::vector<std::pair<const NSEntityDescription *, std::int64_t>> roots; // root → count, then next row
    auto slotOf = [&](const NSEntityDescription *root) -> std::int64_t & {
      for (auto &[r, n] : roots)
        if (r == root) return n;
      return roots.emplace_back(root, 0).second;
    };
    for (auto &o : inserted)
      if (o->m_objectID->isTemporaryID()) ++slotOf(o->m_entity->rootEntity());
    for (auto &[root, n] : roots)
      if (!engine.reservePrimaryKeys(root, n, &n, error)) return fail();
    for (auto &o : inserted)
      if (o->m_objectID->isTemporaryID()) o->m_newPK = slotOf(o->m_entity->rootEntity())++;
  }
  auto pkOf = [&](const NSManagedObject *o) -> std::int64_t {
    return o->m_objectID->isTemporaryID() ? o->m_newPK : o->m_objectID->primaryKey();
  };
  auto refOf = [&](NSManagedObject *o, int slot) -> RowRef {
    auto &s = o->toOneAt(std::size_t(slot));
    auto target = s.object.lock();
    if (target && target->m_context == this) {
      if (target->m_deleted) return {};
      return {pkOf(target.get()), target->m_entity->index()};
    }
    if (s.id) return {s.id->primaryKey(), s.id->entity()->index()};
    return {};
  };

  // Conflicts: rows changed by someone else since this context read them.
  std::vector<NSManagedObjectPtr> skipUpdate;
  QVariantList conflicts;
  auto checkConflict = [&](const NSManagedObjectPtr &o, bool isDelete) -> bool {
    std::int64_t version = 0;
    if (!engine.rowVersion(o->m_entity, o->m_objectID->primaryKey(), &version, error)) return false;
    if (version == o->m_version) return true;
    if (m_mergePolicy == NSErrorMergePolicy) {
      conflicts << QVariantMap{{QStringLiteral("sourceObject"), QVariant::fromValue(o->objectID())},
                               {QStringLiteral("newVersionNumber"), qlonglong(version)},
                               {QStringLiteral("oldVersionNumber"), qlonglong(o->m_version)}};
      return true;
    }
    if (isDelete) return true; // the deletion stands
    std::optional<RowData> row;
    if (!engine.fetchRow(o->m_entity, o->m_objectID->primaryKey(), &row, error)) return false;
    if (!row) {
      // Deleted by someone else: the store's deletion stands.
      skipUpdate.push_back(o);
      return true;
    }
    auto *e = o->m_entity;
    switch (m_mergePolicy) {
    case NSRollbackMergePolicy:
      o->applyRow(*row, false);
      skipUpdate.push_back(o);
      break;
    case NSOverwriteMergePolicy:
      o->m_changedAttributes.fill(true);
      o->m_changedToOne.fill(true);
      o->m_version = row->version;
      break;
    case NSMergeByPropertyStoreTrumpMergePolicy:
    case NSMergeByPropertyObjectTrumpMergePolicy: {
      const bool storeWins = m_mergePolicy == NSMergeByPropertyStoreTrumpMergePolicy;
      for (size_t i = 0; i < e->attributes().size(); ++i) {
        const bool storeChanged = !coredata::valuesEqual(row->attributes[i], o->m_committed[i]);
        if (!o->m_changedAttributes[i] || (storeWins && storeChanged)) o->m_values.set(i, row->attributes[i]);
        o->m_committed.set(i, row->attributes[i]);
      }
      auto *coordinator = m_coordinator.get();
      for (size_t i = 0; i < e->toOneRelationships().size(); ++i) {
        const RowRef &ref = row->toOne[i];
        NSManagedObjectIDPtr id = ref.pk ? std::make_shared<NSManagedObjectID>(coordinator->entityAtIndex(ref.entity),
                                                                               store->identifier(), ref.pk)
                                         : nullptr;
        const bool storeChanged = !NSManagedObjectIDEqual(id, o->committedToOneAt(i));
        if (!o->m_changedToOne[i] || (storeWins && storeChanged)) o->toOneAt(i) = {{}, id};
        o->committedToOneAt(i) = id;
      }
      o->m_version = row->version;
      break;
    }
    case NSErrorMergePolicy: break;
    }
    return true;
  };
  // A row whose only change is to its to-many sets is checked and written by one statement; one
  // that has moved on since is checked as any other (nothing of it was written).
  auto onlyVersion = [](const NSManagedObject *o) {
    return !o->m_changedAttributes.any() && !o->m_changedToOne.any();
  };
  std::vector<char> versionWritten(updated.size(), 0);
  for (std::size_t i = 0; i < updated.size(); ++i) {
    const auto &o = updated[i];
    if (onlyVersion(o.get())) {
      bool advanced = false;
      if (!engine.advanceVersion(o->m_entity, o->m_objectID->primaryKey(), o->m_version, &advanced, error))
        return fail();
      if (advanced) {
        versionWritten[i] = 1;
        continue;
      }
    }
    if (!checkConflict(o, false)) return fail();
  }
  for (auto &o : deleted)
    if (!checkConflict(o, true)) return fail();
  if (!conflicts.isEmpty()) {
    fail();
    NSSetError(error, coredata::makeError(NSManagedObjectMergeError, QStringLiteral("Could not merge changes."),
                                          {{NSPersistentStoreSaveConflictsErrorKey, conflicts}}));
    return false;
  }

  auto rowOf = [&](NSManagedObject *o, std::int64_t version) {
    RowData row;
    row.pk = pkOf(o);
    row.entity = o->m_entity->index();
    row.version = version;
    row.attributes = o->m_values;
    row.toOne.resize(o->toOneCount());
    for (size_t i = 0; i < o->toOneCount(); ++i)
      row.toOne[i] = refOf(o, int(i));
    return row;
  };
  auto writeJoins = [&](NSManagedObject *o) -> bool {
    for (auto *r : o->m_entity->toManyRelationships()) {
      if (!r->usesJoinTable() || r->joinTableOwner() != r) continue;
      if (!o->m_changedToMany[r->slot()]) continue;
      auto &slot = o->toManyAt(std::size_t(r->slot()));
      if (!slot.loaded) continue;
      std::unordered_set<std::int64_t> now, before;
      for (auto &m : slot.objects.objects())
        if (!m->m_deleted) now.insert(pkOf(m.get()));
      for (auto &id : slot.committed)
        if (id) before.insert(id->primaryKey());
      for (auto pk : now)
        if (!before.count(pk) && !engine.setJoin(r, pkOf(o), pk, true, error)) return false;
      for (auto pk : before)
        if (!now.count(pk) && !engine.setJoin(r, pkOf(o), pk, false, error)) return false;
    }
    return true;
  };

  saved->inserted.reserve(inserted.size());
  for (auto &o : inserted) {
    saved->inserted.push_back({nullptr, rowOf(o.get(), 1)}); // the ID once it is permanent
    o->m_version = 1;
  }
  // Runs of new objects of one entity are written together, in insertion order.
  {
    std::vector<const RowData *> run;
    for (std::size_t i = 0; i < inserted.size();) {
      const NSEntityDescription *entity = inserted[i]->m_entity;
      run.clear();
      for (; i < inserted.size() && inserted[i]->m_entity == entity; ++i)
        run.push_back(&saved->inserted[i].row);
      if (!engine.insertRows(entity, run.data(), run.size(), error)) return fail();
    }
  }
  saved->updated.reserve(updated.size());
  for (std::size_t i = 0; i < updated.size(); ++i) {
    const auto &o = updated[i];
    if (std::find(skipUpdate.begin(), skipUpdate.end(), o) != skipUpdate.end()) continue;
    saved->updated.push_back({o->m_objectID, rowOf(o.get(), o->m_version + 1)});
    if (!versionWritten[i] &&
        !engine.updateRow(o->m_entity, saved->updated.back().row, o->m_changedAttributes, o->m_changedToOne, error))
      return fail();
  }
  for (auto &o : inserted)
    if (!writeJoins(o.get())) return fail();
  for (auto &o : updated)
    if (std::find(skipUpdate.begin(), skipUpdate.end(), o) == skipUpdate.end() && !writeJoins(o.get())) return fail();
  for (auto &o : deleted)
    if (!engine.deleteRow(o->m_entity, o->m_objectID->primaryKey(), error)) return fail();
  if (!engine.commit(error)) return forget();
  engine.keepSavedRows(*saved);
  // Written: the versions now in the store.
  for (auto &o : updated)
    if (std::find(skipUpdate.begin(), skipUpdate.end(), o) == skipUpdate.end()) o->m_version += 1;
  for (auto &o : skipUpdate) {
    o->clearChanges();
    m_updated.remove(o.get());
  }
  return true;
}

bool NSManagedObjectContext::save(NSErrorPtr *error) {
  checkThread("save");
  auto store = m_coordinator ? m_coordinator->store() : nullptr;
  if (!store) {
    NSSetError(error,
               coredata::makeError(NSPersistentStoreSaveError, QStringLiteral("This context has no store to save to")));
    return false;
  }
  if (m_saving) {
    NSSetError(error, coredata::makeError(NSPersistentStoreSaveError, QStringLiteral("A save is already running")));
    return false;
  }
  processPendingChanges();
  if (!hasChanges()) return true;
  m_saving = true;
  post(NSManagedObjectContextWillSaveNotification, {});
  {
    auto all = m_inserted.objects();
    for (auto &o : m_updated.objects())
      all.push_back(o);
    for (auto &o : m_deleted.objects())
      all.push_back(o);
    for (auto &o : all)
      o->willSave();
  }
  processPendingChanges();
  if (!validate(error)) {
    m_saving = false;
    return false;
  }
  auto saved = std::make_shared<coredata::SavedChanges>();
  NSManagedObjectArray inserted = m_inserted.objects();
  if (!writeChanges(error, inserted, saved.get())) {
    m_saving = false;
    return false;
  }
  const auto &identifier = store->identifier();
  m_registered.reserve(m_registered.size() + inserted.size());
  for (size_t i = 0; i < inserted.size(); ++i) {
    auto &o = inserted[i];
    if (o->m_newPK) {
      o->m_objectID = std::make_shared<NSManagedObjectID>(o->m_entity->shared(), identifier, o->m_newPK);
      o->m_newPK = 0;
      registerObject(o); // it was found by its temporary ID among the inserted objects until now
    }
    saved->inserted[i].id = o->m_objectID;
  }
  NSManagedObjectArray updated = updatedObjects();
  NSManagedObjectArray deleted = m_deleted.objects();
  for (auto &o : deleted)
    saved->deleted.push_back(o->m_objectID);
  for (auto &o : inserted) {
    o->m_inserted = false;
    o->clearChanges();
  }
  for (auto &o : updated)
    o->clearChanges();
  m_inserted.clear();
  m_updated.clear();
  for (auto &o : deleted)
    unregisterObject(o.get());
  m_deleted.clear();
  m_saving = false;
  for (auto &o : inserted)
    o->didSave();
  for (auto &o : updated)
    o->didSave();
  for (auto &o : deleted)
    o->didSave();
  QVariantMap info{{NSInsertedObjectsKey, movedIntoVariant(inserted)},
                   {NSUpdatedObjectsKey, movedIntoVariant(updated)},
                   {NSDeletedObjectsKey, movedIntoVariant(deleted)},
                   {NSSavedChangesKey, QVariant::fromValue(coredata::SavedChangesPtr(std::move(saved)))}};
  post(NSManagedObjectContextDidSaveNotification, info);
  return true;
}

void NSManagedObjectContext::rollback() {
  checkThread("rollback");
  m_deletesToPropagate.clear();
  QVariantMap info;
  NSManagedObjectArray dropped = m_inserted.objects();
  for (auto &o : dropped) {
    o->m_inserted = false;
    unregisterObject(o.get());
  }
  NSManagedObjectArray restored = m_updated.objects();
  NSManagedObjectArray undeleted = m_deleted.objects();
  for (auto &o : undeleted)
    o->m_deleted = false;
  auto revert = [](NSManagedObject *o) {
    o->m_values = o->m_committed;
    for (size_t i = 0; i < o->toOneCount(); ++i)
      o->toOneAt(i) = {{}, o->committedToOneAt(i)};
    for (size_t i = 0; i < o->toManyCount(); ++i)
      o->resetToMany(i);
    o->m_changedAttributes.fill(false);
    o->m_changedToOne.fill(false);
    o->m_changedToMany.fill(false);
  };
  for (auto &o : restored)
    revert(o.get());
  for (auto &o : undeleted)
    revert(o.get());
  // Objects whose sets changed only through inverses.
  m_registered.forEach([&](const coredata::IDKey &, const NSManagedObjectPtr &o) {
    for (size_t i = 0; i < o->toManyCount(); ++i)
      if (o->m_changedToMany[i]) revert(o.get());
  });
  m_inserted.clear();
  m_updated.clear();
  m_deleted.clear();
  m_eventInserted.clear();
  m_eventUpdated.clear();
  m_eventDeleted.clear();
  if (!dropped.empty()) info.insert(NSDeletedObjectsKey, QVariant::fromValue(dropped));
  if (!restored.empty()) info.insert(NSUpdatedObjectsKey, QVariant::fromValue(restored));
  if (!undeleted.empty()) info.insert(NSInsertedObjectsKey, QVariant::fromValue(undeleted));
  if (!info.isEmpty()) post(NSManagedObjectContextObjectsDidChangeNotification, info);
}

void NSManagedObjectContext::reset() {
  checkThread("reset");
  detachAll();
  m_registered.clear();
  m_inserted.clear();
  m_updated.clear();
  m_deleted.clear();
  m_eventInserted.clear();
  m_eventUpdated.clear();
  m_eventDeleted.clear();
  m_deletesToPropagate.clear();
}

void NSManagedObjectContext::refreshObject(const NSManagedObjectPtr &object, bool mergeChanges) {
  checkThread("refreshObject");
  if (!object || object->m_context != this || object->m_inserted) return;
  if (!mergeChanges) {
    m_updated.remove(object.get());
    object->turnIntoFault();
    return;
  }
  if (object->m_fault) return;
  auto store = m_coordinator->store();
  std::optional<RowData> row;
  NSErrorPtr error;
  bool ok;
  {
    std::lock_guard lock(m_coordinator->mutex());
    ok = store->engine().fetchRow(object->m_entity, object->m_objectID->primaryKey(), &row, &error);
  }
  if (ok && row) object->applyRow(*row, true);
}

// ---- merging another context's save

void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(const NSNotification &notification) {
#ifdef LUMORA_HAS_NOTIFICATIONS
  mergeChangesFromSaveUserInfo(notification.userInfo());
#else
  Q_UNUSED(notification);
#endif
}

void NSManagedObjectContext::invalidateToManyFor(const std::vector<const NSEntityDescription *> &entities) {
  if (entities.empty()) return;
  m_registered.forEach([&](const coredata::IDKey &, const NSManagedObjectPtr &o) {
    if (o->m_fault) return;
    for (auto *r : o->m_entity->toManyRelationships()) {
      // A set not made yet counts as loaded when new ones start so.
      auto *made = o->toManyIfMade(std::size_t(r->slot()));
      if (!(made ? made->loaded : o->m_newSetsLoaded) || o->m_changedToMany[r->slot()] || o->m_inserted) continue;
      for (auto *e : entities)
        if (e->rootEntity() == r->destinationEntity()->rootEntity()) {
          o->resetToMany(std::size_t(r->slot()));
          break;
        }
    }
  });
}

void NSManagedObjectContext::mergeChangesFromSaveUserInfo(const QVariantMap &userInfo) {
  checkThread("mergeChanges");
  const auto saved = userInfo.value(NSSavedChangesKey).value<coredata::SavedChangesPtr>();
  if (!saved) {
    qWarning() << "CoreData: a merge without the saved changes of a did-save notification; nothing merged";
    return;
  }
  std::vector<const NSEntityDescription *> touched;
  // A save's rows mostly come entity by entity: each run is noted once.
  auto touch = [&touched](const NSEntityDescription *entity) {
    if (touched.empty() || touched.back() != entity) touched.push_back(entity);
  };
  coredata::StrongObjectSet inserted, updated, deleted, sameColumns;
  inserted.reserve(saved->inserted.size());
  updated.reserve(saved->updated.size());
  sameColumns.reserve(saved->updated.size());
  for (auto &id : saved->deleted) {
    touch(id->entity().get());
    auto object = objectRegisteredForID(id);
    if (!object) continue;
    deleted.insert(object);
    m_eventUpdated.remove(object.get());
    unregisterObject(object.get());
  }
  // The saved rows; unsaved changes here stay on top. A row older than what this context holds
  // (it saved the object again since) leaves the object alone.
  // Whether the row's columns are the ones the object already holds as saved.
  auto holdsColumns = [&](const NSManagedObject &o, const coredata::RowData &row) {
    if (o.m_committed.size() != row.attributes.size() || o.toOneCount() != row.toOne.size())
      return false;
    for (std::size_t i = 0; i < row.attributes.size(); ++i)
      if (!coredata::valuesEqual(o.m_committed[i], row.attributes[i])) return false;
    for (std::size_t i = 0; i < row.toOne.size(); ++i) {
      const auto &ref = row.toOne[i];
      const bool none = !(ref.pk && ref.entity >= 0);
      const auto &held = o.committedToOneAt(i);
      if (none != !held || (held && !NSManagedObjectIDEqual(held, idForRow(ref)))) return false;
    }
    return true;
  };
  m_registered.reserve(m_registered.size() + saved->inserted.size());
  const NSPersistentStorePtr store = m_coordinator ? m_coordinator->store() : nullptr;
  auto apply = [&](const std::vector<coredata::SavedChanges::Saved> &list, coredata::StrongObjectSet &into,
                   coredata::StrongObjectSet *same) {
    // The reference counts this takes on a row's values and its ID, asked for some rows ahead.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i + kAhead < list.size()) {
        const auto &later = list[i + kAhead];
        coredata::prefetchForWrite(later.row.attributes.sharedCount());
        // An ID made with make_shared has its counts just before it.
        coredata::prefetchForWrite(
            reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(later.id.get()) - sizeof(void *)));
      }
      const auto &[id, row] = list[i];
      touch(id->entity().get());
      if (id->entity()->managedObjectModel() != model()) continue;
      auto object = objectForRow({row.pk, row.entity}, store.get(), id);
      if (!object) continue;
      const bool wasFault = object->m_fault;
      if (wasFault || object->m_version < row.version) {
        if (same && !wasFault && holdsColumns(*object, row)) same->insert(object);
        object->applyRow(row, !wasFault, store.get());
        if (wasFault) object->awakeFromFetch();
      } else if (same) {
        same->insert(object);
      }
      into.insert(object);
    }
  };
  apply(saved->inserted, inserted, nullptr);
  apply(saved->updated, updated, &sameColumns);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  invalidateToManyFor(touched);
  QVariantMap info;
  takeInto(info, NSInsertedObjectsKey, inserted);
  takeInto(info, NSUpdatedObjectsKey, updated);
  takeInto(info, NSDeletedObjectsKey, deleted);
  if (!info.isEmpty()) {
    takeInto(info, coredata::kMergedWithSameColumnsKey, sameColumns);
    post(NSManagedObjectContextObjectsDidChangeNotification, info);
  }
}

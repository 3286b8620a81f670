// Fetching for NSManagedObjectContext: SQL where the request translates and nothing unsaved can
// change the answer; otherwise SQL for the candidates and the predicate, order and limits applied
// in memory over the context's current state.

#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/SQLiteStore.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

using coredata::RowData;

namespace {

void collectKeyPaths(const NSExpression *e, QStringList *paths) {
  if (!e) return;
  if (e->expressionType() == NSKeyPathExpressionType) paths->append(e->keyPath());
  for (auto &a : e->arguments())
    collectKeyPaths(a.get(), paths);
}

void collectKeyPaths(const NSPredicate *p, QStringList *paths) {
  if (auto *c = dynamic_cast<const NSComparisonPredicate *>(p)) {
    collectKeyPaths(c->leftExpression().get(), paths);
    collectKeyPaths(c->rightExpression().get(), paths);
  } else if (auto *compound = dynamic_cast<const NSCompoundPredicate *>(p)) {
    for (auto &s : compound->subpredicates())
      collectKeyPaths(s.get(), paths);
  }
}

// Whether the path names properties of the entity; `relational` is set when it crosses a
// relationship.
bool checkKeyPath(const NSEntityDescription *entity, const QString &path, bool *relational) {
  QStringList parts = path.split(QLatin1Char('.'));
  if (!parts.isEmpty() && parts.first().compare(QLatin1String("SELF"), Qt::CaseInsensitive) == 0) parts.removeFirst();
  for (int i = 0; i < parts.size(); ++i) {
    if (parts[i].startsWith(QLatin1Char('@'))) return i > 0;
    auto *p = entity->propertyNamed(parts[i]);
    if (!p) return false;
    if (p->isAttribute()) return i == parts.size() - 1;
    *relational = true;
    entity = static_cast<const NSRelationshipDescription *>(p)->destinationEntity();
  }
  return true;
}

// The properties the predicate reads on objects it reaches beyond the fetched one: "course.title"
// reads title on a course. Operators ("@count") read nothing of their own.
QSet<QString> propertiesReadBeyond(const NSPredicate *predicate) {
  QStringList paths;
  collectKeyPaths(predicate, &paths);
  QSet<QString> names;
  for (const QString &path : paths) {
    QStringList parts = path.split(QLatin1Char('.'));
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("SELF"), Qt::CaseInsensitive) == 0) parts.removeFirst();
    for (qsizetype i = 1; i < parts.size(); ++i)
      if (!parts[i].startsWith(QLatin1Char('@'))) names.insert(parts[i]);
  }
  return names;
}

} // namespace

const NSEntityDescription *NSManagedObjectContext::fetchEntity(const NSFetchRequestPtr &request,
                                                               NSErrorPtr *error) const {
  if (!request) {
    NSSetError(error, coredata::makeError(NSCoreDataError, QStringLiteral("No fetch request")));
    return nullptr;
  }
  auto *m = model();
  auto store = m_coordinator ? m_coordinator->store() : nullptr;
  if (!m || !store) {
    NSSetError(error, coredata::makeError(NSPersistentStoreOperationError,
                                          QStringLiteral("This context has no store to fetch from")));
    return nullptr;
  }
  auto *entity = m->entityForName(request->entityName());
  if (!entity) {
    NSSetError(error,
               coredata::makeError(NSCoreDataError, QStringLiteral("No entity named %1").arg(request->entityName())));
    return nullptr;
  }
  QStringList paths;
  if (request->predicate()) collectKeyPaths(request->predicate().get(), &paths);
  for (auto &d : request->sortDescriptors())
    if (d) paths << d->key();
  for (auto &path : paths) {
    bool relational = false;
    if (!checkKeyPath(entity, path, &relational)) {
      NSSetError(error, coredata::makeError(
                            NSCoreDataError,
                            QStringLiteral("The key path %1 is not found in entity %2").arg(path, entity->name())));
      return nullptr;
    }
  }
  return entity;
}

bool NSManagedObjectContext::pendingChangesMatter(const NSFetchRequestPtr &request) const {
  return request->includesPendingChanges() &&
         (!m_inserted.empty() || !m_updated.empty() || !m_deleted.empty() || !m_deletesToPropagate.empty());
}

namespace {
// Objects of a batched fetch come as faults filled a batch at a time; a fetch that asks for whole
// objects or for relationships to be prefetched loads them whole.
bool fetchesInBatches(const NSFetchRequest &request) {
  return request.fetchBatchSize() > 0 && request.returnsObjectsAsFaults() && request.includesPropertyValues() &&
         request.relationshipKeyPathsForPrefetching().isEmpty();
}
} // namespace

bool NSManagedObjectContext::fetchMatches(const NSFetchRequestPtr &request, const NSEntityDescription *entity,
                                          NSErrorPtr *error, std::vector<NSManagedObjectPtr> *objects,
                                          const QStringList &keyPaths, std::vector<QVariantList> *keys) {
  auto store = m_coordinator->store();
  auto &engine = store->engine();
  const bool pending = pendingChangesMatter(request);
  if (pending) propagateDeletes();
  const NSPredicate *predicate = request->predicate().get();
  if (keys) keys->clear();
  // Unsaved changes can change the answer only in memory, where the objects are needed whole.
  if (!pending && fetchesInBatches(*request)) {
    coredata::SQLFragment fragment;
    bool translated;
    {
      std::lock_guard lock(m_coordinator->mutex());
      translated = engine.translate(entity, predicate, request->sortDescriptors(), &fragment);
    }
    if (translated) return fetchBatched(request, entity, fragment, error, objects, keyPaths, keys);
  }

  bool relational = false;
  {
    QStringList paths;
    if (predicate) collectKeyPaths(predicate, &paths);
    for (auto &d : request->sortDescriptors())
      paths << d->key();
    for (auto &p : paths)
      checkKeyPath(entity, p, &relational);
  }
  // A stored row unchanged here can match differently in memory only through an object its
  // predicate reaches whose unsaved change is to a property the predicate reads there; then SQL
  // cannot pick the candidates. Rows changed or inserted here are candidates anyway, and an object
  // reached through a changed relationship shows as a change of that relationship.
  bool relatedChanges = false;
  if (pending && relational && predicate) {
    const QSet<QString> beyond = propertiesReadBeyond(predicate);
    auto readChanged = [&](const coredata::StrongObjectSet &set) {
      for (auto &o : set.raw())
        for (const QString &name : beyond) {
          auto *p = o->m_entity->propertyNamed(name);
          if (!p) continue;
          const auto &changed = p->isAttribute()                                                ? o->m_changedAttributes
                                : static_cast<const NSRelationshipDescription *>(p)->isToMany() ? o->m_changedToMany
                                                                                                : o->m_changedToOne;
          if (changed[std::size_t(p->slot())]) return true;
        }
      return false;
    };
    relatedChanges = !beyond.isEmpty() && (readChanged(m_updated) || readChanged(m_deleted));
  }

  std::vector<RowData> rows;
  bool translated;
  coredata::SQLFragment fragment;
  std::vector<coredata::SQLiteStore::RecalledRow> recalled;
  bool wasRecalled = false;
  auto select = [&] {
    if (!engine.selectRows(entity, request->includesSubentities(), fragment, request->fetchLimit(),
                           request->fetchOffset(), false, &rows, error))
      return false;
    engine.rememberRows(entity, request->includesSubentities(), fragment, request->fetchLimit(),
                        request->fetchOffset(), rows);
    return true;
  };
  {
    std::lock_guard lock(m_coordinator->mutex());
    translated = engine.translate(entity, predicate, request->sortDescriptors(), &fragment);
    if (translated && !pending) {
      wasRecalled = engine.recallRows(entity, request->includesSubentities(), fragment, request->fetchLimit(),
                                      request->fetchOffset(), &recalled);
      if (!wasRecalled && !select()) return false;
    } else {
      coredata::SQLFragment candidates;
      if (translated && !relatedChanges)
        candidates = fragment;
      else if (!engine.translate(entity, nullptr, {}, &candidates))
        return false;
      if (!engine.selectRows(entity, request->includesSubentities(), candidates, 0, 0, false, &rows, error))
        return false;
    }
  }
  // The rows of the same fetch of an unchanged file are the objects registered for them, as long
  // as each is still here as it was read (registering its row again would change nothing).
  if (wasRecalled) {
    objects->reserve(recalled.size());
    auto *m = model();
    bool reread = false;
    for (const auto &r : recalled) {
      const NSManagedObjectPtr *found =
          r.ref.entity >= 0 && r.ref.entity < m->entityCount()
              ? m_registered.find({m->entityAtIndex(r.ref.entity)->rootEntity(), std::uint64_t(r.ref.pk)})
              : nullptr;
      const NSManagedObject *o = found ? found->get() : nullptr;
      if (!o || o->m_fault || o->m_missing || o->m_deleted || o->m_version != r.version || o->hasChanges()) {
        objects->clear();
        std::lock_guard lock(m_coordinator->mutex());
        if (!select()) return false;
        reread = true;
        break;
      }
      objects->push_back(*found);
    }
    if (!reread) return true;
  }
  // Room for every row's registration at once: growing the table row by row costs more.
  m_registered.reserve(m_registered.size() + rows.size());
  if (translated && !pending) {
    objects->reserve(rows.size());
    for (auto &row : rows)
      if (auto o = registerRow(row, store.get())) objects->push_back(std::move(o));
    return true;
  }

  // Each candidate once: a row is one object, an inserted object has no row yet and an updated one
  // is taken from the updated set, not from its row.
  const bool subentities = request->includesSubentities();
  auto consider = [&](const NSManagedObjectPtr &o) {
    if (o->m_deleted || o->m_missing) return;
    if (subentities ? !o->m_entity->isKindOfEntity(entity) : o->m_entity != entity) return;
    if (predicate && !predicate->evaluateWithObject(QVariant::fromValue(o))) return;
    objects->push_back(o);
  };
  for (auto &row : rows)
    if (auto o = registerRow(row, store.get()))
      if (!pending || (!m_updated.contains(o.get()) && !m_inserted.contains(o.get()))) consider(o);
  if (pending) {
    // Copies: evaluating can fire faults, whose awakening may change the sets.
    const std::vector<NSManagedObjectPtr> inserted = m_inserted.raw(), updated = m_updated.raw();
    for (auto &o : inserted)
      consider(o);
    for (auto &o : updated)
      if (!m_inserted.contains(o.get())) consider(o);
  }
  const auto &sort = request->sortDescriptors();
  auto order = [](const NSManagedObjectPtr &o) {
    return o->m_objectID->isTemporaryID()
               ? std::pair<int, std::uint64_t>(1, o->serial())
               : std::pair<int, std::uint64_t>(0, std::uint64_t(o->m_objectID->primaryKey()));
  };
  std::stable_sort(objects->begin(), objects->end(), [&](const NSManagedObjectPtr &a, const NSManagedObjectPtr &b) {
    const QVariant va = QVariant::fromValue(a), vb = QVariant::fromValue(b);
    for (auto &d : sort) {
      const NSComparisonResult r = d->compareObject(va, vb);
      if (r != NSOrderedSame) return r == NSOrderedAscending;
    }
    return order(a) < order(b);
  });
  const size_t offset = std::min<size_t>(request->fetchOffset(), objects->size());
  objects->erase(objects->begin(), objects->begin() + std::ptrdiff_t(offset));
  if (request->fetchLimit() && objects->size() > request->fetchLimit()) objects->resize(request->fetchLimit());
  return true;
}

bool NSManagedObjectContext::fetchBatched(const NSFetchRequestPtr &request, const NSEntityDescription *entity,
                                          const coredata::SQLFragment &fragment, NSErrorPtr *error,
                                          std::vector<NSManagedObjectPtr> *objects, const QStringList &keyPaths,
                                          std::vector<QVariantList> *keys) {
  auto store = m_coordinator->store();
  std::vector<coredata::SQLiteStore::KeyedRow> rows;
  bool keysRead = false;
  {
    std::lock_guard lock(m_coordinator->mutex());
    if (!store->engine().selectKeyedRows(entity, request->includesSubentities(), fragment, keyPaths,
                                         request->fetchLimit(), request->fetchOffset(), &rows, &keysRead, error))
      return false;
  }
  auto batch = std::make_shared<coredata::FaultBatch>();
  batch->entity = entity->rootEntity();
  batch->size = request->fetchBatchSize();
  batch->rows.reserve(rows.size());
  objects->reserve(rows.size());
  if (keys && keysRead) keys->reserve(rows.size());
  m_registered.reserve(m_registered.size() + rows.size());
  // Objects here already whose rows another connection changed since they were read: read again,
  // as a whole fetch would.
  std::vector<QVariant> stale;
  for (auto &row : rows) {
    auto o = objectForRow(row.ref, store.get());
    if (!o) continue;
    if (o->m_fault) {
      // The latest fetch's order is the one its reader walks.
      o->m_batch = batch;
      o->m_batchIndex = batch->rows.size();
    } else if (!o->hasChanges() && o->m_version != row.version) {
      stale.push_back(qlonglong(row.ref.pk));
    }
    batch->rows.push_back(row.ref);
    objects->push_back(std::move(o));
    if (keys && keysRead) keys->push_back(std::move(row.keys));
  }
  for (std::size_t at = 0; at < stale.size(); at += 500) {
    coredata::SQLFragment some;
    QStringList marks;
    for (std::size_t i = at; i < std::min(stale.size(), at + 500); ++i) {
      marks << QStringLiteral("?");
      some.binds.push_back(stale[i]);
    }
    some.where = QStringLiteral("t0.Z_PK IN (%1)").arg(marks.join(QLatin1Char(',')));
    std::vector<RowData> fresh;
    {
      std::lock_guard lock(m_coordinator->mutex());
      if (!store->engine().selectRows(batch->entity, true, some, 0, 0, false, &fresh, error)) return false;
    }
    for (auto &row : fresh)
      registerRow(row, store.get());
  }
  return true;
}

bool NSManagedObjectContext::fireBatchedFault(NSManagedObject *object) {
  const auto batch = std::move(object->m_batch);
  object->m_batch.reset();
  if (!batch || batch->size == 0 || object->m_batchIndex >= batch->rows.size()) return false;
  auto store = m_coordinator->store();
  auto *m = model();
  const std::size_t begin = object->m_batchIndex / batch->size * batch->size;
  const std::size_t end = std::min(begin + batch->size, batch->rows.size());
  // The window's rows still waiting on this batch; the rest were filled or deleted since, or wait
  // on a later fetch's batch.
  coredata::SQLFragment fragment;
  QStringList marks;
  std::vector<NSManagedObject *> waiting;
  for (std::size_t i = begin; i < end; ++i) {
    const auto &ref = batch->rows[i];
    if (ref.entity < 0 || ref.entity >= m->entityCount()) continue;
    auto *found = m_registered.find({m->entityAtIndex(ref.entity)->rootEntity(), std::uint64_t(ref.pk)});
    NSManagedObject *o = found ? found->get() : nullptr;
    if (!o || (o != object && !(o->m_fault && o->m_batch == batch))) continue;
    waiting.push_back(o);
    marks << QStringLiteral("?");
    fragment.binds.push_back(qlonglong(ref.pk));
  }
  fragment.where = QStringLiteral("t0.Z_PK IN (%1)").arg(marks.join(QLatin1Char(',')));
  std::vector<RowData> rows;
  NSErrorPtr error;
  bool ok;
  {
    std::lock_guard lock(m_coordinator->mutex());
    ok = store->engine().selectRows(batch->entity, true, fragment, 0, 0, false, &rows, &error);
  }
  if (!ok) {
    object->m_missing = true;
    for (auto *o : waiting)
      o->m_batch.reset();
    return true;
  }
  // Kept alive while their awakenings run.
  std::vector<NSManagedObjectPtr> filled;
  filled.reserve(rows.size());
  bool found = false;
  for (auto &row : rows) {
    auto *registered = m_registered.find({m->entityAtIndex(row.entity)->rootEntity(), std::uint64_t(row.pk)});
    if (!registered) continue;
    NSManagedObject *o = registered->get();
    if (o == object) {
      found = true;
    } else if (!(o->m_fault && o->m_batch == batch)) {
      continue;
    }
    o->applyRow(row, false, store.get());
    filled.push_back(*registered);
  }
  // Rows gone since the fetch: those faults fire on their own and find them gone.
  for (auto *o : waiting)
    if (o->m_batch == batch) o->m_batch.reset();
  if (!found) {
    object->m_missing = true;
    qWarning().noquote() << "CoreData: could not fulfill a fault for" << object->m_objectID->description()
                         << "(the row is gone); its values read as nil";
  }
  for (auto &o : filled)
    o->awakeFromFetch();
  return true;
}

void NSManagedObjectContext::prefetch(const NSEntityDescription *entity, const QStringList &keyPaths,
                                      const NSManagedObjectArray &objects) {
  auto store = m_coordinator->store();
  for (const QString &path : keyPaths) {
    const QString first = path.section(QLatin1Char('.'), 0, 0);
    auto *r = entity->relationshipNamed(first);
    if (!r) continue;
    if (r->isToMany()) {
      for (auto &o : objects)
        if (o->m_entity->relationshipNamed(first)) o->toManySlot(r);
      continue;
    }
    // Load every target that is still a fault with one query per chunk.
    std::vector<QVariant> pks;
    for (auto &o : objects) {
      if (!o->m_entity->relationshipNamed(first)) continue;
      auto &slot = o->toOneAt(std::size_t(r->slot()));
      if (!slot.id) continue;
      auto registered = objectRegisteredForID(slot.id);
      if (!registered || registered->m_fault) pks.push_back(qlonglong(slot.id->primaryKey()));
    }
    for (size_t at = 0; at < pks.size(); at += 500) {
      coredata::SQLFragment fragment;
      QStringList marks;
      for (size_t i = at; i < std::min(pks.size(), at + 500); ++i) {
        marks << QStringLiteral("?");
        fragment.binds.push_back(pks[i]);
      }
      fragment.where = QStringLiteral("t0.Z_PK IN (%1)").arg(marks.join(QLatin1Char(',')));
      std::vector<RowData> rows;
      NSErrorPtr error;
      {
        std::lock_guard lock(m_coordinator->mutex());
        if (!store->engine().selectRows(r->destinationEntity(), true, fragment, 0, 0, false, &rows, &error)) break;
      }
      for (auto &row : rows)
        registerRow(row, store.get());
    }
    if (path.contains(QLatin1Char('.')))
      qWarning().noquote() << "CoreData: prefetching loads the first relationship of" << path << "only";
  }
}

NSManagedObjectArray NSManagedObjectContext::executeFetchRequest(const NSFetchRequestPtr &request, NSErrorPtr *error) {
  return executeFetchRequest(request, error, {}, nullptr);
}

NSManagedObjectArray NSManagedObjectContext::executeFetchRequest(const NSFetchRequestPtr &request, NSErrorPtr *error,
                                                                 const QStringList &keyPaths,
                                                                 std::vector<QVariantList> *keys) {
  checkThread("executeFetchRequest");
  if (keys) keys->clear();
  auto *entity = fetchEntity(request, error);
  if (!entity) return {};
  NSManagedObjectArray objects;
  if (!fetchMatches(request, entity, error, &objects, keyPaths, keys)) return {};
  if (!request->relationshipKeyPathsForPrefetching().isEmpty())
    prefetch(entity, request->relationshipKeyPathsForPrefetching(), objects);
  return objects;
}

std::vector<NSManagedObjectIDPtr> NSManagedObjectContext::executeFetchRequestForIDs(const NSFetchRequestPtr &request,
                                                                                    NSErrorPtr *error) {
  checkThread("executeFetchRequest");
  auto *entity = fetchEntity(request, error);
  if (!entity) return {};
  std::vector<NSManagedObjectIDPtr> ids;
  if (!pendingChangesMatter(request)) {
    auto store = m_coordinator->store();
    std::lock_guard lock(m_coordinator->mutex());
    coredata::SQLFragment fragment;
    if (store->engine().translate(entity, request->predicate().get(), request->sortDescriptors(), &fragment)) {
      std::vector<RowData> rows;
      if (!store->engine().selectRows(entity, request->includesSubentities(), fragment, request->fetchLimit(),
                                      request->fetchOffset(), true, &rows, error))
        return {};
      ids.reserve(rows.size());
      for (auto &row : rows)
        ids.push_back(
            std::make_shared<NSManagedObjectID>(m_coordinator->entityAtIndex(row.entity), store->identifier(), row.pk));
      return ids;
    }
  }
  NSManagedObjectArray objects;
  if (!fetchMatches(request, entity, error, &objects)) return {};
  for (auto &o : objects)
    ids.push_back(o->objectID());
  return ids;
}

std::vector<QVariantMap> NSManagedObjectContext::executeFetchRequestForDictionaries(const NSFetchRequestPtr &request,
                                                                                    NSErrorPtr *error) {
  checkThread("executeFetchRequest");
  auto *entity = fetchEntity(request, error);
  if (!entity) return {};
  std::vector<QVariantMap> rows;
  auto store = m_coordinator->store();
  std::lock_guard lock(m_coordinator->mutex());
  if (!store->engine().selectDictionaries(entity, *request, {}, &rows, error)) return {};
  return rows;
}

std::vector<std::vector<QVariant>> NSManagedObjectContext::executeFetchRequestForValues(const NSFetchRequestPtr &request,
                                                                                      NSErrorPtr *error) {
  checkThread("executeFetchRequest");
  auto *entity = fetchEntity(request, error);
  if (!entity) return {};
  std::vector<std::vector<QVariant>> rows;
  auto store = m_coordinator->store();
  std::lock_guard lock(m_coordinator->mutex());
  if (!store->engine().selectValues(entity, *request, &rows, error)) return {};
  return rows;
}

NSUInteger NSManagedObjectContext::countForFetchRequest(const NSFetchRequestPtr &request, NSErrorPtr *error) {
  checkThread("countForFetchRequest");
  auto *entity = fetchEntity(request, error);
  if (!entity) return NSNotFound;
  if (!pendingChangesMatter(request)) {
    auto store = m_coordinator->store();
    std::lock_guard lock(m_coordinator->mutex());
    coredata::SQLFragment fragment;
    if (store->engine().translate(entity, request->predicate().get(), {}, &fragment)) {
      NSUInteger count = 0;
      if (!store->engine().countRows(entity, request->includesSubentities(), fragment, request->fetchLimit(),
                                     request->fetchOffset(), &count, error))
        return NSNotFound;
      return count;
    }
  }
  NSManagedObjectArray objects;
  auto unsorted = std::make_shared<NSFetchRequest>(*request);
  unsorted->setSortDescriptors({});
  if (!fetchMatches(unsorted, entity, error, &objects)) return NSNotFound;
  return objects.size();
}

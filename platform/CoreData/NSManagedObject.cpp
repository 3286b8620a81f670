#include "CoreData/NSManagedObject.h"

#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSManagedObjectContext.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <atomic>

namespace {

void logUnknownKey(const NSEntityDescription *entity, const QString &key) {
  static QMutex mutex;
  static QSet<QString> logged;
  const QString name = (entity ? entity->name() : QStringLiteral("(no entity)")) + QLatin1Char('.') + key;
  QMutexLocker lock(&mutex);
  if (!logged.contains(name)) {
    logged.insert(name);
    qWarning().noquote() << "CoreData: no property" << key << "in entity" << (entity ? entity->name() : QString());
  }
}
// Whether a value set is the one held already: equal and of one type. Texts, most of what a
// merge sets again, compare as texts, not through the variant's type-erased comparison.
bool holdsAlready(const QVariant &held, const QVariant &value) {
  if (held.metaType() != value.metaType()) return false;
  if (held.metaType() == QMetaType::fromType<QString>())
    return *static_cast<const QString *>(held.constData()) == *static_cast<const QString *>(value.constData());
  return held == value;
}
} // namespace

// ---- mutable set proxy

void NSManagedObjectMutableSet::addObject(const NSManagedObjectPtr &object) { m_owner->addObjectForKey(object, m_key); }
void NSManagedObjectMutableSet::removeObject(const NSManagedObjectPtr &object) {
  m_owner->removeObjectForKey(object, m_key);
}
bool NSManagedObjectMutableSet::containsObject(const NSManagedObjectPtr &object) const {
  auto *p = m_owner->property(m_key, true);
  if (!p || !p->isRelationship() || !static_cast<const NSRelationshipDescription *>(p)->isToMany()) return false;
  return m_owner->toManySlot(static_cast<const NSRelationshipDescription *>(p)).objects.contains(object.get());
}
NSUInteger NSManagedObjectMutableSet::count() const { return allObjects().size(); }
NSManagedObjectArray NSManagedObjectMutableSet::allObjects() const { return m_owner->toManyValue(m_key, true); }
void NSManagedObjectMutableSet::removeAllObjects() {
  for (auto &o : allObjects())
    removeObject(o);
}

// ---- object

NSManagedObject::NSManagedObject() : m_serial(NSManagedObjectID::nextSerialNumber()) {}
NSManagedObject::~NSManagedObject() { resetRelations(0); }

void NSManagedObject::resetRelations(std::size_t count) {
  std::destroy_n(m_relations, m_relationCount);
  if (m_relations && m_relations != m_trailing)
    std::allocator<coredata::RelationSlot>().deallocate(m_relations, m_relationCount);
  m_relations = nullptr;
  m_relationCount = 0;
  if (!count) return;
  m_relations = count <= m_trailingCount ? m_trailing : std::allocator<coredata::RelationSlot>().allocate(count);
  std::uninitialized_value_construct_n(m_relations, count);
  m_relationCount = count;
}

NSEntityDescriptionPtr NSManagedObject::entity() const { return m_entity ? m_entity->shared() : nullptr; }

NSManagedObjectContextPtr NSManagedObject::managedObjectContext() const {
  return m_context ? m_contextRef.lock() : nullptr;
}

NSManagedObjectContext *NSManagedObject::context() const { return m_context; }

void NSManagedObject::attach(NSManagedObjectContext *context, std::weak_ptr<NSManagedObjectContext> weak,
                             const NSEntityDescription *entity, NSManagedObjectIDPtr id, bool fault) {
  m_context = context;
  m_contextRef = std::move(weak);
  m_entity = entity;
  m_objectID = std::move(id);
  m_fault = fault;
  m_values = entity->nilValues();
  m_committed = m_values;
  m_toOneCount = entity->toOneRelationships().size();
  resetRelations(m_toOneCount + entity->toManyRelationships().size());
  m_newSetsLoaded = false;
  m_changedAttributes.assign(m_values.size(), false);
  m_changedToOne.assign(toOneCount(), false);
  m_changedToMany.assign(toManyCount(), false);
}

coredata::ToManySlot &NSManagedObject::toManyAt(std::size_t i) const {
  auto &slot = m_relations[m_toOneCount + i].toMany;
  if (!slot) {
    slot = std::make_unique<coredata::ToManySlot>();
    slot->loaded = m_newSetsLoaded;
  }
  return *slot;
}

void NSManagedObject::resetToMany(std::size_t i) {
  auto &slot = m_relations[m_toOneCount + i].toMany;
  if (slot)
    *slot = {};
  else if (m_newSetsLoaded)
    slot = std::make_unique<coredata::ToManySlot>(); // not loaded, unlike the ones made later
}

void NSManagedObject::markSetsLoaded() {
  m_newSetsLoaded = true;
  for (std::size_t i = 0; i < toManyCount(); ++i)
    if (auto *slot = toManyIfMade(i)) slot->loaded = true;
}

void NSManagedObject::detach() {
  m_context = nullptr;
  m_contextRef.reset();
  m_batch.reset();
  for (std::size_t i = 0; i < toOneCount(); ++i)
    toOneAt(i).object.reset();
  for (std::size_t i = 0; i < toManyCount(); ++i)
    if (auto *slot = toManyIfMade(i)) slot->objects.clear();
}

const NSPropertyDescription *NSManagedObject::property(const QString &key, bool log) const {
  thread_local coredata::NameLookupCache<NSEntityDescription, const NSPropertyDescription *> lookups;
  auto *p = m_entity
                ? lookups.find(
                      m_entity, key, [&] { return m_entity->propertyNamed(key); },
                      [&] {
                        auto *model = m_entity->managedObjectModel();
                        return model ? std::weak_ptr<const void>(model->weak_from_this()) : std::weak_ptr<const void>();
                      })
                : nullptr;
  if (!p && log) logUnknownKey(m_entity, key);
  return p;
}

void NSManagedObject::fireFault() const {
  if (m_fault && m_context) m_context->fireFault(const_cast<NSManagedObject *>(this));
}

QVariant NSManagedObject::valueForKey(const QString &key) const {
  auto *p = property(key, true);
  return p ? valueForProperty(p) : QVariant();
}

QVariant NSManagedObject::valueForProperty(const NSPropertyDescription *p) const {
  willAccessValueForKey(p->name());
  QVariant value = primitiveValue(p);
  didAccessValueForKey(p->name());
  return value;
}

NSManagedObjectIDPtr NSManagedObject::objectID() const {
  if (m_context) m_context->checkThread("objectID");
  return m_objectID;
}

QVariant NSManagedObject::primitiveValueForKey(const QString &key) const {
  auto *p = property(key, true);
  return p ? primitiveValue(p) : QVariant();
}

QVariant NSManagedObject::primitiveValue(const NSPropertyDescription *p) const {
  if (m_context) m_context->checkThread("valueForKey");
  fireFault();
  if (p->isAttribute()) return m_values[p->slot()];
  auto *r = static_cast<const NSRelationshipDescription *>(p);
  if (!r->isToMany()) {
    auto target = resolveToOne(r->slot());
    return target ? QVariant::fromValue(target) : QVariant();
  }
  QVariantList list;
  for (auto &o : toManySlot(r).objects.objects())
    list << QVariant::fromValue(o);
  return list;
}

QVariant NSManagedObject::valueForKeyPath(const QString &keyPath) const {
  const int dot = int(keyPath.indexOf(QLatin1Char('.')));
  if (dot < 0) return valueForKey(keyPath);
  const QVariant head = valueForKey(keyPath.left(dot));
  return coredata::valueForKeyPath(head, keyPath.mid(dot + 1));
}

void NSManagedObject::willChangeValueForKey(const QString &) {}
void NSManagedObject::didChangeValueForKey(const QString &) {}
// Callers touch an object with these to fill it when it is a fault.
void NSManagedObject::willAccessValueForKey(const QString &) const {
  if (m_context) m_context->checkThread("willAccessValueForKey");
  fireFault();
}
void NSManagedObject::didAccessValueForKey(const QString &) const {}

void NSManagedObject::setValue(const QVariant &value, const QString &key) {
  auto *p = property(key, true);
  if (!p) return;
  if (m_context) m_context->checkThread("setValue");
  fireFault();
  if (p->isAttribute()) {
    auto *a = static_cast<const NSAttributeDescription *>(p);
    bool ok = true;
    const QVariant normalized = a->normalizedValue(value, &ok);
    if (!ok) {
      qWarning().noquote() << "CoreData: a value of type" << value.typeName() << "does not fit" << m_entity->name()
                           << "." << key << "; nothing was set";
      return;
    }
    if (holdsAlready(m_values[a->slot()], normalized)) return;
    willChangeValueForKey(key);
    setAttribute(a, normalized, true);
    didChangeValueForKey(key);
    return;
  }
  auto *r = static_cast<const NSRelationshipDescription *>(p);
  if (!r->isToMany()) {
    auto target = NSManagedObjectFromVariant(value);
    if (target && (target->m_context != m_context || !target->m_entity->isKindOfEntity(r->destinationEntity()))) {
      qWarning().noquote() << "CoreData: cannot relate" << m_entity->name() << "." << key
                           << "to an object of another context or entity";
      return;
    }
    if (resolveToOne(r->slot()) == target) return;
    willChangeValueForKey(key);
    setToOne(r, target, true);
    didChangeValueForKey(key);
    return;
  }
  // A whole new set of members.
  std::vector<NSManagedObjectPtr> wanted;
  for (const QVariant &v : coredata::collectionMembers(value))
    if (auto o = NSManagedObjectFromVariant(v)) wanted.push_back(o);
  willChangeValueForKey(key);
  coredata::WeakObjectSet keep;
  for (auto &o : wanted)
    keep.insert(o);
  for (auto &o : toManySlot(r).objects.objects())
    if (!keep.contains(o.get())) removeMember(r, o.get(), true);
  for (auto &o : wanted)
    if (o->m_context == m_context && o->m_entity->isKindOfEntity(r->destinationEntity())) addMember(r, o, true);
  didChangeValueForKey(key);
}

void NSManagedObject::setPrimitiveValue(const QVariant &value, const QString &key) {
  auto *p = property(key, true);
  if (!p) return;
  if (m_context) m_context->checkThread("setPrimitiveValue");
  fireFault();
  if (p->isAttribute()) {
    auto *a = static_cast<const NSAttributeDescription *>(p);
    bool ok = true;
    const QVariant normalized = a->normalizedValue(value, &ok);
    if (ok) setAttribute(a, normalized, true);
    return;
  }
  auto *r = static_cast<const NSRelationshipDescription *>(p);
  if (!r->isToMany()) setToOne(r, NSManagedObjectFromVariant(value), false);
}

void NSManagedObject::setAttribute(const NSAttributeDescription *a, const QVariant &value, bool notify) {
  m_values.set(a->slot(), value);
  if (notify) {
    m_changedAttributes.set(a->slot());
    markChanged(a);
  }
}

void NSManagedObject::markChanged(const NSPropertyDescription *) {
  if (m_context) m_context->objectDidChange(this);
}

NSManagedObjectPtr NSManagedObject::toOneValue(const QString &key, bool hooks) const {
  auto *p = property(key, true);
  if (!p || !p->isRelationship() || static_cast<const NSRelationshipDescription *>(p)->isToMany()) return nullptr;
  return toOneValue(static_cast<const NSRelationshipDescription *>(p), hooks);
}

NSManagedObjectPtr NSManagedObject::objectForRelationship(const NSRelationshipDescription *r) const {
  return r->isToMany() ? nullptr : toOneValue(r, true);
}

NSManagedObjectPtr NSManagedObject::toOneValue(const NSRelationshipDescription *r, bool hooks) const {
  if (m_context) m_context->checkThread("objectForKey");
  if (hooks) willAccessValueForKey(r->name());
  fireFault();
  auto target = resolveToOne(r->slot());
  if (hooks) didAccessValueForKey(r->name());
  return target;
}

NSManagedObjectArray NSManagedObject::toManyValue(const QString &key, bool hooks) const {
  auto *p = property(key, true);
  if (!p || !p->isRelationship() || !static_cast<const NSRelationshipDescription *>(p)->isToMany()) return {};
  if (m_context) m_context->checkThread("objectsForKey");
  if (hooks) willAccessValueForKey(key);
  auto members = toManySlot(static_cast<const NSRelationshipDescription *>(p)).objects.objects();
  if (hooks) didAccessValueForKey(key);
  return members;
}

NSManagedObjectPtr NSManagedObject::resolveToOne(int slot) const {
  fireFault();
  auto &s = toOneAt(std::size_t(slot));
  if (auto o = s.object.lock()) {
    if (o->m_context == m_context) return o;
  }
  if (s.id && m_context) {
    auto o = m_context->objectWithID(s.id);
    s.object = o;
    return o;
  }
  return nullptr;
}

coredata::ToManySlot &NSManagedObject::toManySlot(const NSRelationshipDescription *r) const {
  fireFault();
  auto &slot = toManyAt(std::size_t(r->slot()));
  if (!slot.loaded) {
    slot.loaded = true;
    if (m_context && !m_inserted && m_objectID && !m_objectID->isTemporaryID())
      m_context->loadToMany(const_cast<NSManagedObject *>(this), r, slot);
    for (auto &member : slot.added.objects())
      if (!member->m_deleted && member->m_context == m_context) slot.objects.insert(member);
    for (auto &member : slot.removed.objects())
      slot.objects.remove(member.get());
    slot.added.clear();
    slot.removed.clear();
  }
  return slot;
}

// Loading a set only to keep it in step with a member's to-one costs a read of every stored
// member; a set kept by its members' rows loads them correctly later, with this upkeep on top.
coredata::ToManySlot *NSManagedObject::unloadedSlot(const NSRelationshipDescription *r) {
  if (r->usesJoinTable()) return nullptr;
  fireFault();
  auto &slot = toManyAt(std::size_t(r->slot()));
  return slot.loaded ? nullptr : &slot;
}

void NSManagedObject::setToOnePrimitive(int slot, const NSManagedObjectPtr &target) {
  toOneAt(std::size_t(slot)) = {target, nullptr};
  m_changedToOne.set(slot);
  markChanged(nullptr);
}

void NSManagedObject::setToOne(const NSRelationshipDescription *r, const NSManagedObjectPtr &target,
                               bool maintainInverse) {
  auto current = resolveToOne(r->slot());
  if (current == target) return;
  auto *inverse = r->inverseRelationship();
  if (maintainInverse && inverse) {
    if (current) {
      if (inverse->isToMany())
        current->removeMember(inverse, this, false);
      else if (current->resolveToOne(inverse->slot()).get() == this)
        current->setToOnePrimitive(inverse->slot(), nullptr);
    }
    if (target) {
      if (inverse->isToMany()) {
        target->addMember(inverse, shared_from_this(), false);
      } else {
        auto previous = target->resolveToOne(inverse->slot());
        if (previous && previous.get() != this) previous->setToOnePrimitive(r->slot(), nullptr);
        target->setToOnePrimitive(inverse->slot(), shared_from_this());
      }
    }
  }
  setToOnePrimitive(r->slot(), target);
}

void NSManagedObject::addMember(const NSRelationshipDescription *r, const NSManagedObjectPtr &member,
                                bool maintainInverse) {
  if (!maintainInverse && member)
    if (auto *pending = unloadedSlot(r)) {
      pending->removed.remove(member.get());
      pending->added.insert(member);
      m_changedToMany.set(r->slot());
      markChanged(r);
      return;
    }
  auto &slot = toManySlot(r);
  if (!member || slot.objects.contains(member.get())) return;
  auto *inverse = r->inverseRelationship();
  if (maintainInverse && inverse) {
    if (!inverse->isToMany()) {
      auto previous = member->resolveToOne(inverse->slot());
      if (previous && previous.get() != this) previous->removeMember(r, member.get(), false);
      member->setToOnePrimitive(inverse->slot(), shared_from_this());
    } else {
      member->addMember(inverse, shared_from_this(), false);
    }
  }
  slot.objects.insert(member);
  m_changedToMany.set(r->slot());
  markChanged(r);
}

void NSManagedObject::removeMember(const NSRelationshipDescription *r, const NSManagedObject *member,
                                   bool maintainInverse) {
  if (!maintainInverse && member)
    if (auto *pending = unloadedSlot(r)) {
      pending->added.remove(member);
      pending->removed.insert(const_cast<NSManagedObject *>(member)->shared_from_this());
      m_changedToMany.set(r->slot());
      markChanged(r);
      return;
    }
  auto &slot = toManySlot(r);
  if (!member || !slot.objects.contains(member)) return;
  slot.objects.remove(member);
  m_changedToMany.set(r->slot());
  markChanged(r);
  auto *inverse = r->inverseRelationship();
  if (maintainInverse && inverse) {
    auto *m = const_cast<NSManagedObject *>(member);
    if (!inverse->isToMany()) {
      if (m->resolveToOne(inverse->slot()).get() == this) m->setToOnePrimitive(inverse->slot(), nullptr);
    } else {
      m->removeMember(inverse, this, false);
    }
  }
}

void NSManagedObject::addObjectForKey(const NSManagedObjectPtr &object, const QString &key) {
  auto *p = property(key, true);
  if (!p || !p->isRelationship() || !static_cast<const NSRelationshipDescription *>(p)->isToMany() || !object) return;
  if (m_context) m_context->checkThread("addObjectForKey");
  auto *r = static_cast<const NSRelationshipDescription *>(p);
  if (object->m_context != m_context || !object->m_entity->isKindOfEntity(r->destinationEntity())) {
    qWarning().noquote() << "CoreData: cannot add an object of another context or entity to" << m_entity->name() << "."
                         << key;
    return;
  }
  willChangeValueForKey(key);
  addMember(r, object, true);
  didChangeValueForKey(key);
}

void NSManagedObject::removeObjectForKey(const NSManagedObjectPtr &object, const QString &key) {
  auto *p = property(key, true);
  if (!p || !p->isRelationship() || !static_cast<const NSRelationshipDescription *>(p)->isToMany() || !object) return;
  if (m_context) m_context->checkThread("removeObjectForKey");
  willChangeValueForKey(key);
  removeMember(static_cast<const NSRelationshipDescription *>(p), object.get(), true);
  didChangeValueForKey(key);
}

bool NSManagedObject::isUpdated() const {
  if (m_inserted || m_deleted) return false;
  return m_changedAttributes.any() || m_changedToOne.any() || m_changedToMany.any();
}

QVariantMap NSManagedObject::changedValues() const {
  QVariantMap changes;
  if (m_context) m_context->checkThread("changedValues");
  if (m_fault) return changes;
  for (auto *a : m_entity->attributes())
    if (m_changedAttributes[a->slot()] && !coredata::valuesEqual(m_values[a->slot()], m_committed[a->slot()]))
      changes.insert(a->name(), m_values[a->slot()]);
  for (auto *r : m_entity->toOneRelationships()) {
    if (!m_changedToOne[r->slot()]) continue;
    auto target = resolveToOne(r->slot());
    auto id = target ? target->objectID() : nullptr;
    if (!NSManagedObjectIDEqual(id, committedToOneAt(std::size_t(r->slot()))))
      changes.insert(r->name(), target ? QVariant::fromValue(target) : QVariant());
  }
  for (auto *r : m_entity->toManyRelationships())
    if (m_changedToMany[r->slot()]) changes.insert(r->name(), primitiveValueForKey(r->name()));
  return changes;
}

QVariantMap NSManagedObject::committedValuesForKeys(const QStringList &keys) const {
  if (m_context) m_context->checkThread("committedValuesForKeys");
  fireFault();
  QVariantMap values;
  auto wanted = [&](const QString &name) { return keys.isEmpty() || keys.contains(name); };
  for (auto *a : m_entity->attributes())
    if (wanted(a->name())) values.insert(a->name(), m_committed[a->slot()]);
  for (auto *r : m_entity->toOneRelationships()) {
    if (!wanted(r->name())) continue;
    auto id = committedToOneAt(std::size_t(r->slot()));
    auto object = id && m_context ? m_context->objectWithID(id) : nullptr;
    values.insert(r->name(), object ? QVariant::fromValue(object) : QVariant());
  }
  return values;
}

void NSManagedObject::applyRow(const coredata::RowData &row, bool keepChanges, const NSPersistentStore *store) {
  // Nothing of this object's to keep: it shares the row's values.
  const bool keepsNone = !keepChanges || !m_changedAttributes.any();
  if (keepsNone && row.attributes.size() == m_values.size()) {
    m_committed = row.attributes;
    m_values = row.attributes;
  } else {
    for (size_t i = 0; i < m_values.size() && i < row.attributes.size(); ++i) {
      m_committed.set(i, row.attributes[i]);
      if (!keepChanges || !m_changedAttributes[i]) m_values.set(i, row.attributes[i]);
    }
  }
  for (size_t i = 0; i < toOneCount() && i < row.toOne.size(); ++i) {
    const auto &ref = row.toOne[i];
    auto &committed = committedToOneAt(i);
    // The target already registered here is the one a first read would find.
    NSManagedObjectPtr registered;
    committed = ref.pk && ref.entity >= 0 && m_context ? m_context->idForRow(ref, store, &registered) : nullptr;
    if (!keepChanges || !m_changedToOne[i]) {
      auto &slot = toOneAt(i);
      auto current = slot.object.lock();
      if (!(current && NSManagedObjectIDEqual(current->objectID(), committed))) slot = {registered, committed};
    }
  }
  for (size_t i = 0; i < toManyCount(); ++i)
    if (!keepChanges || !m_changedToMany[i]) resetToMany(i);
  if (!keepChanges) {
    m_changedAttributes.fill(false);
    m_changedToOne.fill(false);
    m_changedToMany.fill(false);
  }
  m_version = row.version;
  m_fault = false;
  m_missing = false;
  m_batch.reset();
}

void NSManagedObject::clearChanges() {
  m_committed = m_values;
  for (size_t i = 0; i < toOneCount(); ++i) {
    auto target = toOneAt(i).object.lock();
    committedToOneAt(i) = target ? target->objectID() : toOneAt(i).id;
  }
  for (size_t i = 0; i < toManyCount(); ++i) {
    auto *made = toManyIfMade(i);
    if (!made) continue;
    auto &slot = *made;
    // What waited for the set to load is in the members' saved rows now.
    slot.added.clear();
    slot.removed.clear();
    if (!slot.loaded || !m_entity->toManyRelationships()[i]->usesJoinTable()) continue;
    slot.committed.clear();
    for (auto &o : slot.objects.objects())
      slot.committed.push_back(o->objectID());
  }
  m_changedAttributes.fill(false);
  m_changedToOne.fill(false);
  m_changedToMany.fill(false);
}

void NSManagedObject::turnIntoFault() {
  willTurnIntoFault();
  m_values.fill(QVariant());
  for (std::size_t i = 0; i < toOneCount(); ++i)
    toOneAt(i) = {};
  for (std::size_t i = 0; i < toManyCount(); ++i)
    resetToMany(i);
  m_changedAttributes.fill(false);
  m_changedToOne.fill(false);
  m_changedToMany.fill(false);
  m_fault = true;
  didTurnIntoFault();
}

// ---- validation

namespace {
NSErrorPtr validationError(NSInteger code, const NSManagedObject *object, const QString &key, const QString &text) {
  return coredata::makeError(
      code, text,
      {{NSValidationKeyErrorKey, key}, {NSValidationObjectErrorKey, QVariant::fromValue(object->objectID())}});
}

bool finish(std::vector<NSErrorPtr> &errors, NSErrorPtr *error) {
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
} // namespace

bool NSManagedObject::validateForInsert(NSErrorPtr *error) { return validateForUpdate(error); }

bool NSManagedObject::validateForUpdate(NSErrorPtr *error) {
  fireFault();
  std::vector<NSErrorPtr> errors;
  for (auto *a : m_entity->attributes())
    if (!a->isOptional() && !m_values[a->slot()].isValid())
      errors.push_back(validationError(NSValidationMissingMandatoryPropertyError, this, a->name(),
                                       QStringLiteral("%1.%2 is a required value.").arg(m_entity->name(), a->name())));
  for (auto *r : m_entity->toOneRelationships())
    if (!r->isOptional() && !resolveToOne(r->slot()))
      errors.push_back(validationError(NSValidationMissingMandatoryPropertyError, this, r->name(),
                                       QStringLiteral("%1.%2 is a required value.").arg(m_entity->name(), r->name())));
  for (auto *r : m_entity->toManyRelationships()) {
    if (r->minCount() == 0 && r->maxCount() == 0) continue;
    const NSUInteger count = toManySlot(r).objects.objects().size();
    if (count < r->minCount() && !(r->isOptional() && count == 0))
      errors.push_back(validationError(NSValidationRelationshipLacksMinimumCountError, this, r->name(),
                                       QStringLiteral("%1.%2 has too few members.").arg(m_entity->name(), r->name())));
    if (r->maxCount() && count > r->maxCount())
      errors.push_back(validationError(NSValidationRelationshipExceedsMaximumCountError, this, r->name(),
                                       QStringLiteral("%1.%2 has too many members.").arg(m_entity->name(), r->name())));
  }
  return finish(errors, error);
}

bool NSManagedObject::validateForDelete(NSErrorPtr *error) {
  std::vector<NSErrorPtr> errors;
  for (auto *r : m_entity->relationships()) {
    if (r->deleteRule() != NSDenyDeleteRule) continue;
    bool blocked = false;
    if (r->isToMany()) {
      for (auto &o : toManySlot(r).objects.objects())
        blocked = blocked || !o->isDeleted();
    } else {
      auto target = resolveToOne(r->slot());
      blocked = target && !target->isDeleted();
    }
    if (blocked)
      errors.push_back(validationError(
          NSValidationRelationshipDeniedDeleteError, this, r->name(),
          QStringLiteral("%1 cannot be deleted while %2 is not empty.").arg(m_entity->name(), r->name())));
  }
  return finish(errors, error);
}

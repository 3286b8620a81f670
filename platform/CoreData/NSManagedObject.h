#pragma once
// An object of the store: values by key, relationships that keep their inverses, change tracking
// and the hooks entity classes override. Belongs to one context and that context's thread.

#include "CoreData/CoreDataInternal.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSError.h"

#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <vector>

class NSManagedObject;
class NSManagedObjectContext;
class NSPersistentStore;
using NSManagedObjectPtr = std::shared_ptr<NSManagedObject>;
using NSManagedObjectArray = std::vector<NSManagedObjectPtr>;
using NSManagedObjectContextPtr = std::shared_ptr<NSManagedObjectContext>;

// The members of a to-many relationship, changed through its owner so inverses stay right.
class NSManagedObjectMutableSet {
public:
  void addObject(const NSManagedObjectPtr &object);
  void removeObject(const NSManagedObjectPtr &object);
  bool containsObject(const NSManagedObjectPtr &object) const;
  NSUInteger count() const;
  NSManagedObjectArray allObjects() const;
  void removeAllObjects();

private:
  friend class NSManagedObject;
  NSManagedObjectMutableSet(NSManagedObject *owner, QString key) : m_owner(owner), m_key(std::move(key)) {}
  NSManagedObject *m_owner;
  QString m_key;
};

class NSManagedObject : public std::enable_shared_from_this<NSManagedObject> {
public:
  NSManagedObject();
  virtual ~NSManagedObject();
  NSManagedObject(const NSManagedObject &) = delete;
  NSManagedObject &operator=(const NSManagedObject &) = delete;

  NSEntityDescriptionPtr entity() const;
  const NSEntityDescription *entityDescription() const { return m_entity; }
  NSManagedObjectIDPtr objectID() const;
  // Nil once the object was deleted and saved, or its context was reset or is gone.
  NSManagedObjectContextPtr managedObjectContext() const;

  // Values by key: attributes as QVariant in their kind, to-one as a QVariant holding a
  // NSManagedObjectPtr, to-many as a QVariantList of them. An unknown key logs an error and
  // answers nil; setting it changes nothing.
  QVariant valueForKey(const QString &key) const;
  void setValue(const QVariant &value, const QString &key);
  template <class T> void setValue(const std::shared_ptr<T> &object, const QString &key) {
    setValue(QVariant::fromValue(std::static_pointer_cast<NSManagedObject>(object)), key);
  }
  // Key paths through to-one relationships ("course.feedURL"); through a to-many the values of
  // every member, as a list.
  QVariant valueForKeyPath(const QString &keyPath) const;
  QVariant primitiveValueForKey(const QString &key) const;
  void setPrimitiveValue(const QVariant &value, const QString &key);
  // valueForKey and objectForKey for a property the caller already looked up on this object's
  // entity (a list reading one key of many objects): the same access hooks, without the lookup.
  QVariant valueForProperty(const NSPropertyDescription *property) const;
  NSManagedObjectPtr objectForRelationship(const NSRelationshipDescription *relationship) const;

  // Relationships, typed.
  template <class T = NSManagedObject> std::shared_ptr<T> objectForKey(const QString &key) const {
    return std::dynamic_pointer_cast<T>(toOneValue(key, true));
  }
  template <class T = NSManagedObject> std::vector<std::shared_ptr<T>> objectsForKey(const QString &key) const {
    std::vector<std::shared_ptr<T>> typed;
    for (auto &o : toManyValue(key, true))
      if (auto t = std::dynamic_pointer_cast<T>(o)) typed.push_back(std::move(t));
    return typed;
  }
  NSManagedObjectMutableSet mutableSetValueForKey(const QString &key) { return NSManagedObjectMutableSet(this, key); }
  void addObjectForKey(const NSManagedObjectPtr &object, const QString &key);
  void removeObjectForKey(const NSManagedObjectPtr &object, const QString &key);

  // Change and access hooks: setValue/valueForKey call them around the primitive accessors.
  // Entity classes override them (calling the base) to derive fields.
  virtual void willChangeValueForKey(const QString &key);
  virtual void didChangeValueForKey(const QString &key);
  virtual void willAccessValueForKey(const QString &key) const;
  virtual void didAccessValueForKey(const QString &key) const;

  // Life cycle hooks.
  virtual void awakeFromInsert() {}
  virtual void awakeFromFetch() {}
  virtual void willSave() {}
  virtual void didSave() {}
  virtual void prepareForDeletion() {}
  virtual void willTurnIntoFault() {}
  virtual void didTurnIntoFault() {}
  // Validation before a save; the defaults check required values and relationship counts.
  virtual bool validateForInsert(NSErrorPtr *error);
  virtual bool validateForUpdate(NSErrorPtr *error);
  virtual bool validateForDelete(NSErrorPtr *error);

  bool isInserted() const { return m_inserted; }
  bool isUpdated() const;
  bool isDeleted() const { return m_deleted; }
  bool hasChanges() const { return m_inserted || m_deleted || isUpdated(); }
  bool isFault() const { return m_fault; }
  // Keys whose values differ from the last saved (or fetched) state, with the new values.
  QVariantMap changedValues() const;
  // The last saved values of the keys (every property when the list is empty).
  QVariantMap committedValuesForKeys(const QStringList &keys) const;

  std::uint64_t serial() const { return m_serial; }

private:
  friend class NSManagedObjectContext;
  friend class NSManagedObjectMutableSet;
  friend class NSFetchedResultsController;
  friend class NSEntityDescription;
  template <class T> friend std::shared_ptr<NSManagedObject> coredata::makeObjectWithSlots(std::size_t);

  NSManagedObjectPtr toOneValue(const QString &key, bool hooks) const;
  NSManagedObjectPtr toOneValue(const NSRelationshipDescription *r, bool hooks) const;
  NSManagedObjectArray toManyValue(const QString &key, bool hooks) const;
  const NSPropertyDescription *property(const QString &key, bool log) const;
  QVariant primitiveValue(const NSPropertyDescription *p) const;
  void fireFault() const;
  NSManagedObjectContext *context() const;

  // Relationship internals: `notify` marks changes; inverse upkeep happens in setToOne/addMember.
  NSManagedObjectPtr resolveToOne(int slot) const;
  void setToOne(const NSRelationshipDescription *r, const NSManagedObjectPtr &target, bool maintainInverse);
  void addMember(const NSRelationshipDescription *r, const NSManagedObjectPtr &member, bool maintainInverse);
  void removeMember(const NSRelationshipDescription *r, const NSManagedObject *member, bool maintainInverse);
  void setToOnePrimitive(int slot, const NSManagedObjectPtr &target);
  std::size_t toOneCount() const { return m_toOneCount; }
  std::size_t toManyCount() const { return m_relationCount - m_toOneCount; }
  // Makes `count` empty slots in place of the ones held.
  void resetRelations(std::size_t count);
  coredata::ToOneSlot &toOneAt(std::size_t i) const { return m_relations[i].toOne; }
  NSManagedObjectIDPtr &committedToOneAt(std::size_t i) const { return m_relations[i].committedToOne; }
  // The set of the to-many slot, made when first asked for; null while it is not made.
  coredata::ToManySlot &toManyAt(std::size_t i) const;
  coredata::ToManySlot *toManyIfMade(std::size_t i) const { return m_relations[m_toOneCount + i].toMany.get(); }
  // Back to a set that is not loaded and holds nothing.
  void resetToMany(std::size_t i);
  // Marks every set loaded, made or not.
  void markSetsLoaded();
  coredata::ToManySlot &toManySlot(const NSRelationshipDescription *r) const;
  // The set when it is not loaded and an inverse's upkeep can wait for it to load, else null.
  coredata::ToManySlot *unloadedSlot(const NSRelationshipDescription *r);
  void markChanged(const NSPropertyDescription *p);
  void setAttribute(const NSAttributeDescription *a, const QVariant &value, bool notify);

  // Row state.
  void attach(NSManagedObjectContext *context, std::weak_ptr<NSManagedObjectContext> weak,
              const NSEntityDescription *entity, NSManagedObjectIDPtr id, bool fault);
  // `store` as for NSManagedObjectContext::registerRow.
  void applyRow(const coredata::RowData &row, bool keepChanges, const NSPersistentStore *store = nullptr);
  void clearChanges();
  void turnIntoFault();
  void detach();

  std::weak_ptr<NSManagedObjectContext> m_contextRef;
  NSManagedObjectContext *m_context = nullptr;
  const NSEntityDescription *m_entity = nullptr;
  NSManagedObjectIDPtr m_objectID;
  std::uint64_t m_serial;
  mutable bool m_fault = false;
  bool m_inserted = false;
  bool m_deleted = false;
  bool m_missing = false; // its row was gone when the fault fired
  // A fault of a batched fetch: the fetch's rows and this one's place among them.
  std::shared_ptr<const coredata::FaultBatch> m_batch;
  std::size_t m_batchIndex = 0;
  std::int64_t m_version = 0;
  std::int64_t m_newPK = 0; // the row reserved for it while a save writes it
  mutable coredata::Values m_values;
  mutable coredata::Values m_committed;
  // The to-one slots, then the to-many ones, in one block: the one made with the object when it
  // has room (m_trailing), else one of their own.
  coredata::RelationSlot *m_relations = nullptr;
  std::size_t m_relationCount = 0;
  coredata::RelationSlot *m_trailing = nullptr;
  std::size_t m_trailingCount = 0;
  std::size_t m_toOneCount = 0;
  // Whether a set made from here on starts loaded (an inserted object's sets have no stored members).
  bool m_newSetsLoaded = false;
  coredata::SlotFlags m_changedAttributes;
  coredata::SlotFlags m_changedToOne;
  coredata::SlotFlags m_changedToMany;
};

Q_DECLARE_METATYPE(NSManagedObjectPtr)
Q_DECLARE_METATYPE(NSManagedObjectArray)

template <class T> std::shared_ptr<NSManagedObject> coredata::makeObjectWithSlots(std::size_t relationSlots) {
  RelationSlot *block = nullptr;
  std::shared_ptr<T> made = std::allocate_shared<T>(TrailingSlotsAllocator<T>(relationSlots, &block));
  NSManagedObject &object = *made;
  object.m_trailing = block;
  object.m_trailingCount = relationSlots;
  return made;
}

// The object a QVariant holds (nil when it holds none).
inline NSManagedObjectPtr NSManagedObjectFromVariant(const QVariant &value) {
  return value.metaType() == QMetaType::fromType<NSManagedObjectPtr>() ? value.value<NSManagedObjectPtr>() : nullptr;
}

namespace coredata {

template <class Ptr> bool ObjectSet<Ptr>::contains(const NSManagedObject *object) const {
  return object && m_index.find(object->serial());
}

template <class Ptr> bool ObjectSet<Ptr>::insert(const std::shared_ptr<NSManagedObject> &object) {
  if (!object || !m_index.emplace(object->serial(), m_items.size())) return false;
  m_items.push_back(object);
  return true;
}

template <class Ptr> bool ObjectSet<Ptr>::remove(const NSManagedObject *object) {
  if (!object) return false;
  auto *found = m_index.find(object->serial());
  if (!found) return false;
  const std::size_t at = *found;
  m_index.erase(object->serial());
  if (at + 1 != m_items.size()) {
    m_items[at] = std::move(m_items.back());
    std::shared_ptr<NSManagedObject> moved;
    if constexpr (std::is_same_v<Ptr, std::weak_ptr<NSManagedObject>>)
      moved = m_items[at].lock();
    else
      moved = m_items[at];
    if (moved)
      *m_index.find(moved->serial()) = at;
    else {
      // An expired member: find its entry by position.
      const std::size_t last = m_items.size() - 1;
      m_index.forEach([&](std::uint64_t, std::size_t &index) {
        if (index == last) index = at;
      });
    }
  }
  m_items.pop_back();
  return true;
}

template <class Ptr> std::vector<std::shared_ptr<NSManagedObject>> ObjectSet<Ptr>::objects() const {
  std::vector<std::shared_ptr<NSManagedObject>> live;
  live.reserve(m_items.size());
  for (auto &p : m_items) {
    if constexpr (std::is_same_v<Ptr, std::weak_ptr<NSManagedObject>>) {
      if (auto o = p.lock()) live.push_back(std::move(o));
    } else {
      live.push_back(p);
    }
  }
  return live;
}

} // namespace coredata

#pragma once
// Pieces the store, contexts and objects share: object sets that keep insertion order, the
// relationship slots of an object and a row as the store reads and writes it.

#include <QMetaType>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class NSManagedObject;
class NSManagedObjectID;

namespace coredata {

// A set of objects keyed by their serial number (never reused, unlike an address), in insertion
// order; removal swaps the last element in. `Ptr` is a shared or weak pointer.
template <class Ptr> class ObjectSet {
public:
  bool contains(const NSManagedObject *object) const;
  bool insert(const std::shared_ptr<NSManagedObject> &object);
  bool remove(const NSManagedObject *object);
  void clear() {
    m_items.clear();
    m_index.clear();
  }
  std::size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  // The live members.
  std::vector<std::shared_ptr<NSManagedObject>> objects() const;
  const std::vector<Ptr> &raw() const { return m_items; }

private:
  std::vector<Ptr> m_items;
  std::unordered_map<std::uint64_t, std::size_t> m_index;
};

using WeakObjectSet = ObjectSet<std::weak_ptr<NSManagedObject>>;
using StrongObjectSet = ObjectSet<std::shared_ptr<NSManagedObject>>;

struct ToOneSlot {
  std::weak_ptr<NSManagedObject> object;
  // The target when it is known only by its row (not yet registered in the context).
  std::shared_ptr<const NSManagedObjectID> id;
};

struct ToManySlot {
  bool loaded = false;
  WeakObjectSet objects;
  // Members as stored, for relationships kept in a join table.
  std::vector<std::shared_ptr<const NSManagedObjectID>> committed;
};

// A reference to a row: primary key and the model index of its entity (0 pk: none).
struct RowRef {
  std::int64_t pk = 0;
  int entity = -1;
};

struct RowData {
  std::int64_t pk = 0;
  int entity = -1;
  std::int64_t version = 0;
  std::vector<QVariant> attributes; // by attribute slot of the row's entity
  std::vector<RowRef> toOne;        // by to-one slot
};

// What a save wrote, taken on the saving thread: the stored rows of the inserted and updated
// objects and the IDs of the deleted ones. Other contexts merge from this alone, never from the
// saving context's objects.
struct SavedChanges {
  struct Saved {
    std::shared_ptr<const NSManagedObjectID> id;
    RowData row;
  };
  std::vector<Saved> inserted;
  std::vector<Saved> updated;
  std::vector<std::shared_ptr<const NSManagedObjectID>> deleted;
};
using SavedChangesPtr = std::shared_ptr<const SavedChanges>;

} // namespace coredata

Q_DECLARE_METATYPE(coredata::SavedChangesPtr)

#pragma once
// Pieces the store, contexts and objects share: object sets that keep insertion order, the
// relationship slots of an object and a row as the store reads and writes it.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class NSManagedObject;
class NSManagedObjectID;

namespace coredata {

// Callers look names up with the same strings again and again (literals, sort keys): a lookup of
// the same string buffer in the same table skips hashing the name. An entry holds the key (so
// its buffer keeps that text) and watches the model owning the table (so the address of a freed
// table never matches). One per thread; `Table` and `Result` are the owner's and the answer's types.
template <class Table, class Result> class NameLookupCache {
public:
  // `lookUp()` answers a miss; `alive()` gives the owning model's weak pointer to keep it under.
  template <class LookUp, class Alive>
  Result find(const Table *table, const QString &name, LookUp lookUp, Alive alive) {
    for (auto &e : m_entries)
      if (e.table == table && e.name.constData() == name.constData() && e.name.size() == name.size() &&
          !e.alive.expired())
        return e.result;
    Result result = lookUp();
    if (!result) return result;
    // A table outside any shared model is looked up every time.
    std::weak_ptr<const void> owner = alive();
    if (!owner.expired()) m_entries[m_next++ % m_entries.size()] = {table, std::move(owner), name, result};
    return result;
  }

private:
  struct Entry {
    const Table *table = nullptr;
    std::weak_ptr<const void> alive;
    QString name;
    Result result{};
  };
  std::array<Entry, 8> m_entries;
  std::size_t m_next = 0;
};

// Serial number → position, open addressed (serials are never 0, which marks a free slot): the
// sets below hold tens of thousands of objects in a merge, and a node per entry costs more than
// the work done with it.
class SerialIndex {
public:
  std::size_t *find(std::uint64_t serial) {
    if (m_slots.empty()) return nullptr;
    for (std::size_t i = home(serial);; i = (i + 1) & mask()) {
      if (m_slots[i].serial == serial) return &m_slots[i].position;
      if (!m_slots[i].serial) return nullptr;
    }
  }
  const std::size_t *find(std::uint64_t serial) const { return const_cast<SerialIndex *>(this)->find(serial); }
  // False when the serial is there already.
  bool emplace(std::uint64_t serial, std::size_t position) {
    if ((m_count + 1) * 4 > m_slots.size() * 3) grow(m_slots.size() ? m_slots.size() * 2 : 16);
    std::size_t i = home(serial);
    for (; m_slots[i].serial; i = (i + 1) & mask())
      if (m_slots[i].serial == serial) return false;
    m_slots[i] = {serial, position};
    ++m_count;
    return true;
  }
  bool erase(std::uint64_t serial) {
    if (m_slots.empty()) return false;
    std::size_t i = home(serial);
    for (; m_slots[i].serial != serial; i = (i + 1) & mask())
      if (!m_slots[i].serial) return false;
    // Later entries of the probe run move back, so no lookup stops early at the hole.
    for (std::size_t j = (i + 1) & mask(); m_slots[j].serial; j = (j + 1) & mask()) {
      const std::size_t k = home(m_slots[j].serial);
      if (i <= j ? (k <= i || k > j) : (k <= i && k > j)) {
        m_slots[i] = m_slots[j];
        i = j;
      }
    }
    m_slots[i] = {};
    --m_count;
    return true;
  }
  void reserve(std::size_t count) {
    std::size_t size = 16;
    while (count * 4 > size * 3)
      size *= 2;
    if (size > m_slots.size()) grow(size);
  }
  void clear() {
    m_slots = {};
    m_count = 0;
  }
  // Calls `f(position&)` for every entry.
  template <class F> void forEach(F f) {
    for (auto &slot : m_slots)
      if (slot.serial) f(slot.position);
  }

private:
  struct Slot {
    std::uint64_t serial = 0;
    std::size_t position = 0;
  };
  std::size_t mask() const { return m_slots.size() - 1; }
  std::size_t home(std::uint64_t serial) const {
    return std::size_t((serial * 0x9E3779B97F4A7C15ull) >> m_shift) & mask();
  }
  void grow(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(m_slots);
    m_shift = 64;
    for (std::size_t s = size; s > 1; s >>= 1)
      --m_shift;
    m_count = 0;
    for (auto &slot : old)
      if (slot.serial) emplace(slot.serial, slot.position);
  }
  std::vector<Slot> m_slots;
  std::size_t m_count = 0;
  int m_shift = 64;
};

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
  void reserve(std::size_t count) {
    m_items.reserve(count);
    m_index.reserve(count);
  }
  // The live members.
  std::vector<std::shared_ptr<NSManagedObject>> objects() const;
  const std::vector<Ptr> &raw() const { return m_items; }

private:
  std::vector<Ptr> m_items;
  SerialIndex m_index;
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

// Attribute values by slot. A stored row, an object's last-saved values and its current values
// share one copy until one of them changes (copy on write), so a save or a read copies no row.
// Reads never detach; writes go through `set`.
class Values {
public:
  std::size_t size() const { return std::size_t(m_list.size()); }
  const QVariant &operator[](std::size_t i) const { return m_list.at(qsizetype(i)); }
  void set(std::size_t i, const QVariant &value) { m_list[qsizetype(i)] = value; }
  void assign(std::size_t count, const QVariant &value) { m_list = QList<QVariant>(qsizetype(count), value); }
  void resize(std::size_t count) { m_list.resize(qsizetype(count)); }
  void fill(const QVariant &value) { m_list.fill(value); }

private:
  QList<QVariant> m_list;
};

struct RowData {
  std::int64_t pk = 0;
  int entity = -1;
  std::int64_t version = 0;
  Values attributes;         // by attribute slot of the row's entity
  std::vector<RowRef> toOne; // by to-one slot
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

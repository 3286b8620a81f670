#pragma once
// Pieces the store, contexts and objects share: object sets that keep insertion order, the
// relationship slots of an object and a row as the store reads and writes it.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class NSEntityDescription;
class NSManagedObject;
class NSManagedObjectID;

namespace coredata {

// Callers look names up with the same strings again and again (literals, sort keys): a lookup of
// the same string buffer in the same table skips hashing the name. An entry holds the key (so
// its buffer keeps that text) and watches the model owning the table (so the address of a freed
// table never matches). Entries are placed by the table and buffer addresses, two to a place: a
// merge sets every attribute of several entities by name, more names than a short list holds.
// One per thread; `Table` and `Result` are the owner's and the answer's types.
template <class Table, class Result> class NameLookupCache {
public:
  // `lookUp()` answers a miss; `alive()` gives the owning model's weak pointer to keep it under.
  template <class LookUp, class Alive>
  Result find(const Table *table, const QString &name, LookUp lookUp, Alive alive) {
    const std::size_t at = place(table, name.constData());
    for (std::size_t way = 0; way < 2; ++way) {
      auto &e = m_entries[at + way];
      if (e.table == table && e.name.constData() == name.constData() && e.name.size() == name.size() &&
          !e.alive.expired()) {
        m_recent[at / 2] = way != 0;
        return e.result;
      }
    }
    Result result = lookUp();
    if (!result) return result;
    // A table outside any shared model is looked up every time.
    std::weak_ptr<const void> owner = alive();
    if (owner.expired()) return result;
    // The way used less recently is replaced.
    const std::size_t way = m_recent[at / 2] ? 0 : 1;
    m_entries[at + way] = {table, std::move(owner), name, result};
    m_recent[at / 2] = way != 0;
    return result;
  }

private:
  static constexpr int kPlaceBits = 7;
  static constexpr std::size_t kPlaces = std::size_t(1) << kPlaceBits;
  static std::size_t place(const void *table, const void *buffer) {
    const std::uint64_t h = (std::uint64_t(reinterpret_cast<std::uintptr_t>(buffer)) ^
                             (std::uint64_t(reinterpret_cast<std::uintptr_t>(table)) >> 4)) *
                            0x9E3779B97F4A7C15ull;
    return std::size_t(h >> (64 - kPlaceBits)) * 2;
  }
  struct Entry {
    const Table *table = nullptr;
    std::weak_ptr<const void> alive;
    QString name;
    Result result{};
  };
  std::array<Entry, kPlaces * 2> m_entries;
  std::array<bool, kPlaces> m_recent{};
};

// A map open addressed over one array (a default-made key marks a free slot, so it is never
// stored): the context's sets and registrations hold tens of thousands of objects in a save or a
// merge, and a node per entry costs more than the work done with it. `Hash` gives a key's 64-bit
// hash, spread further here.
template <class Key, class Value, class Hash> class OpenTable {
public:
  Value *find(const Key &key) {
    if (m_slots.empty() || key == Key{}) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      if (m_slots[i].key == key) return &m_slots[i].value;
      if (m_slots[i].key == Key{}) return nullptr;
    }
  }
  const Value *find(const Key &key) const { return const_cast<OpenTable *>(this)->find(key); }
  // False (and nothing changed) when the key is there already or is the free marker.
  bool emplace(const Key &key, Value value) { return place(key, std::move(value), false); }
  // One probe: the key's value (set to `value` when the key is new or `overwrite` is set) and
  // whether it was added; null for the free marker.
  std::pair<Value *, bool> tryEmplace(const Key &key, Value value, bool overwrite = false) {
    if (key == Key{}) return {nullptr, false};
    if ((m_count + 1) * 4 > m_slots.size() * 3) grow(m_slots.size() ? m_slots.size() * 2 : 16);
    std::size_t i = home(key);
    for (; !(m_slots[i].key == Key{}); i = (i + 1) & mask())
      if (m_slots[i].key == key) {
        if (overwrite) m_slots[i].value = std::move(value);
        return {&m_slots[i].value, false};
      }
    m_slots[i] = {key, std::move(value)};
    ++m_count;
    return {&m_slots[i].value, true};
  }
  // Sets the key's value, adding the key when it is missing.
  void assign(const Key &key, Value value) { place(key, std::move(value), true); }
  bool erase(const Key &key) {
    if (m_slots.empty() || key == Key{}) return false;
    std::size_t i = home(key);
    for (; !(m_slots[i].key == key); i = (i + 1) & mask())
      if (m_slots[i].key == Key{}) return false;
    // Later entries of the probe run move back, so no lookup stops early at the hole.
    for (std::size_t j = (i + 1) & mask(); !(m_slots[j].key == Key{}); j = (j + 1) & mask()) {
      const std::size_t k = home(m_slots[j].key);
      if (i <= j ? (k <= i || k > j) : (k <= i && k > j)) {
        m_slots[i] = std::move(m_slots[j]);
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
  std::size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  // Calls `f(key, value&)` for every entry; `f` must not add or remove entries.
  template <class F> void forEach(F f) {
    for (auto &slot : m_slots)
      if (!(slot.key == Key{})) f(std::as_const(slot.key), slot.value);
  }
  template <class F> void forEach(F f) const {
    for (auto &slot : m_slots)
      if (!(slot.key == Key{})) f(slot.key, slot.value);
  }

private:
  struct Slot {
    Key key{};
    Value value{};
  };
  std::size_t mask() const { return m_slots.size() - 1; }
  // Keys come in runs (serials, rows): eight neighbours share a spread-out block of eight slots,
  // so filling or walking a run touches a few cache lines instead of one per key.
  std::size_t home(const Key &key) const {
    const std::uint64_t h = Hash()(key);
    const std::size_t block = std::size_t(((h >> 3) * 0x9E3779B97F4A7C15ull) >> (m_shift + 3)); // of size / 8
    return ((block << 3) | std::size_t(h & 7)) & mask();
  }
  bool place(const Key &key, Value value, bool overwrite) {
    auto [at, added] = tryEmplace(key, std::move(value), overwrite);
    return added;
  }
  void grow(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(m_slots);
    m_shift = 64;
    for (std::size_t s = size; s > 1; s >>= 1)
      --m_shift;
    m_count = 0;
    for (auto &slot : old)
      if (!(slot.key == Key{})) place(slot.key, std::move(slot.value), false);
  }
  std::vector<Slot> m_slots;
  std::size_t m_count = 0;
  int m_shift = 64;
};

struct SerialHash {
  std::uint64_t operator()(std::uint64_t serial) const { return serial; }
};
// Serial number → position (serials are never 0).
using SerialIndex = OpenTable<std::uint64_t, std::size_t, SerialHash>;

// The registration key of an object ID: temporary IDs by their number (root null), permanent ones
// by root entity and row.
struct IDKey {
  const void *root = nullptr;
  std::uint64_t value = 0;
  bool operator==(const IDKey &o) const { return root == o.root && value == o.value; }
};
struct IDKeyHash {
  std::uint64_t operator()(const IDKey &k) const {
    return k.value ^ (std::uint64_t(reinterpret_cast<std::uintptr_t>(k.root)) * 0xC2B2AE3D27D4EB4Full);
  }
};

// Objects by key in the order they came (a swap with the last fills a removal's gap): walking and
// releasing them goes through memory in the order they were made, which a hash order does not.
template <class Key, class Value, class Hash> class OrderedTable {
public:
  Value *find(const Key &key) {
    auto *at = m_index.find(key);
    return at ? &m_entries[*at].second : nullptr;
  }
  const Value *find(const Key &key) const { return const_cast<OrderedTable *>(this)->find(key); }
  void assign(const Key &key, Value value) {
    auto [at, added] = m_index.tryEmplace(key, m_entries.size());
    if (added)
      m_entries.emplace_back(key, std::move(value));
    else if (at)
      m_entries[*at].second = std::move(value);
  }
  bool erase(const Key &key) {
    auto *found = m_index.find(key);
    if (!found) return false;
    const std::size_t at = *found;
    m_index.erase(key);
    if (at + 1 != m_entries.size()) {
      m_entries[at] = std::move(m_entries.back());
      *m_index.find(m_entries[at].first) = at;
    }
    m_entries.pop_back();
    return true;
  }
  std::size_t size() const { return m_entries.size(); }
  // Grows by at least half again, so reserving before each of many small additions stays cheap.
  void reserve(std::size_t count) {
    if (count > m_entries.capacity()) m_entries.reserve(std::max(count, m_entries.capacity() * 3 / 2));
    m_index.reserve(count);
  }
  void clear() {
    m_entries = {};
    m_index.clear();
  }
  // In order; `f` must not add or remove entries.
  template <class F> void forEach(F f) const {
    for (auto &[key, value] : m_entries)
      f(key, value);
  }

private:
  std::vector<std::pair<Key, Value>> m_entries;
  OpenTable<Key, std::size_t, Hash> m_index;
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
  // The member with that serial, or null.
  const Ptr *find(std::uint64_t serial) const {
    auto *at = m_index.find(serial);
    return at ? &m_items[*at] : nullptr;
  }
  void reserve(std::size_t count) {
    m_items.reserve(count);
    m_index.reserve(count);
  }
  // The live members.
  std::vector<std::shared_ptr<NSManagedObject>> objects() const;
  // The members, leaving the set empty (a strong set hands its list over without copying it).
  std::vector<std::shared_ptr<NSManagedObject>> take() {
    std::vector<std::shared_ptr<NSManagedObject>> members;
    if constexpr (std::is_same_v<Ptr, std::shared_ptr<NSManagedObject>>)
      members.swap(m_items);
    else
      members = objects();
    clear();
    return members;
  }
  const std::vector<Ptr> &raw() const { return m_items; }

private:
  std::vector<Ptr> m_items;
  SerialIndex m_index;
};

using WeakObjectSet = ObjectSet<std::weak_ptr<NSManagedObject>>;
using StrongObjectSet = ObjectSet<std::shared_ptr<NSManagedObject>>;

// One flag per property slot; the first 64 need no allocation, which covers almost every entity.
class SlotFlags {
public:
  void assign(std::size_t count, bool value) {
    m_count = count;
    m_more.reset(count > 64 ? new std::uint64_t[(count - 1) / 64]() : nullptr);
    fill(value);
  }
  std::size_t size() const { return m_count; }
  bool operator[](std::size_t i) const { return (word(i) >> (i % 64)) & 1; }
  void set(std::size_t i, bool value = true) {
    auto &w = word(i);
    w = value ? w | (std::uint64_t(1) << (i % 64)) : w & ~(std::uint64_t(1) << (i % 64));
  }
  void fill(bool value) {
    for (std::size_t i = 0; i < m_count; i += 64) {
      const std::size_t bits = std::min<std::size_t>(64, m_count - i);
      word(i) = value ? (bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1) : 0;
    }
  }
  bool any() const {
    for (std::size_t i = 0; i < m_count; i += 64)
      if (word(i)) return true;
    return false;
  }

private:
  std::uint64_t &word(std::size_t i) { return i < 64 ? m_first : m_more[i / 64 - 1]; }
  const std::uint64_t &word(std::size_t i) const { return const_cast<SlotFlags *>(this)->word(i); }
  std::uint64_t m_first = 0;
  std::unique_ptr<std::uint64_t[]> m_more; // flags from 64 on
  std::size_t m_count = 0;
};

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
  // An inverse's upkeep while the set is not loaded (sets kept by their members' rows only),
  // applied over the stored members when it loads.
  WeakObjectSet added;
  WeakObjectSet removed;
};

// One relationship slot of an object: a to-one's current and saved targets, or a to-many's set,
// which is made when first used (most objects a merge or a fetch makes never touch theirs).
struct RelationSlot {
  ToOneSlot toOne;
  std::shared_ptr<const NSManagedObjectID> committedToOne;
  std::unique_ptr<ToManySlot> toMany;
};

// Storage for an object with room for `slots` relation slots right after it (left unmade; the
// object makes them), so an object and its slots come in one allocation. `block` is set to them.
template <class U> struct TrailingSlotsAllocator {
  using value_type = U;
  TrailingSlotsAllocator(std::size_t slotCount, RelationSlot **slotBlock) : count(slotCount), block(slotBlock) {}
  template <class V>
  TrailingSlotsAllocator(const TrailingSlotsAllocator<V> &other) : count(other.count), block(other.block) {}
  static constexpr std::size_t head(std::size_t n) {
    return (n * sizeof(U) + alignof(RelationSlot) - 1) / alignof(RelationSlot) * alignof(RelationSlot);
  }
  U *allocate(std::size_t n) {
    static_assert(alignof(U) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    auto *p = static_cast<char *>(::operator new(head(n) + count * sizeof(RelationSlot)));
    if (block) *block = reinterpret_cast<RelationSlot *>(p + head(n));
    return reinterpret_cast<U *>(p);
  }
  void deallocate(U *p, std::size_t) noexcept { ::operator delete(p); }
  template <class V> bool operator==(const TrailingSlotsAllocator<V> &other) const { return count == other.count; }
  std::size_t count;
  RelationSlot **block; // only read by allocate, while the caller's pointer lives
};

// A new object of class T with room for `relationSlots` slots in its own allocation.
template <class T> std::shared_ptr<NSManagedObject> makeObjectWithSlots(std::size_t relationSlots);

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
  void set(std::size_t i, QVariant &&value) { m_list[qsizetype(i)] = std::move(value); }
  void assign(std::size_t count, const QVariant &value) { m_list = QList<QVariant>(qsizetype(count), value); }
  void resize(std::size_t count) { m_list.resize(qsizetype(count)); }
  // Building a row value by value, without a null value to overwrite first.
  void clearFor(std::size_t count) {
    m_list.clear();
    m_list.reserve(qsizetype(count));
  }
  void append(QVariant &&value) { m_list.emplaceBack(std::move(value)); }
  void fill(const QVariant &value) { m_list.fill(value); }
  // Where the shared list's reference count is kept (before its first value).
  const void *sharedCount() const {
    return reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(m_list.constData()) - sizeof(QArrayData));
  }

private:
  QList<QVariant> m_list;
};

// Asks for the memory at `address` to be brought in to be written; a wrong address costs nothing.
// A merge takes reference counts on rows and IDs the saving thread wrote: taken one after the
// other, each waits for its memory to come over from that processor; asked for some rows ahead,
// they come over side by side.
#if defined(__x86_64__)
__attribute__((target("prfchw"))) inline void prefetchForWrite(const void *address) {
  __builtin_prefetch(address, 1, 3);
}
#else
inline void prefetchForWrite(const void *address) { __builtin_prefetch(address, 1, 3); }
#endif

struct RowData {
  std::int64_t pk = 0;
  int entity = -1;
  std::int64_t version = 0;
  Values attributes;         // by attribute slot of the row's entity
  std::vector<RowRef> toOne; // by to-one slot
};

// The rows of one batched fetch, in its order: a fault among them fills the batch around it (its
// window of `size` rows) with one read. Rows of one table, read through `entity`.
struct FaultBatch {
  const NSEntityDescription *entity = nullptr;
  std::size_t size = 0;
  std::vector<RowRef> rows;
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

/*
 * Keeps a model object's values in one table by property name, guarded by the object's lock, and
 * copies graphs of such objects, either at once or piece by piece as they are read. Typed
 * accessors go through valueForKey() and setValueForKey(), which handle computed properties and
 * pass the rest to the stored-value methods. Those call materialize() under the lock before
 * touching the table. Writes to the table take a new stamp from one process-wide counter, by which
 * a cached check can tell that values have changed.
 */
#include "LMRModelObject.h"

#include "LMRModelObjectStamps.h"
#include "LMRObjectMappingUtils.h"

#include "Foundation/NSNull.h"

LMRModelObject::~LMRModelObject() = default;

namespace {
// Starts at 1, so 0 is never handed out, and LMRModelObject_latestStamp() returns 0 until the
// first stamp is taken. After three stamps the counter is 4 and the latest is 3.
std::atomic<quint64> LMRModelObject_next{1};
} // namespace

quint64 LMRModelObject::nextStamp() { return LMRModelObject_next.fetch_add(1, std::memory_order_acq_rel); }

quint64 LMRModelObject_latestStamp() { return LMRModelObject_next.load(std::memory_order_acquire) - 1; }

// Only a class with computed properties needs its property looked up before the stored value.
QVariant LMRModelObject::valueForKey(const QString &key) const {
  // The getter runs before m_lock is taken, so it can read the object's other properties through
  // the normal accessors.
  if (const LMRModelClass &cls = objectClass(); cls.hasComputedProperties())
    if (const auto *property = cls.propertyNamed(key); property && !property->hasStorage())
      return property->computed(*this);
  return storedValue(key);
}

void LMRModelObject::setValueForKey(const QString &key, const QVariant &value) {
  // A write to a computed property is dropped without an error and without a new stamp.
  if (const LMRModelClass &cls = objectClass(); cls.hasComputedProperties())
    if (const auto *property = cls.propertyNamed(key); property && !property->hasStorage()) return;
  setStoredValue(key, value);
}

QVariant LMRModelObject::storedValue(const QString &key) const {
  std::lock_guard lock(m_lock);
  materialize();
  return m_values.value(key);
}

void LMRModelObject::setStoredValue(const QString &key, const QVariant &value) {
  std::lock_guard lock(m_lock);
  materialize();
  // An invalid value removes the key, so the property then reads as if it had never been set.
  if (value.isValid())
    m_values.insert(key, value);
  else
    m_values.remove(key);
  // Stored while the lock is still held, so whoever reads table and stamp under the lock gets a
  // matching pair. The stamp advances even when the value is the same as before.
  m_stamp.store(nextStamp(), std::memory_order_release);
}

void LMRModelObject::storeUnmarshalledValues(LMRStoredValues &&values) {
  if (values.isEmpty()) return;
  std::lock_guard lock(m_lock);
  materialize();
  // An empty table is replaced by the new one in a single move. Otherwise new values overwrite
  // those of the same name and the other keys stay.
  if (m_values.isEmpty()) {
    m_values = std::move(values);
  } else {
    for (const auto &[key, value] : values)
      m_values.insert(key, value);
  }
  m_stamp.store(nextStamp(), std::memory_order_release);
}

void LMRModelObject::storeUnmarshalledValues(const QHash<QString, QVariant> &values) {
  LMRStoredValues stored;
  stored.reserve(values.size());
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    stored.insert(it.key(), it.value());
  storeUnmarshalledValues(std::move(stored));
}

// Takes over the source's values in bulk. False means that nothing was taken and the caller has to
// copy in another way. The two locks are never held together, so two objects taking from each
// other cannot deadlock.
bool LMRModelObject::takeStoredValuesOf(const LMRModelObject &source) {
  if (&source == this || &objectClass() != &source.objectClass() || !readsAndWritesValuesAsStored() ||
      !source.readsAndWritesValuesAsStored())
    return false;
  LMRStoredValues values;
  QList<QString> objects;
  quint64 stamp = 0;
  bool checked = false;
  {
    std::lock_guard lock(source.m_lock);
    source.materialize();
    values = source.m_values;
    stamp = source.m_stamp.load(std::memory_order_acquire);
    // The outcome of the check below holds as long as the stamp does, so repeated copies of an
    // unchanged source skip the walk over its values.
    if (source.m_takeCheck.stamp == stamp) {
      if (!source.m_takeCheck.takeable) return false;
      objects = source.m_takeCheck.objectKeys;
      checked = true;
    }
  }
  if (!checked) {
    const auto &declared = objectClass().mergedProperties();
    bool takeable = true;
    // One undeclared, computed or read-only key rules out the whole table. Only values that are
    // objects themselves are listed; objects inside lists or dictionaries stay shared with the
    // source.
    for (auto it = values.begin(); it != values.end() && takeable; ++it) {
      const LMRPropertyDescription *property = declared.value(it->first, nullptr);
      if (!property || !property->hasStorage() || property->isReadOnly())
        takeable = false;
      else if (holdsObject(it->second))
        objects.append(it->first);
    }
    {
      // Kept only for the values it read: a write since has a newer stamp.
      std::lock_guard lock(source.m_lock);
      if (source.m_stamp.load(std::memory_order_acquire) == stamp)
        source.m_takeCheck = {stamp, takeable, takeable ? objects : QList<QString>()};
    }
    if (!takeable) return false;
  }
  // Works on the local table with no lock held, since copyObject() goes into other objects. If it
  // returns null, the source's object stays in place.
  for (const QString &key : std::as_const(objects))
    if (const auto object = unwrap(values.value(key)))
      if (auto copy = object->copyObject()) values.insert(key, wrap(copy));
  std::lock_guard lock(m_lock);
  materialize();
  // Tested only now, under this object's own lock, because another thread may have stored values
  // in the meantime.
  if (!m_values.isEmpty()) return false;
  if (values.isEmpty()) return true;
  m_values = std::move(values);
  m_stamp.store(nextStamp(), std::memory_order_release);
  return true;
}

LMRModelObjectPtr LMRModelObject::deepCopy() const {
  CopyMemo memo;
  return deepCopy(memo);
}

LMRModelObjectPtr LMRModelObject::deepCopy(CopyMemo &memo) const {
  if (const auto done = memo.constFind(this); done != memo.cend()) return *done;
  LMRModelObjectPtr copy = objectClass().newObject();
  // Entered before the values are copied, so that cycles end: if A holds B and B holds A, copying
  // B finds A's copy here instead of starting over.
  memo.insert(this, copy);
  LMRStoredValues values;
  {
    // Released before the recursion below, so no object's lock is held while another object is
    // copied.
    std::lock_guard lock(m_lock);
    materialize();
    values = m_values;
  }
  // The table stays shared with the original (copied on the first write of either side) unless
  // a value holds objects, which the copy must have its own of.
  LMRStoredValues copied = values;
  // Iterates one table and writes to the other, as inserting into the table being walked could
  // upset the loop.
  for (const auto &[key, value] : values)
    if (QVariant copy = deepCopyValue(value, memo); copy.isValid()) copied.insert(key, std::move(copy));
  std::lock_guard lock(copy->m_lock);
  copy->m_values = std::move(copied);
  return copy;
}

namespace {

// `value` with copyOf(object) in place of each model object inside it (lists and dictionaries
// copied only when something in them is one); invalid when it holds none, so that the copy can
// share it (stored values are never invalid). Texts, numbers and dates are values: shared data is
// copied on its first write.
template <class CopyOf> QVariant withCopiedObjects(const QVariant &value, const CopyOf &copyOf) {
  // A wrapped null pointer gives an invalid result too, so the value is kept as it is.
  if (LMRModelObject::holdsObject(value)) {
    const LMRModelObjectPtr object = LMRModelObject::unwrap(value);
    return object ? LMRModelObject::wrap(copyOf(*object)) : QVariant();
  }
  if (value.typeId() == QMetaType::QVariantList) {
    const QVariantList list = value.toList();
    // Filled at the first element that needs replacing. For [5, object], index 0 yields nothing;
    // index 1 copies the list and then replaces that one element.
    std::optional<QVariantList> copied;
    for (qsizetype i = 0; i < list.size(); ++i)
      if (QVariant element = withCopiedObjects(list[i], copyOf); element.isValid()) {
        if (!copied) copied = list;
        (*copied)[i] = std::move(element);
      }
    return copied ? QVariant(*copied) : QVariant();
  }
  if (value.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    std::optional<QVariantMap> copied;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      if (QVariant element = withCopiedObjects(it.value(), copyOf); element.isValid()) {
        if (!copied) copied = map;
        copied->insert(it.key(), std::move(element));
      }
    return copied ? QVariant(*copied) : QVariant();
  }
  return {};
}

} // namespace

QVariant LMRModelObject::deepCopyValue(const QVariant &value, CopyMemo &memo) {
  return withCopiedObjects(value, [&memo](const LMRModelObject &object) { return object.deepCopy(memo); });
}

// The copies of one graph made as they are used: each original object has at most one copy alive,
// so what the graph shares stays shared in the copy. The copies are held by whoever uses them,
// the original graph by every copy.
struct LMRModelObject::LazyCopy {
  // Keeps the original graph alive, so the raw pointers used as keys below stay valid.
  LMRModelObjectPtr original;
  std::mutex lock;
  // Weak, because each copy holds this structure until it is materialized; strong pointers would
  // form a cycle that is never freed.
  QHash<const LMRModelObject *, std::weak_ptr<LMRModelObject>> copies;
};

// The original graph must not change afterwards: nested objects are read only when a copy reaches
// them, so later changes would show through. The object must be owned by a shared pointer, or
// shared_from_this() throws.
LMRModelObjectPtr LMRModelObject::copyOfUnchanging() const {
  auto lazy = std::make_shared<LazyCopy>();
  lazy->original = std::const_pointer_cast<LMRModelObject>(shared_from_this());
  return lazyCopyOf(*this, lazy);
}

LMRModelObjectPtr LMRModelObject::lazyCopyOf(const LMRModelObject &original, const std::shared_ptr<LazyCopy> &lazy) {
  // Held from the look-up to the insertion, so two threads reaching the same original get the same
  // copy.
  std::lock_guard hold(lazy->lock);
  const auto known = lazy->copies.constFind(&original);
  // An entry may have expired because its copy was released by all users; a new copy then replaces
  // it.
  if (known != lazy->copies.cend())
    if (LMRModelObjectPtr alive = known->lock()) return alive;
  LMRModelObjectPtr copy = original.objectClass().newObject();
  {
    std::lock_guard lock(original.m_lock);
    original.materialize();
    // These values still point to the original's objects. Setting m_lazy below marks the copy as
    // having that replacement still to do.
    copy->m_values = original.m_values;
  }
  copy->m_lazy = lazy;
  lazy->copies.insert(&original, copy);
  return copy;
}

QVariant LMRModelObject::lazyCopyValue(const QVariant &value, const std::shared_ptr<LazyCopy> &lazy) {
  return withCopiedObjects(value, [&lazy](const LMRModelObject &object) { return lazyCopyOf(object, lazy); });
}

// Replaces one level only: the objects put in are lazy copies themselves and do the same when they
// are first used. No stamp is taken.
void LMRModelObject::materializeCopies() const {
  const std::shared_ptr<LazyCopy> lazy = std::move(m_lazy);
  m_lazy.reset();
  // Collected first and inserted afterwards, so the table does not change while it is iterated.
  QList<std::pair<QString, QVariant>> replaced;
  for (const auto &[key, value] : m_values)
    if (QVariant copy = lazyCopyValue(value, lazy); copy.isValid()) replaced.append({key, std::move(copy)});
  for (auto &[key, value] : replaced)
    m_values.insert(key, std::move(value));
}

QVariant LMRModelObject::wrap(const LMRModelObjectPtr &object) {
  // Null becomes an invalid value, so storing a wrapped null removes the key.
  return object ? QVariant::fromValue(object) : QVariant();
}

LMRModelObjectPtr LMRModelObject::unwrap(const QVariant &value) {
  return holdsObject(value) ? value.value<LMRModelObjectPtr>() : nullptr;
}

bool LMRModelObject::holdsObject(const QVariant &value) {
  // Matches the exact pointer type. A shared pointer to a derived class put straight into a
  // QVariant is not recognised, so objects have to go in through wrap().
  return value.metaType() == QMetaType::fromType<LMRModelObjectPtr>();
}

QString LMRModelObject::stringValue(const QString &key) const {
  const QVariant value = valueForKey(key);
  // Both an absent value and a JSON null read as a null string.
  if (!value.isValid() || NSNull::isNull(value)) return {};
  if (value.typeId() == QMetaType::QString) return value.toString();
  // A number the server sent where a text was declared still reads as its text.
  return value.canConvert<QString>() && !holdsObject(value) ? value.toString() : QString();
}

QVariant LMRModelObject::numberValue(const QString &key) const {
  QVariant value = valueForKey(key);
  return LMRObjectMappingUtils::isNumber(value) ? value : QVariant();
}

// False when the value is absent or not a number; any number other than zero is true.
bool LMRModelObject::boolValue(const QString &key) const { return numberValue(key).toBool(); }

std::optional<NSDate> LMRModelObject::dateValue(const QString &key) const {
  const QVariant value = valueForKey(key);
  // Only a stored NSDate counts; a date still held as text gives nullopt and is not parsed here.
  if (value.metaType() == QMetaType::fromType<NSDate>()) return value.value<NSDate>();
  return std::nullopt;
}

void LMRModelObject::setDateValue(const QString &key, const std::optional<NSDate> &date) {
  setValueForKey(key, date ? QVariant::fromValue(*date) : QVariant());
}

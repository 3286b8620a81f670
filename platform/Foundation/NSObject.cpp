#include "NSObject.h"

#include "NSKeyValueCoding.h"
#include "NSObjCRuntime.h"

#include <QHash>

#include <exception>
#include <mutex>
#include <shared_mutex>

namespace {

// One lock for every object's associations: they are rare and short, and a per-object lock
// would cost every object its size.
std::mutex &associationsMutex() {
  static std::mutex mutex;
  return mutex;
}

struct KeyTables {
  std::shared_mutex mutex;
  QHash<QString, QHash<QString, NSKeyedReads::Reader>> byClass;
};

KeyTables &keyTables() {
  static KeyTables tables;
  return tables;
}

std::uintptr_t hashKey(const QString &key) { return std::uintptr_t(qHash(key, 0)); }

} // namespace

struct NSObject::Associations {
  struct Entry {
    std::uintptr_t key = 0;
    // Hashed keys live apart from address keys, so a hash never meets an address.
    bool hashed = false;
    QVariant value;
    std::weak_ptr<NSObject> unretained;
    bool isUnretained = false;
  };
  std::vector<Entry> entries;

  std::vector<Entry>::iterator find(std::uintptr_t key, bool hashed) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const Entry &entry) { return entry.key == key && entry.hashed == hashed; });
  }
};

NSObject::~NSObject() {
  // Most objects never carry an association: their end takes no lock. Nothing may associate with
  // an object that is being destroyed, so the unlocked read races with nothing.
  if (m_associations) removeAssociatedObjects();
}

void NSObject::storeAssociation(std::uintptr_t key, bool hashed, const QVariant &value, NSAssociationPolicy policy) {
  // Let go of the old value after the lock: it may be the last owner of an object whose
  // destruction touches associations.
  QVariant released;
  std::lock_guard lock(associationsMutex());
  if (!m_associations) {
    if (!value.isValid()) return;
    m_associations = new Associations;
  }
  auto &entries = m_associations->entries;
  auto entry = m_associations->find(key, hashed);
  if (!value.isValid()) {
    if (entry != entries.end()) {
      released = std::move(entry->value);
      entries.erase(entry);
    }
    return;
  }
  if (entry == entries.end()) entry = entries.insert(entries.end(), Associations::Entry{key, hashed, {}, {}, false});
  released = std::move(entry->value);
  const NSObjectPtr object = NSObjectFromVariant<NSObject>(value);
  entry->isUnretained = policy == NSAssociationPolicy::Unretained && object;
  entry->unretained = entry->isUnretained ? std::weak_ptr<NSObject>(object) : std::weak_ptr<NSObject>();
  entry->value = entry->isUnretained ? QVariant() : value;
}

QVariant NSObject::readAssociation(std::uintptr_t key, bool hashed) const {
  std::lock_guard lock(associationsMutex());
  if (!m_associations) return {};
  auto entry = m_associations->find(key, hashed);
  if (entry == m_associations->entries.end()) return {};
  return entry->isUnretained ? NSObjectVariant(entry->unretained.lock()) : entry->value;
}

void NSObject::setAssociatedObject(const void *key, const QVariant &value, NSAssociationPolicy policy) {
  storeAssociation(std::uintptr_t(key), false, value, policy);
}

QVariant NSObject::associatedObject(const void *key) const { return readAssociation(std::uintptr_t(key), false); }

void NSObject::setAssociatedObjectForKeyHash(const QString &key, const QVariant &value) {
  storeAssociation(hashKey(key), true, value, NSAssociationPolicy::Retained);
}

QVariant NSObject::associatedObjectForKeyHash(const QString &key) const { return readAssociation(hashKey(key), true); }

void NSObject::removeAssociatedObjects() {
  Associations *released = nullptr;
  {
    std::lock_guard lock(associationsMutex());
    std::swap(released, m_associations);
  }
  delete released;
}

QString NSObject::className() const { return NSStringFromClass(object_getClass(*this)); }

bool NSObject::isKindOfClassNamed(const QString &name) const {
  return class_isSubclassOfClass(object_getClass(*this), NSClassFromString(name));
}

bool NSObject::isMemberOfClassNamed(const QString &name) const {
  Class cls = NSClassFromString(name);
  return cls && object_getClass(*this) == cls;
}

QVariant NSObject::valueForKey(const QString &key) const {
  NSKeyedReads::Reader reader;
  {
    auto &tables = keyTables();
    std::shared_lock lock(tables.mutex);
    if (!tables.byClass.isEmpty())
      for (Class cls = object_getClass(*this); cls && !reader; cls = class_getSuperclass(cls)) {
        auto it = tables.byClass.constFind(NSStringFromClass(cls));
        if (it != tables.byClass.constEnd()) reader = it->value(key);
      }
  }
  // A reader or a class's own keys may throw; a keyed read never does.
  try {
    return reader ? reader(*this) : valueForUndefinedKey(key);
  } catch (...) {
    return {};
  }
}

QVariant NSObject::valueForKeyPath(const QString &keyPath) const {
  const int dot = keyPath.indexOf(u'.');
  if (dot < 0) return valueForKey(keyPath);
  const QVariant first = valueForKey(keyPath.left(dot));
  const QString rest = keyPath.mid(dot + 1);
  if (const NSObjectPtr object = NSObjectFromVariant<NSObject>(first)) return object->valueForKeyPath(rest);
  return first.isValid() ? ::valueForKeyPath(first, rest) : QVariant();
}

bool NSObject::boolForKey(const QString &key) const {
  const QVariant value = valueForKey(key);
  switch (value.typeId()) {
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Double:
  case QMetaType::Float: return value.toBool();
  default: return false;
  }
}

QVariant NSObject::valueForUndefinedKey(const QString &key) const {
  (void)key;
  return {};
}

bool NSKeyedReads::registerKeys(const std::type_info &type, std::vector<std::pair<QString, Reader>> readers) {
  const QString className = NSClassNameFromTypeInfo(type);
  auto &tables = keyTables();
  std::unique_lock lock(tables.mutex);
  auto &table = tables.byClass[className];
  for (auto &[key, reader] : readers)
    table.insert(key, std::move(reader));
  return true;
}

QStringList NSKeyedReads::keysOfClass(const QString &className) {
  auto &tables = keyTables();
  std::shared_lock lock(tables.mutex);
  QStringList keys = tables.byClass.value(className).keys();
  keys.sort();
  return keys;
}

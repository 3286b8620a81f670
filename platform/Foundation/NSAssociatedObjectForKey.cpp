#include "NSAssociatedObjectForKey.h"

#include <QHash>
#include <QMetaType>

#include <memory>
#include <mutex>

namespace {
// One slot of the object (an address key) holds the named values.
const char kNamedValuesKey = 0;

struct NamedValues {
  std::mutex mutex;
  QHash<QString, QVariant> values;
};
using NamedValuesPtr = std::shared_ptr<NamedValues>;

std::mutex &creationMutex() {
  static std::mutex mutex;
  return mutex;
}

NamedValuesPtr namedValues(const NSObject &object) {
  return object.associatedObject(&kNamedValuesKey).value<NamedValuesPtr>();
}
} // namespace

void NSSetAssociatedObjectForKey(NSObject &object, const QString &key, const QVariant &value) {
  NamedValuesPtr named = namedValues(object);
  if (!named) {
    if (!value.isValid()) return;
    std::lock_guard lock(creationMutex());
    named = namedValues(object);
    if (!named) {
      named = std::make_shared<NamedValues>();
      object.setAssociatedObject(&kNamedValuesKey, QVariant::fromValue(named));
    }
  }
  // Let go of the old value after the lock: it may be the last owner of an object whose
  // destruction touches associations.
  QVariant released;
  std::lock_guard lock(named->mutex);
  auto entry = named->values.find(key);
  if (entry != named->values.end()) {
    released = std::move(entry.value());
    if (value.isValid())
      entry.value() = value;
    else
      named->values.erase(entry);
  } else if (value.isValid()) {
    named->values.insert(key, value);
  }
}

QVariant NSAssociatedObjectForKey(const NSObject &object, const QString &key) {
  const NamedValuesPtr named = namedValues(object);
  if (!named) return {};
  std::lock_guard lock(named->mutex);
  return named->values.value(key);
}

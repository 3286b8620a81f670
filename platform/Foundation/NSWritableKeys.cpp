/*
 * Keeps one process-wide table of setters, by class name and then key, which registration fills
 * and NSSetValueForKey searches from the object's own class upwards. A shared mutex lets lookups
 * run side by side while a registration has the table to itself.
 */
#include "NSWritableKeys.h"

#include "NSObjCRuntime.h"

#include <QHash>

#include <shared_mutex>

namespace {
struct WriterTables {
  std::shared_mutex mutex;
  QHash<QString, QHash<QString, NSKeyedWrites::Writer>> byClass;
};

WriterTables &writerTables() {
  static WriterTables tables;
  return tables;
}
} // namespace

bool NSSetValueForKey(NSObject &object, const QString &key, const QVariant &value) {
  NSKeyedWrites::Writer writer;
  {
    auto &tables = writerTables();
    std::shared_lock lock(tables.mutex);
    if (tables.byClass.isEmpty()) return false;
    // A missing key yields an empty function, so the search goes on to the superclass. The writer
    // is copied out and called after the lock is released, so a setter may itself use these
    // tables.
    for (Class cls = object_getClass(object); cls && !writer; cls = class_getSuperclass(cls)) {
      auto it = tables.byClass.constFind(NSStringFromClass(cls));
      if (it != tables.byClass.constEnd()) writer = it->value(key);
    }
  }
  if (!writer) return false;
  try {
    return writer(object, value);
  } catch (...) {
    return false;
  }
}

bool NSKeyedWrites::registerKeys(const std::type_info &type, std::vector<std::pair<QString, Writer>> writers) {
  const QString className = NSClassNameFromTypeInfo(type);
  auto &tables = writerTables();
  std::unique_lock lock(tables.mutex);
  auto &table = tables.byClass[className];
  for (auto &[key, writer] : writers)
    table.insert(key, std::move(writer));
  return true;
}

QStringList NSKeyedWrites::keysOfClass(const QString &className) {
  auto &tables = writerTables();
  std::shared_lock lock(tables.mutex);
  QStringList keys = tables.byClass.value(className).keys();
  keys.sort();
  return keys;
}

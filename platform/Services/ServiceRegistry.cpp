#include "ServiceRegistry.h"

#include "Foundation/NSPathUtilities.h"

#include <QString>

#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

struct Entry {
  std::shared_ptr<void> backend;
  bool installed = false;
  QString dataFolder; // the folder a substitute was made for
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::type_index, Entry> entries;
};

// Never destroyed: a shared instance that ends during static destruction may still let go of a
// service or ask for one.
Registry &registry() {
  static auto *const state = new Registry;
  return *state;
}

} // namespace

std::shared_ptr<void> ServiceRegistry::lookup(std::type_index type,
                                              const std::function<std::shared_ptr<void>()> &make) {
  const QString folder = dataDirectory();
  const auto current = [&](const Entry &entry) {
    return entry.backend && (entry.installed || entry.dataFolder == folder);
  };
  {
    std::lock_guard lock(registry().mutex);
    if (auto it = registry().entries.find(type); it != registry().entries.end() && current(it->second))
      return it->second.backend;
  }
  // Made outside the lock: a substitute may reach other services while it starts.
  std::shared_ptr<void> made = make();
  std::shared_ptr<void> old; // released outside the lock too
  std::lock_guard lock(registry().mutex);
  Entry &entry = registry().entries[type];
  if (current(entry)) return entry.backend; // another thread was first, or a backend was installed meanwhile
  old = std::move(entry.backend);
  entry = Entry{std::move(made), false, folder};
  return entry.backend;
}

void ServiceRegistry::put(std::type_index type, std::shared_ptr<void> backend) {
  std::shared_ptr<void> old;
  std::lock_guard lock(registry().mutex);
  Entry &entry = registry().entries[type];
  old = std::move(entry.backend);
  entry.installed = bool(backend);
  entry.backend = std::move(backend);
  entry.dataFolder.clear();
}

void ServiceRegistry::reset() {
  std::unordered_map<std::type_index, Entry> old;
  std::lock_guard lock(registry().mutex);
  old.swap(registry().entries);
}

} // namespace platform

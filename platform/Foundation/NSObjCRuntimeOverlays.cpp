#include "NSObjCRuntimeOverlays.h"

#include "NSLog.h"

#include <QHash>
#include <QSet>

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

struct objc_selector {
  QString name;
};

namespace NSOverlayDetail {
std::atomic<int> installedCount{0};
}

namespace {

using NSOverlayDetail::HookPtr;
using NSOverlayDetail::Previous;

struct Registry {
  std::mutex mutex;
  QHash<QString, const objc_selector *> selectors;
  // The grafts each class carries itself.
  std::map<std::tuple<Class, SEL, bool>, HookPtr> methods;
  // Each overlay's stored previous implementations (its "_super" companion).
  std::map<std::tuple<QString, SEL, bool>, std::shared_ptr<const Previous>> companions;
  // Bumped on every install: the lookup caches check it.
  std::atomic<unsigned long long> generation{1};
  std::unordered_map<Class, std::unique_ptr<NSClassObject>> classObjects;
  QSet<QString> reportedMismatches;
};

// Never destroyed, like the classes it refers to.
Registry &overlayRegistry() {
  static Registry *instance = new Registry;
  return *instance;
}

HookPtr resolveLocked(Registry &r, Class cls, SEL selector, bool classMethod) {
  for (int depth = 0; cls && depth < 256; ++depth, cls = class_getSuperclass(cls)) {
    auto it = r.methods.find({cls, selector, classMethod});
    if (it != r.methods.end()) return it->second;
  }
  return nullptr;
}

struct LookupKey {
  Class cls;
  SEL selector;
  bool classMethod;
  bool operator==(const LookupKey &) const = default;
};
struct LookupKeyHash {
  std::size_t operator()(const LookupKey &key) const {
    return std::hash<const void *>()(key.cls) * 31 + std::hash<const void *>()(key.selector) + key.classMethod;
  }
};
// Set when this thread's cache has ended; trivially destructible, so still readable after.
thread_local bool lookupCacheEnded = false;
struct LookupCache {
  unsigned long long generation = 0;
  std::unordered_map<LookupKey, HookPtr, LookupKeyHash> entries;
  ~LookupCache() { lookupCacheEnded = true; }
};

} // namespace

SEL sel_registerName(const QString &name) {
  auto &r = overlayRegistry();
  std::lock_guard lock(r.mutex);
  if (const objc_selector *known = r.selectors.value(name, nullptr)) return known;
  const auto *selector = new objc_selector{name}; // selectors live as long as the process
  r.selectors.insert(name, selector);
  return selector;
}

QString sel_getName(SEL selector) { return selector ? selector->name : QString(); }

HookPtr NSOverlayDetail::resolve(Class cls, SEL selector, bool classMethod) {
  auto &r = overlayRegistry();
  // Once this thread's cache has ended (an object destroyed as the process exits), the registry.
  if (lookupCacheEnded) {
    std::lock_guard lock(r.mutex);
    return resolveLocked(r, cls, selector, classMethod);
  }
  // A per-thread cache, dropped whenever anything is installed.
  thread_local LookupCache cache;
  const unsigned long long generation = r.generation.load(std::memory_order_acquire);
  if (cache.generation != generation) {
    cache.entries.clear();
    cache.generation = generation;
  }
  const LookupKey key{cls, selector, classMethod};
  auto it = cache.entries.find(key);
  if (it != cache.entries.end()) return it->second;
  HookPtr hook;
  {
    std::lock_guard lock(r.mutex);
    hook = resolveLocked(r, cls, selector, classMethod);
  }
  cache.entries.emplace(key, hook);
  return hook;
}

HookPtr NSOverlayDetail::resolve(const NSObject &object, SEL selector) {
  return resolve(object_getClass(object), selector, false);
}

void NSOverlayDetail::reportSignatureMismatch(const Hook &hook, const std::type_info *expected) {
  auto &r = overlayRegistry();
  const QString key = hook.overlayName + u' ' + sel_getName(hook.selector);
  {
    std::lock_guard lock(r.mutex);
    if (r.reportedMismatches.contains(key)) return;
    r.reportedMismatches.insert(key);
  }
  NSLog(QStringLiteral("Overlay %@ grafts %@ with another signature than its call site's (%@); not used"),
        hook.overlayName, sel_getName(hook.selector), NSClassNameFromTypeInfo(*expected));
}

void NSOverlayAddMethod(const QString &overlayName, Class target, const NSOverlayMethod &method) {
  if (!target || !method.selector || !method.function) return;
  auto &r = overlayRegistry();
  std::lock_guard lock(r.mutex);
  const auto methodKey = std::make_tuple(target, method.selector, method.classMethod);
  const auto companionKey = std::make_tuple(overlayName, method.selector, method.classMethod);
  // The first previous implementation an overlay sees stays: a second install would store the
  // overlay's own graft and make it its own super.
  auto companion = r.companions.find(companionKey);
  if (companion == r.companions.end()) {
    auto previous = std::make_shared<Previous>();
    previous->hook = resolveLocked(r, target, method.selector, method.classMethod);
    previous->known = true;
    companion = r.companions.emplace(companionKey, std::move(previous)).first;
  }
  auto hook = std::make_shared<NSOverlayDetail::Hook>();
  hook->overlayName = overlayName;
  hook->selector = method.selector;
  hook->classMethod = method.classMethod;
  hook->signature = method.signature;
  hook->function = method.function;
  hook->previous = companion->second;
  r.methods[methodKey] = std::move(hook);
  NSOverlayDetail::installedCount.fetch_add(1, std::memory_order_relaxed);
  r.generation.fetch_add(1, std::memory_order_release);
}

bool NSOverlayInstall(const QString &overlayName, const QString &className,
                      const std::vector<NSOverlayMethod> &methods) {
  Class target = NSClassFromString(className);
  if (!target) return false;
  for (const auto &method : methods) {
    if (method.classMethod && sel_getName(method.selector) == QLatin1String("load")) continue;
    NSOverlayAddMethod(overlayName, target, method);
  }
  return true;
}

bool NSOverlayRespondsToSelector(Class cls, SEL selector, bool classMethod) {
  return !NSOverlayDetail::registryIsEmpty() && NSOverlayDetail::resolve(cls, selector, classMethod) != nullptr;
}

void NSOverlayResetForTesting() {
  auto &r = overlayRegistry();
  std::lock_guard lock(r.mutex);
  r.methods.clear();
  r.companions.clear();
  r.reportedMismatches.clear();
  NSOverlayDetail::installedCount.store(0, std::memory_order_relaxed);
  r.generation.fetch_add(1, std::memory_order_release);
}

NSClassObject &NSClassObject::forClass(Class cls) {
  auto &r = overlayRegistry();
  std::lock_guard lock(r.mutex);
  auto &object = r.classObjects[cls];
  if (!object) object = std::make_unique<NSClassObject>(cls);
  return *object;
}

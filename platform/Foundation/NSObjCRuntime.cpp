#include "NSObjCRuntime.h"

#include "NSLog.h"
#include "NSObject.h"

#include <QHash>
#include <QString>

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

// Made at build time from the class declarations of every layer's headers.
const NSClassDeclaration *lumoraGeneratedClassTable(int *count);

struct objc_class {
  QString name;
  QString superclassName;
  // Resolved on first use: a superclass may be declared after its subclass.
  mutable std::atomic<const objc_class *> superclass{nullptr};
  mutable std::atomic<bool> resolved{false};
};

namespace {

class ClassRegistry {
public:
  ClassRegistry() {
    declare("NSObject", QString());
    int count = 0;
    const NSClassDeclaration *table = lumoraGeneratedClassTable(&count);
    for (int i = 0; i < count; ++i)
      declare(QString::fromUtf8(table[i].name), QString::fromUtf8(table[i].superclassName));
  }

  Class find(const QString &name) const {
    std::shared_lock lock(m_mutex);
    return m_classes.value(name, nullptr);
  }

  // The first declaration of a name stands.
  Class declare(const QString &name, const QString &superclassName) {
    std::unique_lock lock(m_mutex);
    if (const objc_class *known = m_classes.value(name, nullptr)) return known;
    auto *cls = new objc_class; // classes live as long as the process
    cls->name = name;
    cls->superclassName = name == QLatin1String("NSObject") ? QString()
                          : superclassName.isEmpty()        ? QStringLiteral("NSObject")
                                                            : superclassName;
    m_classes.insert(name, cls);
    return cls;
  }

  Class forType(const std::type_info &type) {
    {
      std::shared_lock lock(m_mutex);
      auto it = m_byType.find(std::type_index(type));
      if (it != m_byType.end()) return it->second;
    }
    const QString name = NSClassNameFromTypeInfo(type);
    Class cls = find(name);
    if (!cls) {
      NSLog(QStringLiteral("Class %@ is declared nowhere the runtime looks; taking NSObject as its superclass"), name);
      cls = declare(name, QString());
    }
    std::unique_lock lock(m_mutex);
    m_byType.emplace(std::type_index(type), cls);
    return cls;
  }

private:
  mutable std::shared_mutex m_mutex;
  QHash<QString, const objc_class *> m_classes;
  std::unordered_map<std::type_index, Class> m_byType;
};

// Never destroyed: classes outlive every static object that may still ask for them at exit.
ClassRegistry &classRegistry() {
  static ClassRegistry *instance = new ClassRegistry;
  return *instance;
}

} // namespace

Class NSClassFromString(const QString &name) { return name.isEmpty() ? nullptr : classRegistry().find(name); }

QString NSStringFromClass(Class cls) { return cls ? cls->name : QString(); }

Class class_getSuperclass(Class cls) {
  if (!cls) return nullptr;
  if (!cls->resolved.load(std::memory_order_acquire)) {
    Class superclass = cls->superclassName.isEmpty() ? nullptr : classRegistry().find(cls->superclassName);
    if (superclass == cls) superclass = nullptr;
    // A superclass not (yet) declared: the root stands in until it is.
    if (!superclass && !cls->superclassName.isEmpty()) return classRegistry().find(QStringLiteral("NSObject"));
    cls->superclass.store(superclass, std::memory_order_relaxed);
    cls->resolved.store(true, std::memory_order_release);
  }
  return cls->superclass.load(std::memory_order_relaxed);
}

bool class_isSubclassOfClass(Class cls, Class ancestor) {
  if (!ancestor) return false;
  // Bounded: a declared cycle must not hang the walk.
  for (int depth = 0; cls && depth < 256; ++depth, cls = class_getSuperclass(cls))
    if (cls == ancestor) return true;
  return false;
}

bool NSClassIsSubclassOfClassNamed(const QString &name, const QString &ancestorName) {
  return class_isSubclassOfClass(NSClassFromString(name), NSClassFromString(ancestorName));
}

namespace {
// Set when this thread's cache below has ended: objects destroyed after that (a screen that lives
// until the process exits) still ask for their class, and get it from the registry.
thread_local bool knownClassesEnded = false;
struct KnownClasses {
  std::unordered_map<const std::type_info *, Class> map;
  ~KnownClasses() { knownClassesEnded = true; }
};
} // namespace

Class object_getClass(const NSObject &object) {
  const std::type_info &type = typeid(object);
  if (knownClassesEnded) return classRegistry().forType(type);
  // A type's class never changes: each thread keeps what it looked up, without the lock.
  thread_local KnownClasses known;
  auto it = known.map.find(&type);
  if (it != known.map.end()) return it->second;
  Class cls = classRegistry().forType(type);
  known.map.emplace(&type, cls);
  return cls;
}

QString NSClassNameFromTypeInfo(const std::type_info &type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
  QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
  // Drop namespaces, but not the qualifiers inside template arguments.
  int depth = 0;
  int start = 0;
  for (int i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    if (c == u'<')
      ++depth;
    else if (c == u'>')
      --depth;
    else if (depth == 0 && c == u':' && i + 1 < name.size() && name.at(i + 1) == u':')
      start = i + 2;
  }
  return name.mid(start);
}

void NSRegisterClassDeclarations(const NSClassDeclaration *declarations, int count) {
  for (int i = 0; i < count; ++i)
    classRegistry().declare(QString::fromUtf8(declarations[i].name), QString::fromUtf8(declarations[i].superclassName));
}

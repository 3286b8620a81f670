#pragma once
// Overlays: code that knows a class only by name grafts methods onto it at run time. A graft is
// (class name, selector) → hook. A method the runtime can overlay has a call site that goes
// through NSOverlayDispatch with its own C++ implementation; with no overlay anywhere that call
// costs one relaxed load. A hook runs with the target object as receiver and gets a `super` that
// reaches the previous implementation: an earlier hook on the same class or a superclass, else the
// call site's own implementation.
//
// Grafting follows the platform's category installer: each overlay (by name) keeps the previous
// implementation of each selector it grafts, the first one it saw; installing again keeps it, so
// a second install never makes an overlay its own super. A graft on an inherited method applies
// to the target and its subclasses only. A graft on an absent class does nothing.

#include "NSObjCRuntime.h"
#include "NSObject.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

// Interned selectors: one pointer per name, compared by identity.
struct objc_selector;
using SEL = const objc_selector *;
SEL sel_registerName(const QString &name);
QString sel_getName(SEL selector);
// A selector interned once per call site.
#define NS_SELECTOR(name)                                                                                              \
  ([]() -> SEL {                                                                                                       \
    static const SEL selector = sel_registerName(QStringLiteral(name));                                                \
    return selector;                                                                                                   \
  }())

namespace NSOverlayDetail {
struct Hook;
using HookPtr = std::shared_ptr<const Hook>;
// What a hook's super reaches: another hook, or (null) the call site's own implementation.
struct Previous {
  HookPtr hook;
  bool known = false;
};
struct Hook {
  QString overlayName;
  SEL selector = nullptr;
  bool classMethod = false;
  std::type_index signature = typeid(void);
  std::shared_ptr<const void> function;     // std::function<R(NSObject &, const NSSuper<R(A...)> &, A...)>
  std::shared_ptr<const Previous> previous; // the overlay's stored previous implementation
};

extern std::atomic<int> installedCount;
inline bool registryIsEmpty() { return installedCount.load(std::memory_order_relaxed) == 0; }
// The hook in effect for the class's selector (the class's own, else the nearest superclass's).
HookPtr resolve(Class cls, SEL selector, bool classMethod);
HookPtr resolve(const NSObject &object, SEL selector);
void reportSignatureMismatch(const Hook &hook, const std::type_info *expected);
} // namespace NSOverlayDetail

template <typename Signature> class NSSuper;

// The previous implementation of a grafted method, bound to the receiver.
template <typename R, typename... A> class NSSuper<R(A...)> {
public:
  using Native = std::function<R(A...)>;
  NSSuper(NSObject &self, NSOverlayDetail::HookPtr previous, const Native *native)
      : m_self(self), m_previous(std::move(previous)), m_native(native) {}

  // NO when the method exists nowhere before the overlay (calling then gives a default value).
  explicit operator bool() const { return m_previous || (m_native && *m_native); }
  R operator()(A... args) const;

private:
  NSObject &m_self;
  NSOverlayDetail::HookPtr m_previous;
  const Native *m_native;
};

template <typename Signature> struct NSOverlayHookType;
template <typename R, typename... A> struct NSOverlayHookType<R(A...)> {
  using type = std::function<R(NSObject &self, const NSSuper<R(A...)> &super, A... args)>;
};
template <typename Signature> using NSOverlayHook = typename NSOverlayHookType<Signature>::type;

// One method of an overlay: selector, instance or class method, and the hook.
struct NSOverlayMethod {
  SEL selector = nullptr;
  bool classMethod = false;
  std::type_index signature = typeid(void);
  std::shared_ptr<const void> function;

  template <typename Signature>
  static NSOverlayMethod make(const QString &name, NSOverlayHook<Signature> hook, bool classMethod = false) {
    NSOverlayMethod method;
    method.selector = sel_registerName(name);
    method.classMethod = classMethod;
    method.signature = typeid(Signature);
    method.function = std::make_shared<const NSOverlayHook<Signature>>(std::move(hook));
    return method;
  }
};

// Grafts every method of the overlay named `overlayName` onto the class named `className`, in
// order (a class method named "load" is never grafted). NO, and nothing changes, when no class has
// that name.
bool NSOverlayInstall(const QString &overlayName, const QString &className,
                      const std::vector<NSOverlayMethod> &methods);
// Grafts one method onto a class.
void NSOverlayAddMethod(const QString &overlayName, Class target, const NSOverlayMethod &method);
// Whether an overlay grafted the selector on the class or a superclass.
bool NSOverlayRespondsToSelector(Class cls, SEL selector, bool classMethod = false);
// Forgets every graft (tests start from an empty registry).
void NSOverlayResetForTesting();

// The receiver a class method's hook gets: one object per class.
class NSClassObject final : public NSObject {
public:
  explicit NSClassObject(Class cls) : m_class(cls) {}
  Class objcClass() const { return m_class; }
  static NSClassObject &forClass(Class cls);

private:
  Class m_class;
};

namespace NSOverlayDetail {
template <typename R, typename... A>
R invoke(const HookPtr &hook, NSObject &self, const std::function<R(A...)> *native, A... args) {
  using Function = NSOverlayHook<R(A...)>;
  if (hook->signature != std::type_index(typeid(R(A...)))) {
    reportSignatureMismatch(*hook, &typeid(R(A...)));
    if (native && *native) return (*native)(std::forward<A>(args)...);
    return R();
  }
  const auto &function = *static_cast<const Function *>(hook->function.get());
  HookPtr previous = hook->previous ? hook->previous->hook : nullptr;
  const NSSuper<R(A...)> super(self, std::move(previous), native);
  return function(self, super, std::forward<A>(args)...);
}
} // namespace NSOverlayDetail

template <typename R, typename... A> R NSSuper<R(A...)>::operator()(A... args) const {
  if (m_previous) return NSOverlayDetail::invoke<R, A...>(m_previous, m_self, m_native, std::forward<A>(args)...);
  if (m_native && *m_native) return (*m_native)(std::forward<A>(args)...);
  return R();
}

// The call site of an overlayable method: `implementation` is the method's own behaviour, called
// with the arguments (a hook's super may pass others). Example, in a const getter:
//   return NSOverlayDispatch<QString()>(*this, NS_SELECTOR("accessibilityLabel"),
//                                       [this] { return axAccessibilityLabel(); });
template <typename Signature, typename Implementation, typename... Args>
auto NSOverlayDispatch(const NSObject &self, SEL selector, Implementation &&implementation, Args &&...args);

template <typename Signature> struct NSOverlayDispatcher;
template <typename R, typename... A> struct NSOverlayDispatcher<R(A...)> {
  template <typename Implementation, typename... Args>
  static R call(const NSObject &self, SEL selector, Implementation &&implementation, Args &&...args) {
    if (NSOverlayDetail::registryIsEmpty()) [[likely]]
      return implementation(std::forward<Args>(args)...);
    NSOverlayDetail::HookPtr hook = NSOverlayDetail::resolve(self, selector);
    if (!hook) return implementation(std::forward<Args>(args)...);
    const std::function<R(A...)> native(std::forward<Implementation>(implementation));
    return NSOverlayDetail::invoke<R, A...>(hook, const_cast<NSObject &>(self), &native, std::forward<Args>(args)...);
  }
  // A class method: the receiver is the class's object.
  template <typename Implementation, typename... Args>
  static R callClass(Class cls, SEL selector, Implementation &&implementation, Args &&...args) {
    if (NSOverlayDetail::registryIsEmpty()) [[likely]]
      return implementation(std::forward<Args>(args)...);
    NSOverlayDetail::HookPtr hook = NSOverlayDetail::resolve(cls, selector, true);
    if (!hook) return implementation(std::forward<Args>(args)...);
    const std::function<R(A...)> native(std::forward<Implementation>(implementation));
    return NSOverlayDetail::invoke<R, A...>(hook, NSClassObject::forClass(cls), &native, std::forward<Args>(args)...);
  }
  // A method with no C++ implementation anywhere: NO (or nullopt) unless an overlay grafted it.
  using Performed = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
  template <typename... Args> static Performed perform(NSObject &self, SEL selector, Args &&...args) {
    const std::function<R(A...)> *none = nullptr;
    NSOverlayDetail::HookPtr hook =
        NSOverlayDetail::registryIsEmpty() ? nullptr : NSOverlayDetail::resolve(self, selector);
    if constexpr (std::is_void_v<R>) {
      if (hook) NSOverlayDetail::invoke<R, A...>(hook, self, none, std::forward<Args>(args)...);
      return bool(hook);
    } else {
      if (!hook) return std::nullopt;
      return NSOverlayDetail::invoke<R, A...>(hook, self, none, std::forward<Args>(args)...);
    }
  }
};

template <typename Signature, typename Implementation, typename... Args>
auto NSOverlayDispatch(const NSObject &self, SEL selector, Implementation &&implementation, Args &&...args) {
  return NSOverlayDispatcher<Signature>::call(self, selector, std::forward<Implementation>(implementation),
                                              std::forward<Args>(args)...);
}
// Runs an overlay-only method (see NSOverlayDispatcher::perform).
template <typename Signature, typename... Args> auto NSOverlayPerform(NSObject &self, SEL selector, Args &&...args) {
  return NSOverlayDispatcher<Signature>::perform(self, selector, std::forward<Args>(args)...);
}
template <typename Signature, typename Implementation, typename... Args>
auto NSOverlayDispatchClass(Class cls, SEL selector, Implementation &&implementation, Args &&...args) {
  return NSOverlayDispatcher<Signature>::callClass(cls, selector, std::forward<Implementation>(implementation),
                                                   std::forward<Args>(args)...);
}

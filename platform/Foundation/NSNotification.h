#pragma once
// A notification: a name, the object that posted it and user info.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <type_traits>
#include <typeinfo>

// The object of a notification, or the sender an observer waits for. Objects match by identity
// (their address). It keeps a shared object alive while a notification carries it; an object that
// posts `this` is held by address only. A plain value (a string) has no identity: two values match
// when they are equal. Nil matches any sender when an observer asks for it.
class NSNotificationObject {
public:
  NSNotificationObject() = default;
  NSNotificationObject(std::nullptr_t) {}
  template <class T>
  NSNotificationObject(const std::shared_ptr<T> &object)
      : m_identity(identityOf(object.get())), m_pointer(object.get()),
        m_strong(std::const_pointer_cast<void>(std::static_pointer_cast<const void>(object))),
        m_type(object ? &typeid(T) : nullptr) {}
  template <class T>
  NSNotificationObject(T *object)
      : m_identity(identityOf(object)), m_pointer(object), m_type(object ? &typeid(T) : nullptr) {}
  NSNotificationObject(const char *) = delete;
  NSNotificationObject(const QString &value) : m_value(value) {}

  // A value object (compared by equality), e.g. the text of a URL.
  static NSNotificationObject value(const QVariant &value) {
    NSNotificationObject o;
    o.m_value = value;
    return o;
  }

  bool isNil() const { return !m_identity && !m_value.isValid(); }
  explicit operator bool() const { return !isNil(); }
  const void *identity() const { return m_identity; }
  const QVariant &valueObject() const { return m_value; }

  // The object as a T, when it was given as exactly that type (a shared pointer or an address).
  template <class T> T *as() const {
    return m_type && *m_type == typeid(T) ? static_cast<T *>(const_cast<void *>(m_pointer)) : nullptr;
  }
  // The shared object as a T, when it was given as a shared pointer of exactly that type.
  template <class T> std::shared_ptr<T> sharedAs() const {
    return m_strong && *m_type == typeid(T) ? std::static_pointer_cast<T>(m_strong) : nullptr;
  }

  // The same sender without keeping it alive: what an observer stores to filter by.
  NSNotificationObject unowned() const {
    NSNotificationObject o = *this;
    o.m_strong.reset();
    return o;
  }

  friend bool operator==(const NSNotificationObject &a, const NSNotificationObject &b) {
    if (a.m_identity || b.m_identity) return a.m_identity == b.m_identity;
    return a.m_value == b.m_value;
  }

private:
  // The whole object's address, so that one object seen through different bases is one sender.
  template <class T> static const void *identityOf(T *object) {
    if constexpr (std::is_polymorphic_v<T>) {
      return object ? dynamic_cast<const void *>(object) : nullptr;
    } else {
      return object;
    }
  }

  const void *m_identity = nullptr;
  const void *m_pointer = nullptr; // as given, for as<T>()
  std::shared_ptr<void> m_strong;
  const std::type_info *m_type = nullptr;
  QVariant m_value;
};

class NSNotification {
public:
  NSNotification(QString name, NSNotificationObject object = {}, QVariantMap userInfo = {})
      : m_name(std::move(name)), m_object(std::move(object)), m_userInfo(std::move(userInfo)) {}

  static NSNotification notificationWithName(const QString &name, const NSNotificationObject &object = {},
                                             const QVariantMap &userInfo = {}) {
    return NSNotification(name, object, userInfo);
  }

  const QString &name() const { return m_name; }
  const NSNotificationObject &object() const { return m_object; }
  const QVariantMap &userInfo() const { return m_userInfo; }

private:
  QString m_name;
  NSNotificationObject m_object;
  QVariantMap m_userInfo;
};

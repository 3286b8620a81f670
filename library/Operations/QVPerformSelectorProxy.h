#pragma once
// Stands between an object and the run loop's delayed performs: the run loop keeps the proxy
// alive instead of the object, the proxy holds the object weakly, and a message that arrives after
// the object has gone is dropped quietly.

#include "Runtime/QVFactoryToken.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

// How a message is called: its return type code ("@" an object, "v" nothing, ...).
struct QVMethodSignature {
  QString methodReturnType = QStringLiteral("v");
  bool operator==(const QVMethodSignature &) const = default;
};

// One message on its way: the selector, its argument and, once handled, its return value.
struct QVInvocation {
  QString selector;
  QVariant argument;
  QVMethodSignature methodSignature;
  QVariant returnValue;
};

// What an object offers to messages sent by selector name.
class QVSelectorTarget {
public:
  virtual ~QVSelectorTarget() = default;
  // The signature of a selector the object answers, or none.
  virtual std::optional<QVMethodSignature> methodSignatureForSelector(const QString &selector) const = 0;
  virtual bool respondsToSelector(const QString &selector) const {
    return methodSignatureForSelector(selector).has_value();
  }
  // Handles the message; its answer (invalid for none).
  virtual QVariant performSelectorWithObject(const QString &selector, const QVariant &argument) = 0;
};

class QVPerformSelectorProxy;
using QVPerformSelectorProxyPtr = std::shared_ptr<QVPerformSelectorProxy>;

class QVPerformSelectorProxy : public std::enable_shared_from_this<QVPerformSelectorProxy> {
  using Token = QVFactoryToken<QVPerformSelectorProxy>;

public:
  static QVPerformSelectorProxyPtr make(std::weak_ptr<QVSelectorTarget> target) {
    return std::make_shared<QVPerformSelectorProxy>(Token{}, std::move(target));
  }
  QVPerformSelectorProxy(Token, std::weak_ptr<QVSelectorTarget> target);
  QVPerformSelectorProxy(const QVPerformSelectorProxy &) = delete;
  QVPerformSelectorProxy &operator=(const QVPerformSelectorProxy &) = delete;

  // The object, or null once it has gone or after teardown. From any thread.
  std::shared_ptr<QVSelectorTarget> target() const;

  // Schedules the message for the proxy on the calling thread's run loop; the run loop keeps the
  // proxy, not the target.
  void performSelector(const QString &selector, const QVariant &argument, double delay);
  void performSelector(const QString &selector, const QVariant &argument, double delay, const QStringList &modes);
  // Forgets the target and cancels every perform still scheduled for the proxy (on this thread's
  // run loop). For the owner's own destruction.
  void teardown();

  std::shared_ptr<QVSelectorTarget> forwardingTargetForSelector(const QString &selector) const;
  bool respondsToSelector(const QString &selector) const;
  std::optional<QVMethodSignature> methodSignatureForSelector(const QString &selector) const;
  // Drops the message; an object-returning one answers nil.
  void forwardInvocation(QVInvocation &invocation) const;

private:
  // A scheduled perform has fired: to the target while it lives, else dropped.
  QVariant deliver(const QString &selector, const QVariant &argument);

  mutable std::mutex m_mutex; // m_target, m_signatures
  std::weak_ptr<QVSelectorTarget> m_target;
  std::map<QString, QVMethodSignature> m_signatures;
};

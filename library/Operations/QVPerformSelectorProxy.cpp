#include "Operations/QVPerformSelectorProxy.h"

#include "Foundation/NSRunLoop.h"

#include <QSet>

namespace {

// The proxy's own messages.
bool isProxySelector(const QString &selector) {
  static const QSet<QString> own{
      QStringLiteral("initWithTarget:"),
      QStringLiteral("target"),
      QStringLiteral("performSelector:withObject:afterDelay:"),
      QStringLiteral("performSelector:withObject:afterDelay:inModes:"),
      QStringLiteral("teardown"),
      QStringLiteral("forwardingTargetForSelector:"),
      QStringLiteral("respondsToSelector:"),
      QStringLiteral("methodSignatureForSelector:"),
      QStringLiteral("forwardInvocation:"),
  };
  return own.contains(selector);
}

} // namespace

QVPerformSelectorProxy::QVPerformSelectorProxy(Token, std::weak_ptr<QVSelectorTarget> target)
    : m_target(std::move(target)) {}

std::shared_ptr<QVSelectorTarget> QVPerformSelectorProxy::target() const {
  std::lock_guard lock(m_mutex);
  return m_target.lock();
}

void QVPerformSelectorProxy::performSelector(const QString &selector, const QVariant &argument, double delay) {
  performSelector(selector, argument, delay, {NSDefaultRunLoopMode});
}

void QVPerformSelectorProxy::performSelector(const QString &selector, const QVariant &argument, double delay,
                                             const QStringList &modes) {
  if (const auto object = target()) {
    if (const auto signature = object->methodSignatureForSelector(selector)) {
      std::lock_guard lock(m_mutex);
      m_signatures.try_emplace(selector, *signature);
    }
  }
  NSRunLoop::performSelectorAfterDelay(
      this, selector, [self = shared_from_this(), selector, argument] { (void)self->deliver(selector, argument); },
      delay, modes);
}

void QVPerformSelectorProxy::teardown() {
  {
    std::lock_guard lock(m_mutex);
    m_target.reset();
  }
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(this);
}

std::shared_ptr<QVSelectorTarget> QVPerformSelectorProxy::forwardingTargetForSelector(const QString &) const {
  return target();
}

bool QVPerformSelectorProxy::respondsToSelector(const QString &selector) const {
  if (isProxySelector(selector)) return true;
  if (const auto object = target()) return object->respondsToSelector(selector);
  return methodSignatureForSelector(selector).has_value();
}

std::optional<QVMethodSignature> QVPerformSelectorProxy::methodSignatureForSelector(const QString &selector) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_signatures.find(selector);
  if (found == m_signatures.end()) return std::nullopt;
  return found->second;
}

void QVPerformSelectorProxy::forwardInvocation(QVInvocation &invocation) const {
  if (invocation.methodSignature.methodReturnType == QLatin1String("@")) invocation.returnValue = QVariant();
}

QVariant QVPerformSelectorProxy::deliver(const QString &selector, const QVariant &argument) {
  if (const auto object = forwardingTargetForSelector(selector))
    return object->performSelectorWithObject(selector, argument);
  // The target has gone: the cached signature describes the message, which is dropped. A message
  // never described has nothing to answer either.
  QVInvocation invocation{selector, argument, methodSignatureForSelector(selector).value_or(QVMethodSignature{}), {}};
  forwardInvocation(invocation);
  return invocation.returnValue;
}

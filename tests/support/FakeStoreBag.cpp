#include "FakeStoreBag.h"

#include "Foundation/dispatch.h"

namespace lumora::test {

void FakeStoreBag::loadValueForKey(const QString &key, Completion completion) {
  QVariant value;
  NSErrorPtr error;
  double delay = 0;
  {
    std::lock_guard lock(m_mutex);
    m_requested.append(key);
    value = m_values.value(key);
    error = m_errors.value(key);
    delay = m_delays.value(key);
  }
  if (!error && !value.isValid()) error = NSError::errorWithDomain(KSURLBagErrorDomain, KSURLBagErrorNoSuchKey);
  auto answered = m_answeredShared;
  auto answer = [value, error, completion, answered] {
    completion(error ? QVariant() : value, error);
    ++*answered;
  };
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(delay * double(NSEC_PER_SEC))),
                 dispatch_get_global_queue(0, 0), answer);
}

void FakeStoreBag::setValues(const QVariantMap &values) {
  std::lock_guard lock(m_mutex);
  m_values = values;
}

void FakeStoreBag::setValue(const QString &key, const QVariant &value) {
  std::lock_guard lock(m_mutex);
  if (value.isValid())
    m_values.insert(key, value);
  else
    m_values.remove(key);
}

void FakeStoreBag::setError(const QString &key, NSErrorPtr error) {
  std::lock_guard lock(m_mutex);
  if (error)
    m_errors.insert(key, std::move(error));
  else
    m_errors.remove(key);
}

void FakeStoreBag::setDelay(const QString &key, double seconds) {
  std::lock_guard lock(m_mutex);
  m_delays.insert(key, seconds);
}

QStringList FakeStoreBag::requestedKeys() const {
  std::lock_guard lock(m_mutex);
  return m_requested;
}

} // namespace lumora::test

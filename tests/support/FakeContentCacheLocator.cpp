#include "FakeContentCacheLocator.h"

#include "Foundation/dispatch.h"

namespace lumora::test {

void FakeContentCacheLocator::locateCacheURLForSourceURL(const NSURL &sourceURL, double timeout, Callback callback) {
  std::lock_guard lock(m_mutex);
  m_sources << sourceURL;
  m_timeouts << timeout;
  std::function<void()> answer = [callback = std::move(callback), url = m_cacheURL, error = m_error,
                                   answered = m_answered] {
    if (callback) callback(url, error);
    ++*answered;
  };
  if (m_holding) {
    m_held.push_back(std::move(answer));
    return;
  }
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(answer));
}

void FakeContentCacheLocator::holdAnswers() {
  std::lock_guard lock(m_mutex);
  m_holding = true;
}

void FakeContentCacheLocator::releaseAnswers() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(m_mutex);
    m_holding = false;
    held.swap(m_held);
  }
  for (std::function<void()> &answer : held)
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(answer));
}

std::optional<std::vector<platform::NetworkInterfaceAddress>>
FakeContentCacheLocator::networkInterfaceAddresses() const {
  std::lock_guard lock(m_mutex);
  return m_addresses;
}

void FakeContentCacheLocator::setAnswer(const NSURL &cacheURL, NSErrorPtr error) {
  std::lock_guard lock(m_mutex);
  m_cacheURL = cacheURL;
  m_error = std::move(error);
}

void FakeContentCacheLocator::setInterfaceAddresses(
    std::optional<std::vector<platform::NetworkInterfaceAddress>> addresses) {
  std::lock_guard lock(m_mutex);
  m_addresses = std::move(addresses);
}

QList<NSURL> FakeContentCacheLocator::askedSources() const {
  std::lock_guard lock(m_mutex);
  return m_sources;
}

QList<double> FakeContentCacheLocator::askedTimeouts() const {
  std::lock_guard lock(m_mutex);
  return m_timeouts;
}

} // namespace lumora::test

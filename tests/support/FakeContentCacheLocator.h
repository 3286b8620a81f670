#pragma once
// The caching-server locator as a test scripts it: one answer (URL and error) for every source,
// interface addresses, and a record of the sources and time-outs asked. Answers on a global queue,
// as the device's locator answers on a thread of its own.

#include "Services/ContentCache/ContentCacheLocatorService.h"

#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace lumora::test {

class FakeContentCacheLocator : public platform::ContentCacheLocatorService {
public:
  using Service = platform::ContentCacheLocatorService;

  void locateCacheURLForSourceURL(const NSURL &sourceURL, double timeout, Callback callback) override;
  std::optional<std::vector<platform::NetworkInterfaceAddress>> networkInterfaceAddresses() const override;

  void setAnswer(const NSURL &cacheURL, NSErrorPtr error = nullptr);
  void setInterfaceAddresses(std::optional<std::vector<platform::NetworkInterfaceAddress>> addresses);
  QList<NSURL> askedSources() const;
  QList<double> askedTimeouts() const;
  // Callbacks that have returned.
  int answeredCount() const { return *m_answered; }
  // While held, answers wait until released, so a test can change the world before one arrives.
  void holdAnswers();
  void releaseAnswers();

private:
  mutable std::mutex m_mutex;
  NSURL m_cacheURL;
  NSErrorPtr m_error;
  std::optional<std::vector<platform::NetworkInterfaceAddress>> m_addresses{std::in_place};
  QList<NSURL> m_sources;
  QList<double> m_timeouts;
  std::shared_ptr<std::atomic<int>> m_answered = std::make_shared<std::atomic<int>>(0);
  bool m_holding = false;
  std::vector<std::function<void()>> m_held;
};

} // namespace lumora::test

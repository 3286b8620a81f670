// Store-authenticated requests through the store thread (identity, store cookies, the scope
// checks) against plain requests of the platform's URL loading, both to the same route of the
// fixture server over TLS, in the same run.

#include "FakeStoreAccounts.h"
#include "FixtureServer.h"
#include "ServiceRegistryScope.h"
#include "StoreFixtureRoutes.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSURLConnection.h"
#include "Store/KSURLConnectionRequest.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

constexpr int kRequests = 100;
const QString kURL = QStringLiteral("https://store.lumora.test/echo");

struct Countdown {
  std::mutex mutex;
  std::condition_variable done;
  int left = kRequests;
  int failures = 0;
  void finished(bool failed) {
    std::lock_guard lock(mutex);
    failures += failed;
    if (--left == 0) done.notify_all();
  }
  // Keeps the main thread's events running meanwhile, as the application does.
  void wait() {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::milliseconds(1), [&] { return left == 0; })) return;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
  }
};

template <class Start> double timed(Start start, int *failures) {
  Countdown countdown;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i)
    start(countdown);
  countdown.wait();
  *failures += countdown.failures;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StoreRequestsAgainstPlainURLLoading(benchmark::State &state) {
  NSClock::useRealClock();
  platform::setNetworkStatus(1);
  lumora::test::FixtureServer fixture;
  fixture.useForURLLoading();
  lumora::test::addStoreRoutes(fixture);
  lumora::test::ScopedFake<lumora::test::FakeStoreAccounts> accounts;
  accounts->switchTo(std::make_shared<KSAccount>(4242, QStringLiteral("student@lumora.test")), "token-4242");

  const NSURL url = NSURL::URLWithString(kURL);
  std::vector<std::shared_ptr<platform::URLResponseCollector>> collectors; // alive until the run ends
  auto plain = [&](Countdown &countdown) {
    auto collector = std::make_shared<platform::URLResponseCollector>();
    collectors.push_back(collector);
    collector->done = [&countdown](platform::URLResponseCollector &c) { countdown.finished(bool(c.error)); };
    platform::performOnURLLoadingThread(
        [collector, url] { platform::URLResponseCollector::start(collector, NSURLRequest(url)); });
  };
  auto store = [&](Countdown &countdown) {
    KSMutableURLRequestProperties properties(url);
    properties.setCorvaneStoreRequest(true);
    auto request = std::make_shared<KSURLConnectionRequest>(properties);
    request->startWithConnectionResponseBlock(
        [&countdown](const KSURLConnectionResponsePtr &, const NSErrorPtr &error) { countdown.finished(bool(error)); });
  };

  double baseline = 0, measured = 0;
  int failures = 0;
  // Both paths open their TLS connections once before they are timed.
  timed(plain, &failures);
  timed(store, &failures);
  collectors.clear();
  for (auto _ : state) {
    baseline = timed(plain, &failures);
    measured = timed(store, &failures);
    fixture.clearRequests();
    collectors.clear();
  }
  state.counters["requests"] = kRequests;
  state.counters["plain_s"] = baseline;
  state.counters["store_s"] = measured;
  state.counters["failures"] = failures;
  state.counters["ratio"] = measured / baseline;
}

} // namespace

BENCHMARK(BM_StoreRequestsAgainstPlainURLLoading)->Iterations(5)->Unit(benchmark::kMillisecond);

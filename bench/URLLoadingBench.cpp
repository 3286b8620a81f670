// Small requests to the loopback server through the asynchronous URL loading path, against the
// same requests made with a bare QNetworkAccessManager in the same run.

#include "LoopbackHTTPServer.h"
#include "TimedGets.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSURLConnection.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRequests = 10000;
constexpr int kInFlight = 6; // the managers' connections per host

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double bareManager(const QUrl &url) {
  QNetworkAccessManager manager;
  return timeGets(manager, QNetworkRequest(url), kRequests, kInFlight);
}

struct Counter final : NSURLConnectionDelegate {
  NSURL url;
  int started = 0, done = 0, failed = 0;
  QEventLoop *loop = nullptr;
  std::weak_ptr<Counter> self;
  void next() {
    ++started;
    NSURLConnection::connectionWithRequest(NSURLRequest(url), self);
  }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &data) override { benchmark::DoNotOptimize(data); }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override { ended(); }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &) override {
    ++failed;
    ended();
  }
  void ended() {
    if (++done == kRequests)
      loop->quit();
    else if (started < kRequests)
      next();
  }
};

double layer(const NSURL &url, int *failures) {
  QEventLoop loop;
  auto counter = std::make_shared<Counter>();
  counter->url = url;
  counter->loop = &loop;
  counter->self = counter;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kInFlight; ++i)
    counter->next();
  loop.exec();
  *failures = counter->failed;
  return seconds(t0);
}

void BM_URLLoadingSmallRequests(benchmark::State &state) {
  NSClock::useRealClock();
  platform::setNetworkStatus(1);
  lumora::test::LoopbackHTTPServer server;
  server.on("GET", "/small", lumora::test::HTTPScriptedResponse::text(200, "{\"ok\":true}", "application/json"));
  const QUrl url = server.url("/small");
  double baseline = 0, ours = 0;
  int failures = 0;
  for (auto _ : state) {
    baseline = bareManager(url);
    ours = layer(NSURL::URLWithString(url.toString()), &failures);
  }
  state.counters["requests"] = kRequests;
  state.counters["baseline_s"] = baseline;
  state.counters["layer_s"] = ours;
  state.counters["failures"] = failures;
  state.counters["ratio"] = ours / baseline;
}

} // namespace

BENCHMARK(BM_URLLoadingSmallRequests)->Iterations(1)->Unit(benchmark::kMillisecond);

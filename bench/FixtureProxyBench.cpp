// Small requests to a named host through the fixture server's proxy and TLS tunnels, against the
// same requests made directly to the loopback server over plain HTTP, in the same run. Both keep
// their connections alive, as the application's loading does.

#include "FixtureServer.h"
#include "LoopbackHTTPServer.h"
#include "TimedGets.h"

#include "Foundation/NSClock.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kRequests = 1000;
constexpr int kInFlight = 6; // the manager's connections per host

void BM_FixtureProxyTLSSmallRequests(benchmark::State &state) {
  NSClock::useRealClock();
  const QByteArray body = R"({"ok":true})";
  lumora::test::LoopbackHTTPServer direct;
  direct.on("GET", "/small", lumora::test::HTTPScriptedResponse::text(200, body, "application/json"));
  lumora::test::FixtureServer fixture;
  fixture.route(lumora::test::FixtureHost::kDirectory, "GET", "/small",
                lumora::test::HTTPScriptedResponse::text(200, body, "application/json"));

  QNetworkRequest directRequest(direct.url("/small"));
  QNetworkRequest proxiedRequest(QUrl(QStringLiteral("https://directory.lumora.test/small")));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates({lumora::test::FixtureServer::certificateAuthority()});
  proxiedRequest.setSslConfiguration(tls);

  // The best run of each: the machine's other load only ever adds time.
  double baseline = 1e9, proxied = 1e9;
  int failures = 0;
  for (auto _ : state) {
    // Fresh managers: each run opens (and for TLS, handshakes) its connections once.
    QNetworkAccessManager plain;
    plain.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    baseline = std::min(baseline, timeGets(plain, directRequest, kRequests, kInFlight, &failures));
    QNetworkAccessManager viaProxy;
    viaProxy.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), fixture.port()));
    proxied = std::min(proxied, timeGets(viaProxy, proxiedRequest, kRequests, kInFlight, &failures));
    fixture.clearRequests();
    direct.clearRequests();
  }
  state.counters["requests"] = kRequests;
  state.counters["direct_s"] = baseline;
  state.counters["proxy_tls_s"] = proxied;
  state.counters["failures"] = failures;
  state.counters["ratio"] = proxied / baseline;
}

} // namespace

BENCHMARK(BM_FixtureProxyTLSSmallRequests)->Iterations(5)->Unit(benchmark::kMillisecond);

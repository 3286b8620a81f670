// Small requests to a named host through the fixture server's proxy and TLS tunnels, against the
// same requests made directly to the loopback server over plain HTTP, in the same run. Both keep
// their connections alive, as the application's loading does.

#include "FixtureServer.h"
#include "LoopbackHTTPServer.h"

#include "Foundation/NSClock.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRequests = 1000;
constexpr int kInFlight = 6; // the manager's connections per host

// Seconds for kRequests GETs of `url`, kInFlight at a time; failed ones are counted.
double run(QNetworkAccessManager &manager, const QNetworkRequest &request, int *failures) {
  QEventLoop loop;
  int started = 0, done = 0;
  *failures = 0;
  std::function<void()> next = [&] {
    QNetworkReply *reply = manager.get(request);
    ++started;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
      benchmark::DoNotOptimize(reply->readAll());
      if (reply->error() != QNetworkReply::NoError) ++*failures;
      reply->deleteLater();
      if (++done == kRequests)
        loop.quit();
      else if (started < kRequests)
        next();
    });
  };
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kInFlight; ++i)
    next();
  loop.exec();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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

  double baseline = 0, proxied = 0;
  int directFailures = 0, proxiedFailures = 0;
  for (auto _ : state) {
    // Fresh managers: each run opens (and for TLS, handshakes) its connections once.
    QNetworkAccessManager plain;
    plain.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    baseline = run(plain, directRequest, &directFailures);
    QNetworkAccessManager viaProxy;
    viaProxy.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), fixture.port()));
    proxied = run(viaProxy, proxiedRequest, &proxiedFailures);
    fixture.clearRequests();
    direct.clearRequests();
  }
  state.counters["requests"] = kRequests;
  state.counters["direct_s"] = baseline;
  state.counters["proxy_tls_s"] = proxied;
  state.counters["failures"] = directFailures + proxiedFailures;
  state.counters["ratio"] = proxied / baseline;
}

} // namespace

BENCHMARK(BM_FixtureProxyTLSSmallRequests)->Iterations(3)->Unit(benchmark::kMillisecond);

#include "FixtureServer.h"

#include "Foundation/NSURLConnection.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslKey>

#include <algorithm>
#include <atomic>
#include <optional>

namespace lumora::test {

namespace {

QString tlsPath(const char *name) { return QStringLiteral(LUMORA_FIXTURE_TLS "/") + QLatin1String(name); }

QByteArray readOrDie(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    qFatal("fixture server: cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
  return file.readAll();
}

// The certificate every tunnel presents, and its key: both committed beside the test CA.
const LoopbackHTTPServer::ForwardProxy &tunnelIdentity() {
  static const LoopbackHTTPServer::ForwardProxy identity = [] {
    LoopbackHTTPServer::ForwardProxy p;
    p.certificate = QSslCertificate(readOrDie(tlsPath("server.pem")));
    p.privateKey = QSslKey(readOrDie(tlsPath("server-key.pem")), QSsl::Ec);
    if (p.certificate.isNull() || p.privateKey.isNull())
      qFatal("fixture server: the server certificate or key does not load");
    return p;
  }();
  return identity;
}

void replaceHeader(HTTPScriptedResponse &r, const QByteArray &name, const QByteArray &value) {
  r.headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
  r.headers.append({name, value});
}

HTTPScriptedResponse jsonAnswer(int status, const QByteArray &json) {
  return HTTPScriptedResponse::text(status, json, "application/json");
}

// A pattern with "/*/" inside: each "*" segment stands for one non-empty path segment.
bool segmentsFit(const QString &pattern, const QString &path) {
  const QStringList want = pattern.split(QLatin1Char('/')), have = path.split(QLatin1Char('/'));
  if (want.size() != have.size()) return false;
  for (qsizetype i = 0; i < want.size(); ++i)
    if (want[i] == QLatin1String("*") ? have[i].isEmpty() : want[i] != have[i]) return false;
  return true;
}

// How well a route or fault pattern fits a request: -1 for not at all; an exact path beats a
// segment pattern, that any prefix, a longer prefix a shorter one, a named method "*".
int fit(const QString &host, const QByteArray &method, const QString &path, const FixtureRequest &request) {
  if (host.compare(request.host, Qt::CaseInsensitive) != 0) return -1;
  if (method != "*" && method != request.method) return -1;
  int score = method == "*" ? 0 : 1;
  if (path == request.path) return score + (1 << 20);
  if (path.contains(QLatin1String("/*/")))
    return segmentsFit(path, request.path) ? score + (1 << 19) + 2 * int(path.size()) : -1;
  if (path.endsWith(QLatin1Char('*')) && request.path.startsWith(path.chopped(1))) return score + 2 * int(path.size());
  return -1;
}

} // namespace

namespace {

FixtureFault faultOf(FixtureFault::Kind kind) {
  FixtureFault f;
  f.kind = kind;
  return f;
}

} // namespace

FixtureFault FixtureFault::withStatus(int status, const QByteArray &body) {
  FixtureFault f = faultOf(Kind::Status);
  f.status = status;
  f.body = body;
  return f;
}

FixtureFault FixtureFault::notAuthorized() { return faultOf(Kind::NotAuthorized); }
FixtureFault FixtureFault::unsupportedClientVersion() { return faultOf(Kind::UnsupportedClientVersion); }
FixtureFault FixtureFault::garbage() { return faultOf(Kind::Garbage); }
FixtureFault FixtureFault::drop() { return faultOf(Kind::Drop); }

FixtureFault FixtureFault::truncatedAt(int bytes) {
  FixtureFault f = faultOf(Kind::Truncate);
  f.bytes = bytes;
  return f;
}

FixtureFault FixtureFault::delay(double seconds) {
  FixtureFault f = faultOf(Kind::Delay);
  f.seconds = seconds;
  return f;
}

HTTPScriptedResponse FixtureFault::applyTo(HTTPScriptedResponse answer) const {
  switch (kind) {
  case Kind::Status:
    answer.status = status;
    answer.body = body;
    answer.generatedLength = -1;
    break;
  case Kind::NotAuthorized:
  case Kind::UnsupportedClientVersion:
    answer.status = 202;
    answer.body =
        kind == Kind::NotAuthorized ? R"({"type":"NOT_AUTHORIZED"})" : R"({"type":"UNSUPPORTED_CLIENT_VERSION"})";
    answer.generatedLength = -1;
    replaceHeader(answer, "Content-Type", "application/json");
    break;
  case Kind::Garbage:
    answer.status = 200;
    // Neither JSON, nor a property list, nor XML, nor text in any one encoding.
    static constexpr char kGarbage[] = "\xff\xfe\x00{<?[\x80\xbf garbage \xc3\x28 ]]>}";
    answer.body = QByteArray(kGarbage, sizeof kGarbage - 1);
    answer.generatedLength = -1;
    break;
  case Kind::Truncate: answer.truncateBodyAt = bytes; break;
  case Kind::Drop: answer.dropConnection = true; break;
  case Kind::Delay: answer.delay += seconds; break;
  }
  return answer;
}

struct FixtureServer::Impl {
  struct Route {
    QString host;
    QByteArray method;
    QString path;
    Handler handler;
  };
  struct Fault {
    QString host;
    QByteArray method;
    QString path;
    FixtureFault fault;
  };

  mutable std::mutex mutex;
  std::vector<Route> routes;
  std::vector<Fault> faults;
  std::atomic<bool> logs{false};
  bool routesURLLoading = false;
  bool trustsCA = false;

  Handler handlerFor(const FixtureRequest &request) const {
    std::lock_guard lock(mutex);
    const Route *best = nullptr;
    int bestFit = -1;
    for (const Route &r : routes) {
      const int f = fit(r.host, r.method, r.path, request);
      if (f > bestFit) best = &r, bestFit = f;
    }
    return best ? best->handler : Handler();
  }

  std::optional<FixtureFault> takeFault(const FixtureRequest &request) {
    std::lock_guard lock(mutex);
    auto best = faults.end();
    int bestFit = -1;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      const int f = fit(it->host, it->method, it->path, request);
      if (f > bestFit) best = it, bestFit = f;
    }
    if (best == faults.end()) return std::nullopt;
    FixtureFault fault = best->fault;
    if (best->fault.times > 0 && --best->fault.times == 0) faults.erase(best);
    return fault;
  }

  HTTPScriptedResponse answer(const FixtureRequest &request, FixtureScenario &scenario) {
    HTTPScriptedResponse r;
    if (!virtualHosts().contains(request.host)) {
      // What a proxy answers for a host it cannot reach.
      r = HTTPScriptedResponse::text(502, "no such fixture host");
    } else if (request.host == QLatin1String(FixtureHost::kControl) && request.method == "GET" &&
               request.path == QLatin1String("/scenario")) {
      r = jsonAnswer(
          200, QJsonDocument(QJsonObject::fromVariantMap(scenario.toVariantMap())).toJson(QJsonDocument::Compact));
    } else if (const Handler h = handlerFor(request)) {
      r = h(request, scenario);
    } else {
      r = HTTPScriptedResponse::text(404, "not found");
    }
    if (const auto fault = takeFault(request)) r = fault->applyTo(r);
    if (logs) {
      const QString outcome = r.dropConnection ? QStringLiteral("dropped") : QString::number(r.status);
      qInfo().noquote() << QStringLiteral("fixture: %1 %2://%3%4 -> %5")
                               .arg(QString::fromLatin1(request.method), request.tls ? "https" : "http", request.host,
                                    request.path, outcome);
    }
    return r;
  }
};

FixtureServer::FixtureServer(quint16 port)
    : d(std::make_unique<Impl>()), m_server(std::make_unique<LoopbackHTTPServer>(tunnelIdentity(), port)) {
  m_server->setFallback([this](const FixtureRequest &request) { return d->answer(request, m_scenario); });
}

FixtureServer::~FixtureServer() {
  m_server.reset(); // no answer runs past this point
  if (d->routesURLLoading) platform::setURLLoadingProxy(QString(), 0);
  if (d->trustsCA) platform::removeTrustedCertificateAuthorities();
}

QSslCertificate FixtureServer::certificateAuthority() {
  static const QSslCertificate ca(readOrDie(certificateAuthorityPath()));
  return ca;
}

QString FixtureServer::certificateAuthorityPath() { return tlsPath("ca.pem"); }

QStringList FixtureServer::virtualHosts() {
  using namespace FixtureHost;
  static const QStringList hosts{kStore, kDirectory, kWeb,     kTeacher, kTeacherPod, kSearch,       kKeyValue,
                                 kMedia, kFeeds,     kUploads, kFiles,   kControl,    kAssetLocator, kCachingServer};
  return hosts;
}

void FixtureServer::useForURLLoading(bool trustCA) {
  platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), port());
  d->routesURLLoading = true;
  if (trustCA && !d->trustsCA) {
    platform::addTrustedCertificateAuthority(certificateAuthority());
    d->trustsCA = true;
  }
}

void FixtureServer::route(const QString &host, const QByteArray &method, const QString &path,
                          HTTPScriptedResponse answer) {
  route(host, method, path, [answer](const FixtureRequest &, FixtureScenario &) { return answer; });
}

void FixtureServer::route(const QString &anyCaseHost, const QByteArray &method, const QString &path, Handler handler) {
  const QString host = anyCaseHost.toLower();
  std::lock_guard lock(d->mutex);
  auto &routes = d->routes;
  routes.erase(
      std::remove_if(routes.begin(), routes.end(),
                     [&](const Impl::Route &r) { return r.host == host && r.method == method && r.path == path; }),
      routes.end());
  routes.push_back({host, method, path, std::move(handler)});
}

void FixtureServer::setFault(const QString &anyCaseHost, const QByteArray &method, const QString &path,
                             FixtureFault fault) {
  const QString host = anyCaseHost.toLower();
  std::lock_guard lock(d->mutex);
  auto &faults = d->faults;
  faults.erase(
      std::remove_if(faults.begin(), faults.end(),
                     [&](const Impl::Fault &f) { return f.host == host && f.method == method && f.path == path; }),
      faults.end());
  faults.push_back({host, method, path, fault});
}

void FixtureServer::clearFaults() {
  std::lock_guard lock(d->mutex);
  d->faults.clear();
}

std::vector<FixtureRequest> FixtureServer::requestsTo(const QString &host) const {
  std::vector<FixtureRequest> out;
  for (auto &r : m_server->requests())
    if (r.host.compare(host, Qt::CaseInsensitive) == 0) out.push_back(std::move(r));
  return out;
}

void FixtureServer::setLogsRequests(bool logs) { d->logs = logs; }

} // namespace lumora::test

#include "FixtureServer.h"

#include "FixtureRefusals.h"

#include "HTTPBodySink.h"

#include "Foundation/NSURLConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslKey>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>

namespace lumora::test {

namespace {

// The certificate every tunnel presents, and its key: both committed beside the test CA.
const LoopbackHTTPServer::ForwardProxy &tunnelIdentity() {
  static const LoopbackHTTPServer::ForwardProxy identity = [] {
    LoopbackHTTPServer::ForwardProxy p;
    p.certificate = QSslCertificate(readTestTLSFile("server.pem"));
    p.privateKey = QSslKey(readTestTLSFile("server-key.pem"), QSsl::Ec);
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

FixtureFault faultOf(FixtureFault::Kind kind) {
  FixtureFault f;
  f.kind = kind;
  return f;
}

struct ControlFault {
  QString host;
  QByteArray method;
  QString path;
  FixtureFault fault;
};

// A fault the control host is asked to set: {"host", "method" (default "*"), "path", "kind", and
// "status", "body", "bytes", "seconds", "times" as the kind takes them}.
std::optional<ControlFault> faultFromJSON(const QByteArray &json, QString *error) {
  auto fail = [&](const QString &why) -> std::optional<ControlFault> {
    *error = why;
    return std::nullopt;
  };
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (!document.isObject()) return fail(QStringLiteral("the fault is not a JSON object"));
  const QJsonObject o = document.object();
  static const QStringList known{"host", "method", "path", "kind", "status", "body", "bytes", "seconds", "times"};
  for (auto it = o.begin(); it != o.end(); ++it)
    if (!known.contains(it.key())) return fail(QStringLiteral("\"%1\" is not a member of a fault").arg(it.key()));
  ControlFault c;
  c.host = o.value(QLatin1String("host")).toString();
  c.method = o.value(QLatin1String("method")).toString(QStringLiteral("*")).toLatin1();
  c.path = o.value(QLatin1String("path")).toString();
  if (c.host.isEmpty() || c.path.isEmpty() || c.method.isEmpty())
    return fail(QStringLiteral("a fault needs a host and a path"));
  using Kind = FixtureFault::Kind;
  static const std::pair<const char *, Kind> kinds[] = {{"status", Kind::Status},
                                                        {"notAuthorized", Kind::NotAuthorized},
                                                        {"unsupportedClientVersion", Kind::UnsupportedClientVersion},
                                                        {"garbage", Kind::Garbage},
                                                        {"truncate", Kind::Truncate},
                                                        {"drop", Kind::Drop},
                                                        {"delay", Kind::Delay}};
  const QString kind = o.value(QLatin1String("kind")).toString();
  const auto found =
      std::find_if(std::begin(kinds), std::end(kinds), [&](const auto &k) { return kind == QLatin1String(k.first); });
  if (found == std::end(kinds)) return fail(QStringLiteral("unknown fault kind \"%1\"").arg(kind));
  c.fault = faultOf(found->second);
  c.fault.status = o.value(QLatin1String("status")).toInt(c.fault.status);
  c.fault.body = o.value(QLatin1String("body")).toString().toUtf8();
  c.fault.bytes = o.value(QLatin1String("bytes")).toInt(0);
  c.fault.seconds = o.value(QLatin1String("seconds")).toDouble(0);
  c.fault.times = o.value(QLatin1String("times")).toInt(-1);
  if (c.fault.status < 100 || c.fault.status > 599 || c.fault.bytes < 0 || c.fault.seconds < 0 || c.fault.times == 0 ||
      c.fault.times < -1)
    return fail(QStringLiteral("a fault value is out of range"));
  return c;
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

namespace {

// Whether a fault refuses the request outright (an error status, a refusal, a drop); garbage, a
// cut answer and a delay spoil the route's own answer.
bool FixtureServer_refuses(const FixtureFault &fault) {
  using Kind = FixtureFault::Kind;
  switch (fault.kind) {
  case Kind::Status: return fault.status >= 400;
  case Kind::NotAuthorized:
  case Kind::UnsupportedClientVersion:
  case Kind::Drop: return true;
  case Kind::Garbage:
  case Kind::Truncate:
  case Kind::Delay: return false;
  }
  return false;
}

// The hosts of each fixture server that refuse faulted requests (kept here, as the sinks are).
struct FixtureServer_Refusals {
  std::mutex mutex;
  std::map<const FixtureServer *, QStringList> hosts;
};

FixtureServer_Refusals &FixtureServer_refusals() {
  static auto *refusals = new FixtureServer_Refusals;
  return *refusals;
}

bool FixtureServer_refusesOn(const FixtureServer *server, const QString &host) {
  auto &refusals = FixtureServer_refusals();
  std::lock_guard lock(refusals.mutex);
  const auto it = refusals.hosts.find(server);
  return it != refusals.hosts.end() && it->second.contains(host.toLower());
}

} // namespace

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

namespace {

// The sunk routes of each fixture server: kept here so that the server's own header stays as it is.
struct FixtureServer_SinkRoute {
  QString host;
  QByteArray method;
  QString path;
  HTTPBodySinkFactory make;
};

struct FixtureServer_Sinks {
  std::mutex mutex;
  std::map<const FixtureServer *, std::vector<FixtureServer_SinkRoute>> routes;
};

FixtureServer_Sinks &FixtureServer_sinks() {
  static auto *sinks = new FixtureServer_Sinks;
  return *sinks;
}

std::shared_ptr<HTTPBodySink> FixtureServer_sinkFor(const FixtureServer *server, const FixtureRequest &head) {
  HTTPBodySinkFactory make;
  {
    auto &sinks = FixtureServer_sinks();
    std::lock_guard lock(sinks.mutex);
    const auto it = sinks.routes.find(server);
    if (it == sinks.routes.end()) return nullptr;
    int bestFit = -1;
    for (const FixtureServer_SinkRoute &r : it->second)
      if (const int f = fit(r.host, r.method, r.path, head); f > bestFit) make = r.make, bestFit = f;
  }
  return make ? make(head) : nullptr;
}

} // namespace

void streamFixtureBodies(FixtureServer &server, const QString &host, const QByteArray &method, const QString &path,
                         HTTPBodySinkFactory makeSink) {
  auto &sinks = FixtureServer_sinks();
  std::lock_guard lock(sinks.mutex);
  sinks.routes[&server].push_back({host.toLower(), method, path, std::move(makeSink)});
}

void refuseFaultedFixtureRequests(FixtureServer &server, const QString &host) {
  auto &refusals = FixtureServer_refusals();
  std::lock_guard lock(refusals.mutex);
  QStringList &hosts = refusals.hosts[&server];
  if (!hosts.contains(host.toLower())) hosts.append(host.toLower());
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
  AnswerObserver observer;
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

  void setFault(const QString &anyCaseHost, const QByteArray &method, const QString &path, FixtureFault fault) {
    const QString host = anyCaseHost.toLower();
    std::lock_guard lock(mutex);
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [&](const Fault &f) { return f.host == host && f.method == method && f.path == path; }),
                 faults.end());
    faults.push_back({host, method, path, fault});
  }

  void clearFaults() {
    std::lock_guard lock(mutex);
    faults.clear();
  }

  // The control host's routes: the scenario read and replaced, faults set and cleared, all reset.
  HTTPScriptedResponse control(const FixtureRequest &request, FixtureScenario &scenario) {
    auto bad = [](const QString &why) {
      return jsonAnswer(400, QJsonDocument(QJsonObject{{QStringLiteral("error"), why}}).toJson(QJsonDocument::Compact));
    };
    const auto done = HTTPScriptedResponse::text(204, QByteArray());
    const QString &path = request.path;
    if (path == QLatin1String("/scenario") && request.method == "GET")
      return jsonAnswer(
          200, QJsonDocument(QJsonObject::fromVariantMap(scenario.toVariantMap())).toJson(QJsonDocument::Compact));
    if (path == QLatin1String("/scenario") && request.method == "PUT") {
      QString error;
      if (!scenario.loadFromJSON(request.body, QStringLiteral("scenario"), &error)) return bad(error);
      return done;
    }
    if (path == QLatin1String("/reset") && request.method == "POST") {
      scenario.reset();
      clearFaults();
      return done;
    }
    if (path == QLatin1String("/faults") && request.method == "DELETE") {
      clearFaults();
      return done;
    }
    if (path == QLatin1String("/faults") && request.method == "POST") {
      QString error;
      const auto set = faultFromJSON(request.body, &error);
      if (!set) return bad(error);
      setFault(set->host, set->method, set->path, set->fault);
      return done;
    }
    // Services add their own control routes (the key/value service's /kvs/...).
    if (const Handler h = handlerFor(request)) return h(request, scenario);
    return HTTPScriptedResponse::text(404, "not found");
  }

  HTTPScriptedResponse answer(const FixtureRequest &request, FixtureScenario &scenario, const FixtureServer *owner) {
    HTTPScriptedResponse r;
    const bool isControl = request.host == QLatin1String(FixtureHost::kControl);
    const std::optional<FixtureFault> fault = isControl ? std::nullopt : takeFault(request);
    if (!virtualHosts().contains(request.host)) {
      // What a proxy answers for a host it cannot reach.
      r = HTTPScriptedResponse::text(502, "no such fixture host");
    } else if (isControl) {
      r = control(request, scenario);
    } else if (fault && FixtureServer_refuses(*fault) && FixtureServer_refusesOn(owner, request.host)) {
      // A refused or dropped request changes nothing: the route's handler does not run.
    } else if (const Handler h = handlerFor(request)) {
      r = h(request, scenario);
    } else {
      r = HTTPScriptedResponse::text(404, "not found");
    }
    if (fault) r = fault->applyTo(r);
    if (logs) {
      const QString outcome = r.dropConnection ? QStringLiteral("dropped") : QString::number(r.status);
      qInfo().noquote() << QStringLiteral("fixture: %1 %2://%3%4 -> %5")
                               .arg(QString::fromLatin1(request.method), request.tls ? "https" : "http", request.host,
                                    request.path, outcome);
    }
    if (observer) observer(request, r.dropConnection ? 0 : r.status);
    return r;
  }
};

FixtureServer::FixtureServer(quint16 port)
    : d(std::make_unique<Impl>()), m_server(std::make_unique<LoopbackHTTPServer>(tunnelIdentity(), port)) {
  m_server->setFallback([this](const FixtureRequest &request) { return d->answer(request, m_scenario, this); });
  setHTTPBodySinkFactory(*m_server, [this](const FixtureRequest &head) { return FixtureServer_sinkFor(this, head); });
  setIdleTimeout(kIdleTimeout);
}

FixtureServer::~FixtureServer() {
  m_server.reset(); // no answer runs past this point
  {
    auto &sinks = FixtureServer_sinks();
    std::lock_guard lock(sinks.mutex);
    sinks.routes.erase(this);
  }
  {
    auto &refusals = FixtureServer_refusals();
    std::lock_guard lock(refusals.mutex);
    refusals.hosts.erase(this);
  }
  if (d->routesURLLoading) platform::setURLLoadingProxy(QString(), 0);
  if (d->trustsCA) platform::removeTrustedCertificateAuthorities();
}

QSslCertificate FixtureServer::certificateAuthority() {
  static const QSslCertificate ca(readTestTLSFile("ca.pem"));
  return ca;
}

QString FixtureServer::certificateAuthorityPath() { return testTLSPath("ca.pem"); }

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

void FixtureServer::setFault(const QString &host, const QByteArray &method, const QString &path, FixtureFault fault) {
  d->setFault(host, method, path, std::move(fault));
}

void FixtureServer::clearFaults() { d->clearFaults(); }

std::vector<FixtureRequest> FixtureServer::requestsTo(const QString &host) const {
  std::vector<FixtureRequest> out;
  for (auto &r : m_server->requests())
    if (r.host.compare(host, Qt::CaseInsensitive) == 0) out.push_back(std::move(r));
  return out;
}

void FixtureServer::setLogsRequests(bool logs) { d->logs = logs; }

void FixtureServer::setAnswerObserver(AnswerObserver observer) { d->observer = std::move(observer); }

} // namespace lumora::test

#pragma once
// The server behind every host the application calls, in the tests and in `lumora-fixtures`: a
// forward proxy on 127.0.0.1 (the loopback server in proxy form) that answers named virtual hosts
// itself. http arrives in absolute form; https as CONNECT, after which the server runs TLS with a
// certificate of the committed test CA (tests/fixtures/tls). Each host has a route table of
// scripted answers or handlers over the scenario model, routes can be given faults, and every
// request is recorded with its host and whether it came encrypted.

#include "FixtureScenario.h"
#include "LoopbackHTTPServer.h"

#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace lumora::test {

using FixtureRequest = HTTPRequestRecord;

// The hosts of the services, each answered from its own route table.
namespace FixtureHost {
inline constexpr char kStore[] = "store.lumora.test";
inline constexpr char kDirectory[] = "directory.lumora.test";
inline constexpr char kWeb[] = "www.lumora.test";
inline constexpr char kTeacher[] = "teacher.lumora.test";
inline constexpr char kTeacherPod[] = "pod1.lumora.test";
inline constexpr char kSearch[] = "search.lumora.test";
inline constexpr char kKeyValue[] = "kvs.lumora.test";
inline constexpr char kMedia[] = "cdn1.lumora-cdn.test";
// Outside the trusted store host patterns.
inline constexpr char kFeeds[] = "feeds.other.test";
inline constexpr char kUploads[] = "uploads.other.test";
inline constexpr char kFiles[] = "files.other.test";
// The asset-locator web service and a caching server on the device's network.
inline constexpr char kAssetLocator[] = "locator.other.test";
inline constexpr char kCachingServer[] = "cacheserver.other.test";
// The server's own, for driving a standalone server (plain http; not in the certificate):
// GET /scenario answers the scenario model and PUT /scenario replaces it (a scenario.json body);
// POST /faults sets a fault on a route ({"host", "method", "path", "kind", ...}, see faultFromJSON)
// and DELETE /faults clears them; POST /reset empties the scenario and clears the faults. Routes
// added for this host answer the paths it does not know itself.
inline constexpr char kControl[] = "control.fixture.test";
} // namespace FixtureHost

// What goes wrong with a route's answers.
struct FixtureFault {
  enum class Kind { Status, NotAuthorized, UnsupportedClientVersion, Garbage, Truncate, Drop, Delay };
  Kind kind = Kind::Status;
  int status = 500;
  QByteArray body;
  double seconds = 0; // Delay: on the virtual clock when it is in use, else real time
  int bytes = 0;      // Truncate: body bytes sent before the connection closes
  int times = -1;     // answers it spoils before it is spent; -1: all of them

  // That status with that body in place of the answer.
  static FixtureFault withStatus(int status, const QByteArray &body = {});
  // 202 with {"type":"NOT_AUTHORIZED"} or {"type":"UNSUPPORTED_CLIENT_VERSION"}.
  static FixtureFault notAuthorized();
  static FixtureFault unsupportedClientVersion();
  // 200 with bytes that no parser takes, under the answer's own content type.
  static FixtureFault garbage();
  // The answer's headers and its first `bytes` body bytes, then the connection closes.
  static FixtureFault truncatedAt(int bytes);
  // The connection closes without an answer.
  static FixtureFault drop();
  // The answer after `seconds`.
  static FixtureFault delay(double seconds);

  FixtureFault &once() {
    times = 1;
    return *this;
  }
  HTTPScriptedResponse applyTo(HTTPScriptedResponse answer) const;
};

class FixtureServer {
public:
  using Handler = std::function<HTTPScriptedResponse(const FixtureRequest &, FixtureScenario &)>;

  // Listens on 127.0.0.1:`port` (0: any free port).
  explicit FixtureServer(quint16 port = 0);
  ~FixtureServer();
  FixtureServer(const FixtureServer &) = delete;
  FixtureServer &operator=(const FixtureServer &) = delete;

  // The committed test CA, and the file it is kept in (what --trust-anchor takes).
  static QSslCertificate certificateAuthority();
  static QString certificateAuthorityPath();
  static QStringList virtualHosts();

  quint16 port() const { return m_server->port(); }
  bool isListening() const { return m_server->isListening(); }

  // Sends every load of the platform's URL loading through this proxy and, with `trustCA`, adds
  // the test CA to what it trusts; both are undone when the server goes.
  void useForURLLoading(bool trustCA = true);

  // Answers for a virtual host, a method ("*": any) and a path; a path ending in "*" matches every
  // path it begins; a "*" segment inside a path ("/a/*/b") matches any one segment and beats every
  // prefix. Later routes for the same key replace earlier ones.
  void route(const QString &host, const QByteArray &method, const QString &path, HTTPScriptedResponse answer);
  void route(const QString &host, const QByteArray &method, const QString &path, Handler handler);
  // A fault for the answers of a route, matched as routes are; replaces one set before.
  void setFault(const QString &host, const QByteArray &method, const QString &path, FixtureFault fault);
  void clearFaults();

  // Every request so far, in arrival order (CONNECTs open tunnels and are not requests).
  std::vector<FixtureRequest> requests() const { return m_server->requests(); }
  std::vector<FixtureRequest> requestsTo(const QString &host) const;
  int requestCount() const { return m_server->requestCount(); }
  void clearRequests() { m_server->clearRequests(); }
  // Answers waiting on a delay or mid-body.
  int pendingCount() const { return m_server->pendingCount(); }
  // Bodies stopped at their holdBodyAt go on.
  void releaseHeldBodies() { m_server->releaseHeldBodies(); }
  // Connections quiet this long are closed (seconds on the server's clock; 0: never). As a server
  // would, a connection quiet for a minute is closed unless told otherwise.
  static constexpr double kIdleTimeout = 60;
  void setIdleTimeout(double seconds) { m_server->setIdleTimeout(seconds); }

  FixtureScenario &scenario() { return m_scenario; }
  [[nodiscard]] bool loadScenario(const QString &directory, QString *error) {
    return m_scenario.loadFromDirectory(directory, error);
  }

  // One line per request on the log: method, scheme, host, path and what was answered; never a
  // query, header, cookie or body.
  void setLogsRequests(bool logs);
  // Told of each request once its answer is made (on the server's thread; the control host's
  // included), with the answer's status; set before requests arrive.
  using AnswerObserver = std::function<void(const FixtureRequest &, int status)>;
  void setAnswerObserver(AnswerObserver observer);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  FixtureScenario m_scenario;
  std::unique_ptr<LoopbackHTTPServer> m_server;
};

} // namespace lumora::test

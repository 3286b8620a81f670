#include "FixtureServer.h"
#include "FixturesProcess.h"
#include "LumoraTest.h"
#include "MediaFixtureRoutes.h"
#include "ScenarioContentRoutes.h"
#include "ScenarioFolder.h"
#include "StoreFixtureRoutes.h"
#include "StorePageFixtureRoutes.h"

#include "Foundation/NSHTTPCookieStorage.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace lumora::test;

namespace {

struct Outcome {
  int status = 0;
  QByteArray body;
  NSInteger error = 0; // NSURLErrorDomain code, 0 when the load ended with an answer
};

} // namespace

class FixtureServerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSHTTPCookieStorage::sharedHTTPCookieStorage().removeAllCookies();
    platform::setNetworkStatus(1);
  }

  // Starts a load through the platform's URL loading; `finished` turns true at its end.
  std::shared_ptr<platform::URLResponseCollector> start(const NSURLRequest &request, bool *finished) {
    auto collector = std::make_shared<platform::URLResponseCollector>();
    collector->done = [finished](platform::URLResponseCollector &) { *finished = true; };
    platform::URLResponseCollector::start(collector, request);
    return collector;
  }
  static Outcome outcomeOf(const platform::URLResponseCollector &c) {
    Outcome o;
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(c.response)) o.status = int(http->statusCode());
    o.body = c.data;
    if (c.error) o.error = c.error->domain() == NSURLErrorDomain ? c.error->code() : -1;
    return o;
  }
  Outcome load(const NSURLRequest &request) {
    bool finished = false;
    auto collector = start(request, &finished);
    EXPECT_TRUE(runUntil([&] { return finished; }, 0)) << request.URL().absoluteString().toStdString();
    return outcomeOf(*collector);
  }
  Outcome load(const QString &url) { return load(NSURLRequest(NSURL::URLWithString(url))); }

  // Writes `bytes` to the server on a connection of its own; answers what came back once one whole
  // answer arrived or, with `untilClosed`, once the server closed the connection.
  QByteArray exchange(quint16 port, const QByteArray &bytes, bool untilClosed = false) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 0));
    socket.write(bytes);
    QByteArray got;
    auto whole = [&] {
      const qsizetype end = got.indexOf("\r\n\r\n");
      if (end < 0) return false;
      const QByteArray head = got.left(end).toLower();
      const qsizetype at = head.indexOf("content-length:");
      const long long length = at < 0 ? 0 : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
      return got.size() >= end + 4 + length;
    };
    EXPECT_TRUE(runUntil(
        [&] {
          got += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState || (!untilClosed && whole());
        },
        0));
    return got + socket.readAll();
  }
};

// The one way to reach the named hosts: through the proxy, under the test CA, verification on.
TEST_F(FixtureServerTest, TunnelledTLSIsVerifiedAgainstTheTestCA) {
  struct Case {
    const char *url;
    bool trustCA;
    NSInteger error;
    bool tls;
  } cases[] = {
      {"https://directory.lumora.test/courses/list?id=7", true, 0, true},
      {"https://directory.lumora.test/courses/list?id=7", false, NSURLErrorServerCertificateUntrusted, true},
      // Hosts the certificate does not name: a known one and an unknown one.
      {"https://control.fixture.test/scenario", true, NSURLErrorServerCertificateUntrusted, true},
      {"https://directory.lumora.example/courses/list", true, NSURLErrorServerCertificateUntrusted, true},
      {"http://store.lumora.test/courses/list?id=7", false, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.trustCA ? " trusted" : " untrusted"));
    // A server per case: a new proxy port, so no connection of an earlier case is reused.
    FixtureServer server;
    server.useForURLLoading(c.trustCA);
    for (const char *host : {FixtureHost::kDirectory, FixtureHost::kStore})
      server.route(host, "GET", "/courses/list", HTTPScriptedResponse::text(200, host));
    const Outcome o = load(QString::fromLatin1(c.url));
    EXPECT_EQ(o.error, c.error);
    const auto requests = server.requests();
    if (c.error) {
      EXPECT_TRUE(requests.empty()); // nothing crosses a refused handshake
      continue;
    }
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.body, QUrl(c.url).host().toLatin1());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, QUrl(c.url).host());
    EXPECT_EQ(requests[0].path, "/courses/list");
    EXPECT_EQ(requests[0].query, "id=7");
    EXPECT_EQ(requests[0].tls, c.tls);
  }
  EXPECT_EQ(FixtureServer::virtualHosts().size(), 14);
}

// What tests of credential scope read: every request with its host, fields, cookies, body and
// whether it came encrypted, also those whose answer never came or came late.
TEST_F(FixtureServerTest, RequestsAreRecordedWhateverBecomesOfTheirAnswers) {
  FixtureServer server;
  server.useForURLLoading();
  server.route(FixtureHost::kUploads, "POST", "/put", HTTPScriptedResponse::text(201, "stored"));
  server.route(FixtureHost::kFeeds, "*", "/podcasts/*", HTTPScriptedResponse::text(200, "<rss/>"));
  server.setFault(FixtureHost::kFeeds, "GET", "/podcasts/*", FixtureFault::drop());
  server.route(FixtureHost::kDirectory, "GET", "/slow", HTTPScriptedResponse::text(200, "late"));
  server.setFault(FixtureHost::kDirectory, "GET", "/slow", FixtureFault::delay(30));

  struct Case {
    const char *method;
    const char *url;
    const char *body;
    NSInteger error;
    int status;
  } cases[] = {
      // Outside the trusted store patterns.
      {"POST", "https://uploads.other.test/put?sig=abc", "payload", 0, 201},
      {"GET", "https://feeds.other.test/podcasts/7.xml?page=2", "", NSURLErrorNetworkConnectionLost, 0},
      {"GET", "http://feeds.other.test/podcasts/8.xml?page=3", "", NSURLErrorNetworkConnectionLost, 0},
      {"GET", "https://directory.lumora.test/slow?n=1", "", 0, 200},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    server.clearRequests();
    const QUrl url(QString::fromLatin1(c.url));
    NSMutableURLRequest request(NSURL::URLWithString(url.toString()));
    request.setHTTPMethod(QString::fromLatin1(c.method));
    request.setHTTPBody(c.body);
    request.setValueForHTTPHeaderField("session=s1; theme=dark", "Cookie");
    request.setValueForHTTPHeaderField("Bearer t0ken", "Authorization");
    bool finished = false;
    auto collector = start(request, &finished);
    ASSERT_TRUE(runUntil([&] { return server.requestCount() >= 1; }, 0));
    if (url.path() == QLatin1String("/slow")) {
      // The answer waits on the virtual clock, the record does not.
      ASSERT_TRUE(runUntil([&] { return server.pendingCount() == 1; }, 0));
      advance(29);
      waitForOtherThreads();
      EXPECT_FALSE(finished);
      advance(1.5);
    }
    ASSERT_TRUE(runUntil([&] { return finished; }, 0));
    const Outcome o = outcomeOf(*collector);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.status, c.status);

    // A dropped request is recorded once: the client does not send it again on its own.
    const auto requests = server.requestsTo(url.host());
    ASSERT_EQ(requests.size(), 1u);
    for (const FixtureRequest &r : requests) {
      EXPECT_EQ(r.method, c.method);
      EXPECT_EQ(r.host, url.host());
      EXPECT_EQ(r.path, url.path());
      EXPECT_EQ(r.query, url.query());
      EXPECT_EQ(r.tls, url.scheme() == QLatin1String("https"));
      EXPECT_EQ(r.body, c.body);
      EXPECT_EQ(r.header("authorization"), "Bearer t0ken");
      EXPECT_EQ(r.cookie("session"), "s1");
      EXPECT_EQ(r.cookie("theme"), "dark");
      EXPECT_EQ(r.cookies().size(), 2);
    }
  }
}

TEST_F(FixtureServerTest, RoutesAndFaultsShapeTheAnswers) {
  FixtureServer server;
  server.useForURLLoading();
  const QByteArray bag = R"({"ok":true})";
  server.route(FixtureHost::kStore, "GET", "/bag", HTTPScriptedResponse::text(200, bag, "application/json"));
  server.route(FixtureHost::kStore, "GET", "/courses/*", HTTPScriptedResponse::text(200, "any course"));
  server.route(FixtureHost::kStore, "GET", "/courses/c1", HTTPScriptedResponse::text(200, "course one"));
  server.route(FixtureHost::kDirectory, "GET", "/courses/*", [](const FixtureRequest &r, FixtureScenario &s) {
    return HTTPScriptedResponse::text(200, (r.path + ' ' + s.name()).toUtf8());
  });
  server.scenario().reset();

  // Routing alone: exact path over a prefix, one table per host, 404 and 502 outside them.
  struct Route {
    const char *url;
    int status;
    QByteArray body;
  } routes[] = {
      {"https://store.lumora.test/courses/c1", 200, "course one"},
      {"https://store.lumora.test/courses/c2", 200, "any course"},
      {"https://directory.lumora.test/courses/c2", 200, "/courses/c2 "},
      {"https://search.lumora.test/courses/c2", 404, "not found"},
      {"http://nowhere.example/courses/c2", 502, "no such fixture host"},
  };
  for (const auto &r : routes) {
    SCOPED_TRACE(r.url);
    const Outcome o = load(QString::fromLatin1(r.url));
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.body, r.body);
  }

  struct Case {
    const char *name;
    FixtureFault fault;
    int status;
    QByteArray body;
    NSInteger error;
  } cases[] = {
      {"status", FixtureFault::withStatus(503, "busy"), 503, "busy", 0},
      {"not authorized", FixtureFault::notAuthorized(), 202, R"({"type":"NOT_AUTHORIZED"})", 0},
      {"old client", FixtureFault::unsupportedClientVersion(), 202, R"({"type":"UNSUPPORTED_CLIENT_VERSION"})", 0},
      {"truncated", FixtureFault::truncatedAt(3), 200, {}, NSURLErrorNetworkConnectionLost},
      {"dropped", FixtureFault::drop(), 0, {}, NSURLErrorNetworkConnectionLost},
      {"garbage", FixtureFault::garbage(), 200, {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server.setFault(FixtureHost::kStore, "GET", "/bag", c.fault);
    const Outcome o = load(QStringLiteral("https://store.lumora.test/bag"));
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.status, c.status);
    if (c.fault.kind == FixtureFault::Kind::Garbage) {
      QJsonParseError error;
      QJsonDocument::fromJson(o.body, &error);
      EXPECT_NE(error.error, QJsonParseError::NoError);
    } else {
      EXPECT_EQ(o.body, c.body);
    }
    // Another route of the host keeps its answers.
    EXPECT_EQ(load(QStringLiteral("https://store.lumora.test/courses/c1")).body, "course one");
  }

  // A fault given once spoils one answer.
  server.clearFaults();
  EXPECT_EQ(load(QStringLiteral("https://store.lumora.test/bag")).body, bag);
  server.setFault(FixtureHost::kStore, "*", "/bag", FixtureFault::withStatus(500).once());
  EXPECT_EQ(load(QStringLiteral("https://store.lumora.test/bag")).status, 500);
  EXPECT_EQ(load(QStringLiteral("https://store.lumora.test/bag")).body, bag);
}

TEST_F(FixtureServerTest, ScenariosLoadFromAFolderAndBadOnesChangeNothing) {
  FixtureServer server;
  server.useForURLLoading();
  const ScenarioFolder folder(dataDir() + QStringLiteral("/scenario"));
  const QString &dir = folder.path();
  QString error;
  EXPECT_FALSE(server.loadScenario(dir, &error)); // no scenario.json yet
  EXPECT_TRUE(error.contains("scenario.json"));

  folder.write(R"({"name":"two courses","kv":{"fontSize":3},
            "courses":[{"id":"c1","changes":[{"put":"posts","record":{"externalId":"p1"}}]},{"id":"c2"}]})");
  ASSERT_TRUE(server.loadScenario(dir, &error)) << error.toStdString();
  EXPECT_EQ(server.scenario().name(), "two courses");
  EXPECT_EQ(server.scenario().courseIDs(), QStringList({"c1", "c2"}));
  EXPECT_EQ(server.scenario().course("c1").changeLog(),
            QVariantList({QVariantMap{{"put", "posts"}, {"record", QVariantMap{{"externalId", "p1"}}}}}));
  EXPECT_EQ(server.scenario().kvValue("fontSize").toInt(), 3);

  const char *bad[] = {
      "{\"name\":",
      "[]",
      R"({"name":7})",
      R"({"accounts":[]})",
      R"({"kv":[]})",
      R"({"courses":[{"changes":[]}]})",
      R"({"courses":[{"id":"c1"},{"id":"c1"}]})",
      R"({"courses":[{"id":"c1","changes":[1]}]})",
      R"({"courses":[{"id":"c1","title":"x"}]})",
  };
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    folder.write(text);
    error.clear();
    EXPECT_FALSE(server.loadScenario(dir, &error));
    EXPECT_TRUE(error.startsWith(dir)) << error.toStdString();
    EXPECT_EQ(server.scenario().name(), "two courses");
  }

  // The test API changes the model that the control host shows.
  EXPECT_EQ(server.scenario().course("c2").appendChange({{"course", QVariantMap{{"longName", "Two"}}}}), 1);
  server.scenario().setKVValue("fontSize", {});
  server.scenario().setKVValue("theme", "dark");
  const Outcome o = load(QStringLiteral("http://control.fixture.test/scenario"));
  ASSERT_EQ(o.status, 200);
  EXPECT_EQ(QJsonDocument::fromJson(o.body).toVariant().toMap(), server.scenario().toVariantMap());
  EXPECT_EQ(server.scenario().toVariantMap().value("kv"), QVariantMap({{"theme", "dark"}}));
  EXPECT_EQ(server.scenario().course("c2").changeLog().size(), 1);
}

// The sample as people meet it: with the media's faults off (lumora-fixtures --whole-media) every
// file comes whole on its first ask; the tests' cut picture, held and paced notes and failing
// syllabus are not served.
TEST_F(FixtureServerTest, WithoutItsFaultsTheSampleServesEveryFileWholeAtOnce) {
  FixtureServer server;
  server.useForURLLoading();
  addScenarioContentRoutes(server);
  server.scenario().setServesMediaFaults(false);
  QString error;
  ASSERT_TRUE(server.loadScenario(fixturePath(QStringLiteral("scenarios/library")), &error)) << error.toStdString();
  const struct {
    const char *name, *file;
  } cases[] = {{"c1/week1.pdf", "media/optics-week1.pdf"},
               {"c1/syllabus.pdf", "media/optics-syllabus.pdf"},
               {"art/astronomy.jpg", "art/astronomy-full.jpg"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QFile file(fixturePath(QStringLiteral("scenarios/library/") + QLatin1String(c.file)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Outcome o = load(mediaFixtureURL(QString::fromLatin1(c.name)));
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.body, file.readAll());
  }
  EXPECT_EQ(server.pendingCount(), 0);
}

// The sample as ./run serves it (lumora-fixtures --whole-media): every address it puts before a
// user answers 200. The addresses come from the scenario itself: covers and owners' pictures,
// materials, the course pages' links and pictures, the collections and their episodes, the store
// items, their pages and pictures, and what the store's pages link to. Only the covers the
// placeholder stands in for are missing, on purpose.
TEST_F(FixtureServerTest, EveryAddressTheSampleOffersAnswers) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer stops a threaded process that starts another";
#endif
  const QString dir = fixturePath(QStringLiteral("scenarios/library"));
  FixtureScenario scenario;
  QString error;
  ASSERT_TRUE(scenario.loadFromDirectory(dir, &error)) << error.toStdString();
  QProcess process;
  const quint16 port = startFixturesProcess(process, {"--scenario", dir, "--whole-media"});
  ASSERT_GT(port, 0) << process.readAllStandardError().toStdString();
  platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), port);
  platform::addTrustedCertificateAuthority(FixtureServer::certificateAuthority());

  // Address -> what offers it.
  std::map<QString, QString> offered;
  const auto offer = [&](const QString &url, const QString &by) {
    if (url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://")))
      offered.try_emplace(url, by);
  };
  // Pictures and links in a page of HTML, relative ones against `base`.
  const auto offerHTML = [&](const QString &html, const QUrl &base, const QString &by) {
    static const QRegularExpression links(QStringLiteral(R"~(<(?:img [^>]*src|a [^>]*href)="([^"]+)")~"));
    for (auto m = links.globalMatch(html); m.hasNext();)
      offer(base.resolved(QUrl(m.next().captured(1).replace(QLatin1String("&amp;"), QLatin1String("&")))).toString(),
            by);
  };
  const QStringList placeholders{mediaFixtureURL(QStringLiteral("art/missing.jpg")),
                                 mediaFixtureURL(QStringLiteral("art/owner-missing.jpg"))};

  for (const QString &id : scenario.courseIDs()) {
    const FixtureCourse course = scenario.course(id).snapshot();
    const QVariantMap record = course.record();
    offer(record.value(QStringLiteral("coverArtUrl")).toString(), id + QStringLiteral(" cover"));
    offer(record.value(QStringLiteral("owner")).toMap().value(QStringLiteral("imageUrl")).toString(),
          id + QStringLiteral(" owner"));
    for (const QVariant &value : course.records(CourseList::Materials)) {
      const QVariantMap m = value.toMap();
      const QString by = id + QLatin1Char(' ') + m.value(QStringLiteral("name")).toString();
      offer(m.value(QStringLiteral("referenceLocation")).toString(), by);
      offer(m.value(QStringLiteral("contentReference")).toString(), by);
      if (m.value(QStringLiteral("materialOrigin")) == QLatin1String("store")) {
        const QString item = m.value(QStringLiteral("contentReference")).toString();
        const Outcome lookup = load(QStringLiteral("https://store.lumora.test/lookup?id=") + item);
        EXPECT_TRUE(QJsonDocument::fromJson(lookup.body)["results"][item].isObject()) << by.toStdString();
        offer(QStringLiteral("https://store.lumora.test/store/items/%1.html").arg(item), by);
      }
    }
    for (const QVariant &value : course.records(CourseList::Pages))
      offerHTML(value.toMap().value(QStringLiteral("body")).toString(), QUrl(), id + QStringLiteral(" page"));
  }
  static const QRegularExpression enclosures(QStringLiteral(R"~((?:url|href)="([^"]+)")~"));
  for (const QString &path : scenario.feedPaths()) {
    offer(scenarioFeedURL(path), path);
    for (auto m = enclosures.globalMatch(QString::fromUtf8(scenario.feed(path)->body)); m.hasNext();)
      offer(m.next().captured(1), path);
  }
  for (const StoreFixtureItem &item : scenario.catalogue()->items()) {
    const QString by = QStringLiteral("store item %1").arg(item.id);
    offer(QStringLiteral("https://store.lumora.test/store/items/%1.html").arg(item.id), by);
    for (const QVariant &art : item.record.value(QStringLiteral("artwork")).toList())
      offer(art.toMap().value(QStringLiteral("url")).toString(), by);
  }
  // The store's pages as served, less what the featured page holds to be refused.
  const QUrl store(QStringLiteral("https://store.lumora.test/"));
  const QStringList refused{QStringLiteral("https://feeds.other.test/art/foreign.png"),
                            QStringLiteral("https://store.lumora.test/store/images/huge.png"),
                            QStringLiteral("https://cdn1.lumora-cdn.test/art/wide.png"),
                            QStringLiteral("https://www.example.test/optics")};
  for (const char *page : {"store/pages/featured.html", "store/pages/top.html"}) {
    const Outcome o = load(store.resolved(QUrl(QLatin1String(page))).toString());
    ASSERT_EQ(o.status, 200) << page;
    const QString html = QString::fromUtf8(o.body);
    offerHTML(html, store, QLatin1String(page));
    static const QRegularExpression attributes(
        QStringLiteral(R"~((?:lumora-feed-url|store-link)="([^"]+)"|showMediaPlayer\('([^']+)')~"));
    for (auto m = attributes.globalMatch(html); m.hasNext();) {
      const auto match = m.next();
      offer(match.captured(1).isEmpty() ? match.captured(2) : match.captured(1), QLatin1String(page));
    }
  }
  static const QRegularExpression browseLinks(QStringLiteral(R"~("url":"(/store/[^"]+)")~"));
  for (auto m = browseLinks.globalMatch(QString::fromUtf8(storePageBrowseDocument())); m.hasNext();)
    offer(store.resolved(QUrl(m.next().captured(1))).toString(), QStringLiteral("browse"));

  ASSERT_GT(offered.size(), 25u);
  for (const auto &[url, by] : offered) {
    if (refused.contains(url)) continue;
    SCOPED_TRACE((by + QStringLiteral(": ") + url).toStdString());
    EXPECT_EQ(load(url).status, placeholders.contains(url) ? 404 : 200);
  }
  for (const QString &url : placeholders)
    EXPECT_TRUE(offered.count(url)) << url.toStdString();
  platform::setURLLoadingProxy(QString(), 0);
  process.terminate();
  EXPECT_TRUE(process.waitForFinished(30000));
}

// The request log names what was asked and answered, never what was sent along.
TEST_F(FixtureServerTest, TheRequestLogKeepsSecretsOut) {
  // Lines come from the server's thread and this one.
  static std::mutex mutex;
  static QStringList lines;
  lines.clear();
  const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
    std::lock_guard lock(mutex);
    lines.append(message);
  });
  {
    FixtureServer server;
    server.useForURLLoading();
    server.setLogsRequests(true);
    server.route(FixtureHost::kStore, "POST", "/signin", HTTPScriptedResponse::text(200, "token=answer-secret"));
    NSMutableURLRequest request(NSURL::URLWithString("https://store.lumora.test/signin?password=query-secret"));
    request.setHTTPMethod("POST");
    request.setHTTPBody("body-secret");
    request.setValueForHTTPHeaderField("session=cookie-secret", "Cookie");
    request.setValueForHTTPHeaderField("Bearer header-secret", "Authorization");
    EXPECT_EQ(load(request).status, 200);
  }
  qInstallMessageHandler(previous);
  const QStringList logged = lines.filter("fixture:");
  ASSERT_EQ(logged.size(), 1) << lines.join('\n').toStdString();
  EXPECT_EQ(logged[0], "fixture: POST https://store.lumora.test/signin -> 200");
  EXPECT_FALSE(lines.join('\n').contains("secret"));
}

// lumora-fixtures on its own: the port on standard output, the scenario from the command line,
// answers through its proxy to a client that trusts the CA by setting.
TEST_F(FixtureServerTest, TheExecutableServesAScenarioThroughItsProxy) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer stops a threaded process that starts another";
#endif
  const QString dir = fixturePath(QStringLiteral("scenarios/empty"));

  QProcess process;
  const quint16 port = startFixturesProcess(process, {"--port", "0", "--scenario", dir});
  ASSERT_GT(port, 0) << process.readAllStandardError().toStdString();

  auto get = [&](const QString &url, bool trustCA) {
    // A manager per request: one would reuse a verified connection for the untrusting request.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (trustCA) tls.addCaCertificates({FixtureServer::certificateAuthority()});
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager.get(request);
    EXPECT_TRUE(runUntil([&] { return reply->isFinished(); }, 0));
    std::pair<int, QByteArray> out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                   reply->error() == QNetworkReply::SslHandshakeFailedError ? "ssl" : reply->readAll()};
    delete reply;
    return out;
  };
  const auto scenario = get(QStringLiteral("http://control.fixture.test/scenario"), false);
  EXPECT_EQ(scenario.first, 200);
  EXPECT_EQ(QJsonDocument::fromJson(scenario.second).toVariant().toMap().value("name"), "empty");
  EXPECT_EQ(get(QStringLiteral("https://directory.lumora.test/ping"), true),
            std::make_pair(404, QByteArray("not found")));
  EXPECT_EQ(get(QStringLiteral("https://directory.lumora.test/ping"), false).second, "ssl");
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_TRUE(process.readAllStandardError().contains("fixture: GET https://directory.lumora.test/ping -> 404"));

  struct Bad {
    QStringList arguments;
    int exitCode;
  } bad[] = {{{"--port", "x"}, 2},
             {{"--port", "70000"}, 2},
             {{"--bogus"}, 2},
             {{"--scenario"}, 2},
             {{"--scenario", dataDir() + "/missing"}, 1}};
  for (const auto &b : bad) {
    SCOPED_TRACE(b.arguments.join(' ').toStdString());
    QProcess p;
    p.start(lumora::test::fixturesExecutable(), b.arguments);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), b.exitCode);
    EXPECT_TRUE(p.readAllStandardError().startsWith("lumora-fixtures: "));
  }
}

// A teacher's run writes what it changed into the state file, and the student's next run (another
// server) starts from it: the teacher course as changed and the student copy's change log.
TEST_F(FixtureServerTest, TheExecutableKeepsAScenariosStateFromOneRunToTheNext) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer stops a threaded process that starts another";
#endif
  const QString dir = fixturePath(QStringLiteral("scenarios/teacher"));
  const QString state = dataDir() + QStringLiteral("/state.json");
  const QString credentials = dataDir() + QStringLiteral("/account");
  auto send = [this](quint16 port, const QByteArray &method, const QString &url, const QByteArray &body = {},
                 const QList<std::pair<QByteArray, QByteArray>> &headers = {}) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates({FixtureServer::certificateAuthority()});
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    for (const auto &[name, value] : headers)
      request.setRawHeader(name, value);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    EXPECT_TRUE(runUntil([&] { return reply->isFinished(); }, 0));
    std::pair<int, QByteArray> out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    for (const auto &[name, value] : reply->rawHeaderPairs())
      if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) out.second = value;
    delete reply;
    return out;
  };
  const QString base = QStringLiteral("https://pod1.lumora.test/Servalon/QXTeacher.svx/ra");
  QString coverURL;
  QByteArray cover;
  {
    QProcess teacherRun;
    const quint16 port = startFixturesProcess(
        teacherRun, {"--scenario", dir, "--state", state, "--as", "teacher", "--credentials-file", credentials});
    ASSERT_GT(port, 0) << teacherRun.readAllStandardError().toStdString();
    QFile account(credentials);
    ASSERT_TRUE(account.open(QIODevice::ReadOnly));
    EXPECT_EQ(account.readLine().trimmed(), "teacher@lumora.test");
    // The teacher knows the client for a teacher by the course it teaches.
    const auto listed = send(port, "GET", QStringLiteral("http://control.fixture.test/scenario"));
    ASSERT_EQ(listed.first, 200);

    const auto login = send(port, "POST", QStringLiteral("https://teacher.lumora.test/Servalon/QXTeacher.svx/ra/auth"),
                            "{}", {{"X-Store-DSID", "5150"}, {"X-Store-Token", "token-5150"}});
    ASSERT_EQ(login.first, 200);
    const QByteArray cookie = login.second.split(';').first();
    const QByteArray token = cookie.mid(cookie.indexOf('=') + 1);
    const QList<std::pair<QByteArray, QByteArray>> session{{"Cookie", "qxauth=" + token + "; X-Dsid=5150"}};
    // The course's library and materials: the library holds what the course holds.
    const auto library = send(port, "GET", base + "/teachers/5150/materials", {}, session);
    ASSERT_EQ(library.first, 200);
    EXPECT_EQ(QJsonDocument::fromJson(library.second).array().size(), 40);
    EXPECT_EQ(send(port, "DELETE", base + "/courses/c1/materials/c1-m01", {}, session).first, 204);
    // A new cover, and the directory's student blocked on the roster.
    QFile picture(dir + QStringLiteral("/art/optics.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    cover = picture.readAll();
    const auto covered = send(port, "PUT", base + "/courses/c1",
                              QJsonDocument(QJsonObject{{"coverArtRef", QString::fromLatin1(cover.toBase64())},
                                                        {"originalFilename", "CourseImage.jpg"}})
                                  .toJson(QJsonDocument::Compact),
                              session);
    ASSERT_EQ(covered.first, 200);
    coverURL = QJsonDocument::fromJson(covered.second).object().value("coverArtUrl").toString();
    EXPECT_TRUE(coverURL.startsWith("https://files.other.test/media/covers/c1/")) << coverURL.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(covered.second).object().value("coverArtRef").toString().startsWith("cover-"));
    EXPECT_EQ(send(port, "PUT", base + "/courses/c1/students", R"({"changes":[{"id":"4242","state":"BLOCKED"}]})",
                   session)
                  .first,
              200);
    EXPECT_EQ(send(port, "PUT", base + "/courses/c1/mark", "{}", session).first, 200);
    EXPECT_EQ(send(port, "PUT", base + "/courses/c1", R"({"longName":"Optics, Revised"})", session).first, 200);
    // A contributor reaches the course it edits; the list names it in that role.
    const auto list = send(port, "GET", base + "/teachers/5150/courses", {}, session);
    ASSERT_EQ(list.first, 200);
    QStringList roles;
    for (const QVariant &entry : QJsonDocument::fromJson(list.second).toVariant().toList())
      roles << entry.toMap().value("id").toString() + ":" + entry.toMap().value("teacherRole").toString();
    EXPECT_TRUE(roles.contains("c1:OWNER")) << roles.join(' ').toStdString();
    EXPECT_TRUE(roles.contains("U-01:EDITOR")) << roles.join(' ').toStdString();
    EXPECT_EQ(send(port, "GET", base + "/courses/U-01?pt=full", {}, session).first, 200);
    // The teacher's store identity is known beyond the teachers' API: the student services, the
    // course directory and the key/value service answer it without asking it to sign in.
    const QList<std::pair<QByteArray, QByteArray>> store{{"X-Store-DSID", "5150"}, {"X-Store-Token", "token-5150"}};
    const QString directory = QStringLiteral("https://directory.lumora.test/Servalon/QXDirectory.svx/ra");
    for (const QString &url : {directory + "/students/courses", directory + "/courses/c1?pt=s"}) {
      SCOPED_TRACE(url.toStdString());
      const auto answer = send(port, "GET", url, {}, store);
      EXPECT_EQ(answer.first, 200);
      EXPECT_FALSE(answer.second.contains("NOT_AUTHORIZED"));
    }
    EXPECT_EQ(send(port, "POST", QStringLiteral("https://kvs.lumora.test/getall"), {}, store).first, 200);
    const auto kvs = send(port, "GET", QStringLiteral("http://control.fixture.test/kvs/requests"));
    ASSERT_EQ(kvs.first, 200);
    const QVariantList asked = QJsonDocument::fromJson(kvs.second).toVariant().toList();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().toMap().value("dsid").toULongLong(), 5150u);
    EXPECT_NE(asked.last().toMap().value("status").toInt(), -4);
    teacherRun.terminate();
    ASSERT_TRUE(teacherRun.waitForFinished(30000));
  }
  ASSERT_TRUE(QFileInfo::exists(state));

  QProcess studentRun;
  const quint16 port = startFixturesProcess(studentRun, {"--scenario", dir, "--state", state, "--as", "student"});
  ASSERT_GT(port, 0) << studentRun.readAllStandardError().toStdString();
  const QVariantMap scenario =
      QJsonDocument::fromJson(send(port, "GET", QStringLiteral("http://control.fixture.test/scenario")).second)
          .toVariant()
          .toMap();
  QVariantMap teacherCourse;
  for (const QVariant &teacher : scenario.value("teachers").toList())
    for (const QVariant &course : teacher.toMap().value("courses").toList())
      if (course.toMap().value("externalId") == "c1") teacherCourse = course.toMap();
  EXPECT_EQ(teacherCourse.value("visibility"), "PUBLIC");
  EXPECT_EQ(teacherCourse.value("longName"), "Optics, Revised");
  QVariantList studentChanges;
  for (const QVariant &course : scenario.value("courses").toList())
    if (course.toMap().value("id") == "c1") studentChanges = course.toMap().value("changes").toList();
  ASSERT_FALSE(studentChanges.isEmpty());
  EXPECT_EQ(studentChanges.last().toMap().value("course").toMap().value("longName"), "Optics, Revised");
  QStringList logged;
  for (const QVariant &change : studentChanges) {
    const QVariantMap c = change.toMap();
    if (c.value("delete") == "materials") logged << "deleted " + c.value("id").toString();
    if (c.value("course").toMap().contains("coverArtUrl")) logged << c.value("course").toMap().value("coverArtUrl").toString();
  }
  EXPECT_EQ(logged, QStringList({"deleted c1-m01", coverURL}));
  // The student's run serves the cover and lists the course as the roster left it.
  const auto served = send(port, "GET", coverURL);
  EXPECT_EQ(served.first, 200);
  EXPECT_EQ(served.second, cover);
  QStringList states;
  for (const QVariant &listed : scenario.value("students").toMap().value("courses").toList())
    states << listed.toMap().value("id").toString() + ":" + listed.toMap().value("state").toString();
  EXPECT_EQ(states, QStringList{"c1:BLOCKED"});
  studentRun.terminate();
  ASSERT_TRUE(studentRun.waitForFinished(30000));

  struct Bad {
    QStringList arguments;
    int exitCode;
  } bad[] = {{{"--as", "parent"}, 2}, {{"--state"}, 2}, {{"--as", "teacher", "--scenario", dir, "--state", dir}, 1}};
  for (const auto &b : bad) {
    SCOPED_TRACE(b.arguments.join(' ').toStdString());
    QProcess p;
    p.start(lumora::test::fixturesExecutable(), b.arguments);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), b.exitCode);
    EXPECT_TRUE(p.readAllStandardError().startsWith("lumora-fixtures: "));
  }
}

// Bad input is refused as a server refuses it, and ends the connection: never the server's memory
// or its parse of what follows.
TEST_F(FixtureServerTest, BadRequestsAreRefusedAndEndTheConnection) {
  FixtureServer server;
  server.route(FixtureHost::kStore, "*", "/x", HTTPScriptedResponse::text(200, "taken"));
  const QByteArray post = "POST http://store.lumora.test/x HTTP/1.1\r\n";
  struct Case {
    const char *name;
    QByteArray bytes;
    QByteArray status; // empty: closed without an answer
  } cases[] = {
      {"endless head", QByteArray(70 * 1024, 'x'), "431"},
      {"whole head too long", post + "X-Pad: " + QByteArray(65 * 1024, 'p') + "\r\n\r\n", "431"},
      {"negative length", post + "Content-Length: -5\r\n\r\nGET / HTTP/1.1\r\n\r\n", "400"},
      {"length no number", post + "Content-Length: 5x\r\n\r\nhello", "400"},
      {"two lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
      {"length and chunked", post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "400"},
      {"unknown coding", post + "Transfer-Encoding: gzip\r\n\r\n", "501"},
      {"body too large", post + "Content-Length: 67108865\r\n\r\n", "413"},
      {"chunk too large", post + "Transfer-Encoding: chunked\r\n\r\n4000001\r\n", "413"},
      {"chunk size no number", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", "400"},
      {"chunk not ended", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", "400"},
      {"no request line", "\r\n\r\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray answer = exchange(server.port(), c.bytes, true);
    if (c.status.isEmpty()) {
      EXPECT_TRUE(answer.isEmpty()) << answer.constData();
    } else
      EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status + ' ')) << answer.left(80).constData();
    EXPECT_EQ(server.requestCount(), 0);
  }
}

// Framings a server must read: chunked bodies (with extensions and trailers) and form bodies,
// whose '+' is a space.
TEST_F(FixtureServerTest, ChunkedAndFormBodiesAreReadAsAServerReadsThem) {
  FixtureServer server;
  addStoreRoutes(server);
  server.route(FixtureHost::kUploads, "POST", "/put", HTTPScriptedResponse::text(201, "stored"));
  const QByteArray answer =
      exchange(server.port(), "POST http://uploads.other.test/put HTTP/1.1\r\nHost: uploads.other.test\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\n7\r\n, world\r\n0\r\n"
                              "X-Trailer: t\r\n\r\n");
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 201 ")) << answer.constData();
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_EQ(server.requests()[0].body, "hello, world");

  const StoreFixtureAccount account = defaultStoreFixtureAccount();
  const QByteArray form = "accountName=" + QUrl::toPercentEncoding(account.name) +
                          "&password=" + QUrl::toPercentEncoding(account.password).replace("%20", "+");
  ASSERT_TRUE(form.contains('+')); // the password holds a space
  const QByteArray signin = exchange(server.port(), "POST http://store.lumora.test/signin HTTP/1.1\r\nContent-Type: "
                                                    "application/x-www-form-urlencoded\r\nContent-Length: " +
                                                        QByteArray::number(form.size()) + "\r\n\r\n" + form);
  EXPECT_TRUE(signin.startsWith("HTTP/1.1 200 ")) << signin.constData();
  EXPECT_EQ(formValue(QByteArray("a=1&b=x+y%2Bz&c&a=2"), "b"), "x y+z");
  EXPECT_EQ(formValue(QByteArray("a=1&c"), "c"), "");
  EXPECT_TRUE(formValue(QByteArray("a=1"), "b").isNull());
}

// A connection that stays quiet past the time-out (a minute unless told otherwise) is closed by
// the server; one in use is not. The platform's loads go on over a fresh one.
TEST_F(FixtureServerTest, IdleConnectionsCloseAfterTheTimeOut) {
  FixtureServer server;
  server.route(FixtureHost::kStore, "GET", "/x", HTTPScriptedResponse::text(200, "here"));
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server.port());
  ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 0));
  QByteArray got;
  for (int i = 0; i < 2; ++i) {
    advance(FixtureServer::kIdleTimeout - 10); // within the time-out since the last request
    socket.write("GET http://store.lumora.test/x HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runUntil(
        [&] {
          got += socket.readAll();
          return got.endsWith("here");
        },
        0));
    got.clear();
  }
  advance(FixtureServer::kIdleTimeout + 1);
  ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 0));
  EXPECT_EQ(server.requestCount(), 2);

  // Closed before the next request or just as it went out: either way it is answered.
  server.useForURLLoading();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Outcome o = load(QStringLiteral("https://store.lumora.test/x"));
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.body, "here");
    advance(FixtureServer::kIdleTimeout + 1);
  }
}

// The control host drives a server it does not share a process with: faults, scenario, reset.
TEST_F(FixtureServerTest, TheControlHostSetsFaultsAndTheScenario) {
  FixtureServer server;
  server.useForURLLoading();
  server.route(FixtureHost::kDirectory, "GET", "/ping", HTTPScriptedResponse::text(200, "pong"));
  auto send = [&](const char *method, const char *path, const QByteArray &body = {}) {
    NSMutableURLRequest request(NSURL::URLWithString(QStringLiteral("http://control.fixture.test") + path));
    request.setHTTPMethod(QString::fromLatin1(method));
    request.setHTTPBody(body);
    return load(request);
  };
  const QByteArray fault = R"({"host":"directory.lumora.test","method":"GET","path":"/ping","kind":"status",)"
                           R"("status":503,"body":"busy","times":1})";
  EXPECT_EQ(send("POST", "/faults", fault).status, 204);
  EXPECT_EQ(load(QStringLiteral("https://directory.lumora.test/ping")).status, 503);
  EXPECT_EQ(load(QStringLiteral("https://directory.lumora.test/ping")).body, "pong"); // spent after once
  EXPECT_EQ(send("POST", "/faults", R"({"host":"directory.lumora.test","path":"/ping","kind":"drop"})").status, 204);
  EXPECT_EQ(load(QStringLiteral("https://directory.lumora.test/ping")).error, NSURLErrorNetworkConnectionLost);
  EXPECT_EQ(send("DELETE", "/faults").status, 204);
  EXPECT_EQ(load(QStringLiteral("https://directory.lumora.test/ping")).body, "pong");

  const struct {
    const char *body;
  } badFaults[] = {{"[]"},
                   {R"({"host":"h","path":"/p","kind":"explode"})"},
                   {R"({"path":"/p","kind":"drop"})"},
                   {R"({"host":"h","path":"/p","kind":"status","status":42})"},
                   {R"({"host":"h","path":"/p","kind":"drop","colour":"red"})"}};
  for (const auto &b : badFaults) {
    SCOPED_TRACE(b.body);
    EXPECT_EQ(send("POST", "/faults", b.body).status, 400);
  }

  EXPECT_EQ(send("PUT", "/scenario", R"({"name":"driven","kv":{"k":1}})").status, 204);
  EXPECT_EQ(server.scenario().name(), "driven");
  EXPECT_EQ(server.scenario().kvValue("k"), 1);
  const Outcome bad = send("PUT", "/scenario", R"({"name":"other","colour":"red"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body.contains("colour")) << bad.body.constData();
  EXPECT_EQ(server.scenario().name(), "driven"); // a bad scenario changes nothing
  EXPECT_EQ(send("POST", "/faults", fault).status, 204);
  EXPECT_EQ(send("POST", "/reset").status, 204);
  EXPECT_EQ(server.scenario().name(), "");
  EXPECT_EQ(load(QStringLiteral("https://directory.lumora.test/ping")).status, 200); // the fault went too
  EXPECT_EQ(send("GET", "/nothing").status, 404);
}

// The test CA is trusted only for the hosts its name constraints permit: a certificate it signed
// for another host fails verification, and an authority that names no limits is not taken.
TEST_F(FixtureServerTest, TheTestCAIsTrustedOnlyForTheFixtureHosts) {
  const QString tls = QFileInfo(FixtureServer::certificateAuthorityPath()).path();
  auto read = [&](const char *name) {
    QFile file(tls + '/' + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
  };
  LoopbackHTTPServer::ForwardProxy outside;
  outside.certificate = QSslCertificate(read("outside.pem"));
  outside.privateKey = QSslKey(read("outside-key.pem"), QSsl::Ec);
  LoopbackHTTPServer proxy(outside);
  proxy.setFallback([](const HTTPRequestRecord &) { return HTTPScriptedResponse::text(200, "reached"); });
  platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), proxy.port());
  ASSERT_TRUE(platform::addTrustedCertificateAuthority(FixtureServer::certificateAuthority()));
  const Outcome o = load(QStringLiteral("https://www.outside.test/"));
  EXPECT_EQ(o.error, NSURLErrorServerCertificateUntrusted);
  EXPECT_EQ(proxy.requestCount(), 0);
  platform::removeTrustedCertificateAuthorities();
  platform::setURLLoadingProxy(QString(), 0);

  EXPECT_FALSE(platform::addTrustedCertificateAuthority(outside.certificate)); // names no limits
}

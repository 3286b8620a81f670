#include "StoreFixtureTest.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLError.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

using namespace lumora::test;

namespace {

// What one request arriving at the fixture carried.
struct Seen {
  QString host;
  bool tls;
  bool identity;          // X-Store-DSID and X-Store-Token of the signed-in student
  bool callerCredentials; // the caller's Cookie and Authorization fields

  friend bool operator==(const Seen &, const Seen &) = default;
  friend std::ostream &operator<<(std::ostream &os, const Seen &s) {
    return os << s.host.toStdString() << (s.tls ? " https" : " http") << " identity=" << s.identity
              << " caller=" << s.callerCredentials;
  }
};

std::vector<Seen> seen(const FixtureServer &server) {
  std::vector<Seen> result;
  for (const auto &r : server.requests())
    result.push_back({r.host, r.tls, r.header("X-Store-DSID") == "4242" && r.header("X-Store-Token") == "token-4242",
                      r.header("Authorization") == "Bearer caller" && r.cookie("caller") == "1"});
  return result;
}

QString to(const char *target) { return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(target))); }

} // namespace

// The identity and the caller's credentials go only to https store hosts, checked at every hop;
// read from what the fixture received.
TEST_F(StoreTest, CredentialsGoOnlyToTrustedHTTPSHostsAtEveryHop) {
  const QString store = QStringLiteral("store.lumora.test"), feeds = QStringLiteral("feeds.other.test");
  struct Case {
    const char *name;
    QString url;
    std::vector<Seen> expected;
    bool fails;
  } cases[] = {
      {"trusted https host", "https://store.lumora.test/echo", {{store, true, true, true}}, false},
      {"plain http", "http://store.lumora.test/echo", {{store, false, false, false}}, false},
      {"foreign host", "https://feeds.other.test/echo", {{feeds, true, false, false}}, false},
      {"redirect to a foreign host",
       "https://store.lumora.test/redirect?to=" + to("https://feeds.other.test/echo"),
       {{store, true, true, true}, {feeds, true, false, false}},
       false},
      {"redirect into the scope",
       "http://store.lumora.test/redirect?to=" + to("https://store.lumora.test/echo"),
       {{store, false, false, false}, {store, true, true, true}},
       false},
      {"downgrade",
       "https://store.lumora.test/redirect?to=" + to("http://store.lumora.test/echo"),
       {{store, true, true, true}},
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    auto p = storeProperties(c.url);
    p.setValueForHTTPHeaderField(QStringLiteral("Bearer caller"), QStringLiteral("Authorization"));
    p.setValueForHTTPHeaderField(QStringLiteral("caller=1"), QStringLiteral("Cookie"));
    auto outcome = send(p);
    EXPECT_EQ(seen(*server), c.expected);
    EXPECT_EQ(outcome->outcomes(), 1);
    EXPECT_EQ(outcome->failures, c.fails ? 1 : 0);
  }
}

TEST_F(StoreTest, ANonStoreRequestCarriesNoIdentity) {
  KSMutableURLRequestProperties p(NSURL::URLWithString(QStringLiteral("https://store.lumora.test/echo")));
  send(p);
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_TRUE(server->requests()[0].header("X-Store-DSID").isEmpty());
}

// Cookies a store host sets come back to store hosts only, never to the process's shared jar,
// and the persistent ones are kept owner-only.
TEST_F(StoreTest, StoreCookiesStayInTheScopeAndAreKeptOwnerOnly) {
  server->route(FixtureHost::kStore, "GET", "/set",
                HTTPScriptedResponse::text(200, "set")
                    .withHeader("Set-Cookie", "session=s1; Path=/; Secure")
                    .withHeader("set-cookie", "keep=k1; Path=/; Max-Age=86400; Secure")
                    .withHeader("Set-Cookie", "foreign=f1; Domain=other.test; Path=/"));
  auto answer = send(storeProperties(QStringLiteral("https://store.lumora.test/set")));
  ASSERT_TRUE(answer->response);
  // Each field parsed, joined one per line under the exact key.
  const QStringList lines =
      answer->response->allHeaderFields().value(QStringLiteral("Set-Cookie")).toString().split('\n');
  EXPECT_EQ(lines.size(), 3) << lines.join('|').toStdString();
  EXPECT_EQ(answer->response->valueForHeaderField(QStringLiteral("SET-COOKIE")).count('\n'), 2);

  server->clearRequests();
  send(storeProperties(QStringLiteral("https://directory.lumora.test/echo")));
  send(storeProperties(QStringLiteral("https://feeds.other.test/echo")));
  send(storeProperties(QStringLiteral("http://store.lumora.test/echo")));
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 3u);
  // Host-only cookies of store.lumora.test do not go to the directory host either.
  EXPECT_TRUE(requests[0].cookie("session").isEmpty());
  EXPECT_TRUE(requests[1].header("Cookie").isEmpty());
  EXPECT_TRUE(requests[2].header("Cookie").isEmpty());
  server->clearRequests();
  send(storeProperties(QStringLiteral("https://store.lumora.test/echo")));
  EXPECT_EQ(server->requests().at(0).cookie("session"), "s1");
  EXPECT_EQ(server->requests().at(0).cookie("keep"), "k1");
  EXPECT_TRUE(server->requests().at(0).cookie("foreign").isEmpty());

  const QString folder = QDir(platform::dataDirectory()).filePath(QStringLiteral("Library/Store"));
  const QString file = folder + QStringLiteral("/cookies.plist");
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  EXPECT_TRUE(saved.contains("keep"));
  EXPECT_FALSE(saved.contains("s1")); // session cookies last for the process only

  KSVCookieStorage::sharedStorage().removeCookiesWithProperties({{QStringLiteral("Name"), QStringLiteral("keep")}});
  server->clearRequests();
  send(storeProperties(QStringLiteral("https://store.lumora.test/echo")));
  EXPECT_TRUE(server->requests().at(0).cookie("keep").isEmpty());
  EXPECT_EQ(server->requests().at(0).cookie("session"), "s1");
}

namespace {
class ResponsesForFailures final : public KSURLConnectionRequest {
public:
  using KSURLConnectionRequest::KSURLConnectionRequest;
  bool sendsResponseForHTTPFailures() const override { return true; }
};
} // namespace

TEST_F(StoreTest, HTTPFailuresAreErrorsUnlessTheRequestAsksForResponses) {
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    server->route(FixtureHost::kStore, "GET", "/fail", HTTPScriptedResponse::text(status, "no"));
    const auto p = storeProperties(QStringLiteral("https://store.lumora.test/fail"));
    auto plain = send(p);
    EXPECT_EQ(plain->failures, 1);
    EXPECT_EQ(plain->responses, 0);
    ASSERT_TRUE(plain->error);
    EXPECT_EQ(plain->error->domain(), KSErrorDomain);
    EXPECT_EQ(plain->error->userInfo().value(KSErrorHTTPStatusCodeKey).toInt(), status);

    auto asking = send(std::make_shared<ResponsesForFailures>(p));
    EXPECT_EQ(asking->failures, 0);
    EXPECT_EQ(asking->finishes, 1);
    ASSERT_TRUE(asking->response);
    EXPECT_EQ(asking->response->statusCode(), status);
    EXPECT_EQ(asking->response->bodyData(), "no");
  }
}

// Every start that answered true ends in exactly one outcome.
TEST_F(StoreTest, EveryStartEndsInExactlyOneOutcome) {
  server->route(FixtureHost::kStore, "GET", "/slow", HTTPScriptedResponse::text(200, "late"));
  server->setFault(FixtureHost::kStore, "GET", "/slow", FixtureFault::delay(30));
  server->setFault(FixtureHost::kStore, "GET", "/dropped", FixtureFault::drop());
  HTTPScriptedResponse huge = HTTPScriptedResponse::text(200, {});
  huge.generatedLength = KSMaximumResponseBodyLength + 1;
  server->route(FixtureHost::kStore, "GET", "/huge", huge);

  {
    SCOPED_TRACE("cancelled, twice");
    auto request = std::make_shared<KSURLConnectionRequest>(storeProperties("https://store.lumora.test/slow"));
    auto delegate = std::make_shared<RecordingStoreDelegate>();
    request->setDelegate(delegate);
    ASSERT_TRUE(request->start());
    EXPECT_FALSE(request->start()); // running already
    EXPECT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
    request->cancel();
    request->cancel();
    EXPECT_TRUE(runUntil([&] { return delegate->outcomes() > 0; }, 0));
    advance(60);
    waitForOtherThreads();
    EXPECT_EQ(delegate->failures, 1);
    EXPECT_EQ(delegate->finishes, 0);
    EXPECT_EQ(delegate->error->code(), NSURLErrorCancelled);
  }
  {
    SCOPED_TRACE("dropped by the server");
    auto d = send(storeProperties("https://store.lumora.test/dropped"));
    EXPECT_EQ(d->failures, 1);
    EXPECT_EQ(d->outcomes(), 1);
  }
  {
    SCOPED_TRACE("past the answer cap");
    auto d = send(storeProperties("https://store.lumora.test/huge"));
    ASSERT_EQ(d->failures, 1);
    EXPECT_EQ(d->error->code(), NSURLErrorDataLengthExceedsMaximum);
    EXPECT_EQ(d->outcomes(), 1);
  }
  {
    SCOPED_TRACE("the caller lets go after starting");
    auto delegate = std::make_shared<RecordingStoreDelegate>();
    std::weak_ptr<KSURLConnectionRequest> weak;
    {
      auto request = std::make_shared<KSURLConnectionRequest>(storeProperties("https://store.lumora.test/echo"));
      request->setDelegate(delegate);
      weak = request;
      ASSERT_TRUE(request->start());
    }
    EXPECT_TRUE(runUntil([&] { return delegate->outcomes() > 0; }, 0));
    EXPECT_EQ(delegate->finishes, 1);
    EXPECT_TRUE(runUntil([&] { return weak.expired(); }, 0));
  }
  {
    SCOPED_TRACE("response block");
    auto request = std::make_shared<KSURLConnectionRequest>(storeProperties("https://store.lumora.test/echo"));
    std::atomic<int> calls = 0;
    std::atomic<qint64> status = 0;
    ASSERT_TRUE(request->startWithConnectionResponseBlock([&](const KSURLConnectionResponsePtr &r, const NSErrorPtr &) {
      status = r ? r->statusCode() : -1;
      ++calls;
    }));
    EXPECT_TRUE(runUntil([&] { return calls > 0; }, 0));
    waitForOtherThreads();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, 200);
  }
}

// A post that reached the server and lost its answer is sent once per attempt the caller allows,
// never again on its own.
TEST_F(StoreTest, ADroppedPostIsSentOncePerAllowedAttempt) {
  server->route(FixtureHost::kStore, "POST", "/reply", [](const FixtureRequest &, FixtureScenario &) {
    HTTPScriptedResponse r;
    r.dropConnection = true;
    return r;
  });
  for (int retries : {0, 2}) {
    SCOPED_TRACE(retries);
    server->clearRequests();
    auto p = storeProperties(QStringLiteral("https://store.lumora.test/reply"));
    p.setHTTPMethod(QStringLiteral("POST"));
    p.setHTTPBody("text=hello");
    p.setAllowedRetryCount(retries);
    auto outcome = send(p);
    ASSERT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->error->code(), NSURLErrorNetworkConnectionLost);
    EXPECT_EQ(server->requestCount(), retries + 1);
  }
}

// A redirect that keeps the method and body is followed only on the side of the credential scope
// the request started on; the body never reaches the other side.
TEST_F(StoreTest, RedirectedBodiesStayInTheirScope) {
  const QString store = QStringLiteral("store.lumora.test"), web = QStringLiteral("www.lumora.test"),
                feeds = QStringLiteral("feeds.other.test");
  for (const QString &host : {store, web, feeds}) {
    server->route(host, "*", "/collect", [](const FixtureRequest &r, FixtureScenario &) {
      return HTTPScriptedResponse::text(200, r.method + ' ' + r.body);
    });
    server->route(host, "POST", "/moved", [](const FixtureRequest &r, FixtureScenario &) {
      const QUrlQuery query(r.query);
      return HTTPScriptedResponse::text(query.queryItemValue(QStringLiteral("s")).toInt(), "")
          .withHeader("Location", query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8());
    });
  }
  struct Case {
    const char *name;
    QString url;
    QStringList hosts; // the hosts the requests reached, in order
    QByteArray answer; // empty: the request fails with the redirect error
  } cases[] = {
      {"307 to a foreign host",
       "https://store.lumora.test/moved?s=307&to=" + to("https://feeds.other.test/collect"),
       {store},
       {}},
      {"308 to a foreign host",
       "https://store.lumora.test/moved?s=308&to=" + to("https://feeds.other.test/collect"),
       {store},
       {}},
      {"307 to plain http",
       "https://store.lumora.test/moved?s=307&to=" + to("http://www.lumora.test/collect"),
       {store},
       {}},
      {"307 into the scope",
       "https://feeds.other.test/moved?s=307&to=" + to("https://store.lumora.test/collect"),
       {feeds},
       {}},
      {"307 inside the scope",
       "https://store.lumora.test/moved?s=307&to=" + to("https://www.lumora.test/collect"),
       {store, web},
       "POST password=secret"},
      {"302 drops the body",
       "https://store.lumora.test/moved?s=302&to=" + to("https://feeds.other.test/collect"),
       {store, feeds},
       "GET "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    auto p = storeProperties(c.url);
    p.setHTTPMethod(QStringLiteral("POST"));
    p.setHTTPBody("password=secret");
    auto outcome = send(p);
    QStringList hosts;
    for (const auto &r : server->requests())
      hosts.append(r.host);
    EXPECT_EQ(hosts, c.hosts);
    if (c.answer.isEmpty()) {
      ASSERT_EQ(outcome->failures, 1);
      EXPECT_EQ(outcome->error->domain(), NSURLErrorDomain);
      EXPECT_EQ(outcome->error->code(), NSURLErrorHTTPTooManyRedirects);
    } else {
      ASSERT_EQ(outcome->finishes, 1);
      EXPECT_EQ(outcome->response->bodyData(), c.answer);
    }
  }
}

TEST_F(StoreTest, URLsThatCannotBeLoadedDoNotStart) {
  for (const char *url : {"", "/relative/path", "ftp://store.lumora.test/file", "https://"}) {
    SCOPED_TRACE(url);
    auto request = std::make_shared<KSURLConnectionRequest>(storeProperties(QString::fromLatin1(url)));
    auto delegate = std::make_shared<RecordingStoreDelegate>();
    request->setDelegate(delegate);
    EXPECT_FALSE(request->start());
    waitForOtherThreads();
    EXPECT_EQ(delegate->outcomes(), 0);
  }
}

TEST_F(StoreTest, DescriptionHidesCredentialsAndBodies) {
  auto p = storeProperties(QStringLiteral("https://store.lumora.test/echo?token=0aff"));
  p.setValueForHTTPHeaderField(QStringLiteral("Bearer s3cret"), QStringLiteral("Authorization"));
  p.setValueForHTTPHeaderField(QStringLiteral("qxauth=c00kie"), QStringLiteral("Cookie"));
  p.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  p.setHTTPMethod(QStringLiteral("POST"));
  p.setHTTPBody("password=hunter2");
  const QString text = p.description();
  for (const char *secret : {"s3cret", "c00kie", "hunter2", "0aff"})
    EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret << " in " << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("POST")));
  EXPECT_TRUE(text.contains(QLatin1String("store.lumora.test/echo")));
  EXPECT_TRUE(text.contains(QLatin1String("application/json")));
}

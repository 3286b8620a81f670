#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSDataCompression.h"
#include "Foundation/NSHTTPCookieStorage.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSURLSession.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <atomic>
#include <set>

using namespace lumora::test;

namespace {

// Records what a connection tells its delegate, and on which thread.
struct RecordingDelegate final : NSURLConnectionDelegate {
  std::mutex mutex;
  NSURLResponsePtr response;
  QByteArray data;
  NSErrorPtr error;
  std::atomic<bool> finished{false};
  std::vector<NSURL> redirectsOffered;
  bool stopRedirects = false;
  std::function<NSURLRequest(const NSURLRequest &)> rewriteRedirect;
  std::set<NSThread *> threads;

  void seen() { threads.insert(NSThread::currentThread().get()); }
  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &, const NSURLRequest &request,
                                              const NSURLResponsePtr &) override {
    seen();
    redirectsOffered.push_back(request.URL());
    if (stopRedirects) return std::nullopt;
    return rewriteRedirect ? rewriteRedirect(request) : request;
  }
  void didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &r) override {
    seen();
    response = r;
  }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &d) override {
    seen();
    data += d;
  }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override {
    seen();
    finished = true;
  }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) override {
    seen();
    error = e;
    finished = true;
  }
  NSHTTPURLResponsePtr http() const { return std::dynamic_pointer_cast<NSHTTPURLResponse>(response); }
};

} // namespace

class URLLoadingTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSHTTPCookieStorage::sharedHTTPCookieStorage().removeAllCookies();
    platform::setNetworkStatus(1);
  }
  NSURL url(const QString &path) const { return NSURL::URLWithString(server.urlString(path)); }
  // A data task of a session on the main queue, run to its end.
  bool runDataTask(const NSURLSessionPtr &session, const NSURLRequest &request, QByteArray *body, NSErrorPtr *error) {
    bool done = false;
    auto task =
        session->dataTaskWithRequest(request, [&](const QByteArray &d, const NSURLResponsePtr &, const NSErrorPtr &e) {
          *body = d;
          *error = e;
          done = true;
        });
    task->resume();
    return runUntil([&] { return done; }, 0);
  }
  LoopbackHTTPServer server;
};

// The wait of a background operation: the request starts on a worker, which runs its loop in
// one-second slices until the delegate has heard the end.
TEST_F(URLLoadingTest, CallbacksArriveOnTheStartingThreadsLoop) {
  server.on("GET", "/feed",
            HTTPScriptedResponse::text(200, "hello", "Text/HTML; charset=UTF-8").withHeader("X-Course", "42"));
  auto delegate = std::make_shared<RecordingDelegate>();
  std::atomic<NSThread *> worker{nullptr};
  std::atomic<bool> done{false};
  NSThread::detachNewThreadWithBlock([&] {
    worker = NSThread::currentThread().get();
    auto keepAlive = NSTimer::scheduledTimerWithTimeInterval(1, true, [](const NSTimerPtr &) {});
    auto connection = NSURLConnection::connectionWithRequest(NSURLRequest(url("/feed")), delegate);
    while (!delegate->finished)
      NSRunLoop::currentRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(1));
    keepAlive->invalidate();
    done = true;
  });
  ASSERT_TRUE(runUntil([&] { return done.load(); }));
  EXPECT_EQ(delegate->threads, (std::set<NSThread *>{worker.load()}));
  EXPECT_EQ(delegate->error, nullptr);
  EXPECT_EQ(delegate->data, "hello");
  auto http = delegate->http();
  ASSERT_TRUE(http);
  EXPECT_EQ(http->statusCode(), 200);
  EXPECT_EQ(http->MIMEType(), "text/html");
  EXPECT_EQ(http->textEncodingName(), "utf-8");
  EXPECT_EQ(http->expectedContentLength(), 5);
  EXPECT_EQ(http->valueForHTTPHeaderField("x-COURSE"), "42");
  EXPECT_EQ(http->URL(), url("/feed"));
}

TEST_F(URLLoadingTest, RedirectsCanBeFollowedOrStopped) {
  server.on("POST", "/old", HTTPScriptedResponse::text(303, "").withHeader("Location", "/new"));
  server.on("GET", "/new", HTTPScriptedResponse::text(200, "moved here"));
  struct Case {
    bool stop;
    int status;
    QByteArray body;
  } cases[] = {{false, 200, "moved here"}, {true, 303, ""}};
  for (const auto &c : cases) {
    server.clearRequests();
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->stopRedirects = c.stop;
    NSMutableURLRequest request(url("/old"));
    request.setHTTPMethod("post");
    request.setHTTPBody("a=1");
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
    EXPECT_EQ(delegate->redirectsOffered, std::vector<NSURL>{url("/new")});
    ASSERT_TRUE(delegate->http());
    EXPECT_EQ(delegate->http()->statusCode(), c.status);
    EXPECT_EQ(delegate->data, c.body);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), c.stop ? 1u : 2u);
    if (!c.stop) {
      EXPECT_EQ(requests[1].method, "GET"); // a 303 turns the POST into a GET
    }
  }
}

TEST_F(URLLoadingTest, FailuresAreReportedNeverHung) {
  server.on("GET", "/slow", [] {
    auto r = HTTPScriptedResponse::text(200, "late");
    r.delay = 30;
    return r;
  }());
  server.on("GET", "/drop", [] {
    HTTPScriptedResponse r;
    r.dropConnection = true;
    return r;
  }());
  server.on("GET", "/cut", [] {
    auto r = HTTPScriptedResponse::text(200, QByteArray(1000, 'x'));
    r.truncateBodyAt = 10;
    return r;
  }());
  // Qt decodes this itself: a body that does not decode is no answer.
  server.on("GET", "/garbled",
            HTTPScriptedResponse::text(200, "not gzip at all, not gzip at all").withHeader("Content-Encoding", "gzip"));
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const NSURL refused = NSURL::URLWithString(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
  closed.close();

  // What the screens show: plain words for the network's failures, never the transport's own.
  const QString unreachable = QStringLiteral("The server cannot be reached. Try again later.");
  struct Case {
    NSURL url;
    double timeout;
    NSInteger code;
    QString description; // empty: any
  } cases[] = {{url("/slow"), 5, NSURLErrorTimedOut, "The server took too long to answer. Try again later."},
               {url("/drop"), 60, NSURLErrorNetworkConnectionLost, unreachable},
               {url("/cut"), 60, NSURLErrorNetworkConnectionLost, unreachable},
               {url("/garbled"), 60, NSURLErrorCannotDecodeContentData, {}},
               {refused, 60, NSURLErrorCannotConnectToHost, unreachable}};
  for (const auto &c : cases) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(
        NSURLRequest(c.url, NSURLRequestUseProtocolCachePolicy, c.timeout), delegate);
    const double started = NSClock::now();
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 1, 100)) << c.url.absoluteString().toStdString();
    ASSERT_TRUE(delegate->error) << c.url.absoluteString().toStdString();
    EXPECT_EQ(delegate->error->domain(), NSURLErrorDomain);
    EXPECT_EQ(delegate->error->code(), c.code) << c.url.absoluteString().toStdString();
    if (c.code == NSURLErrorTimedOut) {
      EXPECT_NEAR(NSClock::now() - started, 5, 1.01);
    }
    if (!c.description.isEmpty()) {
      EXPECT_EQ(delegate->error->localizedDescription(), c.description);
    }
  }

  // Offline: not even tried.
  platform::setNetworkStatus(0);
  auto offline = std::make_shared<RecordingDelegate>();
  auto connection = NSURLConnection::connectionWithRequest(NSURLRequest(url("/drop")), offline);
  ASSERT_TRUE(runUntil([&] { return offline->finished.load(); }, 0));
  EXPECT_EQ(offline->error->code(), NSURLErrorNotConnectedToInternet);
  EXPECT_EQ(offline->error->localizedDescription(),
            QStringLiteral("You are offline. Connect to the Internet and try again."));
}

// A server that acted on a request and then closed the connection gets it once: the drop is the
// caller's to hear, whatever the method, the body and the way it is given.
TEST_F(URLLoadingTest, ARequestDroppedAfterItWasSentIsNotSentAgain) {
  server.onHandler("*", "/acts", [](const HTTPRequestRecord &) {
    HTTPScriptedResponse r;
    r.dropConnection = true;
    return r;
  });
  struct Case {
    const char *method;
    QByteArray body;
    bool stream;
  } cases[] = {
      {"POST", "reply=hello", false},
      {"PUT", "{\"title\":\"x\"}", false},
      {"PATCH", "a=1", false},
      {"DELETE", "", false},
      {"GET", "", false},
      {"POST", "streamed", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.stream ? " stream" : ""));
    server.clearRequests();
    NSMutableURLRequest request(url("/acts"));
    request.setHTTPMethod(QString::fromLatin1(c.method));
    if (c.stream) {
      auto stream = std::make_shared<QBuffer>();
      stream->setData(c.body);
      request.setHTTPBodyStream(stream);
    } else {
      request.setHTTPBody(c.body);
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
    waitForOtherThreads();
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code(), NSURLErrorNetworkConnectionLost);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].body, c.body);
  }
}

// A server may close a kept-alive connection just as a request goes out on it. A request without
// a body that was never answered there goes once more, on a fresh connection; a body that may have
// reached the server is never sent again, and a fresh connection's drop is the caller's to hear.
TEST_F(URLLoadingTest, ARequestOnAConnectionTheServerClosedGoesOnceMoreOnAFreshOne) {
  struct Case {
    const char *method;
    const char *path;
    QByteArray body;
    bool stream;
    std::vector<bool> reused; // of each copy the server saw: it came on a kept-alive connection
    NSInteger error;          // 0: answered
  } cases[] = {
      {"GET", "/stale", "", false, {true, false}, 0},
      {"DELETE", "/stale", "", false, {true, false}, 0},
      {"GET", "/gone", "", false, {true, false}, NSURLErrorNetworkConnectionLost}, // once more, not twice
      {"POST", "/stale", "reply=hello", false, {true}, NSURLErrorNetworkConnectionLost},
      {"PUT", "/stale", "streamed", true, {true}, NSURLErrorNetworkConnectionLost},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + ' ' + c.path + (c.stream ? " stream" : ""));
    // A server of its own: one connection, kept alive by a first request.
    LoopbackHTTPServer keeper;
    keeper.on("GET", "/open", HTTPScriptedResponse::text(200, "open"));
    // Closed as the request came: what a server's idle time-out does to the next request.
    keeper.onHandler("*", "/stale", [](const HTTPRequestRecord &r) {
      if (r.earlierOnConnection == 0) return HTTPScriptedResponse::text(200, "fresh");
      HTTPScriptedResponse dropped;
      dropped.dropConnection = true;
      return dropped;
    });
    keeper.onHandler("*", "/gone", [](const HTTPRequestRecord &) {
      HTTPScriptedResponse dropped;
      dropped.dropConnection = true;
      return dropped;
    });
    auto opener = std::make_shared<RecordingDelegate>();
    auto first =
        NSURLConnection::connectionWithRequest(NSURLRequest(NSURL::URLWithString(keeper.urlString("/open"))), opener);
    ASSERT_TRUE(runUntil([&] { return opener->finished.load(); }, 0));
    ASSERT_EQ(opener->data, "open");
    keeper.clearRequests();

    NSMutableURLRequest request(NSURL::URLWithString(keeper.urlString(QString::fromLatin1(c.path))));
    request.setHTTPMethod(QString::fromLatin1(c.method));
    if (c.stream) {
      auto stream = std::make_shared<QBuffer>();
      stream->setData(c.body);
      request.setHTTPBodyStream(stream);
    } else {
      request.setHTTPBody(c.body);
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
    waitForOtherThreads();
    if (c.error) {
      ASSERT_TRUE(delegate->error);
      EXPECT_EQ(delegate->error->code(), c.error);
    } else {
      EXPECT_FALSE(delegate->error) << qPrintable(delegate->error->localizedDescription());
      EXPECT_EQ(delegate->data, "fresh");
    }
    std::vector<bool> reused;
    for (const auto &r : keeper.requests()) {
      EXPECT_EQ(r.method, c.method);
      EXPECT_EQ(r.body, c.body);
      reused.push_back(r.earlierOnConnection > 0);
    }
    EXPECT_EQ(reused, c.reused);
  }
}

// A kept-alive connection quiet for half a minute is not used again: its server may be closing it
// just then, and a body that went out on it could not be sent again.
TEST_F(URLLoadingTest, AConnectionQuietForHalfAMinuteIsNotUsedAgain) {
  server.on("GET", "/open", HTTPScriptedResponse::text(200, "open"));
  server.on("POST", "/acts", HTTPScriptedResponse::text(200, "done"));
  const struct {
    double quiet;
    bool reused;
  } cases[] = {{29, true}, {31, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.quiet);
    auto opener = std::make_shared<RecordingDelegate>();
    auto first = NSURLConnection::connectionWithRequest(NSURLRequest(url("/open")), opener);
    ASSERT_TRUE(runUntil([&] { return opener->finished.load(); }, 0));
    waitForOtherThreads(); // the finished load lets go of its reply
    advance(c.quiet);
    server.clearRequests();
    NSMutableURLRequest request(url("/acts"));
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setHTTPBody("reply=hello");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
    EXPECT_EQ(delegate->data, "done");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].earlierOnConnection > 0, c.reused);
  }
}

TEST_F(URLLoadingTest, CancelStopsTheDelegateAndSynchronousSendsWait) {
  server.on("GET", "/slow", [] {
    auto r = HTTPScriptedResponse::text(200, "late");
    r.delay = 10;
    return r;
  }());
  auto delegate = std::make_shared<RecordingDelegate>();
  auto connection = NSURLConnection::connectionWithRequest(NSURLRequest(url("/slow")), delegate);
  ASSERT_TRUE(runUntil([&] { return server.pendingCount() == 1; }, 0));
  connection->cancel();
  advance(20);
  for (int i = 0; i < 3; ++i)
    waitForOtherThreads();
  EXPECT_FALSE(delegate->finished.load());
  EXPECT_FALSE(delegate->response);

  server.on("GET", "/plain", HTTPScriptedResponse::text(200, "sync body"));
  NSURLResponsePtr response;
  NSErrorPtr error;
  const QByteArray body = NSURLConnection::sendSynchronousRequest(NSURLRequest(url("/plain")), &response, &error);
  EXPECT_EQ(body, "sync body");
  EXPECT_EQ(error, nullptr);
  ASSERT_TRUE(response);

  // A synchronous send that times out, from a worker while the test steps the clock. The time-out
  // counts from the send, so the clock moves only once the request is out: stepped before, the
  // steps run out while a slow worker has not sent yet. The answer never comes within them.
  server.on("GET", "/silent", [] {
    auto r = HTTPScriptedResponse::text(200, "never");
    r.delay = 1000;
    return r;
  }());
  auto code = std::make_shared<std::atomic<NSInteger>>(0); // the worker may outlive a failed wait
  const NSURLRequest silent(url("/silent"), NSURLRequestUseProtocolCachePolicy, 3);
  NSThread::detachNewThreadWithBlock([code, silent] {
    NSErrorPtr e;
    NSURLResponsePtr r;
    (void)NSURLConnection::sendSynchronousRequest(silent, &r, &e);
    *code = e ? e->code() : 1;
  });
  ASSERT_TRUE(runUntil([&] { return server.pendingCount() == 1; }, 0));
  ASSERT_TRUE(runUntil([&] { return code->load() != 0; }, 1, 20));
  EXPECT_EQ(code->load(), NSURLErrorTimedOut);
}

// A HEAD answer announces the length of a body it does not carry: the load ends with the headers.
TEST_F(URLLoadingTest, HeadEndsWithTheHeaders) {
  server.on("HEAD", "/dated",
            HTTPScriptedResponse::text(200, "a body of some length")
                .withHeader("Last-Modified", "Sat, 01 Mar 2014 10:00:00 GMT"));
  std::atomic<int> done{0};
  QString lastModified;
  NSThread::detachNewThreadWithBlock([&] {
    NSMutableURLRequest request(url("/dated"));
    request.setHTTPMethod(QStringLiteral("HEAD"));
    NSErrorPtr e;
    NSURLResponsePtr r;
    const QByteArray b = NSURLConnection::sendSynchronousRequest(request, &r, &e);
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(r))
      lastModified = http->valueForHTTPHeaderField(QStringLiteral("Last-Modified"));
    done = e ? 2 : (b.isEmpty() ? 1 : 3);
  });
  ASSERT_TRUE(runUntil([&] { return done.load() != 0; }, 0));
  EXPECT_EQ(done.load(), 1);
  EXPECT_EQ(lastModified, "Sat, 01 Mar 2014 10:00:00 GMT");
}

TEST_F(URLLoadingTest, CookiesAreStoredAndSentTogether) {
  server.on("GET", "/login",
            HTTPScriptedResponse::text(200, "ok")
                .withHeader("Set-Cookie", "qxauth=abc; Path=/")
                .withHeader("Set-Cookie", "lang=en; Path=/"));
  server.on("GET", "/me", HTTPScriptedResponse::text(200, "me"));
  auto &storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  auto login = std::make_shared<RecordingDelegate>();
  auto c1 = NSURLConnection::connectionWithRequest(NSURLRequest(url("/login")), login);
  ASSERT_TRUE(runUntil([&] { return login->finished.load(); }, 0));
  EXPECT_EQ(storage.cookiesForURL(url("/me")).size(), 2u);

  auto me = std::make_shared<RecordingDelegate>();
  auto c2 = NSURLConnection::connectionWithRequest(NSURLRequest(url("/me")), me);
  ASSERT_TRUE(runUntil([&] { return me->finished.load(); }, 0));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const QByteArray cookie = requests[1].header("Cookie");
  EXPECT_TRUE(cookie == "qxauth=abc; lang=en" || cookie == "lang=en; qxauth=abc") << cookie.toStdString();

  storage.deleteCookiesNamed("qxauth");
  const auto left = storage.cookies();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->name(), "lang");
  EXPECT_EQ(NSHTTPCookie::requestHeaderFieldsWithCookies(left),
            (QList<QPair<QString, QString>>{{"Cookie", "lang=en"}}));
  EXPECT_EQ(NSHTTPCookie::cookieWithProperties({{NSHTTPCookieName, "a"}, {NSHTTPCookieValue, "b"}}), nullptr);
}

TEST_F(URLLoadingTest, SessionTasksCompleteOnTheDelegateQueue) {
  server.on("GET", "/data", HTTPScriptedResponse::text(200, "payload"));
  server.on("GET", "/slow", [] {
    auto r = HTTPScriptedResponse::text(200, "late");
    r.delay = 10;
    return r;
  }());
  auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                        NSOperationQueue::mainQueue());
  QByteArray data;
  bool dataDone = false;
  auto dataTask =
      session->dataTaskWithURL(url("/data"), [&](const QByteArray &d, const NSURLResponsePtr &, const NSErrorPtr &e) {
        EXPECT_TRUE(NSThread::isMainThread());
        EXPECT_EQ(e, nullptr);
        data = d;
        dataDone = true;
      });
  EXPECT_EQ(dataTask->state(), NSURLSessionTaskStateSuspended);
  waitForOtherThreads();
  EXPECT_EQ(server.requestCount(), 0); // not before resume
  dataTask->resume();
  ASSERT_TRUE(runUntil([&] { return dataDone; }, 0));
  EXPECT_EQ(data, "payload");
  EXPECT_EQ(dataTask->state(), NSURLSessionTaskStateCompleted);

  QByteArray downloaded;
  QString location;
  auto download = session->downloadTaskWithRequest(
      NSURLRequest(url("/data")), [&](const QString &file, const NSURLResponsePtr &, const NSErrorPtr &) {
        location = file;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) downloaded = f.readAll();
      });
  download->resume();
  ASSERT_TRUE(runUntil([&] { return !location.isEmpty(); }, 0));
  EXPECT_EQ(downloaded, "payload");
  EXPECT_FALSE(QFile::exists(location)); // removed once the handler returned

  NSErrorPtr cancelError;
  auto slow = session->dataTaskWithURL(
      url("/slow"), [&](const QByteArray &, const NSURLResponsePtr &, const NSErrorPtr &e) { cancelError = e; });
  slow->resume();
  ASSERT_TRUE(runUntil([&] { return server.pendingCount() == 1; }, 0));
  slow->cancel();
  ASSERT_TRUE(runUntil([&] { return cancelError != nullptr; }, 0));
  EXPECT_EQ(cancelError->code(), NSURLErrorCancelled);
}

TEST_F(URLLoadingTest, BodyStreamsAndTheApplicationProxy) {
  server.setFallback([](const HTTPRequestRecord &) { return HTTPScriptedResponse::text(200, "proxied"); });
  auto stream = std::make_shared<QBuffer>();
  stream->setData("streamed body");
  NSMutableURLRequest request(NSURL::URLWithString("http://courses.example.com/feed?id=7"));
  request.setHTTPMethod("PUT");
  request.setHTTPBodyStream(stream);
  request.setValueForHTTPHeaderField("text/plain", "Content-Type");
  // A named host answered by the loopback server standing in as the proxy.
  platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), server.port());
  auto delegate = std::make_shared<RecordingDelegate>();
  auto connection = NSURLConnection::connectionWithRequest(request, delegate);
  ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
  platform::setURLLoadingProxy(QString(), 0);
  EXPECT_EQ(delegate->error, nullptr);
  EXPECT_EQ(delegate->data, "proxied");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "http://courses.example.com/feed?id=7");
  EXPECT_EQ(requests[0].header("Host"), "courses.example.com");
  EXPECT_EQ(requests[0].body, "streamed body");
}

namespace {

QByteArray digest(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

HTTPScriptedResponse generated(long long length, bool closeDelimited = false) {
  HTTPScriptedResponse r;
  r.generatedLength = length;
  r.closeDelimited = closeDelimited;
  return r;
}

} // namespace

// Bodies far past the limit end the load early with an error, whether their length is announced
// or only found out; the server sees the transfer stop. The server holds the large bodies a few
// limits in: loopback's socket buffers (tens of MiB with autotuning) can take a whole body before
// a slow client reads up to its limit, so how much the server wrote shows nothing. A held body
// ends only when the client closes its connection.
TEST_F(URLLoadingTest, BufferedBodiesStopAtTheirLimit) {
  constexpr long long kLimit = 1 << 20, kHuge = 16 << 20;
  auto held = [](HTTPScriptedResponse r) {
    r.holdBodyAt = 4 * kLimit;
    return r;
  };
  server.on("GET", "/exact", generated(kLimit, true));
  server.on("GET", "/announced", held(generated(kHuge)));
  server.on("GET", "/unannounced", held(generated(kHuge, true)));
  const long long savedLimit = NSURLConnection::maximumBufferedBodyLength();
  NSURLConnection::setMaximumBufferedBodyLength(kLimit);
  auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
  configuration.maximumBufferedBodyLength = kLimit;
  auto session = NSURLSession::sessionWithConfiguration(configuration, NSOperationQueue::mainQueue());

  for (const char *path : {"/exact", "/announced", "/unannounced"}) {
    const bool fits = QByteArray(path) == "/exact";
    for (const bool viaSession : {false, true}) {
      SCOPED_TRACE(std::string(path) + (viaSession ? " session" : " connection"));
      QByteArray body;
      NSErrorPtr error;
      if (viaSession) {
        ASSERT_TRUE(runDataTask(session, NSURLRequest(url(path)), &body, &error));
      } else {
        NSURLResponsePtr response;
        body = NSURLConnection::sendSynchronousRequest(NSURLRequest(url(path)), &response, &error);
      }
      // Never released: a held body's answer ends when its connection closes.
      ASSERT_TRUE(runUntil([&] { return server.pendingCount() == 0; }, 0));
      if (fits) {
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(digest(body), digest(generatedBody(0, kLimit)));
        continue;
      }
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain(), NSURLErrorDomain);
      EXPECT_EQ(error->code(), NSURLErrorDataLengthExceedsMaximum);
      EXPECT_TRUE(body.isEmpty());
    }
  }
  NSURLConnection::setMaximumBufferedBodyLength(savedLimit);
}

// A download's bytes are in its file while the rest of the body is still to come.
TEST_F(URLLoadingTest, DownloadsGrowTheirFileAsDataArrives) {
  constexpr long long kHold = 4 << 20, kLength = 12 << 20;
  auto held = generated(kLength);
  held.holdBodyAt = kHold;
  server.on("GET", "/big", held);
  const auto partialSize = [] {
    const auto files = QDir(NSTemporaryDirectory()).entryInfoList({QStringLiteral("CFNetworkDownload_*")}, QDir::Files);
    return files.size() == 1 ? files.first().size() : -1;
  };
  auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                        NSOperationQueue::mainQueue());
  QString location;
  QByteArray fileDigest;
  NSErrorPtr error;
  auto task = session->downloadTaskWithRequest(NSURLRequest(url("/big")),
                                               [&](const QString &file, const NSURLResponsePtr &, const NSErrorPtr &e) {
                                                 error = e;
                                                 QFile f(file);
                                                 if (f.open(QIODevice::ReadOnly)) fileDigest = digest(f.readAll());
                                                 location = file;
                                               });
  task->resume();
  ASSERT_TRUE(runUntil([&] { return partialSize() == kHold; }, 0)) << partialSize();
  EXPECT_TRUE(location.isEmpty());
  server.releaseHeldBodies();
  ASSERT_TRUE(runUntil([&] { return !location.isEmpty() || error; }, 0));
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(fileDigest, digest(generatedBody(0, kLength)));
  EXPECT_EQ(task->countOfBytesReceived(), kLength);
  EXPECT_FALSE(QFile::exists(location));

  // A cancelled download leaves no partial file behind.
  server.clearRequests();
  NSErrorPtr cancelled;
  auto dropped =
      session->downloadTaskWithRequest(NSURLRequest(url("/big")), [&](const QString &, const NSURLResponsePtr &,
                                                                      const NSErrorPtr &e) { cancelled = e; });
  dropped->resume();
  ASSERT_TRUE(runUntil([&] { return partialSize() == kHold; }, 0)) << partialSize();
  dropped->cancel();
  ASSERT_TRUE(runUntil([&] { return cancelled && partialSize() == -1; }, 0));
  EXPECT_EQ(cancelled->code(), NSURLErrorCancelled);
  server.releaseHeldBodies();
}

namespace {

// Takes the body in the pieces the URL loading holds it in, as a file writer does.
struct PieceDelegate final : NSURLConnectionDelegate {
  QByteArray data;
  int pieces = 0;
  bool joined = false; // a didReceiveData came in place of the pieces
  NSErrorPtr error;
  bool finished = false;
  bool takesDataPieces() const override { return true; }
  void didReceiveDataPieces(const NSURLConnectionPtr &, const QList<QByteArray> &received) override {
    for (const QByteArray &piece : received) {
      data += piece;
      ++pieces;
    }
  }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &) override { joined = true; }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override { finished = true; }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) override {
    error = e;
    finished = true;
  }
};

} // namespace

// However a body arrives (with a length, up to the close, encoded and decoded by Qt), a delegate
// hears all of it in order, whether it takes pieces or one block at a time.
TEST_F(URLLoadingTest, BodiesArriveWholeInPiecesOrJoined) {
  constexpr long long kLength = 3 << 20;
  const QByteArray body = generatedBody(0, kLength);
  server.on("GET", "/counted", generated(kLength));
  server.on("GET", "/closed", generated(kLength, true));
  server.on("GET", "/encoded",
            HTTPScriptedResponse::text(200, *NSDataCompression::gzip(body), "application/octet-stream")
                .withHeader("Content-Encoding", "gzip"));
  for (const char *path : {"/counted", "/closed", "/encoded"}) {
    SCOPED_TRACE(path);
    auto pieces = std::make_shared<PieceDelegate>();
    auto joined = std::make_shared<RecordingDelegate>();
    auto first = NSURLConnection::connectionWithRequest(NSURLRequest(url(path)), pieces);
    auto second = NSURLConnection::connectionWithRequest(NSURLRequest(url(path)), joined);
    ASSERT_TRUE(runUntil([&] { return pieces->finished && joined->finished.load(); }, 0));
    EXPECT_EQ(pieces->error, nullptr);
    EXPECT_FALSE(pieces->joined);
    EXPECT_EQ(digest(pieces->data), digest(body));
    if (QByteArray(path) != "/encoded") {
      EXPECT_GT(pieces->pieces, 1) << "a body as sent comes in Qt's pieces";
    }
    EXPECT_EQ(joined->error, nullptr);
    EXPECT_EQ(digest(joined->data), digest(body));
  }
}

// Each hop is checked as the first request is; credentials the caller set stay with their origin.
TEST_F(URLLoadingTest, RedirectsArePolicedAtEveryHop) {
  LoopbackHTTPServer other; // another port: another origin
  LoopbackHTTPServer secure(LoopbackHTTPServer::Scheme::HTTPS);
  platform::addTrustedCertificateAuthority(LoopbackHTTPServer::certificate());
  for (LoopbackHTTPServer *s : {&server, &other, &secure})
    s->on("GET", "/end", HTTPScriptedResponse::text(200, "arrived"));
  const auto redirect = [](const QString &to) {
    return HTTPScriptedResponse::text(302, "").withHeader("Location", to.toUtf8());
  };
  server.on("GET", "/same", redirect("/end"));
  server.on("GET", "/cross", redirect(other.urlString("/end")));
  server.on("GET", "/up", redirect(secure.urlString("/end")));
  server.on("GET", "/file", redirect("file:///etc/hostname"));
  server.on("GET", "/ftp", redirect("ftp://127.0.0.1/end"));
  secure.on("GET", "/same", redirect("/end"));
  secure.on("GET", "/down", redirect(server.urlString("/end")));
  auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                        NSOperationQueue::mainQueue());

  struct Case {
    NSURL from;
    LoopbackHTTPServer *target; // null: no second request is made
    bool credentialsKept;
    NSInteger code;
  } cases[] = {
      {url("/same"), &server, true, 0},
      {url("/cross"), &other, false, 0},
      {url("/up"), &secure, false, 0},
      {NSURL::URLWithString(secure.urlString("/same")), &secure, true, 0},
      {NSURL::URLWithString(secure.urlString("/down")), nullptr, false,
       NSURLErrorAppTransportSecurityRequiresSecureConnection},
      {url("/file"), nullptr, false, NSURLErrorUnsupportedURL},
      {url("/ftp"), nullptr, false, NSURLErrorUnsupportedURL},
  };
  for (const auto &c : cases) {
    for (const bool viaSession : {false, true}) {
      SCOPED_TRACE(c.from.absoluteString().toStdString() + (viaSession ? " session" : " connection"));
      for (LoopbackHTTPServer *s : {&server, &other, &secure})
        s->clearRequests();
      NSMutableURLRequest request(c.from);
      request.setValueForHTTPHeaderField("Bearer t0ken", "Authorization");
      request.setValueForHTTPHeaderField("session=s3cret", "Cookie");
      request.setValueForHTTPHeaderField("7", "X-Course");
      QByteArray body;
      NSErrorPtr error;
      if (viaSession) {
        ASSERT_TRUE(runDataTask(session, request, &body, &error));
      } else {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto connection = NSURLConnection::connectionWithRequest(request, delegate);
        ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
        body = delegate->data;
        error = delegate->error;
      }
      if (c.code) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
      } else {
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(body, "arrived");
      }
      ASSERT_EQ(server.requestCount() + other.requestCount() + secure.requestCount(), c.target ? 2 : 1);
      if (!c.target) continue;
      const HTTPRequestRecord hop = c.target->requests().back();
      EXPECT_EQ(hop.path, "/end");
      EXPECT_EQ(hop.header("X-Course"), "7");
      EXPECT_EQ(hop.header("Authorization"), c.credentialsKept ? "Bearer t0ken" : "");
      EXPECT_EQ(hop.header("Cookie"), c.credentialsKept ? "session=s3cret" : "");
    }
  }

  // The delegate's hook sees each hop: it may carry its own credential over, but not go back to
  // plain http.
  auto delegate = std::make_shared<RecordingDelegate>();
  delegate->rewriteRedirect = [](const NSURLRequest &proposed) {
    NSMutableURLRequest r(proposed);
    r.setValueForHTTPHeaderField("Bearer other", "Authorization");
    return r;
  };
  other.clearRequests();
  auto connection = NSURLConnection::connectionWithRequest(NSURLRequest(url("/cross")), delegate);
  ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
  EXPECT_EQ(delegate->error, nullptr);
  ASSERT_EQ(other.requestCount(), 1);
  EXPECT_EQ(other.requests()[0].header("Authorization"), "Bearer other");

  auto downgrade = std::make_shared<RecordingDelegate>();
  const NSURL plain = url("/end");
  downgrade->rewriteRedirect = [&](const NSURLRequest &proposed) {
    NSMutableURLRequest r(proposed);
    r.setURL(plain);
    return r;
  };
  server.clearRequests();
  connection =
      NSURLConnection::connectionWithRequest(NSURLRequest(NSURL::URLWithString(secure.urlString("/same"))), downgrade);
  ASSERT_TRUE(runUntil([&] { return downgrade->finished.load(); }, 0));
  ASSERT_TRUE(downgrade->error);
  EXPECT_EQ(downgrade->error->code(), NSURLErrorAppTransportSecurityRequiresSecureConnection);
  EXPECT_EQ(server.requestCount(), 0);
  platform::removeTrustedCertificateAuthorities();
}

TEST_F(URLLoadingTest, TenRedirectsAreFollowedNotEleven) {
  // /hop?n answers with a redirect to /hop?n-1 until n is 0.
  server.onHandler("GET", "/hop", [](const HTTPRequestRecord &r) {
    const int n = r.query.toInt();
    if (n == 0) return HTTPScriptedResponse::text(200, "arrived");
    return HTTPScriptedResponse::text(302, "").withHeader("Location", "/hop?" + QByteArray::number(n - 1));
  });
  for (const auto &[hops, code] :
       std::vector<std::pair<int, NSInteger>>{{10, 0}, {11, NSURLErrorHTTPTooManyRedirects}}) {
    SCOPED_TRACE(hops);
    server.clearRequests();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection =
        NSURLConnection::connectionWithRequest(NSURLRequest(url("/hop?" + QString::number(hops))), delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
    EXPECT_EQ(delegate->error ? delegate->error->code() : 0, code);
    EXPECT_EQ(server.requestCount(), 11);
  }
}

// Error statuses are answers with their body, whichever error Qt raises for them.
TEST_F(URLLoadingTest, ErrorStatusesAreAnswersNotFailures) {
  for (int status : {400, 401, 403, 404, 409, 418, 422, 500, 503}) {
    SCOPED_TRACE(status);
    server.on("GET", "/status", HTTPScriptedResponse::text(status, "why", "text/plain"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(NSURLRequest(url("/status")), delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 0));
    EXPECT_EQ(delegate->error, nullptr);
    ASSERT_TRUE(delegate->http());
    EXPECT_EQ(delegate->http()->statusCode(), status);
    EXPECT_EQ(delegate->data, "why");
  }
}

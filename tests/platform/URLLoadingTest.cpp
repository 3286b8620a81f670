#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSHTTPCookieStorage.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSURLSession.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QBuffer>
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
  std::set<NSThread *> threads;

  void seen() { threads.insert(NSThread::currentThread().get()); }
  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &, const NSURLRequest &request,
                                              const NSURLResponsePtr &) override {
    seen();
    redirectsOffered.push_back(request.URL());
    if (stopRedirects) return std::nullopt;
    return request;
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
    if (!c.stop) EXPECT_EQ(requests[1].method, "GET"); // a 303 turns the POST into a GET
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
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const NSURL refused = NSURL::URLWithString(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
  closed.close();

  struct Case {
    NSURL url;
    double timeout;
    NSInteger code;
  } cases[] = {{url("/slow"), 5, NSURLErrorTimedOut},
               {url("/drop"), 60, NSURLErrorNetworkConnectionLost},
               {url("/cut"), 60, NSURLErrorNetworkConnectionLost},
               {refused, 60, NSURLErrorCannotConnectToHost}};
  for (const auto &c : cases) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(
        NSURLRequest(c.url, NSURLRequestUseProtocolCachePolicy, c.timeout), delegate);
    const double started = NSClock::now();
    ASSERT_TRUE(runUntil([&] { return delegate->finished.load(); }, 1, 100)) << c.url.absoluteString().toStdString();
    ASSERT_TRUE(delegate->error) << c.url.absoluteString().toStdString();
    EXPECT_EQ(delegate->error->domain(), NSURLErrorDomain);
    EXPECT_EQ(delegate->error->code(), c.code) << c.url.absoluteString().toStdString();
    if (c.code == NSURLErrorTimedOut) EXPECT_NEAR(NSClock::now() - started, 5, 1.01);
  }

  // Offline: not even tried.
  platform::setNetworkStatus(0);
  auto offline = std::make_shared<RecordingDelegate>();
  auto connection = NSURLConnection::connectionWithRequest(NSURLRequest(url("/drop")), offline);
  ASSERT_TRUE(runUntil([&] { return offline->finished.load(); }, 0));
  EXPECT_EQ(offline->error->code(), NSURLErrorNotConnectedToInternet);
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

  // A synchronous send that times out, from a worker while the test steps the clock.
  std::atomic<NSInteger> code{0};
  NSThread::detachNewThreadWithBlock([&] {
    NSErrorPtr e;
    NSURLResponsePtr r;
    const QByteArray b = NSURLConnection::sendSynchronousRequest(
        NSURLRequest(url("/slow"), NSURLRequestUseProtocolCachePolicy, 3), &r, &e);
    code = e ? e->code() : 1;
  });
  ASSERT_TRUE(runUntil([&] { return code.load() != 0; }, 1, 20));
  EXPECT_EQ(code.load(), NSURLErrorTimedOut);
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

#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSURLProtocol.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <atomic>

using namespace lumora::test;

namespace {

std::atomic<int> stopCount{0};

// Answers requests for paths under /claimed itself; /claimed/silent never answers.
class CannedProtocol final : public NSURLProtocol {
public:
  using NSURLProtocol::NSURLProtocol;
  static bool canInitWithRequest(const NSURLRequest &request) {
    return request.URL().path().startsWith(QLatin1String("/claimed"));
  }
  static NSURLRequest canonicalRequestForRequest(const NSURLRequest &request) {
    NSMutableURLRequest canonical(request);
    canonical.setValueForHTTPHeaderField(QStringLiteral("yes"), QStringLiteral("X-Canonical"));
    return canonical;
  }
  void startLoading() override {
    if (request().URL().path() == QLatin1String("/claimed/silent")) return;
    auto c = client();
    c->URLProtocolDidReceiveResponse(
        *this, std::make_shared<NSHTTPURLResponse>(request().URL(), 200, QList<QPair<QByteArray, QByteArray>>{}));
    c->URLProtocolDidLoadData(*this, "canned:" + request().valueForHTTPHeaderField("X-Canonical").toUtf8());
    c->URLProtocolDidFinishLoading(*this);
    c->URLProtocolDidLoadData(*this, "after the end"); // ignored
  }
  void stopLoading() override { ++stopCount; }
};

struct Outcome final : NSURLConnectionDelegate {
  NSURLResponsePtr response;
  QByteArray data;
  NSErrorPtr error;
  bool finished = false;
  void didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &r) override { response = r; }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &d) override { data += d; }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override { finished = true; }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) override {
    error = e;
    finished = true;
  }
};

} // namespace

class URLProtocolTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
    stopCount = 0;
    server.on("GET", "/claimed", HTTPScriptedResponse::text(200, "from the network", "text/plain"));
    server.on("GET", "/open", HTTPScriptedResponse::text(200, "from the network", "text/plain"));
  }
  void TearDown() override {
    NSURLProtocol::unregisterClass<CannedProtocol>();
    LumoraTest::TearDown();
  }
  std::shared_ptr<Outcome> load(const QString &path) {
    auto outcome = std::make_shared<Outcome>();
    auto connection =
        NSURLConnection::connectionWithRequest(NSURLRequest(NSURL::URLWithString(server.urlString(path))), outcome);
    EXPECT_TRUE(runUntil([&] { return outcome->finished; }, 0));
    return outcome;
  }
  LoopbackHTTPServer server;
};

TEST_F(URLProtocolTest, AClaimedRequestIsAnsweredByTheProtocolAndNeverReachesTheNetwork) {
  ASSERT_TRUE(NSURLProtocol::registerClass<CannedProtocol>());
  auto claimed = load("/claimed");
  EXPECT_EQ(claimed->error, nullptr);
  EXPECT_EQ(claimed->data, "canned:yes"); // loaded from the canonical request; nothing after the end
  ASSERT_TRUE(claimed->response);
  EXPECT_EQ(stopCount, 1);

  auto open = load("/open");
  EXPECT_EQ(open->data, "from the network");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/open");

  // The whole-body forms load through the same path, on the loading thread.
  NSURLResponsePtr response;
  NSErrorPtr error;
  const QByteArray body = NSURLConnection::sendSynchronousRequest(
      NSURLRequest(NSURL::URLWithString(server.urlString("/claimed"))), &response, &error);
  EXPECT_EQ(body, "canned:yes");
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(server.requests().size(), 1u);

  // Claimed loads do not need the network up.
  platform::setNetworkStatus(0);
  EXPECT_EQ(load("/claimed")->data, "canned:yes");
  platform::setNetworkStatus(1);

  NSURLProtocol::unregisterClass<CannedProtocol>();
  EXPECT_EQ(load("/claimed")->data, "from the network");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(URLProtocolTest, CancelAndTimeOutStopAProtocolThatNeverAnswers) {
  ASSERT_TRUE(NSURLProtocol::registerClass<CannedProtocol>());
  auto outcome = std::make_shared<Outcome>();
  auto connection = NSURLConnection::connectionWithRequest(
      NSURLRequest(NSURL::URLWithString(server.urlString("/claimed/silent"))), outcome);
  NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0));
  connection->cancel();
  EXPECT_EQ(stopCount, 1);
  EXPECT_FALSE(outcome->finished);

  NSMutableURLRequest shortWait(NSURL::URLWithString(server.urlString("/claimed/silent")));
  shortWait.setTimeoutInterval(5);
  auto timedOut = std::make_shared<Outcome>();
  auto second = NSURLConnection::connectionWithRequest(shortWait, timedOut);
  ASSERT_TRUE(runUntil([&] { return timedOut->finished; }, 1));
  ASSERT_TRUE(timedOut->error);
  EXPECT_EQ(timedOut->error->code(), NSURLErrorTimedOut);
  EXPECT_EQ(stopCount, 2);
  EXPECT_TRUE(server.requests().empty());
}

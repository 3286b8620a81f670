#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Network/EDPhonyURLProtocol.h"
#include "SystemConfiguration/SCNetworkReachability.h"

using namespace lumora::test;

class EDPhonyURLProtocolTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
    ASSERT_TRUE(NSURLProtocol::registerClass<EDPhonyURLProtocol>());
  }
  void TearDown() override {
    NSURLProtocol::unregisterClass<EDPhonyURLProtocol>();
    LumoraTest::TearDown();
  }
  struct Outcome {
    QByteArray data;
    NSURLResponsePtr response;
    NSErrorPtr error;
  };
  static Outcome load(const NSURL &url) {
    Outcome outcome;
    outcome.data = NSURLConnection::sendSynchronousRequest(NSURLRequest(url), &outcome.response, &outcome.error);
    return outcome;
  }
};

TEST_F(EDPhonyURLProtocolTest, TheCourseSchemeLoadsEmptyAndOnlyThatScheme) {
  // An image referenced by a relative path in course HTML shown with the phony base URL.
  const NSURL base = NSURL::URLWithString("vivoridu://course/pages/");
  auto phony = load(NSURL::URLWithString("images/cover.png", base));
  EXPECT_EQ(phony.error, nullptr);
  EXPECT_EQ(phony.response, nullptr);
  EXPECT_TRUE(phony.data.isEmpty());

  auto capital = load(NSURL::URLWithString("Vivoridu://course/pages/images/cover.png"));
  ASSERT_TRUE(capital.error);
  EXPECT_EQ(capital.error->code(), NSURLErrorUnsupportedURL);

  LoopbackHTTPServer server;
  server.on("GET", "/page", HTTPScriptedResponse::text(200, "page", "text/html"));
  EXPECT_EQ(load(NSURL::URLWithString(server.urlString("/page"))).data, "page");
  EXPECT_EQ(server.requests().size(), 1u);
}

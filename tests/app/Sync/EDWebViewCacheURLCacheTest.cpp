#include "StoreFixtureTest.h"

#include "Cache/QVPersistentCache.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Sync/EDWebViewCache.h"

using namespace lumora::test;

namespace {

const QString kPicture = QStringLiteral("https://cdn1.lumora-cdn.test/img/a.png");

struct Load {
  QByteArray body;
  NSURLResponsePtr response;
  NSErrorPtr error;
};

Load load(const QString &url) {
  Load l;
  l.body = NSURLConnection::sendSynchronousRequest(NSURLRequest(NSURL::URLWithString(url)), &l.response, &l.error);
  return l;
}

} // namespace

class EDWebViewCacheURLCacheTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    server->route(QString::fromLatin1(FixtureHost::kMedia), "GET", "/img/a.png",
                  HTTPScriptedResponse::text(200, "picture bytes", "image/png"));
    cache = std::make_shared<EDWebViewCache>();
  }
  void TearDown() override {
    NSURLCache::setSharedURLCache(nullptr);
    cache.reset();
    StoreServerTest::TearDown();
  }
  int mediaRequests() const { return int(server->requestsTo(QString::fromLatin1(FixtureHost::kMedia)).size()); }

  std::shared_ptr<EDWebViewCache> cache;
};

TEST_F(EDWebViewCacheURLCacheTest, EnablingInstallsTheCacheAsTheSharedOneOnlyWhenTheStateChanges) {
  EXPECT_EQ(cache->memoryCapacity(), 12582912u);
  EXPECT_EQ(cache->diskCapacity(), 1073741824u);
  EXPECT_EQ(cache->diskPath(), QV::applicationCacheDirectory() + "/web-images-cache");
  EXPECT_FALSE(cache->isEnabled());

  cache->setEnabled(true);
  EXPECT_TRUE(cache->isEnabled());
  EXPECT_EQ(NSURLCache::sharedURLCache(), cache);
  cache->setEnabled(true);
  EXPECT_EQ(NSURLCache::sharedURLCache(), cache);
  cache->setEnabled(false);
  EXPECT_EQ(NSURLCache::sharedURLCache(), nullptr);

  // Disabling a cache that is not the shared one leaves the shared one alone.
  auto other = std::make_shared<NSURLCache>(1024, 0, QString());
  NSURLCache::setSharedURLCache(other);
  cache->setEnabled(false);
  EXPECT_EQ(NSURLCache::sharedURLCache(), other);
}

TEST_F(EDWebViewCacheURLCacheTest, OfflineRequestsAreAnsweredFromThePersistentCacheByPath) {
  cache->setEnabled(true);
  const Load online = load(kPicture);
  ASSERT_EQ(online.error, nullptr);
  EXPECT_EQ(online.body, "picture bytes");
  // Stored in both: the persistent cache by path, typed by the extension.
  EXPECT_EQ(cache->imageCache()->dataForKey("/img/a.png", "png"), "picture bytes");
  EXPECT_TRUE(cache->NSURLCache::cachedResponseForRequest(NSURLRequest(NSURL::URLWithString(kPicture))));

  // Online, with the base cache emptied, only the base cache is asked.
  cache->removeAllCachedResponses();
  EXPECT_EQ(cache->cachedResponseForRequest(NSURLRequest(NSURL::URLWithString(kPicture))), nullptr);

  platform::setNetworkStatus(0);
  const int before = mediaRequests();
  // The query is no part of the key: the same path answers.
  const Load offline = load(kPicture + "?size=2");
  EXPECT_EQ(offline.error, nullptr);
  EXPECT_EQ(offline.body, "picture bytes");
  ASSERT_TRUE(offline.response);
  EXPECT_EQ(offline.response->MIMEType(), "png");
  EXPECT_EQ(offline.response->expectedContentLength(), 13);
  EXPECT_TRUE(offline.response->textEncodingName().isEmpty());
  EXPECT_EQ(offline.response->URL().absoluteString(), kPicture + "?size=2");
  EXPECT_EQ(mediaRequests(), before);

  // Neither cache has it: the load fails as any offline load does.
  const Load missing = load("https://cdn1.lumora-cdn.test/img/b.png");
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->code(), NSURLErrorNotConnectedToInternet);
}

TEST_F(EDWebViewCacheURLCacheTest, StoringKeepsDataInThePersistentCacheAndTheBaseCache) {
  const NSURLRequest request(NSURL::URLWithString("https://cdn1.lumora-cdn.test/pages/intro.html"));
  auto response = std::make_shared<NSHTTPURLResponse>(request.URL(), 200, QList<QPair<QByteArray, QByteArray>>{});
  cache->storeCachedResponse(std::make_shared<NSCachedURLResponse>(response, "<p>intro</p>"), request);
  EXPECT_EQ(cache->imageCache()->dataForKey("/pages/intro.html", "html"), "<p>intro</p>");
  ASSERT_TRUE(cache->cachedResponseForRequest(request));
  EXPECT_EQ(cache->cachedResponseForRequest(request)->data(), "<p>intro</p>");

  // An empty body goes to the base cache only.
  const NSURLRequest empty(NSURL::URLWithString("https://cdn1.lumora-cdn.test/pages/empty.html"));
  cache->storeCachedResponse(std::make_shared<NSCachedURLResponse>(response, QByteArray()), empty);
  EXPECT_FALSE(cache->imageCache()->hasItemForKey("/pages/empty.html"));
  EXPECT_TRUE(cache->cachedResponseForRequest(empty));
}

#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSURLCache.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QDir>
#include <QFile>

using namespace lumora::test;

namespace {

struct Load {
  QByteArray body;
  NSURLResponsePtr response;
  NSErrorPtr error;
  NSInteger status() const {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    return http ? http->statusCode() : 0;
  }
};

NSCachedURLResponsePtr stored(const NSURL &url, const QByteArray &body,
                              QList<QPair<QByteArray, QByteArray>> headers = {}) {
  return std::make_shared<NSCachedURLResponse>(std::make_shared<NSHTTPURLResponse>(url, 200, headers), body);
}

} // namespace

class NSURLCacheTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
  }
  void TearDown() override {
    NSURLCache::setSharedURLCache(nullptr);
    LumoraTest::TearDown();
  }
  NSURL url(const QString &path) const { return NSURL::URLWithString(server.urlString(path)); }
  Load load(const NSURLRequest &request) {
    Load l;
    l.body = NSURLConnection::sendSynchronousRequest(request, &l.response, &l.error);
    return l;
  }
  Load load(const QString &path, NSURLRequestCachePolicy policy = NSURLRequestUseProtocolCachePolicy) {
    return load(NSURLRequest(url(path), policy));
  }
  QString diskPath() const { return dataDir() + QStringLiteral("/url-cache"); }
  NSURLCachePtr install(NSUInteger memory = 1 << 20, NSUInteger disk = 0) {
    auto cache = std::make_shared<NSURLCache>(memory, disk, disk ? diskPath() : QString());
    NSURLCache::setSharedURLCache(cache);
    return cache;
  }

  LoopbackHTTPServer server;
};

TEST_F(NSURLCacheTest, AFreshAnswerComesWithoutTheNetworkUntilItsLifetimeEnds) {
  install();
  server.on("GET", "/max-age", HTTPScriptedResponse::text(200, "kept").withHeader("Cache-Control", "max-age=60"));
  server.on("GET", "/expires",
            HTTPScriptedResponse::text(200, "kept")
                .withHeader("Date", "Sun, 02 Mar 2014 12:00:00 GMT")
                .withHeader("Expires", "Sun, 02 Mar 2014 12:01:00 GMT"));
  for (const char *path : {"/max-age", "/expires"}) {
    server.clearRequests();
    EXPECT_EQ(load(path).body, "kept");
    advance(59);
    const Load hit = load(path);
    EXPECT_EQ(hit.body, "kept") << path;
    EXPECT_EQ(hit.status(), 200);
    EXPECT_EQ(server.requestCount(), 1) << path;
    advance(2); // past its lifetime, with nothing to revalidate by: loaded again
    EXPECT_EQ(load(path).body, "kept");
    EXPECT_EQ(server.requestCount(), 2) << path;
  }
}

TEST_F(NSURLCacheTest, AStaleAnswerIsRevalidatedAndA304AnswersTheStoredBody) {
  install();
  server.onSequence("GET", "/page",
                    {HTTPScriptedResponse::text(200, "the body", "text/html")
                         .withHeader("Cache-Control", "max-age=10")
                         .withHeader("ETag", "\"e1\"")
                         .withHeader("Last-Modified", "Sat, 01 Mar 2014 12:00:00 GMT"),
                     HTTPScriptedResponse::text(304, "").withHeader("Cache-Control", "max-age=100")});
  EXPECT_EQ(load("/page").body, "the body");
  advance(11);
  const Load revalidated = load("/page");
  EXPECT_EQ(revalidated.error, nullptr);
  EXPECT_EQ(revalidated.status(), 200);
  EXPECT_EQ(revalidated.body, "the body");
  EXPECT_EQ(revalidated.response->MIMEType(), "text/html");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("If-None-Match"), "");
  EXPECT_EQ(requests[1].header("If-None-Match"), "\"e1\"");
  EXPECT_EQ(requests[1].header("If-Modified-Since"), "Sat, 01 Mar 2014 12:00:00 GMT");

  // The 304's lifetime now holds for the stored answer.
  advance(50);
  EXPECT_EQ(load("/page").body, "the body");
  EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(NSURLCacheTest, OnlyAnswersTheRulesAllowAreStored) {
  auto cache = install();
  struct Case {
    const char *name;
    QByteArray method;
    int status;
    QByteArray responseControl;
    QByteArray requestControl;
    bool authorization;
    bool storedExpected;
  } cases[] = {
      {"plain", "GET", 200, "", "", false, true},
      {"private", "GET", 200, "private, max-age=60", "", false, true},
      {"answer no-store", "GET", 200, "no-store", "", false, false},
      {"request no-store", "GET", 200, "", "no-store", false, false},
      {"credentials", "GET", 200, "max-age=60", "", true, false},
      {"credentials, public", "GET", 200, "public, max-age=60", "", true, true},
      {"not found", "GET", 404, "", "", false, false},
      {"post", "POST", 200, "max-age=60", "", false, false},
  };
  int i = 0;
  for (const auto &c : cases) {
    const QString path = QStringLiteral("/rule%1").arg(i++);
    auto answer = HTTPScriptedResponse::text(c.status, "x");
    if (!c.responseControl.isEmpty()) answer.withHeader("Cache-Control", c.responseControl);
    server.on(c.method, path, answer);
    NSMutableURLRequest request(url(path));
    request.setHTTPMethod(QString::fromLatin1(c.method));
    if (!c.requestControl.isEmpty())
      request.setValueForHTTPHeaderField(QString::fromLatin1(c.requestControl), "Cache-Control");
    if (c.authorization) request.setValueForHTTPHeaderField("Bearer t", "Authorization");
    EXPECT_EQ(load(request).status(), c.status) << c.name;
    EXPECT_EQ(cache->cachedResponseForRequest(NSURLRequest(url(path))) != nullptr, c.storedExpected) << c.name;
  }
}

TEST_F(NSURLCacheTest, CachePoliciesDecideBetweenStoreAndNetwork) {
  auto cache = install();
  server.setFallback([](const HTTPRequestRecord &) { return HTTPScriptedResponse::text(200, "network"); });
  struct Case {
    NSURLRequestCachePolicy policy;
    bool storedStale; // a stale stored answer without validators, or a fresh one
    bool present;
    QByteArray body;
    int requests;
    NSInteger error;
  } cases[] = {
      {NSURLRequestUseProtocolCachePolicy, true, true, "network", 1, 0},
      {NSURLRequestUseProtocolCachePolicy, false, true, "stored", 0, 0},
      {NSURLRequestReturnCacheDataElseLoad, true, true, "stored", 0, 0},
      {NSURLRequestReturnCacheDataElseLoad, false, false, "network", 1, 0},
      {NSURLRequestReturnCacheDataDontLoad, true, true, "stored", 0, 0},
      {NSURLRequestReturnCacheDataDontLoad, false, false, "", 0, NSURLErrorResourceUnavailable},
      {NSURLRequestReloadIgnoringLocalCacheData, false, true, "network", 1, 0},
  };
  int i = 0;
  for (const auto &c : cases) {
    const QString path = QStringLiteral("/policy%1").arg(i++);
    if (c.present)
      cache->storeCachedResponse(
          stored(url(path), "stored", {{"Cache-Control", c.storedStale ? "max-age=0" : "max-age=600"}}),
          NSURLRequest(url(path)));
    server.clearRequests();
    const Load l = load(path, c.policy);
    EXPECT_EQ(l.body, c.body) << path.toStdString();
    EXPECT_EQ(server.requestCount(), c.requests) << path.toStdString();
    EXPECT_EQ(l.error ? l.error->code() : 0, c.error) << path.toStdString();
  }
  // A reload stores what it loaded.
  EXPECT_EQ(cache->cachedResponseForRequest(NSURLRequest(url("/policy6")))->data(), "network");

  // Offline, stored answers still come; the network is never tried.
  platform::setNetworkStatus(0);
  EXPECT_EQ(load("/policy1").body, "stored");
  EXPECT_EQ(load("/policy2", NSURLRequestReturnCacheDataElseLoad).body, "stored");
}

TEST_F(NSURLCacheTest, WithoutASharedCacheLoadingIsUncached) {
  server.on("GET", "/x", HTTPScriptedResponse::text(200, "net").withHeader("Cache-Control", "max-age=600"));
  EXPECT_EQ(load("/x").body, "net");
  EXPECT_EQ(load("/x", NSURLRequestReturnCacheDataDontLoad).body, "net");
  EXPECT_EQ(load("/x", NSURLRequestReturnCacheDataElseLoad).body, "net");
  EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(NSURLCacheTest, CapacitiesEvictTheLeastRecentlyUsed) {
  struct Level {
    const char *name;
    NSUInteger memory, disk;
  } levels[] = {{"memory", 1000, 0}, {"disk", 0, 1600}};
  for (const auto &level : levels) {
    QDir(diskPath()).removeRecursively();
    NSURLCache cache(level.memory, level.disk, level.disk ? diskPath() : QString());
    auto request = [&](int i) { return NSURLRequest(url(QStringLiteral("/item%1").arg(i))); };
    for (int i = 0; i < 3; ++i)
      cache.storeCachedResponse(stored(request(i).URL(), QByteArray(300, char('a' + i))), request(i));
    ASSERT_TRUE(cache.cachedResponseForRequest(request(0))) << level.name; // now the most recent
    cache.storeCachedResponse(stored(request(3).URL(), QByteArray(300, 'd')), request(3));
    EXPECT_TRUE(cache.cachedResponseForRequest(request(0))) << level.name;
    EXPECT_FALSE(cache.cachedResponseForRequest(request(1))) << level.name;
    EXPECT_TRUE(cache.cachedResponseForRequest(request(3))) << level.name;
    EXPECT_LE(cache.currentMemoryUsage(), level.memory);
    EXPECT_LE(cache.currentDiskUsage(), level.disk);
    EXPECT_GT(level.disk ? cache.currentDiskUsage() : cache.currentMemoryUsage(), 0u);
    // An answer larger than the capacity is not kept.
    cache.storeCachedResponse(stored(request(9).URL(), QByteArray(2000, 'z')), request(9));
    EXPECT_FALSE(cache.cachedResponseForRequest(request(9))) << level.name;
    cache.removeAllCachedResponses();
    EXPECT_EQ(cache.currentMemoryUsage() + cache.currentDiskUsage(), 0u);
    EXPECT_FALSE(cache.cachedResponseForRequest(request(0)));
  }
}

TEST_F(NSURLCacheTest, TheDiskLevelSurvivesARelaunch) {
  const NSURL page = url("/course/page.html?x=1");
  const NSURL other = url("/other");
  NSUInteger usage = 0;
  {
    auto cache = install(1 << 20, 1 << 20);
    server.on("GET", "/course/page.html",
              HTTPScriptedResponse::text(200, "<p>hi</p>", "text/html; charset=utf-8")
                  .withHeader("Cache-Control", "max-age=600")
                  .withHeader("X-Course", "c1"));
    EXPECT_EQ(load(NSURLRequest(page)).body, "<p>hi</p>");
    cache->storeCachedResponse(stored(other, "other"), NSURLRequest(other));
    usage = cache->currentDiskUsage();
    NSURLCache::setSharedURLCache(nullptr);
  }
  // Files are named by hashes, never by the address.
  const QStringList files = QDir(diskPath()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 2);
  for (const QString &f : files)
    EXPECT_EQ(f.size(), 64) << f.toStdString();

  auto relaunched = install(1 << 20, 1 << 20);
  EXPECT_EQ(relaunched->currentDiskUsage(), usage);
  EXPECT_EQ(relaunched->currentMemoryUsage(), 0u);
  server.clearRequests();
  const Load l = load(NSURLRequest(page));
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(l.body, "<p>hi</p>");
  EXPECT_EQ(l.status(), 200);
  EXPECT_EQ(l.response->MIMEType(), "text/html");
  EXPECT_EQ(l.response->textEncodingName(), "utf-8");
  EXPECT_EQ(std::dynamic_pointer_cast<NSHTTPURLResponse>(l.response)->valueForHTTPHeaderField("x-course"), "c1");

  // A damaged file answers nothing and goes; a removed answer takes its file along.
  for (const QString &f : QDir(diskPath()).entryList(QDir::Files)) {
    QFile file(diskPath() + "/" + f);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(10);
  }
  auto damaged = std::make_shared<NSURLCache>(1 << 20, 1 << 20, diskPath());
  EXPECT_FALSE(damaged->cachedResponseForRequest(NSURLRequest(other)));
  EXPECT_EQ(QDir(diskPath()).entryList(QDir::Files).size(), 1);
  damaged->removeCachedResponseForRequest(NSURLRequest(page));
  EXPECT_TRUE(QDir(diskPath()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(damaged->currentDiskUsage(), 0u);
}

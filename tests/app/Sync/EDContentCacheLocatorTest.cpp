#include "FakeContentCacheLocator.h"
#include "FakeDownloadManager.h"
#include "FixtureServer.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Device/QVDevice.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/EDStoreBagController.h"
#include "Services/ContentCache/ContentCacheLocatorService.h"
#include "Store/KSDownload.h"
#include "Sync/EDContentCacheLocator.h"

#include <QRegularExpression>

#include <atomic>
#include <mutex>

using namespace lumora::test;

namespace {

class BagDouble : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override { return values.value(key); }
  QVariantMap values;
};

const QString kSource = QStringLiteral("https://cdn1.lumora-cdn.test/media/lecture.mp4?token=abc");
const QString kSourceOnCachingServer = QStringLiteral("http://cacheserver.other.test:8080/media/lecture.mp4?token=abc");

// One lookup's outcome, gathered from the thread it answers on.
struct Outcome {
  std::mutex mutex;
  std::atomic<int> calls = 0;
  EDCacheLocatorResultPtr result;
  NSErrorPtr error;
  bool onMainThread = false;
  QString cacheURL() {
    std::lock_guard lock(mutex);
    return result && !result->cacheURL().isNil() ? result->cacheURL().absoluteString() : QString();
  }
};

HTTPScriptedResponse plistAnswer(int status, const QVariantMap &plist) {
  return HTTPScriptedResponse::text(
      status, NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0, 0),
      "application/x-plist");
}

HTTPScriptedResponse capabilities(bool queryParameters) {
  return plistAnswer(200, {{"capabilities", QVariantMap{{"query-parameters", queryParameters}}}});
}

QVariantMap jsonOf(const QByteArray &body) { return NSJSONSerialization::JSONObjectWithData(body).toMap(); }

class EDContentCacheLocatorTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(bag);
    bag->values.insert(kEDLocalCachingServerHostWhiteListBagKey,
                       EDStoreBagController::builtInDefaults().value(kEDLocalCachingServerHostWhiteListBagKey));
    server = std::make_unique<FixtureServer>();
    server->useForURLLoading();
  }
  void TearDown() override {
    server.reset();
    EDStoreBagController::setSharedInstance(nullptr);
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void useOS(const char *device) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
  }
  void lookup(const std::shared_ptr<EDContentCacheLocator> &locator, const NSURL &source, Outcome &outcome) {
    locator->lookupCacheURLWithSourceURL(source, [&](const EDCacheLocatorResultPtr &r, const NSErrorPtr &e) {
      std::lock_guard lock(outcome.mutex);
      outcome.result = r, outcome.error = e, outcome.onMainThread = NSThread::isMainThread();
      ++outcome.calls;
    });
    ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }, 0));
    waitForOtherThreads();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.onMainThread);
  }
  void routeAssetLocator(HTTPScriptedResponse answer) {
    server->route(FixtureHost::kAssetLocator, "POST", "/assetlocator", std::move(answer));
  }
  static HTTPScriptedResponse locatorAnswer(const QVariantMap &assets) {
    return HTTPScriptedResponse::text(200, NSJSONSerialization::dataWithJSONObject(QVariantMap{{"assets", assets}}),
                                      "application/json");
  }

  std::shared_ptr<BagDouble> bag = std::make_shared<BagDouble>();
  std::unique_ptr<FixtureServer> server;
  ScopedFake<FakeContentCacheLocator> deviceLocator;
};

TEST_F(EDContentCacheLocatorTest, CacheableHostsFollowTheBagPatterns) {
  const QVariant builtIn = bag->values.value(kEDLocalCachingServerHostWhiteListBagKey);
  struct Case {
    const char *name;
    QVariant patterns; // invalid: none in the bag
    const char *url;
    bool cacheable;
  } cases[] = {
      {"media host", builtIn, "https://cdn1.lumora-cdn.test/a.mp4", true},
      {"numbered asset host", builtIn, "http://a12.lumora-cdn.test/a.mp4", true},
      {"teacher pod", builtIn, "https://pod1.lumora.test/u/1", true},
      {"store host", builtIn, "https://store.lumora.test/a.mp4", false},
      {"unanchored pattern inside another host", builtIn, "https://xpod1.lumora.test.other.test/a", true},
      {"no host", builtIn, "file:///tmp/a.mp4", false},
      {"no patterns", QVariant(), "https://cdn1.lumora-cdn.test/a.mp4", false},
      {"a bad pattern is skipped", QVariantList{"(", 7, "^cdn1[.]"}, "https://cdn1.lumora-cdn.test/a.mp4", true},
      {"a text is no list", QString("cdn1"), "https://cdn1.lumora-cdn.test/a.mp4", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bag->values.insert(kEDLocalCachingServerHostWhiteListBagKey, c.patterns);
    EXPECT_EQ(EDContentCacheLocator::isCacheableDownloadWithURL(NSURL::URLWithString(c.url)), c.cacheable);
  }
}

TEST_F(EDContentCacheLocatorTest, UserAgentIsBundleNameAndVersion) {
  EXPECT_TRUE(QRegularExpression("^Lumora/[0-9]+[.][0-9]").match(EDContentCacheLocator::userAgentString()).hasMatch())
      << EDContentCacheLocator::userAgentString().toStdString();
}

TEST_F(EDContentCacheLocatorTest, CapableVersions) {
  struct Case {
    QVariant version;
    bool capable;
  } cases[] = {
      {"79.8", true},
      {"developer-build", true},
      {"Developer-Build", true},
      {"88", true},
      {"88.0.1", true},
      {"120.3", true},
      {"79.7", false},
      {"80.0", false},
      {"87.9", false},
      {"79", false},
      {"", false},
      {"abc", false},
      {"79.x8", false},
      {88, false},
      {QVariant(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version.toString().toStdString());
    EXPECT_EQ(EDContentCacheLocator::isCachingServerCapableWithVersion(c.version), c.capable);
  }
}

TEST_F(EDContentCacheLocatorTest, RequestBodyNamesTheAssetAndTheClientAddress) {
  using Addresses = std::vector<platform::NetworkInterfaceAddress>;
  struct Case {
    const char *name;
    std::optional<Addresses> addresses;
    const char *expected; // nullptr: no "client-local-address"
  } cases[] = {
      {"loopback IPv4 and a global IPv6", Addresses{{"lo", 4, "127.0.0.1"}, {"en0", 6, "2001:db8::5"}}, "2001:db8::5"},
      {"IPv4 first even after IPv6",
       Addresses{{"en0", 6, "2001:db8::5"}, {"en1", 4, "0.0.0.0"}, {"en2", 4, "10.0.0.4"}}, "10.0.0.4"},
      {"only unusable",
       Addresses{{"lo", 4, "127.0.0.1"},
                 {"lo", 6, "::1"},
                 {"en0", 6, "fe80::1"},
                 {"en1", 6, "febf::2"},
                 {"en2", 6, "::"},
                 {"en3", 4, "0.0.0.0"}},
       nullptr},
      {"site-local is not link-local", Addresses{{"en0", 6, "fe80::1"}, {"en1", 6, "fec0::7"}}, "fec0::7"},
      {"nameless or empty entries skipped", Addresses{{"", 4, "10.0.0.9"}, {"en0", 4, ""}, {"en1", 4, "10.0.0.8"}},
       "10.0.0.8"},
      {"interfaces unreadable", std::nullopt, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    deviceLocator->setInterfaceAddresses(c.addresses);
    const QVariantMap body = jsonOf(EDContentCacheLocator::requestBodyWithSourceURL(NSURL::URLWithString(kSource)));
    const QVariantList assets = body.value("assets").toList();
    ASSERT_EQ(assets.size(), 1);
    EXPECT_EQ(assets[0].toMap(), (QVariantMap{{"asset-id", kSource}, {"asset-url", kSource}}));
    EXPECT_EQ(body.contains("client-local-address"), c.expected != nullptr);
    if (c.expected) {
      EXPECT_EQ(body.value("client-local-address").toString(), c.expected);
    }
  }
  EXPECT_TRUE(EDContentCacheLocator::requestBodyWithSourceURL(NSURL()).isEmpty());
}

// Below OS 8.0 the asset-locator web service is asked, over TLS, with the JSON request.
TEST_F(EDContentCacheLocatorTest, AssetLocatorAnswers) {
  useOS("phone-small");
  deviceLocator->setInterfaceAddresses(std::vector<platform::NetworkInterfaceAddress>{{"en0", 4, "192.168.7.20"}});
  const auto entry = [](const QVariant &localURL) {
    return QVariantMap{{kSource, QVariantMap{{"local-cdn-url", localURL}}}};
  };
  struct Case {
    const char *name;
    HTTPScriptedResponse answer;
    bool result;
    const char *cacheURL; // "" for none
    int errorCode;        // 0: no error
  } cases[] = {
      {"capable server", locatorAnswer(entry("http://cacheserver.other.test:8080/lcdn/x?version=88.1&source=a")), true,
       "http://cacheserver.other.test:8080/media/lecture.mp4?token=abc", 0},
      {"https server", locatorAnswer(entry("HTTPS://cacheserver.other.test/x?version=developer-build")), true,
       "https://cacheserver.other.test/media/lecture.mp4?token=abc", 0},
      {"server too old", locatorAnswer(entry("http://cacheserver.other.test:8080/x?version=80.0")), true, "", 0},
      {"no version", locatorAnswer(entry("http://cacheserver.other.test:8080/x")), true, "", 0},
      {"no server url", locatorAnswer(entry("")), true, "", 0},
      {"not http", locatorAnswer(entry("file:///etc/passwd?version=88")), true, "", 0},
      {"no entry for the source", locatorAnswer({{"https://other/", QVariantMap{}}}), false, "", 0},
      {"no assets", HTTPScriptedResponse::text(200, "{}", "application/json"), false, "", 0},
      {"not json", HTTPScriptedResponse::text(200, "<html>", "text/html"), false, "", -1},
      {"json but no object", HTTPScriptedResponse::text(200, "[1]", "application/json"), false, "", -1},
      {"server error", HTTPScriptedResponse::text(500, "{}", "application/json"), false, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    routeAssetLocator(c.answer);
    Outcome outcome;
    lookup(std::make_shared<EDContentCacheLocator>(), NSURL::URLWithString(kSource), outcome);
    std::lock_guard lock(outcome.mutex);
    EXPECT_EQ(outcome.result != nullptr, c.result);
    if (outcome.result) {
      EXPECT_EQ(outcome.result->sourceURL().absoluteString(), kSource);
    }
    EXPECT_EQ(outcome.result && !outcome.result->cacheURL().isNil() ? outcome.result->cacheURL().absoluteString()
                                                                    : QString(),
              QString::fromUtf8(c.cacheURL));
    EXPECT_EQ(outcome.error ? outcome.error->code() : 0, c.errorCode);
    if (c.errorCode) {
      EXPECT_EQ(outcome.error->domain(), "EDContentCacheLocator");
      EXPECT_EQ(outcome.error->localizedDescription(), "Unexpected response JSON error");
    }
    const auto requests = server->requestsTo(FixtureHost::kAssetLocator);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/assetlocator");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("X-Server-Protocol-Version"), "2");
    EXPECT_EQ(requests[0].header("User-Agent"), EDContentCacheLocator::userAgentString().toUtf8());
    EXPECT_EQ(jsonOf(requests[0].body).value("client-local-address").toString(), "192.168.7.20");
  }
  EXPECT_TRUE(server->requestsTo(FixtureHost::kCachingServer).empty());
  EXPECT_TRUE(deviceLocator->askedSources().isEmpty());
}

TEST_F(EDContentCacheLocatorTest, AssetLocatorLookupWithoutSourceIsABadArgument) {
  useOS("phone-small");
  Outcome outcome;
  EDContentCacheLocator locator;
  locator.lookupCacheURLWithSourceURL(NSURL(), [&](const EDCacheLocatorResultPtr &r, const NSErrorPtr &e) {
    outcome.result = r, outcome.error = e;
    ++outcome.calls;
  });
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.result, nullptr);
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->domain(), "EDContentCacheLocator");
  EXPECT_EQ(outcome.error->code(), -1);
  EXPECT_TRUE(outcome.error->localizedDescription().startsWith("Bad argument."));
  EXPECT_EQ(server->requestCount(), 0);
}

// From OS 8.0 the device's locator is asked, then the server it names for its capabilities.
TEST_F(EDContentCacheLocatorTest, DeviceLocatorAndServerCapabilities) {
  useOS("phone");
  const NSErrorPtr failure = NSError::errorWithDomain("LocatorDomain", 4);
  struct Case {
    const char *name;
    const char *located; // "" for none
    NSErrorPtr error;
    std::optional<HTTPScriptedResponse> capabilitiesAnswer;
    bool result;
    const char *cacheURL;
    bool askedCapabilities;
  } cases[] = {
      {"capable", "http://cacheserver.other.test:8080/elsewhere?x=1", nullptr, capabilities(true), true,
       "http://cacheserver.other.test:8080/media/lecture.mp4?token=abc", true},
      {"no query parameters", "http://cacheserver.other.test:8080/x", nullptr, capabilities(false), true, "", true},
      {"capabilities fail", "http://cacheserver.other.test:8080/x", nullptr, HTTPScriptedResponse::text(404, "no"),
       true, "", true},
      {"capabilities no dictionary", "http://cacheserver.other.test:8080/x", nullptr,
       HTTPScriptedResponse::text(200, "<plist><array/></plist>", "application/xml"), true, "", true},
      {"no server", "", nullptr, std::nullopt, false, "", false},
      {"locator error", "http://cacheserver.other.test:8080/x", failure, std::nullopt, false, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    deviceLocator->setAnswer(*c.located ? NSURL::URLWithString(c.located) : NSURL(), c.error);
    if (c.capabilitiesAnswer) server->route(FixtureHost::kCachingServer, "GET", "/capabilities", *c.capabilitiesAnswer);
    Outcome outcome;
    lookup(std::make_shared<EDContentCacheLocator>(), NSURL::URLWithString(kSource), outcome);
    std::lock_guard lock(outcome.mutex);
    EXPECT_EQ(outcome.result != nullptr, c.result);
    EXPECT_EQ(outcome.result && !outcome.result->cacheURL().isNil() ? outcome.result->cacheURL().absoluteString()
                                                                    : QString(),
              QString::fromUtf8(c.cacheURL));
    EXPECT_EQ(outcome.error, c.error);
    const auto asked = server->requestsTo(FixtureHost::kCachingServer);
    ASSERT_EQ(asked.size(), c.askedCapabilities ? 1u : 0u);
    if (c.askedCapabilities) {
      EXPECT_EQ(asked[0].target, "http://cacheserver.other.test:8080/capabilities");
      EXPECT_EQ(asked[0].header("User-Agent"), EDContentCacheLocator::userAgentString().toUtf8());
    }
  }
  EXPECT_EQ(deviceLocator->askedTimeouts(), QList<double>(6, 60.0));
  EXPECT_TRUE(server->requestsTo(FixtureHost::kAssetLocator).empty());
}

// The job the downloader hands over: the caching server's asset first, then the source's, and
// the job reaches the manager once whatever the lookup found.
class EDContentCacheLocatorJobTest : public EDContentCacheLocatorTest {
protected:
  KSDownloadPtr job() {
    auto download = std::make_shared<KSDownload>();
    KSMutableURLRequestProperties properties(NSURL::URLWithString(kSource));
    properties.setCorvaneStoreRequest(true);
    source = std::make_shared<KSDownloadAsset>(properties);
    source->setValueForProperty("file:///data/Documents/c1/Lecture.pdf", KSDownloadAssetPropertyDestinationURL);
    download->addAssetForType(source, KSDownloadAssetTypeMedia);
    artwork = std::make_shared<KSDownloadAsset>(KSURLRequestProperties(NSURL::URLWithString("https://a.test/a.png")));
    download->addAssetForType(artwork, KSDownloadAssetTypeArtwork);
    return download;
  }
  void hand(const KSDownloadPtr &download, quint64 fileSize) {
    EDContentCacheLocator::sharedInstance()->addDownloadThroughCachingServer(download, NSURL::URLWithString(kSource),
                                                                             fileSize, manager);
    ASSERT_TRUE(runUntil([&] { return !manager->addedDownloads().empty(); }, 0));
    waitForOtherThreads();
    ASSERT_EQ(manager->addedDownloads().size(), 1u);
    EXPECT_EQ(manager->addedDownloads()[0], download);
  }
  void TearDown() override {
    EDContentCacheLocator::setSharedInstance(nullptr);
    EDContentCacheLocatorTest::TearDown();
  }

  std::shared_ptr<FakeDownloadManager> manager = std::make_shared<FakeDownloadManager>();
  KSDownloadAssetPtr source, artwork;
};

TEST_F(EDContentCacheLocatorJobTest, FoundServerGoesFirst) {
  useOS("phone");
  // The substitute with a server named in the device settings, as a demo device would have it.
  ScopedService<platform::ContentCacheLocatorService> substitute(
      std::make_shared<platform::DeviceSettingsContentCacheLocator>());
  writeDeviceSettings({{platform::kContentCacheServerSetting, "cacheserver.other.test:8080"}});
  server->route(FixtureHost::kCachingServer, "GET", "/capabilities", capabilities(true));
  for (const quint64 fileSize : {quint64(0), quint64(5000000000ULL)}) {
    SCOPED_TRACE(fileSize);
    manager = std::make_shared<FakeDownloadManager>();
    const auto download = job();
    hand(download, fileSize);
    const auto media = download->assetsForType(KSDownloadAssetTypeMedia);
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0]->URL().absoluteString(), kSourceOnCachingServer);
    EXPECT_EQ(media[0]->valueForProperty(KSDownloadAssetPropertyIsLocalCacheServer), QVariant(true));
    EXPECT_EQ(media[0]->valueForProperty(KSDownloadAssetPropertyDestinationURL).toString(),
              "file:///data/Documents/c1/Lecture.pdf");
    EXPECT_EQ(media[0]->valueForProperty(KSDownloadAssetPropertyBytesTotal).toULongLong(), fileSize);
    EXPECT_EQ(media[0]->valueForProperty(KSDownloadAssetPropertyBytesTotal).isValid(), fileSize != 0);
    // The caching server is no store host: its request carries no store identity.
    EXPECT_FALSE(media[0]->requestProperties().isCorvaneStoreRequest());
    EXPECT_EQ(media[1], source);
    EXPECT_EQ(download->assetsForType(KSDownloadAssetTypeArtwork), std::vector<KSDownloadAssetPtr>{artwork});
  }
}

TEST_F(EDContentCacheLocatorJobTest, FailedLookupsLeaveTheJobAsItWas) {
  useOS("phone");
  struct Case {
    const char *name;
    const char *located;
    NSErrorPtr error;
  } cases[] = {
      {"no server", "", nullptr},
      {"locator error", "", NSError::errorWithDomain("LocatorDomain", 4)},
      {"capabilities fail", "http://cacheserver.other.test:8080/x", nullptr},
  };
  server->route(FixtureHost::kCachingServer, "GET", "/capabilities", HTTPScriptedResponse::text(500, "down"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    manager = std::make_shared<FakeDownloadManager>();
    deviceLocator->setAnswer(*c.located ? NSURL::URLWithString(c.located) : NSURL(), c.error);
    const auto download = job();
    hand(download, 10);
    EXPECT_EQ(download->assetsForType(KSDownloadAssetTypeMedia), std::vector<KSDownloadAssetPtr>{source});
    EXPECT_EQ(download->allAssets().size(), 2u);
  }
}

// A caching server that never answers holds the download for the request's time-out only.
TEST_F(EDContentCacheLocatorJobTest, SilentServerTimesOutAndTheSourceIsUsed) {
  useOS("phone");
  deviceLocator->setAnswer(NSURL::URLWithString("http://cacheserver.other.test:8080/x"));
  server->route(FixtureHost::kCachingServer, "GET", "/capabilities", capabilities(true));
  server->setFault(FixtureHost::kCachingServer, "GET", "/capabilities", FixtureFault::delay(3600));
  const auto download = job();
  EDContentCacheLocator::sharedInstance()->addDownloadThroughCachingServer(download, NSURL::URLWithString(kSource), 0,
                                                                           manager);
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  advance(59);
  waitForOtherThreads();
  EXPECT_TRUE(manager->addedDownloads().empty());
  // Past the time-out; the source is handed on by other threads, at the machine's pace.
  advance(2);
  ASSERT_TRUE(runUntil([&] { return !manager->addedDownloads().empty(); }, 0));
  EXPECT_EQ(download->assetsForType(KSDownloadAssetTypeMedia), std::vector<KSDownloadAssetPtr>{source});
}

TEST_F(EDContentCacheLocatorJobTest, GoneManagerGetsNothing) {
  useOS("phone");
  deviceLocator->setAnswer(NSURL());
  // The answer must come after the manager is gone: unheld, it can arrive first and queue the job.
  deviceLocator->holdAnswers();
  std::weak_ptr<FakeDownloadManager> gone = manager;
  EDContentCacheLocator::sharedInstance()->addDownloadThroughCachingServer(job(), NSURL::URLWithString(kSource), 0,
                                                                           manager);
  manager.reset();
  EXPECT_TRUE(gone.expired());
  deviceLocator->releaseAnswers();
  ASSERT_TRUE(runUntil([&] { return deviceLocator->answeredCount() == 1; }, 0));
}

} // namespace

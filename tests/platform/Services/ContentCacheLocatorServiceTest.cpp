#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSThread.h"
#include "Services/ContentCache/ContentCacheLocatorService.h"
#include "Services/ServiceRegistry.h"

#include <atomic>
#include <mutex>

using namespace lumora::test;
using platform::DeviceSettingsContentCacheLocator;

namespace {

class ContentCacheLocatorServiceTest : public LumoraTest {};

// The setting names the server; everything else of the URL is the source's.
TEST_F(ContentCacheLocatorServiceTest, CacheURLKeepsTheSourceButForHostAndPort) {
  const NSURL source = NSURL::URLWithString("https://cdn1.lumora-cdn.test/media/a%20b.mp4?token=x&v=2#t=10");
  struct Case {
    const char *server;
    const char *expected; // "" for nil
  } cases[] = {
      {"cacheserver.other.test:8080", "http://cacheserver.other.test:8080/media/a%20b.mp4?token=x&v=2"},
      {" 10.0.0.4:49152 ", "http://10.0.0.4:49152/media/a%20b.mp4?token=x&v=2"},
      {"[fd00::4]:9000", "http://[fd00::4]:9000/media/a%20b.mp4?token=x&v=2"},
      {"cacheserver.other.test", ""},         // no port
      {"cacheserver.other.test:80/evil", ""}, // a path
      {"user@cacheserver.other.test:80", ""}, // a user
      {"cacheserver.other.test:80?x=1", ""},  // a query
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.server);
    const NSURL url = DeviceSettingsContentCacheLocator::cacheURLForSourceURL(source, c.server);
    EXPECT_EQ(url.isNil() ? QString() : url.absoluteString(), QString::fromUtf8(c.expected));
  }
  for (const char *other : {"ftp://files.other.test/a.mp4", "file:///tmp/a.mp4", "https:///a.mp4"}) {
    SCOPED_TRACE(other);
    EXPECT_TRUE(DeviceSettingsContentCacheLocator::cacheURLForSourceURL(NSURL::URLWithString(other),
                                                                        "cacheserver.other.test:80")
                    .isNil());
  }
}

// The substitute answers once, off the caller's thread, with the server of the current settings.
TEST_F(ContentCacheLocatorServiceTest, SubstituteAnswersFromTheDeviceSettings) {
  const NSURL source = NSURL::URLWithString("https://cdn1.lumora-cdn.test/m.mp4");
  struct Case {
    const char *name;
    QVariantMap settings;
    const char *expected;
  } cases[] = {
      {"no setting", {}, ""},
      {"a server",
       {{platform::kContentCacheServerSetting, "cacheserver.other.test:8080"}},
       "http://cacheserver.other.test:8080/m.mp4"},
      {"no host:port", {{platform::kContentCacheServerSetting, "cacheserver.other.test"}}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeDeviceSettings(c.settings);
    const auto service = platform::ServiceRegistry::service<platform::ContentCacheLocatorService>();
    std::mutex mutex;
    std::atomic<int> calls = 0;
    NSURL answer;
    NSErrorPtr error;
    bool onCaller = true;
    service->locateCacheURLForSourceURL(source, 60, [&](const NSURL &url, const NSErrorPtr &e) {
      std::lock_guard lock(mutex);
      answer = url, error = e, onCaller = NSThread::isMainThread();
      ++calls;
    });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }, 0));
    waitForOtherThreads();
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(onCaller);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(answer.isNil() ? QString() : answer.absoluteString(), QString::fromUtf8(c.expected));
  }
}

TEST_F(ContentCacheLocatorServiceTest, InterfaceAddressesHaveNamesFamiliesAndNoScope) {
  const auto addresses =
      platform::ServiceRegistry::service<platform::ContentCacheLocatorService>()->networkInterfaceAddresses();
  ASSERT_TRUE(addresses.has_value());
  bool loopback = false;
  for (const auto &a : *addresses) {
    EXPECT_FALSE(a.interfaceName.isEmpty());
    EXPECT_TRUE(a.family == 4 || a.family == 6) << a.address.toStdString();
    EXPECT_FALSE(a.address.contains('%')) << a.address.toStdString();
    loopback = loopback || a.address == "127.0.0.1";
  }
  EXPECT_TRUE(loopback); // every machine that runs the tests has it
}

} // namespace

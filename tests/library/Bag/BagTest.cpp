#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Bag/QVBag.h"
#include "Categories/NSData+QVDigest.h"
#include "Device/Reachability.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "SystemConfiguration/SCNetworkReachability.h"

using namespace lumora::test;

namespace {

constexpr double kHour = 3600;

QByteArray plist(const QVariantMap &document, NSPropertyListFormat format = NSPropertyListXMLFormat_v1_0) {
  return NSPropertyListSerialization::dataWithPropertyList(document, format);
}

} // namespace

class BagTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
  }
  NSURL bagURL() const { return NSURL::URLWithString(server.urlString(QStringLiteral("/bag"))); }
  QString cachePath() const {
    return QV::applicationCacheDirectory() + QStringLiteral("/QVBag/") + QV::md5(bagURL().absoluteString().toUtf8()) +
           QStringLiteral("/bag.plist");
  }
  // A cached copy last written `age` seconds ago.
  void writeCache(const QByteArray &data, double age) {
    const QString path = cachePath();
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(path.section(QLatin1Char('/'), 0, -2), true));
    ASSERT_TRUE(NSData::writeToFile(data, path, NSDataWritingAtomic));
    ASSERT_TRUE(NSFileManager::defaultManager()->setAttributes(
        {{NSFileModificationDate, QVariant::fromValue(NSDate::dateWithTimeIntervalSinceNow(-age))}}, path));
  }
  QByteArray cachedBytes() const { return NSData::dataWithContentsOfFile(cachePath()).value_or(QByteArray()); }
  // Lets the bag's timer and queued updates run to the end.
  void settle(const QVBagPtr &bag) {
    advance(0.01);
    dispatch_sync(bag->dispatchQueue(), [] {});
    processEvents();
  }
  void serve(const QByteArray &body) {
    server.on("GET", QStringLiteral("/bag"), HTTPScriptedResponse::text(200, body));
  }

  LoopbackHTTPServer server;
  const QVariantMap m_cached{{QStringLiteral("BASE"), QVariantMap{{QStringLiteral("a"), 1}}}};
};

TEST_F(BagTest, VersionEntriesReplaceBaseEntries) {
  platform::setNetworkStatus(0);
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  bag->setAppVersion(QStringLiteral("2.1"));
  const QVariantMap base{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
  const QVariantMap version{{QStringLiteral("b"), 3}};
  const struct {
    const char *name;
    QByteArray data;
    std::optional<QVariantMap> values;
  } cases[] = {
      {"this version", plist({{"BASE", base}, {"2.1", version}}), QVariantMap{{"a", 1}, {"b", 3}}},
      {"other version", plist({{"BASE", base}, {"2.0", version}}), base},
      {"binary format", plist({{"BASE", base}, {"2.1", version}}, NSPropertyListBinaryFormat_v1_0),
       QVariantMap{{"a", 1}, {"b", 3}}},
      {"no BASE", plist({{"2.1", version}}), std::nullopt},
      {"BASE not a dictionary", plist({{"BASE", QStringLiteral("x")}}), std::nullopt},
      {"not a property list", "<html>502</html>", std::nullopt},
      {"nothing", QByteArray(), std::nullopt},
  };
  for (const auto &c : cases) {
    const auto values = bag->parseBagValuesFromData(c.data);
    ASSERT_EQ(values.has_value(), c.values.has_value()) << c.name;
    if (values) {
      EXPECT_EQ(values->value("a").toLongLong(), c.values->value("a").toLongLong()) << c.name;
      EXPECT_EQ(values->value("b").toLongLong(), c.values->value("b").toLongLong()) << c.name;
    }
  }
}

TEST_F(BagTest, CachedCopyIsUsedUntilNineTenthsOfTheIntervalHavePassed) {
  serve(plist({{"BASE", QVariantMap{{"a", 2}}}}));
  writeCache(plist(m_cached), 5 * kHour);
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  settle(bag);
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_FALSE(bag->bagNeedsUpdating());
  EXPECT_EQ(bag->valueForKey(QStringLiteral("a")).toInt(), 1);
  // The timer looks again every tenth of the interval; by then the copy is 5 h 36 min old.
  advance(2160);
  ASSERT_TRUE(runUntil([&] { return bag->valueForKey(QStringLiteral("a")).toInt() == 2; }));
  EXPECT_EQ(server.requestCount(), 1);
  ASSERT_TRUE(bag->lastFetchDate());
  EXPECT_FALSE(bag->bagNeedsUpdating());
}

TEST_F(BagTest, StaleCacheIsFetchedAtCreationAndReplaced) {
  const QByteArray fresh = plist({{"BASE", QVariantMap{{"a", 2}, {"urls", QVariantMap{{"store", "s"}}}}}});
  serve(fresh);
  writeCache(plist(m_cached), 6 * kHour);
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  EXPECT_EQ(bag->values()->value("a").toInt(), 1); // the cached copy at once
  ASSERT_TRUE(runUntil([&] { return bag->values()->value("a").toInt() == 2; }));
  EXPECT_EQ(cachedBytes(), fresh);
  EXPECT_EQ(bag->valueForKeyPath(QStringLiteral("urls.store")).toString(), QStringLiteral("s"));
  EXPECT_EQ(bag->valueForKey(QStringLiteral("missing"), 7).toInt(), 7);
  EXPECT_EQ(bag->valueForKeyPath(QStringLiteral("urls.none"), QStringLiteral("d")).toString(), QStringLiteral("d"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
}

// An answer that is no property list counts as fetched but costs neither the values nor the cache.
TEST_F(BagTest, BrokenAnswerKeepsValuesAndCacheFile) {
  serve("<html>Service Unavailable</html>");
  const QByteArray cached = plist(m_cached);
  writeCache(cached, 6 * kHour);
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  ASSERT_TRUE(runUntil([&] { return bag->lastFetchDate() && !bag->bagNeedsUpdating(); }));
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(bag->valueForKey(QStringLiteral("a")).toInt(), 1);
  EXPECT_EQ(cachedBytes(), cached);
  settle(bag);
  EXPECT_EQ(server.requestCount(), 1); // fetched: the lookup did not ask again
}

TEST_F(BagTest, EmptyAnswerKeepsTheFetchDateSoTheNextLookupRetries) {
  server.onSequence("GET", QStringLiteral("/bag"),
                    {HTTPScriptedResponse::text(500, QByteArray()),
                     HTTPScriptedResponse::text(200, plist({{"BASE", QVariantMap{{"a", 3}}}}))});
  writeCache(plist(m_cached), 6 * kHour);
  const NSDate cachedDate = NSDate::dateWithTimeIntervalSinceNow(-6 * kHour);
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1; }));
  settle(bag);
  ASSERT_TRUE(bag->lastFetchDate());
  EXPECT_NEAR(bag->lastFetchDate()->timeIntervalSinceReferenceDate(), cachedDate.timeIntervalSinceReferenceDate(), 1);
  EXPECT_EQ(bag->valueForKey(QStringLiteral("a")).toInt(), 1); // and asks again
  ASSERT_TRUE(runUntil([&] { return bag->values()->value("a").toInt() == 3; }));
  EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(BagTest, UnreachableHostSendsNothingUntilReachabilityChanges) {
  serve(plist({{"BASE", QVariantMap{{"a", 4}}}}));
  writeCache(plist(m_cached), 6 * kHour);
  platform::setNetworkStatus(0);
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  EXPECT_EQ(bag->valueForKey(QStringLiteral("a")).toInt(), 1);
  settle(bag);
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_TRUE(bag->bagNeedsUpdating());

  platform::setNetworkStatus(1);
  NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkReachabilityChangedNotification);
  ASSERT_TRUE(runUntil([&] { return bag->values()->value("a").toInt() == 4; }));
  EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(BagTest, NoCacheMeansNoValuesAndAFetchAtOnce) {
  serve(plist({{"BASE", QVariantMap{{"a", 5}}}}));
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  EXPECT_FALSE(bag->values());
  EXPECT_FALSE(bag->valueForKey(QStringLiteral("a")).isValid());
  ASSERT_TRUE(runUntil([&] { return bag->values().has_value(); }));
  EXPECT_EQ(bag->values()->value("a").toInt(), 5);
  EXPECT_TRUE(cachePath().endsWith(QStringLiteral("/bag.plist")));
  EXPECT_EQ(bag->cacheFilePath(), cachePath());
}

// Without its cache folder the bag still fetches and answers from memory.
TEST_F(BagTest, UnusableCacheFolderLeavesTheValuesInMemory) {
  serve(plist({{"BASE", QVariantMap{{"a", 6}}}}));
  ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(QV::applicationCacheDirectory(), true));
  ASSERT_TRUE(NSData::writeToFile("not a folder", QV::applicationCacheDirectory() + QStringLiteral("/QVBag"), 0));
  const QVBagPtr bag = QVBag::initWithBagURL(bagURL());
  EXPECT_FALSE(bag->values());
  ASSERT_TRUE(runUntil([&] { return bag->values().has_value(); }));
  EXPECT_EQ(bag->valueForKey(QStringLiteral("a")).toInt(), 6);
  EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(bag->cacheFilePath()));
}

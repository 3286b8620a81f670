#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDDatabase.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterialAV.h"
#include "Network/EDStoreBagController.h"
#include "Sync/EDContentCacheLocator.h"
#include "Sync/EDMaterialReporter.h"

#include <QThread>
#include <QUrl>

#include <algorithm>

using namespace lumora::test;

namespace {

class BagDouble : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override { return values.value(key); }
  QVariantMap values;
};

const QString kStoreURL = QStringLiteral("https://store.lumora.test/course/7/material/9");

// A ping as the store received it: its path, its query items decoded, its Referer.
struct Ping {
  QString path;
  QVariantMap query;
  QString referer;
  bool operator<(const Ping &other) const { return path < other.path; }
};

Ping pingOf(const FixtureRequest &request) {
  Ping ping{request.path, {}, QString::fromUtf8(request.header("Referer"))};
  const QByteArray target = request.target;
  const qsizetype mark = target.indexOf('?');
  EXPECT_EQ(target.indexOf('?', mark + 1), -1) << target.constData(); // one query, merged
  if (mark >= 0) {
    for (const QByteArray &item : target.mid(mark + 1).split('&')) {
      const qsizetype eq = item.indexOf('=');
      EXPECT_GT(eq, 0) << item.constData();
      ping.query.insert(QUrl::fromPercentEncoding(item.left(eq)), QUrl::fromPercentEncoding(item.mid(eq + 1)));
    }
  }
  return ping;
}

class EDMaterialReporterTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    server->route(FixtureHost::kStore, "GET", "/dzc/*", HTTPScriptedResponse::text(200, "ok"));
    server->route(FixtureHost::kStore, "GET", "/podcast/*", HTTPScriptedResponse::text(200, "ok"));
    bag->values = {
        {"ostrane-dzc-download-url", "https://store.lumora.test/dzc/download"},
        {"ostrane-dzc-auto-download-url", "https://store.lumora.test/dzc/auto?src=bag&podcastType=9"},
        {"ostrane-dzc-stream-url", "https://store.lumora.test/dzc/stream"},
        {"podcast-get-episode", "https://store.lumora.test/podcast/get"},
        {"podcast-play-episode", "https://store.lumora.test/podcast/play"},
        {"ostrane-dzc-add-to-bookshelf-url", "https://store.lumora.test/dzc/shelf"},
        {"ostrane-dzc-sub-col", "https://store.lumora.test/dzc/subscribe"},
    };
    EDStoreBagController::setSharedInstance(bag);
    db = std::make_unique<EDDatabase>(QStringLiteral("Lumora"));
    context = db->mainManagedObjectContext();
    ASSERT_TRUE(context);
  }
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    context.reset();
    db.reset();
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
  }

  EDMaterialAVPtr material(const QString &parameters, quint64 podcastID, bool legacy) {
    auto m = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, context);
    m->setReportingParameters(parameters);
    m->setPodcastID(podcastID);
    m->setIsInLegacyCourse(legacy);
    m->setStoreURL(kStoreURL);
    return m;
  }
  // Runs until `count` pings arrived (and a moment more for any stray one), sorted by path.
  std::vector<Ping> received(size_t count) {
    EXPECT_TRUE(runUntil([&] { return server->requestsTo(FixtureHost::kStore).size() >= count; }, 0));
    waitForOtherThreads();
    std::vector<Ping> pings;
    for (const auto &request : server->requestsTo(FixtureHost::kStore))
      pings.push_back(pingOf(request));
    std::sort(pings.begin(), pings.end());
    return pings;
  }

  std::shared_ptr<BagDouble> bag = std::make_shared<BagDouble>();
  std::unique_ptr<EDDatabase> db;
  NSManagedObjectContextPtr context;
  EDMaterialReporter reporter;
};

TEST_F(EDMaterialReporterTest, MaterialPingsGoToTheBagAddressesWithTheirParameters) {
  const QString machine = EDUtil::reportingPseudoUniqueID();
  ASSERT_EQ(machine.size(), 40);
  enum Send { Download, AutoDownload, Stream };
  struct Case {
    const char *name;
    Send send;
    const char *parameters; // nullptr: none
    quint64 podcastID;
    bool legacy;
    const char *removedBagKey;
    std::vector<Ping> expected;
  } cases[] = {
      {"enhanced course material",
       Download,
       "a=1&b=2",
       0,
       false,
       nullptr,
       {{"/dzc/download", {{"a", "1"}, {"b", "2"}, {"podcastType", "3"}}, kStoreURL}}},
      {"legacy episode, both pings",
       Download,
       "x=9",
       1234567890123ULL,
       true,
       nullptr,
       {{"/dzc/download", {{"x", "9"}, {"podcastType", "2"}}, kStoreURL},
        {"/podcast/get", {{"songId", "1234567890123"}, {"machine-id", machine}, {"podcastType", "2"}}, kStoreURL}}},
      {"no episode address: one ping",
       Download,
       "x=9",
       77,
       true,
       "podcast-get-episode",
       {{"/dzc/download", {{"x", "9"}, {"podcastType", "2"}}, kStoreURL}}},
      {"automatic, merged into the bag's own query",
       AutoDownload,
       "a=1&b=%3D2",
       5,
       false,
       nullptr,
       {{"/dzc/auto", {{"src", "bag"}, {"a", "1"}, {"b", "=2"}, {"podcastType", "3"}}, kStoreURL},
        {"/podcast/get", {{"songId", "5"}, {"machine-id", machine}, {"podcastType", "3"}}, kStoreURL}}},
      {"stream without parameters: episode ping only",
       Stream,
       nullptr,
       42,
       false,
       nullptr,
       {{"/podcast/play", {{"songId", "42"}, {"machine-id", machine}, {"podcastType", "3"}}, kStoreURL}}},
      {"stream of an enhanced material",
       Stream,
       "s=1",
       0,
       false,
       nullptr,
       {{"/dzc/stream", {{"s", "1"}, {"podcastType", "3"}}, kStoreURL}}},
      {"no download address", Download, "a=1", 0, false, "ostrane-dzc-download-url", {}},
  };
  const QVariantMap values = bag->values;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    bag->values = values;
    if (c.removedBagKey) bag->values.remove(c.removedBagKey);
    const auto m = material(c.parameters ? QString(c.parameters) : QString(), c.podcastID, c.legacy);
    switch (c.send) {
    case Download: reporter.sendDownloadReportingForMaterial(m); break;
    case AutoDownload: reporter.sendAutoDownloadReportingForMaterial(m); break;
    case Stream: reporter.sendStreamReportingForMaterial(m); break;
    }
    // A last ping to wait for, so that a ping that should not go would have arrived.
    reporter.sendAddToBookshelfReportingForCourse("sentinel=1");
    std::vector<Ping> pings = received(c.expected.size() + 1);
    const auto sentinel =
        std::find_if(pings.begin(), pings.end(), [](const Ping &p) { return p.path == "/dzc/shelf"; });
    ASSERT_NE(sentinel, pings.end());
    pings.erase(sentinel);
    ASSERT_EQ(pings.size(), c.expected.size());
    for (size_t i = 0; i < pings.size(); ++i) {
      EXPECT_EQ(pings[i].path, c.expected[i].path);
      EXPECT_EQ(pings[i].query, c.expected[i].query);
      EXPECT_EQ(pings[i].referer, c.expected[i].referer);
    }
  }
  // Store requests: with the account's identity and the application's user agent.
  for (const auto &request : server->requestsTo(FixtureHost::kStore)) {
    EXPECT_FALSE(request.header("X-Store-DSID").isEmpty());
    EXPECT_TRUE(request.header("User-Agent").startsWith(EDContentCacheLocator::userAgentString().toUtf8()));
  }
}

TEST_F(EDMaterialReporterTest, CoursePingsAndSubscriptions) {
  const QString machine = EDUtil::reportingPseudoUniqueID();
  const QString feed = QStringLiteral("http://feeds.other.test/f.xml?x=1&y=2");
  reporter.sendAddToBookshelfReportingForCourse("c=5&d=6");
  reporter.sendAddToBookshelfReportingForCourse(QString()); // nothing
  reporter.sendSubscribeCollectionRequestWithFeedURL(feed);
  reporter.sendSubscribeCollectionRequestWithFeedURL(QString()); // nothing
  reporter.sendDownloadReportingForMaterial(nullptr);            // nothing
  std::vector<Ping> pings = received(2);
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_EQ(pings[0].path, "/dzc/shelf");
  EXPECT_EQ(pings[0].query, (QVariantMap{{"c", "5"}, {"d", "6"}, {"podcastType", "3"}}));
  EXPECT_EQ(pings[0].referer, "");
  EXPECT_EQ(pings[1].path, "/dzc/subscribe");
  EXPECT_EQ(pings[1].query, (QVariantMap{{"feedUrl", feed}, {"machine-id", machine}, {"podcastType", "2"}}));
  EXPECT_EQ(pings[1].referer, "");

  // Without addresses nothing goes out.
  server->clearRequests();
  bag->values.clear();
  reporter.sendAddToBookshelfReportingForCourse("c=5");
  reporter.sendSubscribeCollectionRequestWithFeedURL(feed);
  reporter.sendStreamReportingForMaterial(material("a=1", 3, false));
  bag->values.insert("ostrane-dzc-add-to-bookshelf-url", "https://store.lumora.test/dzc/shelf");
  reporter.sendAddToBookshelfReportingForCourse("last=1");
  pings = received(1);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].query.value("last"), "1");
}

// The store's answer is not read: a failing one changes nothing, and nothing is sent again.
TEST_F(EDMaterialReporterTest, FailedPingsAreDropped) {
  server->setFault(FixtureHost::kStore, "GET", "/dzc/*", FixtureFault::withStatus(500));
  reporter.sendDownloadReportingForMaterial(material("a=1", 0, false));
  received(1);
  advance(120);
  waitForOtherThreads();
  EXPECT_EQ(server->requestsTo(FixtureHost::kStore).size(), 1u);
}

TEST_F(EDMaterialReporterTest, HandledListKeepsEveryAppendAcrossThreadsAndLaunches) {
  reporter.addCourseIDToEnrollReportingHandledList("c1");
  reporter.addCourseIDToEnrollReportingHandledList("c2");
  reporter.addCourseIDToEnrollReportingHandledList("c1"); // listed twice
  reporter.addCourseIDToEnrollReportingHandledList(QString());
  EXPECT_EQ(EDMaterialReporter::enrollReportingHandledCourseIDs(), (QStringList{"c1", "c2", "c1"}));

  // Two sync threads appending at once lose nothing.
  constexpr int kEach = 50;
  auto append = [this](const QString &prefix) {
    for (int i = 0; i < kEach; ++i)
      reporter.addCourseIDToEnrollReportingHandledList(prefix + QString::number(i));
  };
  std::unique_ptr<QThread> a(QThread::create(append, QStringLiteral("a"))),
      b(QThread::create(append, QStringLiteral("b")));
  a->start(), b->start();
  ASSERT_TRUE(a->wait() && b->wait());
  EXPECT_EQ(EDMaterialReporter::enrollReportingHandledCourseIDs().size(), 3 + 2 * kEach);

  ASSERT_TRUE(NSUserDefaults::standardUserDefaults()->synchronize());
  NSUserDefaults::resetStandardUserDefaults();
  const QStringList relaunched = EDMaterialReporter::enrollReportingHandledCourseIDs();
  EXPECT_EQ(relaunched.size(), 3 + 2 * kEach);
  EXPECT_EQ(relaunched.mid(0, 3), (QStringList{"c1", "c2", "c1"}));
}

} // namespace

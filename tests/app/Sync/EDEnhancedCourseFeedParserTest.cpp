#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "Foundation/NSOperation.h"
#include "Foundation/NSThread.h"
#include "Sync/EDEnhancedCourseFeedParser.h"

#include <QTemporaryDir>

#include <mutex>

using namespace lumora::test;

namespace {

class FeedRecorder : public EDEnhancedCourseFeedParserDelegate {
public:
  void enhancedCourseFeedParserDidFinish(const std::shared_ptr<EDEnhancedCourseFeedParser> &parser) override {
    std::lock_guard lock(mutex);
    ++calls;
    onMain = NSThread::isMainThread();
    courseID = parser->courseID();
    auditURL = parser->courseAuditURLString();
  }
  int callCount() const {
    std::lock_guard lock(mutex);
    return calls;
  }
  mutable std::mutex mutex;
  int calls = 0;
  bool onMain = true;
  QString courseID, auditURL;
};

QByteArray rss(const QByteArray &channel, const QByteArray &doctype = {}) {
  return "<?xml version=\"1.0\"?>\n" + doctype +
         "<rss version=\"2.0\" xmlns:lumora=\"http://www.corvane.com/dtds/lumora-1.0.dtd\""
         " xmlns:other=\"http://www.corvane.com/dtds/podcast-1.0.dtd\"><channel>" +
         channel + "</channel></rss>";
}

} // namespace

class EDEnhancedCourseFeedParserTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    addStudentRoutes(*server, students);
  }
  // Runs a parser of the URL on a queue as the library does; the delegate's record.
  std::shared_ptr<FeedRecorder> parse(const NSURL &url, bool cancelFirst = false) {
    auto recorder = std::make_shared<FeedRecorder>();
    auto parser = std::make_shared<EDEnhancedCourseFeedParser>(url);
    parser->setDelegate(recorder);
    if (cancelFirst) parser->cancel();
    queue->addOperation(parser);
    EXPECT_TRUE(runUntil([&] { return parser->isFinished(); }, 0));
    waitForOtherThreads();
    return recorder;
  }
  std::shared_ptr<FeedRecorder> parseFeed(const QByteArray &body) {
    students->setCourseFeed("f", {QString(), QString(), body});
    return parse(NSURL::URLWithString(courseFeedFixtureURL("f")));
  }

  std::shared_ptr<StudentFixture> students = std::make_shared<StudentFixture>();
  std::shared_ptr<NSOperationQueue> queue = std::make_shared<NSOperationQueue>();
};

TEST_F(EDEnhancedCourseFeedParserTest, ReadsTheCourseNamespaceOnly) {
  QTemporaryDir dir;
  QFile secret(dir.filePath("secret"));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("leaked");
  secret.close();
  const QByteArray external =
      "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(secret.fileName()) + "\">]>\n";
  struct Case {
    const char *name;
    QByteArray body;
    QString courseID, auditURL;
  };
  const Case cases[] = {
      {"both",
       rss("<lumora:courseid>42</lumora:courseid><lumora:auditUrl>https://www.lumora.test/audit/a</lumora:auditUrl>"),
       "42", "https://www.lumora.test/audit/a"},
      {"trimmed", rss("<lumora:courseid>\n   42 \t\n</lumora:courseid>"), "42", QString()},
      {"another namespace", rss("<other:courseid>42</other:courseid><other:auditUrl>x</other:auditUrl>"), QString(),
       QString()},
      {"no namespace", rss("<courseid>42</courseid><auditUrl>x</auditUrl>"), QString(), QString()},
      {"the last non-blank wins",
       rss("<lumora:courseid>1</lumora:courseid><item><lumora:courseid>2</lumora:courseid></item>"
           "<lumora:courseid> \t </lumora:courseid><lumora:courseid>\n  \n</lumora:courseid>"),
       "2", QString()},
      {"what came before a malformed part",
       rss("<lumora:courseid>7</lumora:courseid><lumora:auditUrl>u</lumora:auditUrl><broken></channel>"), "7", "u"},
      {"no external entity", rss("<lumora:courseid>&x;</lumora:courseid>", external), QString(), QString()},
      {"not XML", "{\"courseid\": 1}", QString(), QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = parseFeed(c.body);
    EXPECT_EQ(r->calls, 1);
    EXPECT_FALSE(r->onMain) << "told on the operation's thread";
    EXPECT_EQ(r->courseID, c.courseID);
    EXPECT_EQ(r->courseID.isNull(), c.courseID.isNull());
    EXPECT_EQ(r->auditURL, c.auditURL);
  }
  EXPECT_FALSE(EDEnhancedCourseFeedParser::isLumoraNamespace("https://www.corvane.com/dtds/lumora-1.0.dtd"))
      << "compared exactly";
}

TEST_F(EDEnhancedCourseFeedParserTest, FailedDownloadsStillTellTheDelegate) {
  students->setCourseFeed("ok", {"42", "https://www.lumora.test/audit/a", {}});
  const QString feedURL = courseFeedFixtureURL("ok");
  struct Case {
    const char *name;
    std::function<void()> arrange;
    NSURL url;
    bool requested;
  };
  const auto route = studentRoutePattern(StudentRoute::CourseFeed);
  const Case cases[] = {
      {"404", [] {}, NSURL::URLWithString(courseFeedFixtureURL("missing")), true},
      {"500 with a feed as its body",
       [&] {
         server->setFault(route.host, route.method, route.path,
                          FixtureFault::withStatus(500, rss("<lumora:courseid>9</lumora:courseid>")));
       },
       NSURL::URLWithString(feedURL), true},
      {"dropped connection", [&] { server->setFault(route.host, route.method, route.path, FixtureFault::drop()); },
       NSURL::URLWithString(feedURL), true},
      {"no feed URL", [] {}, NSURL(), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    server->clearRequests();
    c.arrange();
    const auto r = parse(c.url);
    EXPECT_EQ(r->calls, 1);
    EXPECT_TRUE(r->courseID.isNull());
    EXPECT_TRUE(r->auditURL.isNull());
    EXPECT_EQ(server->requestCount() > 0, c.requested);
  }
  server->clearFaults();
  const auto ok = parse(NSURL::URLWithString(feedURL));
  EXPECT_EQ(ok->courseID, "42");
  EXPECT_EQ(ok->auditURL, "https://www.lumora.test/audit/a");
}

TEST_F(EDEnhancedCourseFeedParserTest, OfflineOrCancelledTellsNobody) {
  students->setCourseFeed("ok", {"42", QString(), {}});
  const NSURL url = NSURL::URLWithString(courseFeedFixtureURL("ok"));
  EXPECT_EQ(parse(url, true)->callCount(), 0);
  platform::setNetworkStatus(0);
  EXPECT_EQ(parse(url)->callCount(), 0);
  EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(EDEnhancedCourseFeedParserTest, CancellingMidDownloadStopsWaiting) {
  const auto route = studentRoutePattern(StudentRoute::CourseFeed);
  students->setCourseFeed("slow", {"42", QString(), {}});
  server->setFault(route.host, route.method, route.path, FixtureFault::delay(600));
  auto recorder = std::make_shared<FeedRecorder>();
  auto parser = std::make_shared<EDEnhancedCourseFeedParser>(NSURL::URLWithString(courseFeedFixtureURL("slow")));
  parser->setDelegate(recorder);
  queue->addOperation(parser);
  ASSERT_TRUE(runUntil([&] { return parser->isDownloadingFeed(); }, 0));
  parser->cancel();
  EXPECT_TRUE(runUntil([&] { return parser->isFinished(); }, 0));
  waitForOtherThreads();
  EXPECT_EQ(recorder->callCount(), 1) << "a run that started tells its delegate";
  EXPECT_TRUE(recorder->courseID.isNull()) << "nothing of a cancelled download is read";
}

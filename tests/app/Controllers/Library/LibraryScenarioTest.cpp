#include "FixturePaths.h"
#include "FixtureServer.h"
#include "MediaFixtureRoutes.h"
#include "ScenarioContentRoutes.h"
#include "ScenarioFolder.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "Foundation/NSURLConnection.h"

#include <QFile>

using namespace lumora::test;

namespace {

struct LibraryScenarioAnswer {
  int status = 0;
  QByteArray body;
  QByteArray contentType;
};

} // namespace

class LibraryScenarioTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    addScenarioContentRoutes(*server);
  }

  LibraryScenarioAnswer load(const QString &url) {
    auto collector = std::make_shared<platform::URLResponseCollector>();
    bool finished = false;
    collector->done = [&finished](platform::URLResponseCollector &) { finished = true; };
    platform::URLResponseCollector::start(collector, NSURLRequest(NSURL::URLWithString(url)));
    EXPECT_TRUE(runUntil([&] { return finished; }, 0)) << url.toStdString();
    LibraryScenarioAnswer answer;
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(collector->response)) {
      answer.status = int(http->statusCode());
      answer.contentType = http->allHeaderFields().value(QStringLiteral("Content-Type")).toString().toLatin1();
    }
    answer.body = collector->data;
    return answer;
  }
  static QByteArray fileOf(const QString &name) {
    QFile file(fixturesDirectory() + QStringLiteral("/scenarios/library/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
  }
};

// The library scenario serves its students' list, its cover art in every form, its materials with
// their faults and its feeds, over the same TLS proxy the application uses.
TEST_F(LibraryScenarioTest, TheLibraryScenarioServesItsStudentsArtMaterialsAndFeeds) {
  QString error;
  ASSERT_TRUE(server->loadScenario(fixturesDirectory() + QStringLiteral("/scenarios/library"), &error))
      << error.toStdString();
  const auto list = server->scenario().students()->courseList();
  ASSERT_EQ(list.size(), 12u);
  std::map<QString, int> states;
  for (const auto &course : list)
    ++states[course.enrollmentState];
  EXPECT_EQ(states, (std::map<QString, int>{{"ENROLLED", 10}, {"QUEUED", 1}, {"BLOCKED", 1}}));
  EXPECT_EQ(server->scenario().courseIDs().size(), 13);

  struct Case {
    const char *name;
    int status;
    QByteArray contentType;
    QByteArray body; // empty: not compared
  };
  for (const Case &c : {
           Case{"art/optics-wide.jpg", 200, "image/jpeg", fileOf("art/optics-wide.jpg")},
           Case{"art/chemistry-cmyk.jpg", 200, "image/jpeg", fileOf("art/chemistry-cmyk.jpg")},
           Case{"art/algebra-alpha.png", 200, "image/png", fileOf("art/algebra-alpha.png")},
           Case{"art/astronomy.jpg", 200, "image/jpeg", fileOf("art/astronomy-full.jpg").left(12000)},
           Case{"art/missing.jpg", 404, "text/html; charset=utf-8", {}},
           // A sign-in page where a picture should be.
           Case{"art/statistics.jpg", 200, "image/jpeg", {}},
           // Fails once, then answers.
           Case{"c1/syllabus.pdf", 500, "text/html; charset=utf-8", {}},
           Case{"c1/syllabus.pdf", 200, "application/pdf", fileOf("media/optics-syllabus.pdf")},
       }) {
    SCOPED_TRACE(c.name);
    const auto answer = load(mediaFixtureURL(QString::fromLatin1(c.name)));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.contentType, c.contentType);
    if (!c.body.isEmpty()) {
      EXPECT_EQ(answer.body, c.body);
    }
  }
  EXPECT_TRUE(load(mediaFixtureURL("art/statistics.jpg")).body.startsWith("<html>"));

  // The week's notes stop at 40 % until released.
  const QByteArray pdf = fileOf("media/optics-week1.pdf");
  auto collector = std::make_shared<platform::URLResponseCollector>();
  bool finished = false;
  collector->done = [&finished](platform::URLResponseCollector &) { finished = true; };
  platform::URLResponseCollector::start(collector, NSURLRequest(NSURL::URLWithString(mediaFixtureURL("c1/week1.pdf"))));
  ASSERT_TRUE(runUntil([&] { return collector->data.size() >= qsizetype(pdf.size() * 0.4) - 1; }, 0));
  EXPECT_FALSE(finished);
  EXPECT_EQ(collector->data.size(), qsizetype(pdf.size() * 0.4));
  server->releaseHeldBodies();
  ASSERT_TRUE(runUntil([&] { return finished; }, 0));
  EXPECT_EQ(collector->data, pdf);

  for (const QString path : {"/physics-lectures.xml", "/poetry-hour.xml"}) {
    const auto feed = load(scenarioFeedURL(path));
    EXPECT_EQ(feed.status, 200);
    EXPECT_EQ(feed.contentType, "application/rss+xml");
    EXPECT_TRUE(feed.body.contains("<rss"));
  }
  EXPECT_EQ(load(scenarioFeedURL("/other.xml")).status, 404);

  // A reset forgets the students and the files.
  server->scenario().reset();
  EXPECT_TRUE(server->scenario().students()->courseList().empty());
  EXPECT_EQ(load(mediaFixtureURL("art/optics-wide.jpg")).status, 404);
}

// Files come only from the scenario's folder, and a wrong member leaves the scenario as it was.
TEST_F(LibraryScenarioTest, BadStudentsMediaOrFeedsChangeNothing) {
  const ScenarioFolder folder(dataDir() + QStringLiteral("/scenario"));
  QFile outside(dataDir() + QStringLiteral("/secret.txt"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("secret");
  outside.close();
  QFile inside(folder.path() + QStringLiteral("/cover.png"));
  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  inside.write("png");
  inside.close();
  folder.write(R"({"name":"good","students":{"courses":[{"id":"c1","name":"Optics"}]},
                   "media":{"a.png":{"file":"cover.png","contentType":"image/png"}}})");
  QString error;
  ASSERT_TRUE(server->loadScenario(folder.path(), &error)) << error.toStdString();
  ASSERT_EQ(server->scenario().students()->courseList().size(), 1u);
  EXPECT_EQ(server->scenario().students()->courseList()[0].enrollmentState, "ENROLLED");
  EXPECT_EQ(server->scenario().media()->file("a.png").content, "png");

  for (const char *text : {
           R"({"media":{"a.png":{"file":"../secret.txt"}}})",
           R"({"media":{"a.png":{"file":"/etc/hostname"}}})",
           R"({"media":{"a.png":{"file":"cover.png","colour":"red"}}})",
           R"({"media":{"a.png":{}}})",
           R"({"feeds":{"feed.xml":{"text":"<rss/>"}}})",
           R"({"feeds":{"/f.xml":{"file":"../secret.txt"}}})",
           R"({"students":{"courses":[{"name":"no id"}]}})",
           R"({"students":{"codes":[{"code":"ABCDEFGHIJ"}]}})",
           R"({"students":{"teachers":[]}})",
       }) {
    SCOPED_TRACE(text);
    folder.write(text);
    error.clear();
    EXPECT_FALSE(server->loadScenario(folder.path(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(server->scenario().name(), "good");
    EXPECT_EQ(server->scenario().students()->courseList().size(), 1u);
    EXPECT_EQ(server->scenario().media()->file("a.png").content, "png");
  }
}

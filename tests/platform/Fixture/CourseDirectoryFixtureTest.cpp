#include "CourseDirectoryFixture.h"
#include "FixtureCourse.h"
#include "FixturesProcess.h"
#include "ScenarioFolder.h"
#include "StoreFixtureTest.h"

#include "Foundation/NSURLConnection.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimeZone>

using namespace lumora::test;

namespace {

QStringList idsOf(const QVariant &records) {
  QStringList ids;
  for (const QVariant &r : records.toList())
    ids.append(r.typeId() == QMetaType::QString ? r.toString() : r.toMap().value("externalId").toString());
  return ids;
}

QVariantMap listsOf(const QVariantMap &payload, const char *part) { return payload.value(part).toMap(); }

// The course of the difference table: each line is one numbered change.
FixtureCourse tableCourse() {
  FixtureCourse c("c1");
  EXPECT_EQ(c.putRecord(CourseList::Topics, {{"externalId", "t1"}, {"name", "One"}}), 1);
  EXPECT_EQ(c.putRecord(CourseList::Materials, {{"externalId", "m1"}, {"name", "M1"}}), 2);
  EXPECT_EQ(c.putRecord(CourseList::Materials, {{"externalId", "m2"}, {"name", "M2"}}), 3);
  EXPECT_EQ(c.putRecord(CourseList::Posts, {{"externalId", "p1"}, {"title", "P1"}}), 4);
  EXPECT_EQ(c.modifyRecord(CourseList::Materials, "m1", {{"name", "M1 again"}, {"rank", 3}}), 5);
  EXPECT_EQ(c.modifyRecord(CourseList::Materials, "m1", {{"name", "M1 last"}, {"rank", QVariant()}}), 6);
  EXPECT_EQ(c.putRecord(CourseList::Materials, {{"externalId", "m4"}, {"name", "M4"}}), 7);
  EXPECT_EQ(c.deleteRecord(CourseList::Materials, "m4"), 8);
  EXPECT_EQ(c.deleteRecord(CourseList::Materials, "m2"), 9);
  EXPECT_EQ(c.putRecord(CourseList::Pages, {{"pageType", "desc"}, {"body", "<p>About</p>"}}), 10);
  EXPECT_EQ(c.setCourseFields({{"longName", "Renamed"}, {"department", QVariant()}}), 11);
  return c;
}

} // namespace

// A difference holds what the changes after the version asked touched, each record once in its
// latest state; a record that came and went since then is left out, as the client never had it.
TEST(FixtureCourseTest, ADifferenceHoldsExactlyWhatChangedSinceTheVersion) {
  const FixtureCourse course = tableCourse();
  ASSERT_EQ(course.versionName(), "11");
  struct Case {
    const char *since;
    QStringList materials, deletedMaterials, topics, posts, pages;
  } cases[] = {
      {"", {"m1"}, {}, {"t1"}, {"p1"}, {"c1desc"}},
      {"0", {"m1"}, {}, {"t1"}, {"p1"}, {"c1desc"}},
      {"4", {"m1"}, {"m2"}, {}, {}, {"c1desc"}},
      {"6", {}, {"m2"}, {}, {}, {"c1desc"}},
      {"7", {}, {"m2", "m4"}, {}, {}, {"c1desc"}},
      {"10", {}, {}, {}, {}, {}},
      {"11", {}, {}, {}, {}, {}},
      // No version of this course: everything, nothing deleted.
      {"12", {"m1"}, {}, {"t1"}, {"p1"}, {"c1desc"}},
      {"-1", {"m1"}, {}, {"t1"}, {"p1"}, {"c1desc"}},
      {"04", {"m1"}, {}, {"t1"}, {"p1"}, {"c1desc"}},
      {"v4", {"m1"}, {}, {"t1"}, {"p1"}, {"c1desc"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.since);
    const QVariantMap payload = course.differencePayload(c.since, false, "https://x.test/c1?v=11");
    EXPECT_EQ(payload.value("type"), "v");
    const QVariantMap modified = listsOf(payload, "modified"), deleted = listsOf(payload, "deleted");
    EXPECT_EQ(idsOf(modified.value("materials")), c.materials);
    EXPECT_EQ(idsOf(deleted.value("materials")), c.deletedMaterials);
    EXPECT_EQ(idsOf(modified.value("topics")), c.topics);
    EXPECT_EQ(idsOf(modified.value("posts")), c.posts);
    // Standard pages are named as the client names them.
    QStringList pages;
    for (const QVariant &p : modified.value("bodies").toList())
      pages.append("c1" + p.toMap().value("pageType").toString());
    EXPECT_EQ(pages, c.pages);
    for (const char *list : {"topics", "courseTeachers", "pages", "posts", "activities"})
      EXPECT_EQ(deleted.value(list).toList(), QVariantList()) << list;
    for (const char *list : {"courseTeachers", "activities"})
      EXPECT_EQ(modified.value(list).toList(), QVariantList()) << list;
    EXPECT_FALSE(modified.contains("pagesByVersion"));
    // The course record always comes, at the course's version, as the changes left it.
    const QVariantMap record = payload.value("course").toMap();
    EXPECT_EQ(record.value("versionValue"), "11");
    EXPECT_EQ(record.value("longName"), "Renamed");
    EXPECT_FALSE(record.contains("department"));
    EXPECT_EQ(payload.value("locationUrl"), "https://x.test/c1?v=11");
    EXPECT_EQ(payload.value("counts").toMap(), QVariantMap({{"materials", 1}, {"posts", 1}}));
  }

  // A record changed twice comes once, as it stands: a field set to null is gone.
  const QVariantMap m1 =
      listsOf(course.differencePayload("4", false, {}), "modified").value("materials").toList()[0].toMap();
  EXPECT_EQ(m1, QVariantMap({{"externalId", "m1"}, {"name", "M1 last"}}));
  // Topics and posts carry the course they belong to.
  EXPECT_EQ(course.record(CourseList::Topics, "t1")->value("course"), "c1");
  EXPECT_EQ(course.record(CourseList::Posts, "p1")->value("course"), "c1");

  // Asked to send the pages again, every page comes; under pagesByVersion.V2 where the course
  // has no native info-page data.
  FixtureCourse legacy = course;
  legacy.setPagesForm(PagesForm::PagesByVersion);
  legacy.setCounts(7, std::nullopt);
  const QVariantMap again = legacy.differencePayload("11", true, {});
  const QVariantMap modified = listsOf(again, "modified");
  EXPECT_FALSE(modified.contains("bodies"));
  EXPECT_EQ(modified.value("pagesByVersion").toMap().value("V2").toList(), course.records(CourseList::Pages));
  EXPECT_EQ(again.value("counts").toMap(), QVariantMap({{"materials", 7}, {"posts", 1}}));

  // A record deleted and added again since the version is sent as it stands, not deleted.
  FixtureCourse back = course;
  EXPECT_EQ(back.putRecord(CourseList::Materials, {{"externalId", "m2"}, {"name", "M2 back"}}), 12);
  const QVariantMap since4 = back.differencePayload("4", false, {});
  EXPECT_EQ(idsOf(listsOf(since4, "modified").value("materials")), QStringList({"m1", "m2"}));
  EXPECT_EQ(idsOf(listsOf(since4, "deleted").value("materials")), QStringList());
}

TEST(FixtureCourseTest, ChangesThatCannotApplyLeaveTheLogAsItWas) {
  FixtureCourse course = tableCourse();
  const QVariantList log = course.changeLog();
  EXPECT_EQ(course.putRecord(CourseList::Materials, {{"name", "no id"}}), 0);
  EXPECT_EQ(course.putRecord(CourseList::Pages, {{"pageType", "custom"}, {"title", "no id"}}), 0);
  EXPECT_EQ(course.modifyRecord(CourseList::Posts, "p9", {{"title", "x"}}), 0);
  EXPECT_EQ(course.deleteRecord(CourseList::Materials, "m2"), 0); // gone already
  EXPECT_EQ(course.modifyRecord(CourseList::Pages, "c1desc", {{"pageType", "outline"}}), 0);
  QString error;
  EXPECT_EQ(course.appendChange({{"rename", "posts"}}, &error), 0);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(course.appendChange({{"put", "posts"}, {"record", QVariantMap{{"externalId", "p2"}}}, {"id", "p2"}}), 0);
  EXPECT_EQ(course.changeLog(), log);
  EXPECT_EQ(course.versionName(), "11");
}

// Every rejected case spoils the course record of both payloads, and only that.
TEST(FixtureCourseTest, RejectedPayloadCasesSpoilTheCourseRecord) {
  struct Case {
    RejectedPayload rejects;
    const char *key;
    QVariant value; // invalid: the key is missing
  } cases[] = {
      {RejectedPayload::None, "externalId", "c1"},
      {RejectedPayload::Explicit, "isExplicit", true},
      {RejectedPayload::WrongCourseID, "externalId", "c1-other"},
      {RejectedPayload::NoName, "longName", {}},
      {RejectedPayload::NoName, "shortName", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    FixtureCourse course("c1");
    EXPECT_EQ(course.record().value("isExplicit"), false);
    course.setRejectedPayload(c.rejects);
    for (const QVariantMap &payload : {course.shelfPayload(), course.differencePayload({}, false, {})}) {
      const QVariantMap record = payload.value("course").toMap();
      EXPECT_EQ(record.value(c.key), c.value);
      EXPECT_EQ(record.contains(c.key), c.value.isValid());
    }
    EXPECT_EQ(course.record(), FixtureCourse::defaultRecord("c1"));
  }
}

TEST(FixtureCourseTest, TimesBecomeDirectoryDateTexts) {
  struct Case {
    QDateTime time;
    const char *text;
  } cases[] = {
      {QDateTime(QDate(2014, 2, 1), QTime(8, 30), QTimeZone(-8 * 3600)), "2014-02-01T08:30:00.000 -0800"},
      {QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59, 7), QTimeZone(5 * 3600 + 1800)),
       "2014-12-31T23:59:59.007 +0530"},
      {QDateTime(QDate(2001, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc()), "2001-01-02T03:04:05.678 +0000"},
      {QDateTime(QDate(1999, 7, 4), QTime(0, 0), QTimeZone(-(3 * 3600 + 1800))), "1999-07-04T00:00:00.000 -0330"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(courseServerDate(c.time), c.text);

  FixtureCourse course("c1");
  course.putRecord(CourseList::Activities, {{"externalId", "a1"},
                                            {"post", "p1"},
                                            {"dueDate", cases[0].time},
                                            {"startMarker", QVariantMap{{"at", cases[1].time}}}});
  const QVariantMap a1 = *course.record(CourseList::Activities, "a1");
  EXPECT_EQ(a1.value("dueDate"), cases[0].text);
  EXPECT_EQ(a1.value("startMarker").toMap().value("at"), cases[1].text);
  EXPECT_EQ(FixtureCourse::defaultRecord("c1").value("createDate"), "2014-02-01T08:30:00.000 -0800");
}

// The store's routes and the course directory's, through which every load goes.
class CourseDirectoryFixtureTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    addCourseDirectoryRoutes(*server);
  }

  struct Answer {
    int status = 0;
    QVariantMap json;
  };
  Answer get(const QString &url, bool identified = true, const QByteArray &token = "token-4242") {
    NSMutableURLRequest request(NSURL::URLWithString(url));
    if (identified) {
      request.setValueForHTTPHeaderField("4242", "X-Store-DSID");
      request.setValueForHTTPHeaderField(QString::fromLatin1(token), "X-Store-Token");
    }
    auto collector = std::make_shared<platform::URLResponseCollector>();
    bool finished = false;
    collector->done = [&finished](platform::URLResponseCollector &) { finished = true; };
    platform::URLResponseCollector::start(collector, request);
    EXPECT_TRUE(runUntil([&] { return finished; }, 0)) << url.toStdString();
    Answer a;
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(collector->response))
      a.status = int(http->statusCode());
    a.json = QJsonDocument::fromJson(collector->data).object().toVariantMap();
    return a;
  }
  // What the payload is once it went through JSON.
  static QVariantMap throughJSON(const QVariantMap &payload) {
    return QJsonDocument(QJsonObject::fromVariantMap(payload)).object().toVariantMap();
  }
};

TEST_F(CourseDirectoryFixtureTest, TheCourseURLAnswersShelfAndDifferenceFromTheScenario) {
  auto course = server->scenario().course("c1");
  course.putRecord(CourseList::Materials, {{"externalId", "m1"}, {"name", "Notes"}});
  course.putRecord(CourseList::Posts, {{"externalId", "p1"}, {"title", "Welcome"}});
  const QString url = fixtureCourseURL("c1");
  EXPECT_EQ(url, "https://directory.lumora.test/Servalon/QXDirectory.svx/ra/courses/c1");

  const Answer shelf = get(url + "?pt=s");
  ASSERT_EQ(shelf.status, 200);
  EXPECT_EQ(shelf.json, throughJSON(course.snapshot().shelfPayload()));
  EXPECT_EQ(shelf.json.value("course").toMap().value("versionValue"), "2");

  // The first difference has no version: everything.
  const Answer first = get(url + "?pt=v&r=pages");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.json, throughJSON(course.snapshot().differencePayload({}, true, url + "?v=2")));
  EXPECT_EQ(idsOf(listsOf(first.json, "modified").value("materials")), QStringList({"m1"}));

  // A change after the sync is all the next difference holds.
  course.modifyRecord(CourseList::Posts, "p1", {{"title", "Welcome back"}});
  course.deleteRecord(CourseList::Materials, "m1");
  const Answer next = get(url + "?pt=v&push=true&v=2");
  ASSERT_EQ(next.status, 200);
  EXPECT_EQ(next.json.value("type"), "v");
  EXPECT_EQ(next.json.value("course").toMap().value("versionValue"), "4");
  EXPECT_EQ(idsOf(listsOf(next.json, "modified").value("posts")), QStringList({"p1"}));
  EXPECT_EQ(listsOf(next.json, "modified").value("posts").toList()[0].toMap().value("title"), "Welcome back");
  EXPECT_EQ(idsOf(listsOf(next.json, "modified").value("materials")), QStringList());
  EXPECT_EQ(idsOf(listsOf(next.json, "deleted").value("materials")), QStringList({"m1"}));
  EXPECT_EQ(next.json.value("locationUrl"), url + "?v=4");
  EXPECT_EQ(next.json.value("counts").toMap(), QVariantMap({{"materials", 0}, {"posts", 1}}));

  // What the client asked, as the fixture received it.
  const auto asked = courseRequests(*server);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].payloadType, "s");
  EXPECT_EQ(asked[0].version, std::nullopt);
  EXPECT_EQ(asked[1].queryKeys, QStringList({"pt", "r"}));
  EXPECT_EQ(asked[1].reload, "pages");
  EXPECT_FALSE(asked[1].pushTriggered);
  EXPECT_EQ(asked[2].courseID, "c1");
  EXPECT_EQ(asked[2].queryKeys, QStringList({"pt", "push", "v"}));
  EXPECT_EQ(asked[2].version, "2");
  EXPECT_TRUE(asked[2].pushTriggered);
  EXPECT_TRUE(asked[2].request.tls);
}

TEST_F(CourseDirectoryFixtureTest, RequestsTheDirectoryCannotAnswer) {
  server->scenario().course("c1");
  const QString url = fixtureCourseURL("c1");
  const QVariantMap notAuthorized{{"type", "NOT_AUTHORIZED"}};
  struct Case {
    const char *name;
    QString url;
    bool identified;
    QByteArray token;
    int status;
  } cases[] = {
      {"no identity", url + "?pt=s", false, {}, 202},
      {"expired token", url + "?pt=v", true, "token-old", 202},
      {"unknown course", fixtureCourseURL("c9") + "?pt=s", true, "token-4242", 404},
      {"a path below the course", url + "/lockup?pt=s", true, "token-4242", 404},
      {"no payload type", url, true, "token-4242", 400},
      {"another payload type", url + "?pt=x", true, "token-4242", 400},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = get(c.url, c.identified, c.token);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.json == notAuthorized, c.status == 202);
  }
  // Asking made no course.
  EXPECT_EQ(server->scenario().courseIDs(), QStringList({"c1"}));
}

// The sample scenario: what lumora-fixtures serves and the end-to-end tests can start from.
TEST_F(CourseDirectoryFixtureTest, TheSampleScenarioLoadsAndBadCoursesAreRefused) {
  QString error;
  ASSERT_TRUE(server->loadScenario(fixturePath("scenarios/course-directory"), &error)) << error.toStdString();
  FixtureScenario &scenario = server->scenario();
  EXPECT_EQ(scenario.courseIDs(), QStringList({"c1", "c2", "c3"}));
  const FixtureCourse c1 = scenario.course("c1").snapshot();
  EXPECT_EQ(c1.versionName(), "15");
  EXPECT_EQ(c1.record().value("longName"), "Introduction to Optics");
  EXPECT_EQ(c1.record().value("modifyDate"), "2014-02-10T09:05:00.000 -0800");
  EXPECT_EQ(idsOf(c1.records(CourseList::Materials)), QStringList({"m1", "m2"}));
  EXPECT_EQ(c1.record(CourseList::Posts, "p2")->value("title"), "Plane mirrors");
  const QVariantMap everything = c1.differencePayload({}, false, {});
  for (const CourseList list : kCourseLists)
    EXPECT_FALSE(c1.records(list).isEmpty()) << courseListKey(list).toStdString();
  EXPECT_EQ(listsOf(everything, "modified").value("bodies").toList().size(), 2);
  EXPECT_EQ(scenario.course("c2").snapshot().pagesForm(), PagesForm::PagesByVersion);
  EXPECT_EQ(get(fixtureCourseURL("c3") + "?pt=s").json.value("course").toMap().value("externalId"), "c3-other");

  // The scenario's own form loads back into the same courses.
  const ScenarioFolder folder(dataDir() + "/scenario");
  const QString &dir = folder.path();
  const QVariantMap saved = scenario.toVariantMap();
  folder.write(QJsonDocument(QJsonObject::fromVariantMap(saved)).toJson());
  ASSERT_TRUE(server->loadScenario(dir, &error)) << error.toStdString();
  EXPECT_EQ(scenario.toVariantMap(), saved);
  EXPECT_EQ(throughJSON(scenario.course("c1").snapshot().differencePayload("3", true, "u")),
            throughJSON(c1.differencePayload("3", true, "u")));

  const struct {
    const char *text;
    const char *says;
  } bad[] = {
      {R"({"courses":[{"id":"c1","title":"x"}]})", "\"title\""},
      {R"({"courses":[{"id":"c1","rejects":"always"}]})", "always"},
      {R"({"courses":[{"id":"c1","pages":"V3"}]})", "V3"},
      {R"({"courses":[{"id":"c1","counts":{"materials":"2"}}]})", "count"},
      {R"({"courses":[{"id":"c1","counts":{"topics":2}}]})", "topics"},
      {R"({"courses":[{"id":"c1","course":[]}]})", "course"},
      {R"({"courses":[{"id":"c1","changes":[{"put":"notes","record":{"externalId":"n"}}]}]})", "change 1"},
      {R"({"courses":[{"id":"c1","changes":[{"put":"posts","record":{"title":"t"}}]}]})", "key"},
      {R"({"courses":[{"id":"c1","changes":[{"put":"posts","record":{"externalId":"p"}},
                                            {"modify":"posts","id":"q","fields":{}}]}]})",
       "change 2"},
      {R"({"courses":[{"id":"c1","changes":[{"delete":"posts","id":"p","why":"x"}]}]})", "\"why\""},
      {R"({"courses":[{"id":"c1","changes":[{"course":{"longName":"x"},"put":"posts"}]}]})", "change 1"},
      {R"({"courses":[{"id":"c1","changes":{}}]})", "changes"},
      {R"({"courses":[7]})", "no object"},
  };
  for (const auto &b : bad) {
    SCOPED_TRACE(b.text);
    folder.write(b.text);
    error.clear();
    EXPECT_FALSE(server->loadScenario(dir, &error));
    EXPECT_TRUE(error.contains(b.says)) << error.toStdString();
    EXPECT_EQ(scenario.toVariantMap(), saved);
  }
}

// lumora-fixtures serves the store, its catalogue and the course directory of the scenario it is given.
TEST_F(CourseDirectoryFixtureTest, TheExecutableServesTheStoreAndTheCourseDirectory) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer stops a threaded process that starts another";
#endif
  QProcess process;
  const quint16 port =
      startFixturesProcess(process, {"--scenario", fixturePath(QStringLiteral("scenarios/course-directory"))});
  ASSERT_GT(port, 0) << process.readAllStandardError().toStdString();

  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
  auto get = [&](const QString &url) {
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates({FixtureServer::certificateAuthority()});
    request.setSslConfiguration(tls);
    request.setRawHeader("X-Store-DSID", "4242");
    request.setRawHeader("X-Store-Token", "token-4242");
    QNetworkReply *reply = manager.get(request);
    EXPECT_TRUE(runUntil([&] { return reply->isFinished(); }, 0));
    std::pair<int, QByteArray> out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                   reply->readAll()};
    delete reply;
    return out;
  };
  const auto shelf = get(fixtureCourseURL("c1") + "?pt=s");
  EXPECT_EQ(shelf.first, 200);
  EXPECT_EQ(QJsonDocument::fromJson(shelf.second).object().value("course").toObject().value("longName"),
            "Introduction to Optics");
  const auto bag = get(QStringLiteral("https://store.lumora.test/store/bag.plist"));
  EXPECT_EQ(bag.first, 200);
  EXPECT_TRUE(bag.second.contains("ostrane-student-course-list"));
  const auto lookup = get(QStringLiteral("https://store.lumora.test/lookup?id=612345678"));
  EXPECT_EQ(lookup.first, 200);
  EXPECT_EQ(QJsonDocument::fromJson(lookup.second)["results"]["612345678"]["name"], "Introduction to Optics");
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(30000));
}

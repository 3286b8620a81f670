// Course operations keep the session in step with the fixture's server.

#include "TeacherCourseWithStudentCopyTest.h"

#include "CourseDirectoryFixture.h"

#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Network/LMRStackableJSONCache.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRMaterialService.h"
#include "Teacher/LMRPage.h"
#include "Teacher/LMRPageService.h"
#include "Teacher/LMRPost.h"
#include "Teacher/LMRTopic.h"
#include "Teacher/LMRUpdateOutline.h"
#include "../../../tools/lumora-fixtures/TeacherMaterialFixtureRoutes.h"
#include "MediaFixtureRoutes.h"
#include "StudentFixtureRoutes.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "CoreData/NSFetchRequest.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Network/LMRLoginService.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDServerCoursesSync.h"
#include "Teacher/LMRStudentDAO.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include <set>

#include <QJsonDocument>

using namespace lumora::test;

namespace {

using Outcome = TeacherCallOutcome;

QByteArray LMRCourseServiceTest_serverError(const char *code) {
  return QJsonDocument::fromVariant(QVariantMap{{"errorType", "MarkException"},
                                                {"message", "refused"},
                                                {"errorCode", QLatin1String(code)},
                                                {"errorCodes", QVariantList{QLatin1String(code)}}})
      .toJson(QJsonDocument::Compact);
}

} // namespace

class LMRCourseServiceTest : public TeacherCourseWithStudentCopyTest {
protected:
  void SetUp() override {
    TeacherCourseWithStudentCopyTest::SetUp();
    const auto record = [this](const NSNotification &n) { posts.append(n.name()); };
    LMRTeacherSessionData::registerForCourseListUpdateNotification(this, record);
    LMRTeacherSessionData::registerForCurrentCourseUpdatedNotification(this, record);
  }
  void TearDown() override {
    processEvents();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    TeacherCourseWithStudentCopyTest::TearDown();
  }
  void openCourse() {
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(*teachers->course(QStringLiteral("C1")))));
    processEvents();
    posts.clear();
    server->clearRequests();
  }
  int fullFetches() const {
    int n = 0;
    for (const auto &r : podRequests())
      n += r.method == "GET" && r.path == podPath(QStringLiteral("/courses/C1")) ? 1 : 0;
    return n;
  }
  QStringList posts;

};

TEST_F(LMRCourseServiceTest, CreatingThenListingTellsTheDashboard) {
  auto request = std::make_shared<LMRCreateCourseRequest>();
  request->setLongName(QStringLiteral("Chemistry"));
  request->setDescriptionBody(QString());
  Outcome created;
  LMRCourseService().createCourse(request, [&](const LMRLiteCoursePtr &c, const NSErrorPtr &e) {
    created.record(c ? c->longName() : QString(), e);
  });
  waitFor(created);
  ASSERT_FALSE(created.error);
  const auto sent = podRequests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(jsonOf(sent[0].body).toMap().value("descriptionBody"), "<div></div>");

  Outcome listed;
  LMRCourseService().fetchLiteCoursesWithCompletion([&](const std::optional<QList<LMRLiteCoursePtr>> &list) {
    listed.record(list ? QString::number(list->size()) : QString(), nullptr);
  });
  waitFor(listed);
  processEvents();
  EXPECT_EQ(listed.summary, "2");
  EXPECT_EQ(LMRQXSession::sharedInstance()->teacherSessionData()->currentLiteCourses().size(), 2);
  EXPECT_EQ(posts, QStringList{LMRCourseListChangedNotificationKey});

  // A failed list keeps the session's list and hands over none.
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/teachers/5150/courses")),
                   teacherFault(TeacherErrorScenario::ServerError));
  Outcome failed;
  LMRCourseService().fetchLiteCoursesWithCompletion([&](const std::optional<QList<LMRLiteCoursePtr>> &list) {
    failed.record(list ? QStringLiteral("list") : QStringLiteral("none"), nullptr);
  });
  waitFor(failed);
  EXPECT_EQ(failed.summary, "none");
  EXPECT_EQ(LMRQXSession::sharedInstance()->teacherSessionData()->currentLiteCourses().size(), 2);
}

TEST_F(LMRCourseServiceTest, DeletesCompleteOnceAfterTheListWithTheirErrors) {
  for (const char *id : {"C2", "C3"})
    teachers->putCourse(teacher.store.dsid, courseRecord(QLatin1String(id)));
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE", podPath(QStringLiteral("/courses/C2")),
                   teacherFault(TeacherErrorScenario::ServerError));
  int calls = 0;
  QList<NSErrorPtr> errors;
  bool listFetchedFirst = false;
  LMRCourseService().deleteCourses({course, liteCourse(QStringLiteral("C2")), liteCourse(QStringLiteral("C3"))}, false,
                                   [&](const QList<NSErrorPtr> &e) {
                                     ++calls;
                                     errors = e;
                                     const auto r = podRequests();
                                     listFetchedFirst = !r.empty() && r.back().path.endsWith(QLatin1String("/courses")) &&
                                                        r.back().method == "GET";
                                   });
  EXPECT_TRUE(runUntil([&] { return calls > 0; }, 0));
  waitForOtherThreads();
  processEvents();
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->code(), 500);
  EXPECT_TRUE(listFetchedFirst);

  calls = 0;
  LMRCourseService().deleteCourses({}, false, [&](const QList<NSErrorPtr> &e) {
    ++calls;
    EXPECT_TRUE(e.isEmpty());
  });
  EXPECT_EQ(calls, 1);
}

TEST_F(LMRCourseServiceTest, PublishOutcomesFromTheServersAnswers) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  struct Case {
    const char *name;
    std::optional<FixtureFault> fault;
    bool published;
    NSInteger outcome;
  } cases[] = {
      {"no store account", FixtureFault::withStatus(500, LMRCourseServiceTest_serverError("CRS_MARK_FAIL_NO_STORE_ACCT")),
       false, LMRCourseService::PublishNoStoreAccount},
      {"unaffiliated, lower case with blanks",
       FixtureFault::withStatus(500, LMRCourseServiceTest_serverError(" crs_mark_fail_tchr_unaffil ")), false,
       LMRCourseService::PublishTeacherUnaffiliated},
      {"another server code", FixtureFault::withStatus(500, LMRCourseServiceTest_serverError("TCHR_COURSE_QUOTA_EXCEEDED")),
       false, LMRCourseService::PublishFailed},
      {"not found", teacherFault(TeacherErrorScenario::NotFound), false, LMRCourseService::PublishFailed},
      {"answered false", FixtureFault::withStatus(200, "false"), false, LMRCourseService::PublishFailed},
      {"published", std::nullopt, true, LMRCourseService::PublishSucceeded},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.fault) server->setFault(pod, "PUT", podPath(QStringLiteral("/courses/C1/mark")), *c.fault);
    Outcome outcome;
    bool published = !c.published;
    LMRCourseService().publishCourse(course, [&](bool p, NSInteger o) {
      published = p;
      outcome.record(QString::number(o), nullptr);
    });
    waitFor(outcome);
    EXPECT_EQ(published, c.published);
    EXPECT_EQ(outcome.summary, QString::number(c.outcome));
  }
}

TEST_F(LMRCourseServiceTest, AFailedWriteStillRefetchesBeforeItsCompletion) {
  openCourse();
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  server->setFault(pod, "POST", podPath(QStringLiteral("/courses/C1/editors")), teacherFault(TeacherErrorScenario::Conflict));
  auto invite = std::make_shared<LMRUpdateContributor>();
  invite->setEmail(QStringLiteral("grace@lumora.test"));
  Outcome added;
  int fetchesAtCompletion = -1;
  LMRCourseService().addContributor(invite, [&](const LMRCourseTeacherPtr &t, const NSErrorPtr &e) {
    fetchesAtCompletion = fullFetches();
    added.record(t ? "teacher" : "", e);
  });
  waitFor(added);
  ASSERT_TRUE(added.error);
  EXPECT_EQ(added.error->code(), 409);
  EXPECT_EQ(fetchesAtCompletion, 1);
  // The re-fetch went without a version and made the answer current.
  for (const auto &r : podRequests())
    if (r.method == "GET") {
      EXPECT_TRUE(r.header("X-Zelvar-Course-Modified-Since").isEmpty());
    }
  processEvents();
  EXPECT_TRUE(posts.contains(LMRCurrentCourseUpdatedNotificationKey));

  // An update: the re-fetched course and the update's own result, on the main queue.
  server->clearRequests();
  const auto edited = LMRQXSession::currentCourse()->copy();
  edited->setLongName(QStringLiteral("Biology II"));
  Outcome updated;
  LMRCourseService().updateCourse(edited, [&](const LMRCoursePtr &c, const NSErrorPtr &e) {
    updated.record(c ? c->longName() : QString(), e);
  });
  waitFor(updated);
  EXPECT_FALSE(updated.error);
  EXPECT_TRUE(updated.onMainThread);
  EXPECT_EQ(updated.summary, "Biology II");
  const auto put = podRequests().front();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(jsonOf(put.body).toMap().value("subCategory").toInt(), 0);
  EXPECT_EQ(fullFetches(), 1);
}

TEST_F(LMRCourseServiceTest, ARefetchWithNothingKeepsTheCourseHeld) {
  openCourse();
  const auto before = LMRQXSession::currentCourse();
  before->setVersionValue(QStringLiteral("v1"));
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/courses/C1")),
                   FixtureFault::withStatus(304));
  LMRStackableJSONCache::sharedInstance()->emptyAllCaches();
  Outcome outcome;
  LMRCoursePtr answer;
  LMRCourseService().refetchCurrentFullCourse([&](const LMRCoursePtr &c) {
    answer = c;
    outcome.record({}, nullptr);
  });
  waitFor(outcome);
  EXPECT_EQ(answer, before);
  EXPECT_TRUE(before->versionValue().isEmpty());
}

TEST_F(LMRCourseServiceTest, WithoutAnOpenCourseNothingIsSent) {
  // A course is held, but the course list no longer has it (as after leaving it).
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(std::make_shared<LMRCourse>());
  int calls = 0;
  LMRCourseService().refetchCurrentFullCourse([&](const LMRCoursePtr &c) {
    EXPECT_FALSE(c);
    ++calls;
  });
  LMRCourseService().deleteContributor(std::make_shared<LMRCourseTeacher>(), [&](const NSErrorPtr &e) {
    EXPECT_FALSE(e);
    ++calls;
  });
  EXPECT_EQ(calls, 2);
  processEvents();
  EXPECT_TRUE(server->requests().empty());
}

// A post the teacher writes reaches the student's copy of the course: the re-fetch that follows
// asks the course library to refresh the course, and the student's next difference carries the
// post as written, edited, and deleted.
TEST_F(LMRCourseServiceTest, ATeacherPostReachesTheStudentSideCopy) {
  holdOnTheStudentSide();
  const auto studentPosts = [&] { return studentValues<EDPost>([](const EDPost &p) { return p.title(); }); };
  ASSERT_TRUE(studentPosts().isEmpty());
  openCourse();

  QString postId;
  const struct {
    const char *name;
    std::function<void(Outcome &)> write;
    QStringList titles;
  } steps[] = {
      {"written",
       [&](Outcome &o) {
         auto post = std::make_shared<LMRPost>();
         post->setTitle(QStringLiteral("Field trip"));
         post->setMessage(QStringLiteral("<p>Bring boots.</p>"));
         post->setPublishDate(NSDate::date());
         LMRCourseService().createPost(post, [&](const LMRPostPtr &p, const NSErrorPtr &e) {
           postId = p ? p->externalId() : QString();
           o.record(postId, e);
         });
       },
       {QStringLiteral("Field trip")}},
      {"edited",
       [&](Outcome &o) {
         auto post = std::make_shared<LMRPost>();
         post->setExternalId(postId);
         post->setTitle(QStringLiteral("Field trip, Friday"));
         post->setMessage(QStringLiteral("<p>Bring boots.</p>"));
         post->setPublishDate(NSDate::date());
         LMRCourseService().updatePost(post, [&](const LMRPostPtr &p, const NSErrorPtr &e) { o.record(p ? p->title() : QString(), e); });
       },
       {QStringLiteral("Field trip, Friday")}},
      {"deleted",
       [&](Outcome &o) {
         auto post = std::make_shared<LMRPost>();
         post->setExternalId(postId);
         LMRCourseService().deletePost(post, [&](const NSErrorPtr &e) { o.record({}, e); });
       },
       {}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    Outcome written;
    step.write(written);
    waitFor(written);
    ASSERT_FALSE(written.error) << written.error->localizedDescription().toStdString();
    Outcome refetched;
    LMRCourseService().refetchCurrentFullCourse([&](const LMRCoursePtr &c) { refetched.record(c ? c->externalId() : QString(), nullptr); });
    waitFor(refetched);
    EXPECT_EQ(refetched.summary, QStringLiteral("C1"));
    settleStudentSync();
    EXPECT_EQ(studentPosts(), step.titles);
  }
  // Each refresh asked for the difference since the version the student side held.
  int differences = 0;
  for (const auto &r : courseRequests(*server))
    differences += r.payloadType == QLatin1String("v") && r.version.has_value();
  EXPECT_GE(differences, 3);
}

// The teacher's other writes reach the student's copy too: the settings both sides share, the
// outline sent whole and then without a topic (the client's own announcements topic stays), a
// page written, renamed and deleted, and a course material changed (in the course and in the
// teacher's library) and removed.
TEST_F(LMRCourseServiceTest, TeacherCourseWritesReachTheStudentSideCopy) {
  // The cover the teacher sends is served from the files host, and the student's sync keeps it.
  addMediaRoutes(*server, server->scenario().media());
  EDCourseCoverCache::startUp(dataDir());
  QByteArray cover;
  {
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    QBuffer buffer(&cover);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 100));
  }
  const auto materialRoutes = std::make_shared<TeacherMaterialFixture>();
  addTeacherMaterialRoutes(*server, materialRoutes, teachers);
  const QVariantMap seeded{{"externalId", "M9"},    {"name", "Notes"},
                           {"materialOrigin", "web"}, {"mediaType", "link"},
                           {"contentReference", "https://www.lumora.test/notes"}, {"rank", 1}, {"course", "C1"}};
  teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) { r["materials"] = QVariantList{seeded}; });
  materialRoutes->putMaterial(teacher.store.dsid, seeded);
  holdOnTheStudentSide();
  openCourse();
  const auto mapper = LMRQXSession::sharedInstance()->objectMapper();
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  QString pageId;
  QString tidesId;
  const auto outline = [&](const QStringList &names, Outcome &o) {
    auto sent = std::make_shared<LMRUpdateOutline>();
    QList<LMRTopicPtr> topics;
    for (const auto &name : names) {
      auto topic = std::make_shared<LMRTopic>();
      if (name == QLatin1String("Tides")) topic->setExternalId(tidesId);
      topic->setName(name);
      topic->setIndentationLevel(0);
      topic->setRank(int(topics.size()) + 1);
      topics.append(topic);
    }
    sent->setTopics(topics);
    LMRCourseService().updateOutline(sent, QStringLiteral("dec"), [&](const LMRUpdateOutlinePtr &answer, const NSErrorPtr &e) {
      for (const auto &topic : answer ? answer->topics() : QList<LMRTopicPtr>())
        if (topic->name() == QLatin1String("Tides")) tidesId = topic->externalId();
      o.record({}, e);
    });
  };
  // Only C1 is held, and its topics are reached from the course's side.
  const auto studentTopics = [&] { return studentValues<EDTopic>([](const EDTopic &t) { return t.name(); }, nullptr); };
  // The custom pages: the student side keeps its own outline page.
  const auto customPages = [&] {
    return studentValues<EDWebPage>([](const EDWebPage &p) {
      return p.pageType() == QLatin1String("custom") ? p.title() + u'/' + p.body() : QString();
    });
  };
  const auto material = [&](const char *name) {
    auto m = mapper->newObjectFromJSONObject<LMRMaterial>(QVariant(seeded));
    m->setName(QLatin1String(name));
    return m;
  };
  const auto sendInstitution = [&](const QVariant &id, const QString &name, bool affiliated, Outcome &o) {
    const LMRCoursePtr c = data->currentFullCourse();
    auto institution = std::make_shared<LMRInstitution>();
    institution->setTarvidId(id);
    institution->setName(name);
    institution->setIsAffiliated(affiliated);
    c->setInstitution(institution);
    LMRCourseService().updateCourse(c, [&](const LMRCoursePtr &, const NSErrorPtr &e) { o.record({}, e); });
  };
  // The student's institution, then the teacher's refetched one with its affiliation.
  const auto institutions = [&] {
    const auto held = data->currentFullCourse()->institution();
    return studentValues<EDEnhancedCourse>(
        [&](const EDEnhancedCourse &c) {
          return c.institutionName() + u'/' + (held ? held->name() : QString()) + u'/' +
                 QString::number(held && NSNumber::boolValue(held->isAffiliated()));
        },
        "courseID == %@");
  };
  const struct {
    const char *name;
    std::function<void(Outcome &)> write;
    std::function<QStringList()> studentCopy;
    QStringList expected;
  } steps[] = {
      {"settings",
       [&](Outcome &o) {
         const LMRCoursePtr c = data->currentFullCourse();
         c->setLongName(QStringLiteral("Marine biology"));
         c->setDepartment(QStringLiteral("Life sciences"));
         LMRCourseService().updateCourse(c, [&](const LMRCoursePtr &, const NSErrorPtr &e) { o.record({}, e); });
       },
       [&] {
         return studentValues<EDEnhancedCourse>(
             [](const EDEnhancedCourse &c) { return c.longName() + u'/' + c.departmentName(); }, "courseID == %@");
       },
       {QStringLiteral("Marine biology/Life sciences")}},
      {"cover and category",
       [&](Outcome &o) {
         const LMRCoursePtr c = data->currentFullCourse();
         c->setCoverArtRef(QString::fromLatin1(cover.toBase64()));
         c->setOriginalFilename(QStringLiteral("CourseImage.jpg"));
         c->setCategory(12);
         c->setLicense(QStringLiteral("BY"));
         LMRCourseService().updateCourse(c, [&](const LMRCoursePtr &, const NSErrorPtr &e) { o.record({}, e); });
       },
       [&] {
         return studentValues<EDEnhancedCourse>(
             [](const EDEnhancedCourse &c) { return QUrl(c.coverArtURL()).host() + u'/' + c.category(); },
             "courseID == %@");
       },
       {QStringLiteral("files.other.test/Physics")}},
      // Sent as a plain value (a typed name, an affiliated one's id): the teacher's refetch holds
      // the institution again and the student's copy names it.
      {"institution typed", [&](Outcome &o) { sendInstitution(QVariant(), QStringLiteral("Harbor College"), false, o); },
       institutions, {QStringLiteral("Harbor College/Harbor College/0")}},
      {"institution affiliated", [&](Outcome &o) { sendInstitution(9001, QStringLiteral("Lumen Academy"), true, o); },
       institutions, {QStringLiteral("Lumen Academy/Lumen Academy/1")}},
      {"outline", [&](Outcome &o) { outline({QStringLiteral("Tides"), QStringLiteral("Currents")}, o); }, studentTopics,
       {QStringLiteral("Announcements"), QStringLiteral("Currents"), QStringLiteral("Tides")}},
      {"outline shortened", [&](Outcome &o) { outline({QStringLiteral("Tides")}, o); }, studentTopics,
       {QStringLiteral("Announcements"), QStringLiteral("Tides")}},
      {"page written",
       [&](Outcome &o) {
         LMRPageService().addPageWithTitle(QStringLiteral("Tide pools"), QStringLiteral("<div>Boots.</div>"), 0,
                                           [&](const LMRPagePtr &p, const NSErrorPtr &e) {
                                             pageId = p ? p->externalId() : QString();
                                             o.record(pageId, e);
                                           });
       },
       customPages,
       {QStringLiteral("Tide pools/<div>Boots.</div>")}},
      {"page renamed",
       [&](Outcome &o) {
         auto page = std::make_shared<LMRPage>();
         page->setExternalId(pageId);
         page->setCourse(QStringLiteral("C1"));
         page->setType(QStringLiteral("custom"));
         page->setTitle(QStringLiteral("Rock pools"));
         page->setBody(QStringLiteral("Boots."));
         LMRPageService().updatePage(page, [&](const LMRPagePtr &, const NSErrorPtr &e) { o.record({}, e); });
       },
       customPages,
       {QStringLiteral("Rock pools/<div>Boots.</div>")}},
      {"page deleted",
       [&](Outcome &o) {
         auto page = std::make_shared<LMRPage>();
         page->setExternalId(pageId);
         LMRPageService().deletePage(page, [&](bool, const NSErrorPtr &e) { o.record({}, e); });
       },
       customPages,
       {}},
      {"material changed",
       [&](Outcome &o) {
         LMRMaterialService().updateMaterialWithCourseSeviceURL(
             material("Notes, week 2"), data->serviceURLForCurrentFullCourse(),
             [&](const LMRMaterialPtr &, const NSErrorPtr &e) { o.record({}, e); });
       },
       [&] { return studentValues<EDMaterial>([](const EDMaterial &m) { return m.title(); }); },
       {QStringLiteral("Notes, week 2")}},
      // Edited in the teacher's own library, the material changes in the course that holds it.
      {"library material changed",
       [&](Outcome &o) {
         LMRMaterialService().updateMaterial(material("Notes, week 3"),
                                             [&](const LMRMaterialPtr &, const NSErrorPtr &e) { o.record({}, e); });
       },
       [&] { return studentValues<EDMaterial>([](const EDMaterial &m) { return m.title(); }); },
       {QStringLiteral("Notes, week 3")}},
      {"material removed",
       [&](Outcome &o) {
         LMRMaterialService().unassociateMaterialsFromCourse({material("Notes, week 3")},
                                                             [&](const NSErrorPtr &e) { o.record({}, e); });
       },
       [&] { return studentValues<EDMaterial>([](const EDMaterial &m) { return m.title(); }); },
       {}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    Outcome written;
    step.write(written);
    waitFor(written);
    ASSERT_FALSE(written.error) << written.error->localizedDescription().toStdString();
    settleStudentSync();
    EXPECT_EQ(step.studentCopy(), step.expected);
  }
  // The course keeps a short reference in place of the bytes, and its URL serves what was sent.
  const QVariantMap stored = *teachers->course(QStringLiteral("C1"));
  EXPECT_TRUE(stored.value("coverArtRef").toString().startsWith(QLatin1String("cover-")));
  const QString coverPath = QUrl(stored.value("coverArtUrl").toString()).path();
  ASSERT_TRUE(coverPath.startsWith(QLatin1String("/media/covers/C1/")));
  EXPECT_EQ(server->scenario().media()->file(coverPath.mid(7)).content, cover);
  EXPECT_EQ(stored.value("imageUrl"), stored.value("coverArtUrl"));
  EDCourseCoverCache::setSharedInstance(nullptr);
}

// A roster change for the directory's student moves the course in that student's own list, so
// the student's next list sync shows it approved or blocked rather than awaiting approval.
TEST_F(LMRCourseServiceTest, TheRosterChangeReachesTheStudentsCourseList) {
  const QString student = QString::number(defaultStoreFixtureAccount().dsid);
  addStudentRoutes(*server, server->scenario().students(), {teacher.store});
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  const auto library = EDCourseLibrary::sharedInstance();
  library->syncQueue()->setSuspended(true);
  LMRLoginService::sharedInstance()->setLoggingIn(false);
  // What the student's next list sync makes of C1: the course sync it queues, pending approval or
  // not.
  std::set<NSOperation *> seen;
  const auto listedState = [&] {
    auto sync = std::make_shared<EDServerCoursesSync>();
    library->serverCoursesSyncQueue()->addOperation(sync);
    EXPECT_TRUE(runUntil([&] { return sync->isFinished(); }, 0));
    processEvents();
    QString queued = QStringLiteral("none");
    for (const auto &operation : library->syncQueue()->operations()) {
      if (!seen.insert(operation.get()).second) continue;
      if (const auto course = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation);
          course && course->courseURL().absoluteString() == fixtureCourseURL(QStringLiteral("C1")))
        queued = QStringLiteral("pending=%1").arg(course->coursePendingApproval());
    }
    return queued;
  };
  const struct {
    const char *state;
    const char *listed;
    const char *studentSync;
  } cases[] = {{"enrolled", "ENROLLED", "pending=0"}, {"blocked", "BLOCKED", nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.state);
    teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) {
      r["students"] = QVariantList{QVariantMap{{"zelvarId", student}, {"enrollmentState", "QUEUED"}},
                                   QVariantMap{{"zelvarId", "S2"}, {"enrollmentState", "QUEUED"}}};
    });
    server->scenario().students()->listCourse({QStringLiteral("C1"), QStringLiteral("Biology"),
                                               fixtureCourseURL(QStringLiteral("C1")), QStringLiteral("QUEUED")});
    EXPECT_EQ(listedState(), QStringLiteral("pending=1"));
    openCourse();
    Outcome changed;
    LMRStudentDAO::setStudentEnrollmentStatus(student.toLongLong(), QLatin1String(c.state),
                                              [&](const LMRStudentPtr &s, const NSErrorPtr &e) {
                                                changed.record(s ? s->enrollmentState() : QString(), e);
                                              });
    waitFor(changed);
    ASSERT_FALSE(changed.error);
    EXPECT_EQ(changed.summary, QLatin1String(c.listed));
    const auto listed = server->scenario().students()->courseList();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().enrollmentState, QLatin1String(c.listed));
    // The client's reading of a blocked entry depends on what the library already holds: the
    // list's answer above is what the student gets.
    if (c.studentSync) {
      EXPECT_EQ(listedState(), QLatin1String(c.studentSync));
    }
    // Another student's change leaves the list alone.
    LMRStudentDAO::setStudentEnrollmentStatus(2, QStringLiteral("enrolled"), nullptr);
    EXPECT_TRUE(runUntil([&] { return podRequests().size() >= 2; }, 0));
    waitForOtherThreads();
    EXPECT_EQ(server->scenario().students()->courseList().front().enrollmentState, QLatin1String(c.listed));
  }
  drainQueue(*library->syncQueue());
}

// The story across both sides: the student waits for approval of C1; the teacher renames the
// course, gives it a cover and approves the student; the student's next sync shows the course
// enrolled, with the new name and cover.
TEST_F(LMRCourseServiceTest, ARenamedCoveredCourseReachesTheStudentItApproves) {
  addMediaRoutes(*server, server->scenario().media());
  EDCourseCoverCache::startUp(dataDir());
  QByteArray cover;
  {
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(QColor(160, 90, 30));
    QBuffer buffer(&cover);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 100));
  }
  const QString student = QString::number(defaultStoreFixtureAccount().dsid);
  addCourseDirectoryRoutes(*server, {teacher.store});
  addStudentRoutes(*server, server->scenario().students(), {teacher.store});
  server->scenario().course(QStringLiteral("C1")).setCourseFields({{"longName", "Biology"}});
  teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) {
    r["students"] = QVariantList{QVariantMap{{"zelvarId", student}, {"enrollmentState", "QUEUED"}}};
  });
  server->scenario().students()->listCourse({QStringLiteral("C1"), QStringLiteral("Biology"),
                                             fixtureCourseURL(QStringLiteral("C1")), QStringLiteral("QUEUED")});
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  const auto library = EDCourseLibrary::sharedInstance();
  library->setCourseSyncingSuspended(false);
  LMRLoginService::sharedInstance()->setLoggingIn(false);
  // The student's sync: the course list, then the course syncs it queues.
  const auto nextSync = [&] {
    auto sync = std::make_shared<EDServerCoursesSync>();
    library->serverCoursesSyncQueue()->addOperation(sync);
    EXPECT_TRUE(runUntil([&] { return sync->isFinished(); }, 0));
    processEvents();
    settleStudentSync();
  };
  const auto studentCourse = [&] {
    return studentValues<EDEnhancedCourse>(
        [](const EDEnhancedCourse &c) {
          return QStringLiteral("%1/%2/%3").arg(c.longName()).arg(c.enrollState()).arg(QUrl(c.coverArtURL()).host());
        },
        "courseID == %@");
  };
  nextSync();
  const QStringList waiting = studentCourse();
  ASSERT_EQ(waiting.size(), 1);
  EXPECT_TRUE(waiting.front().contains(QLatin1String("/1/"))) << "awaiting approval: " << waiting.front().toStdString();

  openCourse();
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  const LMRCoursePtr renamed = data->currentFullCourse();
  renamed->setLongName(QStringLiteral("Marine biology"));
  renamed->setCoverArtRef(QString::fromLatin1(cover.toBase64()));
  renamed->setOriginalFilename(QStringLiteral("CourseImage.jpg"));
  Outcome saved;
  LMRCourseService().updateCourse(renamed, [&](const LMRCoursePtr &, const NSErrorPtr &e) { saved.record({}, e); });
  waitFor(saved);
  ASSERT_FALSE(saved.error);
  Outcome approved;
  LMRStudentDAO::setStudentEnrollmentStatus(student.toLongLong(), QStringLiteral("ENROLLED"),
                                            [&](const LMRStudentPtr &s, const NSErrorPtr &e) {
                                              approved.record(s ? s->enrollmentState() : QString(), e);
                                            });
  waitFor(approved);
  ASSERT_FALSE(approved.error);

  nextSync();
  EXPECT_EQ(studentCourse(), QStringList{QStringLiteral("Marine biology/0/files.other.test")});
  drainQueue(*library->syncQueue());
  EDCourseCoverCache::setSharedInstance(nullptr);
}

// The teacher's profile, terms and hand-off calls, and the page and student calls on the open
// course, against the fixture.

#include "TeacherCourseTest.h"

#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"

#include "Network/LMRBootstrapURLs.h"
#include "Teacher/LMRPageDAO.h"
#include "Teacher/LMRPageService.h"
#include "Teacher/LMRStudentService.h"
#include "Teacher/LMRStudentDAO.h"
#include "Teacher/LMRTeacher.h"

using namespace lumora::test;

namespace {

using Outcome = TeacherCallOutcome;

LMRAlertPtr LMRTeacherLevelDAOTest_alert(const QString &id) {
  const QString base = teacherPodFixtureURL(1, QStringLiteral("/alerts/") + id);
  const QVariantMap json{
      {QStringLiteral("alertId"), id},
      {QStringLiteral("operations"),
       QVariantMap{{QStringLiteral("accept"), QVariantMap{{"verb", "post"}, {"url", base + "/accept"}}},
                   {QStringLiteral("decline"), QVariantMap{{"verb", "delete"}, {"url", base + "/decline"}}},
                   {QStringLiteral("dismiss"), QVariantMap{{"verb", "put"}, {"url", base + "/dismiss"}}}}},
      {QStringLiteral("data"),
       QVariantMap{{QStringLiteral("course"), QVariantMap{{"id", "C9"}, {"longName", "Offered"}}},
                   {QStringLiteral("offeredBy"), QVariantMap{{"firstName", "Grace"}, {"lastName", "Hopper"}}}}}};
  return LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRAlert>(QVariant(json));
}

// Every member of `want` is in `have` with that value (maps compared the same way).
bool LMRTeacherLevelDAOTest_contains(const QVariant &have, const QVariant &want) {
  if (want.typeId() != QMetaType::QVariantMap) return have == want || (have.isNull() && want.isNull());
  const QVariantMap h = have.toMap(), w = want.toMap();
  for (auto it = w.begin(); it != w.end(); ++it)
    if (!h.contains(it.key()) || !LMRTeacherLevelDAOTest_contains(h.value(it.key()), it.value())) return false;
  return true;
}

} // namespace

class LMRTeacherLevelDAOTest : public TeacherCourseTest {
protected:
  void openCourse() {
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(*teachers->course(QStringLiteral("C1")))));
  }
  void TearDown() override {
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    TeacherCourseTest::TearDown();
  }
};

TEST_F(LMRTeacherLevelDAOTest, TeacherCallsSendTheirRequests) {
  struct Case {
    const char *name;
    std::function<void(Outcome &)> call;
    QByteArray method;
    QString path;
    QVariant body;
    QString summary;
  };
  const auto profile = [] {
    auto t = std::make_shared<LMRTeacher>();
    t->setFirstName(QStringLiteral("Ada"));
    return t;
  };
  const Case cases[] = {
      {"terms",
       [](Outcome &o) { LMRTeacherDAO::fetchRequiredTerms([&o](const QString &t, const NSErrorPtr &e) { o.record(t, e); }); },
       "GET", QStringLiteral("/terms"), {}, QStringLiteral("Be kind.")},
      {"create teacher",
       [profile](Outcome &o) {
         LMRTeacherDAO::createTeacher(profile(), [&o](const LMRTeacherPtr &t, const NSErrorPtr &e) {
           o.record(t ? t->firstName() + QLatin1Char(' ') + t->externalId() : QString(), e);
         });
       },
       "POST", QStringLiteral("/teachers/5150"), QVariantMap{{QStringLiteral("firstName"), QStringLiteral("Ada")}},
       QStringLiteral("Ada T5150")},
      {"update teacher",
       [profile](Outcome &o) {
         LMRTeacherDAO::updateTeacher(profile(), [&o](const LMRTeacherPtr &t, const NSErrorPtr &e) {
           o.record(t ? t->firstName() : QString(), e);
         });
       },
       "PUT", QStringLiteral("/teachers/5150"), QVariantMap{{QStringLiteral("firstName"), QStringLiteral("Ada")}},
       QStringLiteral("Ada")},
      {"course teacher",
       [this](Outcome &o) {
         auto t = std::make_shared<LMRCourseTeacher>();
         t->setExternalId(QStringLiteral("CT1"));
         t->setTitle(QStringLiteral("Dr"));
         LMRTeacherDAO::updateCourseTeacher(t, course, [&o](const LMRCourseTeacherPtr &r, const NSErrorPtr &e) {
           o.record(r ? r->title() : QString(), e);
         });
       },
       "PUT", QStringLiteral("/courses/C1/courseTeacher/CT1"),
       QVariantMap{{QStringLiteral("externalId"), QStringLiteral("CT1")}, {QStringLiteral("title"), QStringLiteral("Dr")}},
       QStringLiteral("Dr")},
      {"copy",
       [this](Outcome &o) {
         LMRTeacherDAO::sendCourseCopy(course, QStringLiteral("grace@lumora.test"), [&o](const NSErrorPtr &e) { o.record({}, e); });
       },
       "POST", QStringLiteral("/courses/C1/copy"), QVariantMap{{QStringLiteral("zelvarId"), QStringLiteral("grace@lumora.test")}}, {}},
      {"transfer",
       [this](Outcome &o) {
         LMRTeacherDAO::sendCourseTransfer(course, QStringLiteral("grace@lumora.test"), [&o](const NSErrorPtr &e) { o.record({}, e); });
       },
       "POST", QStringLiteral("/courses/C1/transfer"),
       QVariantMap{{QStringLiteral("zelvarId"), QStringLiteral("grace@lumora.test")}}, {}},
      {"forced transfer",
       [this](Outcome &o) {
         LMRTeacherDAO::forceCourseTransfer(course, QStringLiteral("5151"), [&o](const NSErrorPtr &e) { o.record({}, e); });
       },
       "POST", QStringLiteral("/courses/C1/transfer/force"), QVariantMap{{QStringLiteral("zelvarId"), QStringLiteral("5151")}}, {}},
      {"affiliation",
       [this](Outcome &o) {
         LMRTeacherDAO::checkTeacherAffiliation(course, QStringLiteral("5151"), [&o](const QVariant &j, const NSErrorPtr &e) {
           o.record(j.toMap().value(QStringLiteral("affiliated")).toBool() ? "affiliated" : "", e);
         });
       },
       "POST", QStringLiteral("/courses/C1/checkAffiliation"),
       QVariantMap{{QStringLiteral("zelvarId"), QStringLiteral("5151")}}, QStringLiteral("affiliated")},
      {"accept a copy, old teacher kept",
       [](Outcome &o) {
         LMRTeacherDAO::acceptCourseCopy(LMRTeacherLevelDAOTest_alert("A1"), true,
                                         [&o](const LMRLiteCoursePtr &c, const NSErrorPtr &e) { o.record(c ? c->longName() : "", e); });
       },
       "POST", QStringLiteral("/alerts/A1/accept"),
       QVariantMap{{QStringLiteral("teacher"), QVariantMap{{"firstName", "Grace"}, {"lastName", "Hopper"}}},
                   {QStringLiteral("course"), QVariantMap{{"id", "C9"}, {"longName", "Offered"}}}},
       QStringLiteral("Offered")},
      {"accept a copy, old teacher not kept",
       [](Outcome &o) {
         LMRTeacherDAO::acceptCourseCopy(LMRTeacherLevelDAOTest_alert("A2"), false,
                                         [&o](const LMRLiteCoursePtr &c, const NSErrorPtr &e) { o.record(c ? c->longName() : "", e); });
       },
       "POST", QStringLiteral("/alerts/A2/accept"),
       QVariantMap{{QStringLiteral("teacher"), QVariant::fromValue(nullptr)},
                   {QStringLiteral("course"), QVariantMap{{"id", "C9"}, {"longName", "Offered"}}}},
       QStringLiteral("Offered")},
      {"accept a contributor request",
       [](Outcome &o) {
         LMRTeacherDAO::acceptContributorRequest(LMRTeacherLevelDAOTest_alert("A3"), [&o](const LMRCourseTeacherPtr &t, const NSErrorPtr &e) {
           o.record(t ? t->role() : QString(), e);
         });
       },
       "POST", QStringLiteral("/alerts/A3/accept"), {}, QStringLiteral("EDITOR")},
      {"decline",
       [](Outcome &o) {
         const auto alert = LMRTeacherLevelDAOTest_alert("A4");
         LMRTeacherDAO::doGenericAlertAction(alert->operations()->decline()->url(), alert->operations()->decline()->verb(),
                                             [&o](const QVariant &j, const NSErrorPtr &e) { o.record(j.isValid() ? "json" : "", e); });
       },
       "DELETE", QStringLiteral("/alerts/A4/decline"), {}, QString()},
  };
  teachers->setRequiredTermsText(QStringLiteral("Be kind."));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    Outcome outcome;
    c.call(outcome);
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_EQ(outcome.summary, c.summary);
    const auto requests = podRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].path, podPath(c.path));
    if (c.body.isValid()) {
      EXPECT_TRUE(LMRTeacherLevelDAOTest_contains(jsonOf(requests[0].body), c.body)) << requests[0].body.toStdString();
    } else {
      EXPECT_TRUE(requests[0].body.isEmpty());
    }
  }
}

TEST_F(LMRTeacherLevelDAOTest, TeacherCallFailures) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  // A refused profile save is an error and starts no login.
  teachers->endAllSessions();
  const int logins = teachers->loginCount();
  Outcome update;
  LMRTeacherDAO::updateTeacher(std::make_shared<LMRTeacher>(), [&](const LMRTeacherPtr &t, const NSErrorPtr &e) {
    update.record(t ? "teacher" : "", e);
  });
  waitFor(update);
  ASSERT_TRUE(update.error);
  EXPECT_EQ(update.error->code(), 403);
  EXPECT_EQ(teachers->loginCount(), logins);
  startSession();

  // An existing transfer offer: the mapped 403 with the body as the failure reason.
  server->setFault(pod, "POST", podPath(QStringLiteral("/courses/C1/transfer")),
                   teacherFault(TeacherErrorScenario::TransferOfferExists));
  Outcome transfer;
  LMRTeacherDAO::sendCourseTransfer(course, QStringLiteral("grace@lumora.test"), [&](const NSErrorPtr &e) { transfer.record({}, e); });
  waitFor(transfer);
  ASSERT_TRUE(transfer.error);
  EXPECT_EQ(transfer.error->code(), 403);
  EXPECT_EQ(transfer.error->localizedFailureReason(), "course tranfer offer exists");

  // The affiliation check failing: no answer, the mapped error.
  server->setFault(pod, "POST", podPath(QStringLiteral("/courses/C1/checkAffiliation")),
                   teacherFault(TeacherErrorScenario::ServerError));
  Outcome affiliation;
  LMRTeacherDAO::checkTeacherAffiliation(course, QStringLiteral("5151"), [&](const QVariant &j, const NSErrorPtr &e) {
    affiliation.record(j.isValid() ? "json" : "", e);
  });
  waitFor(affiliation);
  ASSERT_TRUE(affiliation.error);
  EXPECT_EQ(affiliation.error->code(), 500);
  EXPECT_EQ(affiliation.summary, "");

  // No terms operation: code 200 at once, nothing sent.
  LMRQXSession::sharedInstance()->bootstrapUrls()->setRequiredTerms(nullptr);
  server->clearRequests();
  Outcome terms;
  LMRTeacherDAO::fetchRequiredTerms([&](const QString &t, const NSErrorPtr &e) { terms.record(t, e); });
  ASSERT_EQ(terms.calls, 1);
  EXPECT_EQ(terms.error->code(), 200);
  EXPECT_EQ(terms.error->localizedDescription(), "No terms required.");
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(LMRTeacherLevelDAOTest, PagesOfTheOpenCourse) {
  openCourse();
  Outcome added;
  LMRPagePtr page;
  LMRPageDAO::addPageWithTitle(QStringLiteral("Lab rules"), QStringLiteral("<div>Goggles</div>"), 3,
                               [&](const LMRPagePtr &p, const NSErrorPtr &e) {
                                 page = p;
                                 added.record(p ? p->externalId() : QString(), e);
                               });
  waitFor(added);
  ASSERT_FALSE(added.error);
  ASSERT_EQ(podRequests().size(), 1u);
  EXPECT_EQ(podRequests()[0].method, "POST");
  EXPECT_EQ(podRequests()[0].path, podPath(QStringLiteral("/courses/C1/pages")));
  EXPECT_EQ(jsonOf(podRequests()[0].body),
            (QVariantMap{{"externalId", "new-3"}, {"type", "custom"}, {"course", "C1"}, {"title", "Lab rules"},
                         {"body", "<div>Goggles</div>"}}));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->externalId().startsWith(QLatin1String("new-")));

  server->clearRequests();
  page->setBody(QStringLiteral("<div>Gloves</div>"));
  Outcome updated;
  LMRPageDAO::updatePage(page, [&](const LMRPagePtr &p, const NSErrorPtr &e) { updated.record(p ? p->body() : "", e); });
  waitFor(updated);
  EXPECT_FALSE(updated.error);
  EXPECT_EQ(updated.summary, "<div>Gloves</div>");
  EXPECT_EQ(podRequests()[0].path, podPath(QStringLiteral("/courses/C1/pages/") + page->externalId()));

  // Deleting: 204 is YES; a 200 is NO with its error; a 404 too.
  struct Case {
    const char *name;
    std::optional<FixtureFault> fault;
    bool done;
  } cases[] = {{"204", std::nullopt, true},
               {"200", FixtureFault::withStatus(200, "{}"), false},
               {"404", teacherFault(TeacherErrorScenario::NotFound), false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.fault)
      server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE",
                       podPath(QStringLiteral("/courses/C1/pages/") + page->externalId()), *c.fault);
    Outcome deleted;
    bool done = !c.done;
    LMRPageDAO::deletePage(page, [&](bool d, const NSErrorPtr &e) {
      done = d;
      deleted.record({}, e);
    });
    waitFor(deleted);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(bool(deleted.error), !c.done);
    if (!c.done) {
      EXPECT_EQ(deleted.error->domain(), "world");
      EXPECT_EQ(deleted.error->localizedDescription(), "Delete failed becuase of wrong status code");
    }
  }
}

TEST_F(LMRTeacherLevelDAOTest, PageCallsThatFailBeforeSending) {
  // An update without a title.
  auto page = std::make_shared<LMRPage>();
  page->setExternalId(QStringLiteral("G1"));
  page->setBody(QStringLiteral("b"));
  page->setCourse(QStringLiteral("C1"));
  page->setType(QStringLiteral("custom"));
  openCourse();
  Outcome updated;
  LMRPageDAO::updatePage(page, [&](const LMRPagePtr &, const NSErrorPtr &e) { updated.record({}, e); });
  ASSERT_EQ(updated.calls, 1);
  EXPECT_EQ(updated.error->domain(), "world");
  EXPECT_EQ(updated.error->code(), 200);
  EXPECT_EQ(updated.error->localizedDescription(), "page is missing some data, unable to save.");

  // An open course without an id.
  auto nameless = std::make_shared<LMRCourse>();
  nameless->setLongName(QStringLiteral("Biology"));
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nameless);
  Outcome added;
  LMRPageDAO::addPageWithTitle(QStringLiteral("T"), QString(), 0, [&](const LMRPagePtr &, const NSErrorPtr &e) {
    added.record({}, e);
  });
  ASSERT_EQ(added.calls, 1);
  EXPECT_EQ(added.error->code(), 500);
  EXPECT_TRUE(added.error->localizedFailureReason().endsWith(QLatin1String("for course:Biology")));
  processEvents();
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(LMRTeacherLevelDAOTest, StudentsOfTheOpenCourse) {
  openCourse();
  Outcome roster;
  LMRStudentDAO::studentsForCourse(nullptr, [&](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
    roster.record(QString::number(s.size()), e);
  });
  waitFor(roster);
  EXPECT_EQ(roster.summary, "2");

  server->clearRequests();
  auto change = std::make_shared<LMRStudentEnrollmentChangeRequest>();
  change->setId(QStringLiteral("S1"));
  change->setState(QStringLiteral("BLOCKED"));
  Outcome changed;
  LMRStudentDAO::setStudentEnrollmentStatuses({change}, [&](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
    changed.record(s.size() == 1 ? s[0]->enrollmentState() : QString(), e);
  });
  waitFor(changed);
  EXPECT_EQ(changed.summary, "BLOCKED");
  EXPECT_EQ(podRequests()[0].body, R"({"changes":[{"id":"S1","state":"BLOCKED"}]})");

  server->clearRequests();
  Outcome one;
  LMRStudentDAO::setStudentEnrollmentStatus(2, QStringLiteral("enrolled"), [&](const LMRStudentPtr &s, const NSErrorPtr &e) {
    one.record(s ? s->zelvarId() : QString(), e);
  });
  waitFor(one);
  EXPECT_EQ(podRequests()[0].body, R"({"changes":[{"id":"2","state":"ENROLLED"}]})");
  EXPECT_EQ(one.summary, ""); // no student "2" on the roster

  // The switch: its answer when it works, the opposite of the request when it fails.
  for (const bool fails : {false, true})
    for (const bool allow : {true, false}) {
      SCOPED_TRACE(QStringLiteral("fails %1 allow %2").arg(fails).arg(allow).toStdString());
      server->clearFaults();
      server->clearRequests();
      if (fails)
        server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT",
                         podPath(QStringLiteral("/courses/C1/allowNewStudents")),
                         teacherFault(TeacherErrorScenario::ServerError));
      Outcome allowed;
      bool value = !allow;
      LMRStudentDAO::setAllowNewStudents(allow, [&](bool v, const NSErrorPtr &e) {
        value = v;
        allowed.record({}, e);
      });
      waitFor(allowed);
      EXPECT_EQ(bool(allowed.error), fails);
      EXPECT_EQ(value, fails ? !allow : allow);
      EXPECT_EQ(podRequests()[0].body, allow ? R"({"value":true})" : R"({"value":false})");
    }
}

TEST_F(LMRTeacherLevelDAOTest, PageServiceWrapsAndRefetches) {
  openCourse();
  EXPECT_EQ(LMRPageService::formattedHTMLString(QString()), "<div></div>");
  auto page = std::make_shared<LMRPage>();
  page->setExternalId(QStringLiteral("G1"));
  page->setBody(QStringLiteral("<div>x</div>"));
  page->setCourse(QStringLiteral("C1"));
  page->setTitle(QStringLiteral("Rules"));
  page->setType(QStringLiteral("custom"));
  Outcome updated;
  int fetches = -1;
  LMRPageService().updatePage(page, [&](const LMRPagePtr &p, const NSErrorPtr &e) {
    fetches = 0;
    for (const auto &r : podRequests())
      fetches += r.method == "GET" ? 1 : 0;
    updated.record(p ? p->body() : QString(), e);
  });
  waitFor(updated);
  EXPECT_FALSE(updated.error);
  EXPECT_EQ(updated.summary, "<div><div>x</div></div>");
  EXPECT_EQ(fetches, 1);

  // A delete whose re-fetch fails.
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/courses/C1")),
                   teacherFault(TeacherErrorScenario::ServerError));
  Outcome deleted;
  bool done = false;
  LMRPageService().deletePage(page, [&](bool d, const NSErrorPtr &e) {
    done = d;
    deleted.record({}, e);
  });
  waitFor(deleted);
  EXPECT_TRUE(done);
  ASSERT_TRUE(deleted.error);
  EXPECT_EQ(deleted.error->domain(), "com.zelvar.lumora.pageservice.delete");
  EXPECT_EQ(deleted.error->code(), -1);

  EXPECT_TRUE(LMRStudentService::prepareEnrollStatusChangeWithStudents({}, QStringLiteral("BLOCKED")).isEmpty());
}

// The course-level calls of the teacher web API against the fixture: what each sends, how its
// answer maps, one completion on the main queue, and the faults.

#include "TeacherCourseTest.h"

#include "AlertWindowProbe.h"

#include "Library/EDError.h"
#include "Teacher/LMRObjectMapper.h"

#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRStackableJSONCache.h"
#include "Teacher/LMRCourseDAO.h"

using namespace lumora::test;

namespace {

using Outcome = TeacherCallOutcome;

QString LMRCourseDAOTest_ids(const QList<LMRStudentPtr> &students) {
  QStringList ids;
  for (const auto &s : students)
    ids.append(s->zelvarId() + QLatin1Char('=') + s->enrollmentState());
  return ids.join(QLatin1Char(','));
}

} // namespace

class LMRCourseDAOTest : public TeacherCourseTest {};

TEST_F(LMRCourseDAOTest, EveryCallSendsItsRequestAndMapsItsAnswer) {
  struct Case {
    const char *name;
    std::function<void(const LMRLiteCoursePtr &, Outcome &)> call;
    QByteArray method;
    QString path;    // below the pod's base
    QVariant body;   // the JSON sent; invalid for none
    QString summary; // of the result
  };
  const auto post = [] {
    auto p = std::make_shared<LMRPost>();
    p->setExternalId(QStringLiteral("P1"));
    p->setTitle(QStringLiteral("Week 1"));
    p->setCourse(QStringLiteral("C1"));
    p->setTopic(QStringLiteral("OU_ANNOUNCE_C1"));
    return p;
  };
  const QString C = QStringLiteral("/courses/C1");
  const Case cases[] = {
      {"course list",
       [](const LMRLiteCoursePtr &, Outcome &o) {
         LMRCourseDAO::fetchLiteCoursesForTeacherWithCompletion([&o](const QList<LMRLiteCoursePtr> &list, const NSErrorPtr &e) {
           o.record(list.size() == 1 ? list[0]->id() + QLatin1Char(' ') + list[0]->serviceUrl() : QString(), e);
         });
       },
       "GET", QStringLiteral("/teachers/5150/courses"), {}, QStringLiteral("C1 ") + teacherCourseFixtureURL("C1")},
      {"full course",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::fetchFullCourseWithLiteCourse(c, [&o](const LMRCoursePtr &full, const NSErrorPtr &e) {
           o.record(full ? full->externalId() + QLatin1Char(' ') + full->longName() : QString(), e);
         });
       },
       "GET", C, {}, QStringLiteral("C1 Biology")},
      {"publish",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::publishCourse(c, [&o](bool published, const NSErrorPtr &e) { o.record(published ? "YES" : "NO", e); });
       },
       "PUT", C + "/mark", QVariantMap{{QStringLiteral("public"), true}}, QStringLiteral("YES")},
      {"delete with materials",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::deleteCourse(c, true, [&o](const NSErrorPtr &e) { o.record({}, e); });
       },
       "DELETE", C, QVariantMap{{QStringLiteral("delMats"), true}}, {}},
      {"outline",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto outline = std::make_shared<LMRUpdateOutline>();
         auto topic = std::make_shared<LMRTopic>();
         topic->setName(QStringLiteral("Genes"));
         topic->setRank(0);
         outline->setTopics(QList<LMRTopicPtr>{topic});
         LMRCourseDAO::updateOutline(outline, c, [&o](const LMRUpdateOutlinePtr &r, const NSErrorPtr &e) {
           o.record(r && r->topics().size() == 1 ? r->topics()[0]->name() + (r->topics()[0]->externalId().isEmpty() ? "" : "+id")
                                                 : QString(),
                    e);
         });
       },
       "PUT", C + "/outline",
       QVariantMap{{QStringLiteral("topics"),
                    QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Genes")}, {QStringLiteral("rank"), 0}}}}},
       QStringLiteral("Genes+id")},
      {"create post (no announcement topic on the wire)",
       [post](const LMRLiteCoursePtr &c, Outcome &o) {
         auto p = post();
         p->setExternalId(QString());
         LMRCourseDAO::createPost(p, c, [&o, p](const LMRPostPtr &r, const NSErrorPtr &e) {
           o.record(r ? r->title() + QLatin1Char(' ') + p->topic() : QString(), e);
         });
       },
       "POST", C + "/posts",
       QVariantMap{{QStringLiteral("title"), QStringLiteral("Week 1")}, {QStringLiteral("course"), QStringLiteral("C1")},
},
       QStringLiteral("Week 1 OU_ANNOUNCE_C1")},
      {"update post",
       [post](const LMRLiteCoursePtr &c, Outcome &o) {
         auto p = post();
         p->setTopic(QStringLiteral("T1"));
         LMRCourseDAO::updatePost(p, c, [&o](const LMRPostPtr &r, const NSErrorPtr &e) {
           o.record(r ? r->externalId() + QLatin1Char(' ') + r->topic() : QString(), e);
         });
       },
       "PUT", C + "/posts/P1",
       QVariantMap{{QStringLiteral("externalId"), QStringLiteral("P1")}, {QStringLiteral("title"), QStringLiteral("Week 1")},
                   {QStringLiteral("course"), QStringLiteral("C1")}, {QStringLiteral("topic"), QStringLiteral("T1")}},
       QStringLiteral("P1 T1")},
      {"delete post",
       [post](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::deletePost(post(), c, [&o](const NSErrorPtr &e) { o.record({}, e); });
       },
       "DELETE", C + "/posts/P1", {}, {}},
      {"posts order",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto entry = std::make_shared<LMRReorderedPost>();
         entry->setExternalId(QStringLiteral("P1"));
         entry->setOwnerExternalId(QStringLiteral("T2"));
         entry->setRank(3);
         LMRCourseDAO::updatePostsOrder({entry}, c, [&o](const QList<LMRPostPtr> &posts, const NSErrorPtr &e) {
           o.record(posts.size() == 1 ? posts[0]->topic() + QLatin1Char(' ') + posts[0]->rankForTopic().toString()
                                      : QString::number(posts.size()),
                    e);
         });
       },
       "PUT", C + "/posts",
       QVariantList{QVariantMap{{QStringLiteral("externalId"), QStringLiteral("P1")},
                                {QStringLiteral("ownerExternalId"), QStringLiteral("T2")}, {QStringLiteral("rank"), 3}}},
       QStringLiteral("T2 3")},
      {"add contributor",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto invite = std::make_shared<LMRUpdateContributor>();
         invite->setEmail(QStringLiteral("grace@lumora.test"));
         LMRCourseDAO::addContributor(invite, c, [&o](const LMRCourseTeacherPtr &t, const NSErrorPtr &e) {
           o.record(t ? t->role() : QString(), e);
         });
       },
       "POST", C + "/editors", QVariantMap{{QStringLiteral("email"), QStringLiteral("grace@lumora.test")}},
       QStringLiteral("EDITOR_REQUESTED")},
      {"delete contributor",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto t = std::make_shared<LMRCourseTeacher>();
         t->setExternalId(QStringLiteral("CT7"));
         LMRCourseDAO::deleteContributor(t, c, [&o](const NSErrorPtr &e) { o.record({}, e); });
       },
       "DELETE", C + "/editors/CT7", {}, {}},
      {"leave",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto t = std::make_shared<LMRCourseTeacher>();
         t->setZelvarId(QStringLiteral("5150"));
         LMRCourseDAO::leaveContributedCourse(t, c, [&o](const NSErrorPtr &e) { o.record({}, e); });
       },
       "PUT", C + "/editors/5150/decline", {}, {}},
      {"new enrollment code",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::generateNewEnrollmentCodeForCourse(c, [&o](const LMRNewEnrollmentCodePtr &code, const NSErrorPtr &e) {
           o.record(code && code->addToShelfUrl().endsWith(code->enrollmentCode()) ? "code" : "", e);
         });
       },
       "PUT", C + "/newEnrollmentCode", {}, QStringLiteral("code")},
      {"allow new students",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto allow = std::make_shared<LMRAllowEnrollment>();
         allow->setValue(true);
         LMRCourseDAO::updateAllowEnrollment(allow, c, [&o, allow](const LMRAllowEnrollmentPtr &r, const NSErrorPtr &e) {
           o.record(r == allow ? r->value().toString() : QString(), e);
         });
       },
       "PUT", C + "/allowNewStudents", QVariantMap{{QStringLiteral("value"), true}}, QStringLiteral("1")},
      {"auto-approval",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto body = std::make_shared<LMRAutoApproveEnrollment>();
         body->setEnrollmentType(QStringLiteral("manual"));
         LMRCourseDAO::updateAutoApproveEnrollment(
             body, c, [&o, body](const LMRAutoApproveEnrollmentPtr &r, const NSErrorPtr &e) {
               o.record(r == body ? r->enrollmentType() : QString(), e);
             });
       },
       "PUT", C, QVariantMap{{QStringLiteral("enrollmentType"), QStringLiteral("manual")}}, QStringLiteral("manual")},
      {"roster",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::getRosterForCourse(c, [&o](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
           o.record(LMRCourseDAOTest_ids(s), e);
         });
       },
       "GET", C + "/students", {}, QStringLiteral("S1=QUEUED,S2=ENROLLED")},
      {"roster change",
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto roster = std::make_shared<LMRUpdateRoster>();
         auto change = std::make_shared<LMRUpdateStudent>();
         change->setId(QStringLiteral("S1"));
         change->setState(QStringLiteral("ENROLLED"));
         roster->setChanges(QList<LMRUpdateStudentPtr>{change});
         LMRCourseDAO::updateEnrollmentForRoster(roster, c, [&o](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
           o.record(LMRCourseDAOTest_ids(s), e);
         });
       },
       "PUT", C + "/students",
       QVariantMap{{QStringLiteral("changes"), QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("S1")},
                                                                       {QStringLiteral("state"), QStringLiteral("ENROLLED")}}}}},
       QStringLiteral("S1=ENROLLED")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    teachers->putCourse(teacher.store.dsid, courseRecord(QStringLiteral("C1")));
    server->clearRequests();
    Outcome outcome;
    c.call(course, outcome);
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_EQ(outcome.summary, c.summary);
    const auto requests = podRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].path, podPath(c.path));
    if (c.body.isValid()) {
      EXPECT_EQ(jsonOf(requests[0].body), c.body) << requests[0].body.toStdString();
    } else
      EXPECT_TRUE(requests[0].body.isEmpty()) << requests[0].body.toStdString();
  }
}

TEST_F(LMRCourseDAOTest, CreatingAndDuplicatingGoThroughTheServersOperation) {
  auto create = std::make_shared<LMRCreateCourseRequest>();
  create->setLongName(QStringLiteral("Chemistry"));
  create->setShortName(QStringLiteral("CHEM"));
  auto duplicate = std::make_shared<LMRCourseDuplicateRequest>();
  duplicate->setOriginalCourseId(QStringLiteral("C1"));
  duplicate->setLongName(QStringLiteral("Biology again"));
  for (const LMRModelObjectPtr &body : {LMRModelObjectPtr(create), LMRModelObjectPtr(duplicate)}) {
    server->clearRequests();
    Outcome outcome;
    LMRCourseDAO::genericCreateCourse(body, [&](const LMRLiteCoursePtr &c, const NSErrorPtr &e) {
      outcome.record(c ? c->longName() : QString(), e);
    });
    waitFor(outcome);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.summary, body == create ? "Chemistry" : "Biology again");
    const auto requests = podRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, podPath(QStringLiteral("/courses")));
  }
  // The duplicate took the original's posts along.
  std::size_t withPosts = 0;
  for (const auto &record : teachers->coursesOf(teacher.store.dsid))
    withPosts += record.value(QStringLiteral("posts")).toList().size() == 1 ? 1 : 0;
  EXPECT_EQ(withPosts, 2u);
}

TEST_F(LMRCourseDAOTest, AContributorLeavesInsteadOfDeleting) {
  for (const bool materials : {false, true}) {
    SCOPED_TRACE(materials);
    server->clearRequests();
    Outcome outcome;
    LMRCourseDAO::deleteCourse(liteCourse(QStringLiteral("C1"), QStringLiteral("EDITOR")), materials,
                               [&](const NSErrorPtr &e) { outcome.record({}, e); });
    waitFor(outcome);
    EXPECT_FALSE(outcome.error);
    const auto requests = podRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, podPath(QStringLiteral("/courses/C1/editors/5150/decline")));
    EXPECT_TRUE(requests[0].body.isEmpty());
  }
  // An owner without materials: DELETE with no body, and the course is gone.
  server->clearRequests();
  Outcome outcome;
  LMRCourseDAO::deleteCourse(course, false, [&](const NSErrorPtr &e) { outcome.record({}, e); });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  ASSERT_EQ(podRequests().size(), 1u);
  EXPECT_EQ(podRequests()[0].method, "DELETE");
  EXPECT_TRUE(podRequests()[0].body.isEmpty());
  EXPECT_FALSE(teachers->course(QStringLiteral("C1")));
}

TEST_F(LMRCourseDAOTest, AFullCourseAnswered304IsTheCachedOne) {
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  const auto cache = LMRStackableJSONCache::sharedInstance();
  cache->setNewDiskCacheDirectory(dataDir() + QStringLiteral("/courses"));

  Outcome first;
  LMRCoursePtr fetched;
  LMRCourseDAO::fetchFullCourseWithLiteCourse(course, [&](const LMRCoursePtr &c, const NSErrorPtr &e) {
    fetched = c;
    first.record({}, e);
  });
  waitFor(first);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->versionValue(), "v1");
  data->setCurrentFullCourse(fetched);
  cache->setFullCourse(fetched, QStringLiteral("C1"));

  struct Case {
    const char *name;
    QString courseID;
  } cases[] = {
      {"a cached id", QStringLiteral("C1")},
      {"no id: the current course", QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    Outcome outcome;
    LMRCoursePtr answer;
    LMRCourseDAO::fetchFullCourseWithServiceURL(course->serviceUrl(), c.courseID,
                                                [&](const LMRCoursePtr &r, const NSErrorPtr &e) {
                                                  answer = r;
                                                  outcome.record({}, e);
                                                });
    waitFor(outcome);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(podRequests().size(), 1u);
    EXPECT_EQ(podRequests()[0].header("X-Zelvar-Course-Modified-Since"), "v1");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->externalId(), "C1");
  }
  // A 304 for an id the cache does not hold: nothing and no error.
  cache->emptyAllCaches();
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/courses/C1")),
                   FixtureFault::withStatus(304));
  Outcome outcome;
  LMRCoursePtr answer = fetched;
  LMRCourseDAO::fetchFullCourseWithServiceURL(course->serviceUrl(), QStringLiteral("C1"),
                                              [&](const LMRCoursePtr &r, const NSErrorPtr &e) {
                                                answer = r;
                                                outcome.record({}, e);
                                              });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(answer);
  data->setCurrentFullCourse(nullptr);
}

TEST_F(LMRCourseDAOTest, AWriteCarriesTheNewVersionIntoTheCurrentCourse) {
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(
      LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
          QVariant(courseRecord(QStringLiteral("C1")))));
  Outcome outcome;
  auto p = std::make_shared<LMRPost>();
  p->setTitle(QStringLiteral("News"));
  LMRCourseDAO::createPost(p, course, [&](const LMRPostPtr &, const NSErrorPtr &e) { outcome.record({}, e); });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(data->currentFullCourse()->versionValue(), "v2");
  data->setCurrentFullCourse(nullptr);
}

TEST_F(LMRCourseDAOTest, FaultsReachTheCompletionOnce) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  struct Case {
    const char *name;
    QByteArray method;
    QString path;
    FixtureFault fault;
    NSInteger code; // 0: any error
  } cases[] = {
      {"404 on a delete", "DELETE", QStringLiteral("/courses/C1/posts/P1"), teacherFault(TeacherErrorScenario::NotFound), 404},
      {"500 on a leave", "PUT", QStringLiteral("/courses/C1/editors/5150/decline"),
       teacherFault(TeacherErrorScenario::ServerError), 500},
      {"409 on auto-approval", "PUT", QStringLiteral("/courses/C1"), teacherFault(TeacherErrorScenario::Conflict), 409},
      {"410 unmapped", "PUT", QStringLiteral("/courses/C1/mark"), teacherFault(TeacherErrorScenario::Gone), 410},
      {"418 unmapped", "GET", QStringLiteral("/courses/C1/students"), FixtureFault::withStatus(418, "[]"), 418},
      {"an HTML page", "PUT", QStringLiteral("/courses/C1/mark"),
       FixtureFault::withStatus(200, "<html><body>Maintenance</body></html>"), 0},
      {"object for publish", "PUT", QStringLiteral("/courses/C1/mark"), FixtureFault::withStatus(200, R"({"public":true})"), 0},
      {"array for allow-students", "PUT", QStringLiteral("/courses/C1/allowNewStudents"), FixtureFault::withStatus(200, "[1]"), 0},
      // Transport failures: no HTTP answer to map.
      {"a cut answer", "GET", QStringLiteral("/courses/C1/students"), FixtureFault::truncatedAt(2), 0},
      {"a dropped connection", "DELETE", QStringLiteral("/courses/C1/posts/P1"), FixtureFault::drop(), 0},
  };
  const auto post = std::make_shared<LMRPost>();
  post->setExternalId(QStringLiteral("P1"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    server->setFault(pod, c.method, podPath(c.path), c.fault);
    Outcome outcome;
    const QString path = c.path;
    if (path.endsWith(QLatin1String("/posts/P1")) && c.method == "DELETE")
      LMRCourseDAO::deletePost(post, course, [&](const NSErrorPtr &e) { outcome.record({}, e); });
    else if (path.endsWith(QLatin1String("/posts/P1")))
      LMRCourseDAO::updatePost(post, course, [&](const LMRPostPtr &p, const NSErrorPtr &e) { outcome.record(p ? "post" : "", e); });
    else if (path.endsWith(QLatin1String("/decline"))) {
      auto t = std::make_shared<LMRCourseTeacher>();
      t->setZelvarId(QStringLiteral("5150"));
      LMRCourseDAO::leaveContributedCourse(t, course, [&](const NSErrorPtr &e) { outcome.record({}, e); });
    } else if (path.endsWith(QLatin1String("/mark")))
      LMRCourseDAO::publishCourse(course, [&](bool yes, const NSErrorPtr &e) { outcome.record(yes ? "YES" : "", e); });
    else if (path.endsWith(QLatin1String("/students")))
      LMRCourseDAO::getRosterForCourse(course, [&](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
        outcome.record(s.isEmpty() ? "" : "students", e);
      });
    else if (path.endsWith(QLatin1String("/allowNewStudents"))) {
      auto allow = std::make_shared<LMRAllowEnrollment>();
      allow->setValue(true);
      LMRCourseDAO::updateAllowEnrollment(allow, course, [&](const LMRAllowEnrollmentPtr &a, const NSErrorPtr &e) {
        outcome.record(a ? a->value().toString() : "", e);
      });
    } else {
      auto body = std::make_shared<LMRAutoApproveEnrollment>();
      body->setEnrollmentType(QStringLiteral("automatic"));
      LMRCourseDAO::updateAutoApproveEnrollment(body, course, [&](const LMRAutoApproveEnrollmentPtr &a, const NSErrorPtr &e) {
        outcome.record(a ? "body" : "", e);
      });
    }
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    ASSERT_TRUE(outcome.error);
    if (c.code) {
      EXPECT_EQ(outcome.error->code(), c.code);
    }
    // A failed allow-students switch reads 0; every other result is none.
    EXPECT_EQ(outcome.summary, path.endsWith(QLatin1String("/allowNewStudents")) ? "0" : "");
  }
}

TEST_F(LMRCourseDAOTest, AWriteTheServerRefusesChangesNothingThere) {
  const struct {
    const char *name;
    FixtureFault fault;
  } cases[] = {
      {"500", teacherFault(TeacherErrorScenario::ServerError)},
      {"dropped", FixtureFault::drop()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE", podPath(QStringLiteral("/courses/C1")), c.fault);
    Outcome outcome;
    LMRCourseDAO::deleteCourse(course, true, [&](const NSErrorPtr &e) { outcome.record({}, e); });
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_TRUE(outcome.error);
    const auto record = teachers->course(QStringLiteral("C1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(QStringLiteral("versionValue")).toString(), "v1");
  }
}

// A write that meets a newer version: with its alert allowed, the alert names who changed the
// course, the caller hears once without waiting for a tap, and the server's post stays as it was.
TEST_F(LMRCourseDAOTest, AConflictCompletesOnceWhileItsAlertShows) {
  AlertWindowProbe probe;
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/posts/P1")),
                   teacherFault(TeacherErrorScenario::ConcurrentModification));
  auto post = std::make_shared<LMRPost>();
  post->setExternalId(QStringLiteral("P1"));
  post->setTitle(QStringLiteral("Week 1"));
  Outcome outcome;
  LMRCourseDAO::updatePost(post, course, [&](const LMRPostPtr &p, const NSErrorPtr &e) { outcome.record(p ? "post" : "", e); });
  waitFor(outcome);
  EXPECT_TRUE(outcome.onMainThread);
  EXPECT_EQ(outcome.summary, "");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), 1001);
  EXPECT_TRUE(std::static_pointer_cast<EDError>(outcome.error)->isErrorPresentedToUser());
  EXPECT_TRUE(AlertWindowProbe::alert());
  const auto record = teachers->course(QStringLiteral("C1"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value(QStringLiteral("posts")).toList().value(0).toMap().value(QStringLiteral("title")), "Welcome");
}

TEST_F(LMRCourseDAOTest, A403ReLogsInOnceAndResendsOnce) {
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn,
                          std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), teacher.store.token);
  NSUserDefaults::standardUserDefaults()->setBool(true, kLMRUseStoreAuthForTeacherKey);
  teachers->setSetCookieForm(TeacherSetCookieForm::TwoFields);
  teachers->endAllSessions();
  const int logins = teachers->loginCount();
  Outcome outcome;
  LMRCourseDAO::getRosterForCourse(course, [&](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
    outcome.record(LMRCourseDAOTest_ids(s), e);
  });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.summary, "S1=QUEUED,S2=ENROLLED");
  EXPECT_EQ(teachers->loginCount() - logins, 1);
  int sent = 0;
  for (const auto &r : podRequests())
    sent += r.path == podPath(QStringLiteral("/courses/C1/students")) ? 1 : 0;
  EXPECT_EQ(sent, 2);
}

TEST_F(LMRCourseDAOTest, WithoutAServiceURLNothingIsSent) {
  auto none = std::make_shared<LMRLiteCourse>();
  int calls = 0;
  LMRCourseDAO::deleteCourse(none, true, [&](const NSErrorPtr &e) {
    EXPECT_FALSE(e);
    ++calls;
  });
  LMRCourseDAO::fetchFullCourseWithServiceURL(QString(), [&](const LMRCoursePtr &c, const NSErrorPtr &e) {
    EXPECT_FALSE(c);
    EXPECT_FALSE(e);
    ++calls;
  });
  LMRCourseDAO::getRosterForCourse(none, [&](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(e);
    ++calls;
  });
  EXPECT_EQ(calls, 3); // at once, on the caller's thread
  processEvents();
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(LMRCourseDAOTest, OddAnswersOfThePostOrderAndTheRoster) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  // A post-order answer that is an object: an empty list and no error.
  server->route(pod, "PUT", podPath(QStringLiteral("/courses/C1/posts")),
                HTTPScriptedResponse::text(200, R"({"externalId":"P1"})", "application/json"));
  Outcome order;
  LMRCourseDAO::updatePostsOrder({}, course, [&](const QList<LMRPostPtr> &posts, const NSErrorPtr &e) {
    order.record(QString::number(posts.size()), e);
  });
  waitFor(order);
  EXPECT_FALSE(order.error);
  EXPECT_EQ(order.summary, "0");
  // An empty roster answer, and a roster change answered with one object.
  server->route(pod, "GET", podPath(QStringLiteral("/courses/C1/students")), HTTPScriptedResponse::text(200, ""));
  server->route(pod, "PUT", podPath(QStringLiteral("/courses/C1/students")),
                HTTPScriptedResponse::text(200, R"({"zelvarId":"S9","enrollmentState":"BLOCKED"})", "application/json"));
  Outcome roster, change;
  LMRCourseDAO::getRosterForCourse(course, [&](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
    roster.record(LMRCourseDAOTest_ids(s), e);
  });
  waitFor(roster);
  EXPECT_FALSE(roster.error);
  EXPECT_EQ(roster.summary, "");
  LMRCourseDAO::updateEnrollmentForRoster(std::make_shared<LMRUpdateRoster>(), course,
                                          [&](const QList<LMRStudentPtr> &s, const NSErrorPtr &e) {
                                            change.record(LMRCourseDAOTest_ids(s), e);
                                          });
  waitFor(change);
  EXPECT_FALSE(change.error);
  EXPECT_EQ(change.summary, "S9=BLOCKED");
}

// A successful status whose body maps to no record of the call's kind is an error, never an
// answer of nothing: a maintenance page must not read as "no courses", nor an edit as saved.
TEST_F(LMRCourseDAOTest, ABodyThatMapsToNoRecordIsAnError) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  const QString C = QStringLiteral("/courses/C1");
  struct Call {
    const char *name;
    QByteArray method;
    QString path;
    std::function<void(const LMRLiteCoursePtr &, Outcome &)> start;
  };
  const auto post = [] {
    auto p = std::make_shared<LMRPost>();
    p->setExternalId(QStringLiteral("P1"));
    p->setTitle(QStringLiteral("Week 1"));
    return p;
  };
  const Call calls[] = {
      {"course list", "GET", QStringLiteral("/teachers/5150/courses"),
       [](const LMRLiteCoursePtr &, Outcome &o) {
         LMRCourseDAO::fetchLiteCoursesForTeacherWithCompletion(
             [&o](const QList<LMRLiteCoursePtr> &l, const NSErrorPtr &e) { o.record(QString::number(l.size()), e); });
       }},
      {"full course", "GET", C,
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::fetchFullCourseWithLiteCourse(
             c, [&o](const LMRCoursePtr &full, const NSErrorPtr &e) { o.record(full ? "course" : "0", e); });
       }},
      {"course update", "PUT", C,
       [](const LMRLiteCoursePtr &c, Outcome &o) {
         auto full = std::make_shared<LMRCourse>();
         full->setExternalId(QStringLiteral("C1"));
         LMRCourseDAO::updateCourse(
             LMRUpdateCourseRequest::initWithCourse(full, c->serviceUrl()),
             [&o](const LMRCoursePtr &full, const NSErrorPtr &e) { o.record(full ? "course" : "0", e); });
       }},
      {"new post", "POST", C + "/posts",
       [post](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::createPost(post(), c,
                                  [&o](const LMRPostPtr &p, const NSErrorPtr &e) { o.record(p ? "post" : "0", e); });
       }},
      {"post update", "PUT", C + "/posts/P1",
       [post](const LMRLiteCoursePtr &c, Outcome &o) {
         LMRCourseDAO::updatePost(post(), c,
                                  [&o](const LMRPostPtr &p, const NSErrorPtr &e) { o.record(p ? "post" : "0", e); });
       }},
  };
  // The course list takes a list: there an empty one is an answer, a list with an unnamed entry is not.
  const struct {
    QByteArray body;
    bool listOnly;
    bool recordOnly;
  } bodies[] = {
      {"", false, false},
      {"[]", false, true},
      {R"("text")", false, false},
      {"null", false, false},
      {"42", false, false},
      {"{}", false, false},
      {R"({"externalId":""})", false, true},
      {R"({"id":" "})", true, false},
      {R"([{"id":"C1"},{}])", true, false},
  };
  for (const auto &call : calls) {
    const bool isList = QByteArray(call.name) == "course list";
    for (const auto &b : bodies) {
      if ((b.listOnly && !isList) || (b.recordOnly && isList)) continue;
      SCOPED_TRACE(std::string(call.name) + " answered " + b.body.toStdString());
      server->clearFaults();
      server->setFault(pod, call.method, podPath(call.path), FixtureFault::withStatus(200, b.body));
      Outcome outcome;
      call.start(course, outcome);
      waitFor(outcome);
      EXPECT_TRUE(outcome.onMainThread);
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->domain(), kLMRErrorDomain);
      EXPECT_EQ(outcome.error->code(), 200);
      EXPECT_EQ(outcome.summary, "0");
    }
  }
  // An empty course list is still zero courses, without an error.
  server->clearFaults();
  server->setFault(pod, "GET", podPath(QStringLiteral("/teachers/5150/courses")), FixtureFault::withStatus(200, "[]"));
  Outcome none;
  calls[0].start(course, none);
  waitFor(none);
  EXPECT_FALSE(none.error);
  EXPECT_EQ(none.summary, "0");
}

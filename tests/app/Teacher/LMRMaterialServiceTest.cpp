// Material operations keep the open course in step with the fixture's server: batches, re-fetches
// after writes (also failed ones), one completion each.

#include "TeacherMaterialTest.h"

#include "Foundation/NSNotificationCenter.h"
#include "Teacher/LMRMaterialService.h"

using namespace lumora::test;

namespace {

using Outcome = TeacherCallOutcome;

LMRMaterialPtr LMRMaterialServiceTest_material(const QString &id) {
  auto m = std::make_shared<LMRMaterial>();
  m->setExternalId(id);
  return m;
}

QString LMRMaterialServiceTest_ids(const QList<LMRMaterialPtr> &materials) {
  QStringList ids;
  for (const auto &m : materials)
    ids.append(m->externalId());
  return ids.join(',');
}

} // namespace

class LMRMaterialServiceTest : public TeacherMaterialTest {
protected:
  void SetUp() override {
    TeacherMaterialTest::SetUp();
    LMRTeacherSessionData::registerForCurrentCourseUpdatedNotification(
        this, [this](const NSNotification &n) { posts.append(n.name()); });
  }
  void TearDown() override {
    processEvents();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    TeacherMaterialTest::TearDown();
  }
  int fullFetches() const {
    int n = 0;
    for (const auto &r : podRequests())
      n += r.method == "GET" && r.path == podPath(QStringLiteral("/courses/C1")) ? 1 : 0;
    return n;
  }
  // The requests of that method and path, in order.
  std::vector<FixtureRequest> sent(const QByteArray &method, const QString &path) const {
    std::vector<FixtureRequest> matching;
    for (const auto &r : podRequests())
      if (r.method == method && r.path == podPath(path)) matching.push_back(r);
    return matching;
  }
  QStringList currentCourseMaterialIds() const {
    QStringList ids;
    for (const auto &m : LMRQXSession::currentCourse()->materials())
      ids.append(m->externalId());
    return ids;
  }

  QStringList posts;
};

TEST_F(LMRMaterialServiceTest, AttachingABatchRanksInListOrderAndCompletesOnceAfterTheRefetch) {
  struct Case {
    const char *name;
    bool courseHasMaterials;
    QStringList ranks;
  } cases[] = {
      {"below the lowest rank 5", true, {"M1=4", "M2=3"}},
      {"a course without materials", false, {"M1=-2", "M2=-3"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    resetServer();
    if (!c.courseHasMaterials)
      teachers->editCourse(QStringLiteral("C1"),
                           [](QVariantMap &r) { r[QStringLiteral("materials")] = QVariantList{}; });
    openCourse(course);
    posts.clear();
    Outcome outcome;
    QList<LMRMaterialPtr> added;
    LMRMaterialService().associateMaterialsToCourse(
        {LMRMaterialServiceTest_material("M1"), LMRMaterialServiceTest_material("M2")},
        [&](const QList<LMRMaterialPtr> &list, const NSErrorPtr &e) {
          added = list;
          // The re-fetch came first: the open course has them.
          outcome.record(currentCourseMaterialIds().join(','), e);
        });
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(LMRMaterialServiceTest_ids(added), "M1,M2");
    EXPECT_TRUE(outcome.summary.contains("M1") && outcome.summary.contains("M2")) << outcome.summary.toStdString();
    // All go out at once, so they may arrive in any order.
    QStringList ranks;
    for (const auto &r : sent("POST", QStringLiteral("/courses/C1/materials")))
      ranks.append(formValue(r.query, QStringLiteral("externalId")) + '=' + formValue(r.query, QStringLiteral("rank")));
    ranks.sort();
    EXPECT_EQ(ranks, c.ranks);
    EXPECT_EQ(fullFetches(), 1);
    EXPECT_EQ(posts, QStringList{LMRCurrentCourseUpdatedNotificationKey});
  }
  // One of three fails (not in the library): one completion, after every answer, with that error.
  resetServer();
  openCourse(course);
  Outcome outcome;
  QList<LMRMaterialPtr> added;
  LMRMaterialService().associateMaterialsToCourse({LMRMaterialServiceTest_material("M1"),
                                                   LMRMaterialServiceTest_material("GONE"),
                                                   LMRMaterialServiceTest_material("M2")},
                                                  [&](const QList<LMRMaterialPtr> &list, const NSErrorPtr &e) {
                                                    added = list;
                                                    outcome.record({}, e);
                                                  });
  waitFor(outcome);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), 404);
  EXPECT_EQ(LMRMaterialServiceTest_ids(added), "M1,M2");
  EXPECT_EQ(sent("POST", QStringLiteral("/courses/C1/materials")).size(), 3u);
  EXPECT_EQ(fullFetches(), 1);
}

TEST_F(LMRMaterialServiceTest, SequentialBatchesGoOnPastAFailureAndReportTheFirst) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  // Taking three off, the second failing.
  server->setFault(pod, "DELETE", podPath(QStringLiteral("/courses/C1/materials/CM2")),
                   teacherFault(TeacherErrorScenario::ServerError));
  Outcome off;
  LMRMaterialService().unassociateMaterialsFromCourse(
      {LMRMaterialServiceTest_material("CM1"), LMRMaterialServiceTest_material("CM2"),
       LMRMaterialServiceTest_material("CM3")},
      [&](const NSErrorPtr &e) { off.record(QString::number(fullFetches()), e); });
  waitFor(off);
  ASSERT_TRUE(off.error);
  EXPECT_EQ(off.error->code(), 500);
  EXPECT_EQ(off.summary, "1"); // after the re-fetch
  QStringList order;
  for (const auto &r : podRequests())
    if (r.method == "DELETE") order.append(r.path.section(u'/', -1));
  EXPECT_EQ(order, (QStringList{"CM1", "CM2", "CM3"}));

  // Deleting two library materials that both fail: the first's error, no re-fetch.
  resetServer();
  server->setFault(pod, "DELETE", podPath(QStringLiteral("/teachers/5150/materials/M1")),
                   teacherFault(TeacherErrorScenario::ServerError));
  Outcome deleted;
  LMRMaterialService().deleteMaterials({LMRMaterialServiceTest_material("M1"), LMRMaterialServiceTest_material("NOPE")},
                                       [&](const NSErrorPtr &e) { deleted.record({}, e); });
  waitFor(deleted);
  ASSERT_TRUE(deleted.error);
  EXPECT_EQ(deleted.error->code(), 500);
  EXPECT_EQ(sent("DELETE", QStringLiteral("/teachers/5150/materials/NOPE")).size(), 1u);
  EXPECT_EQ(fullFetches(), 0);

  // Empty batches complete at once; only the unassociation re-fetches.
  server->clearRequests();
  int calls = 0;
  LMRMaterialService().deleteMaterials({}, [&](const NSErrorPtr &e) {
    EXPECT_FALSE(e);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(podRequests().empty());
  Outcome none;
  LMRMaterialService().unassociateMaterialsFromCourse({}, [&](const NSErrorPtr &e) { none.record({}, e); });
  waitFor(none);
  EXPECT_FALSE(none.error);
  EXPECT_EQ(podRequests().size(), 1u);
  EXPECT_EQ(fullFetches(), 1);
}

TEST_F(LMRMaterialServiceTest, ACourseLinkFromAPreviewIsNamedByItAndTheCourseRefetched) {
  auto preview = std::make_shared<LMRURLPreview>();
  preview->setMaterialOrigin(QStringLiteral("web"));
  preview->setFinalUrl(QStringLiteral("https://www.other.test/mitosis"));
  preview->setTitle(QStringLiteral("Mitosis"));
  preview->setAuthor(QStringLiteral("W. Flemming"));
  posts.clear();
  Outcome outcome;
  LMRMaterialService().createAndAddMaterialToCourseFromURL(
      preview, QStringLiteral("Watch"), [&](const LMRMaterialPtr &m, const NSErrorPtr &e) {
        outcome.record(m ? m->name() + "/" + m->artistName() : "", e);
      });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.summary, "Mitosis/W. Flemming");
  // The create, then the library update of the name (the teacher owns the course), then the re-fetch.
  std::vector<QString> order;
  for (const auto &r : podRequests())
    order.push_back(QString::fromLatin1(r.method) + ' ' + r.path.mid(QLatin1String(TeacherFixturePath::kBase).size()));
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "POST /courses/C1/materials");
  EXPECT_EQ(order[1], "PUT /teachers/5150/materials/M200");
  EXPECT_EQ(order[2], "GET /courses/C1");
  EXPECT_EQ(posts, QStringList{LMRCurrentCourseUpdatedNotificationKey});
  EXPECT_TRUE(currentCourseMaterialIds().contains("M200"));

  // The same link again: the server's 409 names the material the course already has.
  server->clearRequests();
  Outcome again;
  LMRMaterialService().createAndAddMaterialToCourseFromURL(
      preview, {}, [&](const LMRMaterialPtr &m, const NSErrorPtr &e) { again.record(m ? m->externalId() : "", e); });
  waitFor(again);
  ASSERT_TRUE(again.error);
  EXPECT_EQ(again.error->code(), 409);
  EXPECT_EQ(again.summary, "M200");
  EXPECT_EQ(fullFetches(), 1);
}

TEST_F(LMRMaterialServiceTest, AFailedWriteStillRefetchesAndCompletesOnce) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  struct Case {
    const char *name;
    QByteArray method;
    QString path;
    std::function<void(Outcome &)> call;
  } cases[] = {
      {"add one", "POST", "/courses/C1/materials",
       [](Outcome &o) {
         LMRMaterialService().associateMaterialToCourseUsingMaterialExternalId(
             "M1", -1, [&o](const LMRMaterialPtr &m, const NSErrorPtr &e) { o.record(m ? "material" : "", e); });
       }},
      {"delete a feed", "DELETE", "/courses/C1/feeds/F1",
       [](Outcome &o) {
         LMRMaterialService().deleteFeedWithExternalId("F1", [&o](const NSErrorPtr &e) { o.record({}, e); });
       }},
      {"update at a course URL", "PUT", "/courses/C1/materials/CM1",
       [](Outcome &o) {
         LMRMaterialService().updateMaterialWithCourseSeviceURL(
             LMRMaterialServiceTest_material("CM1"), teacherCourseFixtureURL("C1"),
             [&o](const LMRMaterialPtr &m, const NSErrorPtr &e) { o.record(m ? "material" : "", e); });
       }},
      {"update in the open course", "PUT", "/teachers/5150/materials/M1",
       [](Outcome &o) {
         LMRMaterialService().updateMaterial(
             LMRMaterialServiceTest_material("M1"),
             [&o](const LMRMaterialPtr &m, const NSErrorPtr &e) { o.record(m ? "material" : "", e); });
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    resetServer();
    server->setFault(pod, c.method, podPath(c.path), teacherFault(TeacherErrorScenario::ServerError));
    Outcome outcome;
    c.call(outcome);
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 500);
    EXPECT_EQ(outcome.summary, "");
    EXPECT_EQ(fullFetches(), 1);
  }
}

TEST_F(LMRMaterialServiceTest, TheMaterialOrderIsSavedByRankAndRefetched) {
  Outcome outcome;
  LMRMaterialService().updateCourseMaterialRanks(
      [&](bool yes, const NSErrorPtr &e) { outcome.record(yes ? "YES" : "NO", e); });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.summary, "YES");
  const auto puts = sent("PUT", QStringLiteral("/courses/C1/materials"));
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(jsonOf(puts[0].body),
            QVariant(QVariantMap{{"courseId", "C1"}, {"rankMap", QVariantMap{{"CM1", 5}, {"CM2", 7}}}}));
  EXPECT_EQ(fullFetches(), 1);

  // An answer of NO: (NO, an error), no re-fetch.
  server->clearRequests();
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/materials")),
                   FixtureFault::withStatus(200, "false"));
  Outcome refused;
  LMRMaterialService().updateCourseMaterialRanks(
      [&](bool yes, const NSErrorPtr &e) { refused.record(yes ? "YES" : "NO", e); });
  waitFor(refused);
  EXPECT_EQ(refused.summary, "NO");
  EXPECT_TRUE(refused.error);
  EXPECT_EQ(fullFetches(), 0);
}

TEST_F(LMRMaterialServiceTest, TheLibraryListsNewestFirstAndItsImagesByName) {
  materials->clear();
  const auto put = [&](const char *id, const char *name, const char *type, const char *created) {
    QVariantMap m = materialRecord(QLatin1String(id), QLatin1String(name), {}, QLatin1String(type));
    if (created) m.insert("createDate", QLatin1String(created));
    materials->putMaterial(teacher.store.dsid, m);
  };
  put("A", "b", "IMAGE", "2014-01-01T10:00:00.000 +0000");
  put("B", "A", "image", "2014-03-01T10:00:00.000 +0000");
  put("C", "c", "Image", "2014-02-01T10:00:00.000 +0000");
  put("D", "a doc", "document", nullptr);
  put("E", "images", "images", "2013-01-01T10:00:00.000 +0000");
  Outcome all, images;
  LMRMaterialService().materialsForTeacherWithCompletion(
      [&](const QList<LMRMaterialPtr> &l, const NSErrorPtr &e) { all.record(LMRMaterialServiceTest_ids(l), e); });
  waitFor(all);
  EXPECT_EQ(all.summary, "B,C,A,E,D");
  LMRMaterialService().imageMaterialsForTeacherWithCompletion(
      [&](const QList<LMRMaterialPtr> &l, const NSErrorPtr &e) { images.record(LMRMaterialServiceTest_ids(l), e); });
  waitFor(images);
  EXPECT_EQ(images.summary, "B,A,C"); // A, b, c
  // A failure passes no list.
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/teachers/5150/materials")),
                   teacherFault(TeacherErrorScenario::ServerError));
  Outcome failed;
  LMRMaterialService().materialsForTeacherWithCompletion(
      [&](const QList<LMRMaterialPtr> &l, const NSErrorPtr &e) { failed.record(QString::number(l.size()), e); });
  waitFor(failed);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.summary, "0");
}

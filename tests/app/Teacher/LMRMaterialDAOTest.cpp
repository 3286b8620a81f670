// The material-level calls of the teacher web API against the fixture: what each sends, how its
// answer maps, one completion on the main queue, and the faults; the store search with its
// lookups; the in-memory upload request.

#include "TeacherMaterialTest.h"

#include "Network/EDStoreBagController.h"
#include "Network/LMRNetworkHelper.h"
#include "Teacher/EDStoreSearchMaterialMetadata.h"
#include "Teacher/LMRMaterialDAO.h"
#include "Teacher/NSString+LMR.h"

#include <QCryptographicHash>

using namespace lumora::test;

namespace {

using Outcome = TeacherCallOutcome;

LMRURLPreviewPtr LMRMaterialDAOTest_webPreview() {
  auto preview = std::make_shared<LMRURLPreview>();
  preview->setMaterialOrigin(QStringLiteral("web"));
  preview->setFinalUrl(QStringLiteral("https://www.other.test/cells"));
  preview->setTitle(QStringLiteral("Cell biology"));
  preview->setAuthor(QStringLiteral("R. Hooke"));
  return preview;
}

QString LMRMaterialDAOTest_material(const LMRMaterialPtr &m) {
  return m ? m->externalId() + QLatin1Char(' ') + m->name() : QString();
}

// Each expected member equals the sent one; an invalid expected value means "not sent".
void LMRMaterialDAOTest_expectMembers(const QVariant &sent, const QVariantMap &expected) {
  const QVariantMap body = sent.toMap();
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    if (!it.value().isValid()) {
      EXPECT_TRUE(!body.contains(it.key()) || body.value(it.key()).isNull()) << it.key().toStdString();
    } else
      EXPECT_EQ(body.value(it.key()), it.value()) << it.key().toStdString();
  }
}

// The bag's values without "searchApi".
class LMRMaterialDAOTest_BagWithoutSearch : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    return key == QLatin1String("searchApi") ? QVariant() : EDStoreBagController::cachedValueForKey(key);
  }
};

} // namespace

class LMRMaterialDAOTest : public TeacherMaterialTest {
protected:
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    TeacherMaterialTest::TearDown();
  }

  // A search and its one outcome.
  EDStoreSearchMaterialResultsPtr search(const std::function<void(LMRMaterialDAO::SearchCompletion)> &call,
                                         Outcome &outcome) {
    EDStoreSearchMaterialResultsPtr results;
    call([&](const EDStoreSearchMaterialResultsPtr &r, const NSErrorPtr &e) {
      results = r;
      outcome.record({}, e);
    });
    // Never answered inside the call, not even a search that cannot go out.
    EXPECT_EQ(outcome.calls, 0);
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    return results;
  }
  void addStoreItems() {
    const auto catalogue = server->scenario().catalogue();
    catalogue->addItem({101,
                        "book",
                        "Cell Biology",
                        "1.0",
                        0,
                        false,
                        {},
                        QVariantMap{{"artistName", "Ana Lima"},
                                    {"collectionName", "Life"},
                                    {"description", "All about cells"},
                                    {"productUrl", "https://store.lumora.test/item/101"},
                                    {"offers", QVariantList{QVariantMap{{"priceFormatted", "$1.99"}, {"price", 1.99}}}},
                                    {"artwork", QVariantList{QVariantMap{{"url", "https://img.lumora.test/101.png"}}}},
                                    {"userRating", QVariantMap{{"value", 4.5},
                                                               {"ratingCount", "12"},
                                                               {"valueCurrentVersion", 4},
                                                               {"ratingCountCurrentVersion", "3"}}}}});
    catalogue->addItem({102, "book", "Cell Atlas", "1.0", 0, false, {}, {}});
    catalogue->addItem({201, "course", "Cell Course", "1.0", 0, false, {}, {}});
    catalogue->addItem({301, "app", "Planets", "1.0", 0, false, {}, {}});
  }
};

TEST_F(LMRMaterialDAOTest, EveryCallSendsItsRequestAndMapsItsAnswer) {
  struct Case {
    const char *name;
    std::function<void(Outcome &)> call;
    QByteArray method;
    QString path;        // below the pod's base
    QString query;       // as sent
    QVariantMap members; // of the JSON body sent (invalid: not sent); empty: no check
    bool emptyBody;      // nothing sent
    QString summary;     // of the result
  };
  const QString C = QStringLiteral("/courses/C1"), T = QStringLiteral("/teachers/5150");
  const auto rss = [] {
    auto m = std::make_shared<LMRMaterial>();
    m->setExternalId(QStringLiteral("M1"));
    m->setName(QStringLiteral("Podcast"));
    m->setMaterialOrigin(QStringLiteral("rss"));
    m->setThumbnailRef(QStringLiteral("thumb-1"));
    m->setThumbnailUrl(QStringLiteral("https://img.other.test/1.png"));
    m->setModifyDate(NSDate(1000));
    return m;
  };
  const auto text = [](Outcome &o) {
    return [&o](const QString &url, const NSErrorPtr &e) {
      o.record(url.startsWith(QLatin1String("https://uploads.other.test/u/")) ? "signed" : url, e);
    };
  };
  const auto material = [](Outcome &o) {
    return [&o](const LMRMaterialPtr &m, const NSErrorPtr &e) { o.record(LMRMaterialDAOTest_material(m), e); };
  };
  const auto error = [](Outcome &o) { return [&o](const NSErrorPtr &e) { o.record({}, e); }; };
  const Case cases[] = {
      {"library link",
       [&](Outcome &o) {
         LMRMaterialDAO::createAndAddMaterialToTeacherFromURL(LMRMaterialDAOTest_webPreview(), "Read this",
                                                              material(o));
       },
       "POST",
       T + "/materials",
       {},
       {{"externalId", "new-1"},
        {"rank", -1},
        {"description", "Read this"},
        {"name", "Cell biology"},
        {"contentReference", "https://www.other.test/cells"},
        {"level", {}},
        {"course", {}}},
       false,
       "M200 Cell biology"},
      {"course link: one below the lowest rank",
       [&](Outcome &o) {
         LMRMaterialDAO::createAndAddMaterialToCourseFromURL(LMRMaterialDAOTest_webPreview(), "Read this", material(o));
       },
       "POST",
       C + "/materials",
       {},
       {{"externalId", "new-1"}, {"rank", 4}, {"level", "course"}, {"course", "C1"}, {"artistName", "R. Hooke"}},
       false,
       "M200 Cell biology"},
      {"feed",
       [&](Outcome &o) {
         auto preview = std::make_shared<LMRURLPreview>();
         preview->setFinalUrl(QStringLiteral("https://feeds.other.test/new.rss"));
         LMRMaterialDAO::createAndAddFeedMaterialToCourseFromURL(
             preview, [&o](const LMRRSSFeedPtr &f, const NSErrorPtr &e) {
               o.record(f ? f->externalId() + QLatin1Char(' ') + f->url() : QString(), e);
             });
       },
       "POST",
       C + "/feeds",
       {},
       {{"feedUrl", "https://feeds.other.test/new.rss"}},
       false,
       "F200 https://feeds.other.test/new.rss"},
      {"update by the owner: the library, a feed without thumbnail and modify date",
       [&](Outcome &o) { LMRMaterialDAO::updateMaterial(rss(), material(o)); },
       "PUT",
       T + "/materials/M1",
       {},
       {{"name", "Podcast"}, {"thumbnailRef", {}}, {"thumbnailUrl", {}}, {"modifyDate", {}}},
       false,
       "M1 Podcast"},
      {"update by a contributor: the course",
       [&](Outcome &o) {
         openCourse(liteCourse(QStringLiteral("C1"), QStringLiteral("EDITOR")));
         auto m = rss();
         m->setExternalId(QStringLiteral("CM1"));
         m->setMaterialOrigin(QStringLiteral("web"));
         LMRMaterialDAO::updateMaterial(m, material(o));
       },
       "PUT",
       C + "/materials/CM1",
       {},
       {{"thumbnailRef", "thumb-1"}, {"modifyDate", {}}},
       false,
       "CM1 Podcast"},
      {"update at a service URL",
       [&](Outcome &o) {
         auto m = rss();
         m->setExternalId(QStringLiteral("CM2"));
         LMRMaterialDAO::updateMaterialWithSeviceURL(m, teacherCourseFixtureURL("C1"), material(o));
       },
       "PUT",
       C + "/materials/CM2",
       {},
       {{"name", "Podcast"}},
       false,
       "CM2 Podcast"},
      {"ranks",
       [&](Outcome &o) {
         LMRMaterialDAO::updateMaterialRanksFromRankMap(
             {{"courseId", "C1"}, {"rankMap", QVariantMap{{"CM1", 9}, {"CM2", 1}}}},
             [&o](bool yes, const NSErrorPtr &e) { o.record(yes ? "YES" : "NO", e); });
       },
       "PUT",
       C + "/materials",
       {},
       {{"courseId", "C1"}, {"rankMap", QVariantMap{{"CM1", 9}, {"CM2", 1}}}},
       false,
       "YES"},
      {"one library material",
       [&](Outcome &o) { LMRMaterialDAO::materialForExternalId("M2", material(o)); },
       "GET",
       T + "/materials/M2",
       {},
       {},
       true,
       "M2 Zoo"},
      {"the library",
       [&](Outcome &o) {
         LMRMaterialDAO::teacherMaterialsWithCompletionHandler(
             [&o](const QList<LMRMaterialPtr> &list, const NSErrorPtr &e) {
               QStringList names;
               for (const auto &m : list)
                 names.append(m->name());
               o.record(names.join(','), e);
             });
       },
       "GET",
       T + "/materials",
       {},
       {},
       true,
       "Atlas,Zoo"},
      {"feeds",
       [&](Outcome &o) {
         LMRMaterialDAO::feedsForCurrentCourse([&o](const QList<LMRRSSFeedPtr> &list, const NSErrorPtr &e) {
           o.record(list.size() == 1 ? list[0]->url() : QString::number(list.size()), e);
         });
       },
       "GET",
       C + "/feeds",
       {},
       {},
       true,
       "https://feeds.other.test/bio.rss"},
      {"delete from the library",
       [&](Outcome &o) { LMRMaterialDAO::deleteMaterialWithExternalId("M1", error(o)); },
       "DELETE",
       T + "/materials/M1",
       {},
       {},
       true,
       {}},
      {"delete a feed",
       [&](Outcome &o) { LMRMaterialDAO::deleteFeedWithExternalId("F1", error(o)); },
       "DELETE",
       C + "/feeds/F1",
       {},
       {},
       true,
       {}},
      {"take off the course",
       [&](Outcome &o) { LMRMaterialDAO::unassociateMaterialFromCourseUsingMaterialExternalId("CM2", error(o)); },
       "DELETE",
       C + "/materials/CM2",
       {},
       {},
       true,
       {}},
      {"add to the course",
       [&](Outcome &o) { LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId("M1", -2, material(o)); },
       "POST",
       C + "/materials",
       "externalId=M1&rank=-2",
       {},
       true,
       "M1 Atlas"},
      {"add to a course by its URL",
       [&](Outcome &o) {
         LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId("M2", 3, teacherCourseFixtureURL("C1"),
                                                                          material(o));
       },
       "POST",
       C + "/materials",
       "externalId=M2&rank=3",
       {},
       true,
       "M2 Zoo"},
      {"preview",
       [&](Outcome &o) {
         LMRMaterialDAO::previewForURL("https://www.other.test/a b?x=1",
                                       [&o](const LMRURLPreviewPtr &p, const NSErrorPtr &e) {
                                         o.record(p ? p->title() + QLatin1Char(' ') + p->finalUrl() : QString(), e);
                                       });
       },
       "POST",
       "/scan",
       {},
       {{"pageUrl", "https%3A%2F%2Fwww.other.test%2Fa%2520b%3Fx%3D1"}},
       false,
       "Page on www.other.test https://www.other.test/a b?x=1"},
      {"upload URL, empty course URL: the open course",
       [&](Outcome &o) { LMRMaterialDAO::provisionSignedUploadURLForCourseServiceURL(QString(), text(o)); },
       "POST",
       C + "/uploads",
       {},
       {},
       true,
       "signed"},
      {"upload URL, the open course",
       [&](Outcome &o) { LMRMaterialDAO::provisionSignedUploadURLForCurrentCourse(text(o)); },
       "POST",
       C + "/uploads",
       {},
       {},
       true,
       "signed"},
      {"upload URL, a material's course",
       [&](Outcome &o) {
         auto m = std::make_shared<LMRMaterial>();
         m->setServiceUrl(teacherCourseFixtureURL("C1"));
         LMRMaterialDAO::provisionSignedUploadURLForCourseMaterial(m, text(o));
       },
       "POST",
       C + "/uploads",
       {},
       {},
       true,
       "signed"},
      {"upload URL, the library",
       [&](Outcome &o) { LMRMaterialDAO::provisionSignedUploadURLForTeacher(text(o)); },
       "POST",
       T + "/uploads",
       {},
       {},
       true,
       "signed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    resetServer();
    openCourse(course);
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
    EXPECT_EQ(requests[0].query, c.query);
    if (c.emptyBody) {
      EXPECT_TRUE(requests[0].body.isEmpty()) << requests[0].body.toStdString();
    }
    if (!c.members.isEmpty()) LMRMaterialDAOTest_expectMembers(jsonOf(requests[0].body), c.members);
  }
}

TEST_F(LMRMaterialDAOTest, WritesReachTheServersCourseAndCarryItsVersion) {
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  Outcome add, off;
  LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId(
      "M2", 4, [&](const LMRMaterialPtr &m, const NSErrorPtr &e) { add.record(LMRMaterialDAOTest_material(m), e); });
  waitFor(add);
  LMRMaterialDAO::unassociateMaterialFromCourseUsingMaterialExternalId("CM1",
                                                                       [&](const NSErrorPtr &e) { off.record({}, e); });
  waitFor(off);
  EXPECT_FALSE(add.error);
  EXPECT_FALSE(off.error);
  EXPECT_EQ(courseMaterialIds(), (QStringList{"CM2@7", "M2@4"}));
  EXPECT_EQ(data->currentFullCourse()->versionValue(), "v3");
}

TEST_F(LMRMaterialDAOTest, FaultsReachTheCompletionOnce) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  const QString C = QStringLiteral("/courses/C1"), T = QStringLiteral("/teachers/5150");
  struct Case {
    const char *name;
    QByteArray method;
    QString path;
    FixtureFault fault;
    NSInteger code; // 0: any error
    QString description;
  } cases[] = {
      {"404 on a library delete", "DELETE", T + "/materials/M1", teacherFault(TeacherErrorScenario::NotFound), 404, {}},
      {"500 on taking a material off",
       "DELETE",
       C + "/materials/CM1",
       teacherFault(TeacherErrorScenario::ServerError),
       500,
       {}},
      {"404 on a feed delete", "DELETE", C + "/feeds/F1", teacherFault(TeacherErrorScenario::NotFound), 404, {}},
      {"a list for a new material", "POST", C + "/materials", FixtureFault::withStatus(200, "[{\"externalId\":\"X\"}]"),
       200, LMRMaterialDAO::kUnableToAddNewMaterial},
      {"409 with the existing material",
       "POST",
       C + "/materials",
       FixtureFault::withStatus(409, R"({"externalId":"CM1","name":"Cells"})"),
       409,
       {}},
      {"401 on the library", "GET", T + "/materials", FixtureFault::withStatus(401, ""), 401, {}},
      {"an object for the library",
       "GET",
       T + "/materials",
       FixtureFault::withStatus(200, R"({"externalId":"M1"})"),
       0,
       {}},
      {"an HTML page for a material",
       "GET",
       T + "/materials/M1",
       FixtureFault::withStatus(200, "<html><body>Maintenance</body></html>"),
       0,
       {}},
      {"a truncated material", "GET", T + "/materials/M1", FixtureFault::truncatedAt(5), 0, {}},
      {"a dropped feed list", "GET", C + "/feeds", FixtureFault::drop(), 0, {}},
      {"out of upload space", "POST", C + "/uploads", teacherFault(TeacherErrorScenario::OutOfUploadSpace), 403, {}},
      {"a preview answered 500 with JSON", "POST", "/scan", teacherFault(TeacherErrorScenario::ServerError), 500, {}},
      {"a preview that is an HTML page", "POST", "/scan", FixtureFault::withStatus(200, "<html></html>"), 0, {}},
      {"a preview that is a list", "POST", "/scan", FixtureFault::withStatus(200, R"([{"title":"x"}])"), 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    resetServer();
    server->setFault(pod, c.method, podPath(c.path), c.fault);
    const int logins = teachers->loginCount();
    Outcome outcome;
    const auto material = [&](const LMRMaterialPtr &m, const NSErrorPtr &e) { outcome.record(m ? "material" : "", e); };
    const auto error = [&](const NSErrorPtr &e) { outcome.record({}, e); };
    const QString path = c.path;
    if (path == T + "/materials/M1" && c.method == "DELETE")
      LMRMaterialDAO::deleteMaterialWithExternalId("M1", error);
    else if (path == C + "/materials/CM1")
      LMRMaterialDAO::unassociateMaterialFromCourseUsingMaterialExternalId("CM1", error);
    else if (path == C + "/feeds/F1")
      LMRMaterialDAO::deleteFeedWithExternalId("F1", error);
    else if (path == C + "/materials")
      LMRMaterialDAO::createAndAddMaterialToCourseFromURL(LMRMaterialDAOTest_webPreview(), {}, material);
    else if (path == T + "/materials")
      LMRMaterialDAO::teacherMaterialsWithCompletionHandler([&](const QList<LMRMaterialPtr> &l, const NSErrorPtr &e) {
        outcome.record(l.isEmpty() ? "" : "materials", e);
      });
    else if (path == T + "/materials/M1")
      LMRMaterialDAO::materialForExternalId("M1", material);
    else if (path == C + "/feeds")
      LMRMaterialDAO::feedsForCurrentCourse(
          [&](const QList<LMRRSSFeedPtr> &l, const NSErrorPtr &e) { outcome.record(l.isEmpty() ? "" : "feeds", e); });
    else if (path == C + "/uploads")
      LMRMaterialDAO::provisionSignedUploadURLForCurrentCourse(
          [&](const QString &url, const NSErrorPtr &e) { outcome.record(url, e); });
    else
      LMRMaterialDAO::previewForURL("https://www.other.test/", [&](const LMRURLPreviewPtr &p, const NSErrorPtr &e) {
        outcome.record(p ? "preview" : "", e);
      });
    waitFor(outcome);
    EXPECT_TRUE(outcome.onMainThread);
    ASSERT_TRUE(outcome.error);
    if (c.code) {
      EXPECT_EQ(outcome.error->code(), c.code);
    }
    if (!c.description.isEmpty()) {
      EXPECT_EQ(outcome.error->localizedDescription(), c.description);
    }
    EXPECT_EQ(outcome.summary, "");
    // Only an empty 403 signs in again; these refusals are answers of their own.
    EXPECT_EQ(teachers->loginCount(), logins);
  }
}

TEST_F(LMRMaterialDAOTest, ASlowAnswerTimesOutOnce) {
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET", podPath(QStringLiteral("/teachers/5150/materials")),
                   FixtureFault::delay(120));
  Outcome outcome;
  LMRMaterialDAO::teacherMaterialsWithCompletionHandler(
      [&](const QList<LMRMaterialPtr> &l, const NSErrorPtr &e) { outcome.record(QString::number(l.size()), e); });
  EXPECT_TRUE(runUntil([&] { return outcome.calls > 0; }, 1.0, 100));
  advance(200);
  waitForOtherThreads();
  processEvents();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_TRUE(outcome.onMainThread);
  EXPECT_TRUE(outcome.error);
}

TEST_F(LMRMaterialDAOTest, ARankUpdateAnsweredFalseIsNoWithoutError) {
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/materials")),
                   FixtureFault::withStatus(200, "false"));
  Outcome outcome;
  LMRMaterialDAO::updateMaterialRanksFromRankMap(
      {{"courseId", "C1"}, {"rankMap", QVariantMap{}}},
      [&](bool yes, const NSErrorPtr &e) { outcome.record(yes ? "YES" : "NO", e); });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.summary, "NO");
}

TEST_F(LMRMaterialDAOTest, WithoutAnOpenCourseOrTeacherNothingIsSent) {
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  data->setCurrentFullCourse(nullptr);
  processEvents();
  int calls = 0;
  const auto none = [&](const auto &result, const NSErrorPtr &e) {
    EXPECT_FALSE(e);
    EXPECT_TRUE(result == std::decay_t<decltype(result)>());
    ++calls;
  };
  const auto noError = [&](const NSErrorPtr &e) {
    EXPECT_FALSE(e);
    ++calls;
  };
  LMRMaterialDAO::createAndAddMaterialToCourseFromURL(LMRMaterialDAOTest_webPreview(), {}, none);
  LMRMaterialDAO::feedsForCurrentCourse(none);
  LMRMaterialDAO::unassociateMaterialFromCourseUsingMaterialExternalId("CM1", noError);
  LMRMaterialDAO::associateMaterialToCourseUsingMaterialExternalId("M1", -2, none);
  LMRMaterialDAO::provisionSignedUploadURLForCourseServiceURL(QString(), none);
  LMRMaterialDAO::updateMaterialRanksFromRankMap({}, [&](bool yes, const NSErrorPtr &e) {
    EXPECT_FALSE(yes);
    EXPECT_FALSE(e);
    ++calls;
  });
  // A session without a teacher location: the library calls too.
  LMRQXSession::sharedInstance()->teacherSessionData()->setWakeResponse(nullptr);
  LMRMaterialDAO::teacherMaterialsWithCompletionHandler(none);
  LMRMaterialDAO::deleteMaterialWithExternalId("M1", noError);
  LMRMaterialDAO::provisionSignedUploadURLForTeacher(none);
  EXPECT_EQ(calls, 9); // at once, on the caller's thread
  processEvents();
  waitForOtherThreads();
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(LMRMaterialDAOTest, APreviewTakesTheURLEscapedTwice) {
  struct Case {
    QString page;
    QString sent;
    QString origin;
  } cases[] = {
      {"https://www.other.test/a b?x=1&y=%", "https%3A%2F%2Fwww.other.test%2Fa%2520b%3Fx%3D1%26y%3D%2525", "web"},
      // Not ASCII: escaped once, as UTF-8.
      {"https://www.other.test/caf\u00e9", "https%3A%2F%2Fwww.other.test%2Fcaf%C3%A9", "web"},
      {"https://feeds.other.test/bio.rss", "https%3A%2F%2Ffeeds.other.test%2Fbio.rss", "rss"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.page.toStdString());
    server->clearRequests();
    Outcome outcome;
    LMRURLPreviewPtr preview;
    LMRMaterialDAO::previewForURL(c.page, [&](const LMRURLPreviewPtr &p, const NSErrorPtr &e) {
      preview = p;
      outcome.record({}, e);
    });
    waitFor(outcome);
    ASSERT_TRUE(preview);
    EXPECT_EQ(jsonOf(podRequests().at(0).body).toMap().value("pageUrl").toString(), c.sent);
    EXPECT_EQ(preview->finalUrl(), c.page);
    EXPECT_EQ(preview->materialOrigin(), c.origin);
  }
}

TEST_F(LMRMaterialDAOTest, TheInMemoryUploadIsByteExactAndCarriesNoSessionCookie) {
  Outcome provisioned;
  QString signedURL;
  LMRMaterialDAO::provisionSignedUploadURLForCurrentCourse([&](const QString &url, const NSErrorPtr &e) {
    signedURL = url;
    provisioned.record({}, e);
  });
  waitFor(provisioned);
  ASSERT_FALSE(provisioned.error);

  const QByteArray bytes = QByteArray("%PDF-1.4\n") + QByteArray(5000, 'x') + "\r\n--not-a-boundary\n";
  auto job = std::make_shared<LMRUploadMaterialRequest>(bytes, QStringLiteral("Notes \"1\".pdf"),
                                                        LMRUploadContentTypePDF, true);
  // As the upload task does, without the answer's line break.
  job->setSignedUploadURL(NSURL::URLWithString(LMR::trim(signedURL)));
  const auto request = LMRMaterialDAO::RESTRequestFromUploadMaterialRequest(job);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->requestProperties().timeoutInterval(), 300);
  const QString contentType = request->requestProperties().valueForHTTPHeaderField(QStringLiteral("Content-Type"));
  ASSERT_TRUE(contentType.startsWith(QLatin1String("multipart/form-data; boundary=----ProjectGryphelFormBoundary")));
  const QString boundary = contentType.mid(contentType.indexOf(QLatin1String("----")) + 4);
  EXPECT_EQ(boundary.size(), 26 + 16);
  EXPECT_EQ(request->requestProperties().HTTPBody(), job->multipartBodyWithBoundary(boundary));

  server->clearRequests();
  Outcome uploaded;
  LMRMaterialDAO::materialResponseWithRequest(
      request, [&](const LMRMaterialPtr &m, const NSErrorPtr &e) { uploaded.record(m ? m->name() : QString(), e); });
  waitFor(uploaded);
  EXPECT_TRUE(uploaded.onMainThread);
  ASSERT_FALSE(uploaded.error) << uploaded.error->localizedDescription().toStdString();
  EXPECT_EQ(uploaded.summary, "Notes \"1\".pdf");
  const auto all = uploads->uploads();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].parts.size(), 1u);
  EXPECT_EQ(all[0].parts[0].size, bytes.size());
  EXPECT_EQ(all[0].parts[0].sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(all[0].parts[0].contentType, "application/pdf");
  EXPECT_TRUE(all[0].cookies.isEmpty());
  const auto sent = server->requestsTo(QLatin1String(FixtureHost::kUploads));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].header("X-Store-DSID").isEmpty());
  EXPECT_TRUE(sent[0].header("X-Store-Token").isEmpty());
  EXPECT_TRUE(sent[0].header("Cookie").isEmpty());
}

TEST_F(LMRMaterialDAOTest, AStoreSearchLooksUpEveryBubble) {
  addStoreItems();
  Outcome outcome;
  const auto results =
      search([](auto done) { LMRMaterialDAO::serachStore(QStringLiteral("cell"), std::move(done)); }, outcome);
  ASSERT_FALSE(outcome.error);
  ASSERT_TRUE(results);
  EXPECT_EQ(results->query(), "cell");
  const auto bubbles = results->bubbles();
  ASSERT_EQ(bubbles.size(), 2);
  EXPECT_EQ(bubbles[0]->name(), "book");
  EXPECT_EQ(bubbles[0]->totalCount().toInt(), 2);
  const auto books = LMRModelObject::unwrapList<EDStoreSearchMaterialMetadata>(QVariant(bubbles[0]->results()));
  ASSERT_EQ(books.size(), 2);
  const auto &first = books[0];
  EXPECT_EQ(first->tarvidID().toULongLong(), 101u);
  EXPECT_EQ(first->name(), "Cell Biology");
  EXPECT_EQ(first->artistName(), "Ana Lima");
  EXPECT_EQ(first->collectionName(), "Life");
  EXPECT_EQ(first->productDescription(), "All about cells");
  EXPECT_EQ(first->storeURL(), "https://store.lumora.test/item/101");
  EXPECT_EQ(first->priceFormatted(), "$1.99");
  EXPECT_DOUBLE_EQ(first->price().toDouble(), 1.99);
  EXPECT_EQ(first->imageURL(), "https://img.lumora.test/101.png");
  EXPECT_DOUBLE_EQ(first->allRatingValue().toDouble(), 4.5);
  EXPECT_EQ(first->allRatingCountString(), "12");
  EXPECT_EQ(first->currentRatingValue().toInt(), 4);
  EXPECT_EQ(first->currentRatingCountString(), "3");
  EXPECT_EQ(first->materialType(), "book");
  // No offer: no price.
  EXPECT_EQ(books[1]->tarvidID().toULongLong(), 102u);
  EXPECT_DOUBLE_EQ(books[1]->price().toDouble(), 0.0);
  EXPECT_EQ(bubbles[1]->name(), "course");
  EXPECT_EQ(LMRModelObject::unwrapList<EDStoreSearchMaterialMetadata>(QVariant(bubbles[1]->results())).size(), 1);
  const auto sent = server->requestsTo(QLatin1String(FixtureHost::kSearch));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "term=cell&count=3");
  // Both bubbles' items asked for in one lookup, each bubble still given only its own.
  int lookups = 0;
  for (const auto &request : server->requestsTo(QLatin1String(FixtureHost::kStore)))
    if (request.path == QLatin1String("/lookup")) {
      ++lookups;
      EXPECT_TRUE(request.query.contains(QLatin1String("101%2C102%2C201")) || request.query.contains(QLatin1String("101,102,201")))
          << request.query.toStdString();
    }
  EXPECT_EQ(lookups, 1);
}

TEST_F(LMRMaterialDAOTest, ABubbleWhoseLookupFindsNothingIsLeftOut) {
  addStoreItems();
  // The search names an item the catalogue no longer has, and a bubble without identifiers.
  server->route(
      QLatin1String(FixtureHost::kSearch), "GET", QLatin1String(TeacherMaterialFixturePath::kSearch),
      json(200,
           QVariantMap{{"query", "x"},
                       {"bubbles",
                        QVariantList{QVariantMap{{"name", "gone"}, {"totalCount", 1}, {"results", QVariantList{999}}},
                                     QVariantMap{{"name", "app"}, {"totalCount", 1}, {"results", QVariantList{301}}},
                                     QVariantMap{{"name", "none"}, {"totalCount", 0}, {"results", QVariantList{}}}}}}));
  Outcome outcome;
  const auto results =
      search([](auto done) { LMRMaterialDAO::serachStore(QStringLiteral("x"), std::move(done)); }, outcome);
  ASSERT_FALSE(outcome.error);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->bubbles().size(), 1);
  EXPECT_EQ(results->bubbles()[0]->name(), "app");
  // A failed lookup is an empty bubble too: every bubble empty leaves none, and one completion.
  server->setFault(QLatin1String(FixtureHost::kStore), "GET", QStringLiteral("/lookup"), FixtureFault::withStatus(500));
  Outcome failed;
  const auto empty =
      search([](auto done) { LMRMaterialDAO::serachStore(QStringLiteral("x"), std::move(done)); }, failed);
  ASSERT_FALSE(failed.error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bubbles().isEmpty());
}

TEST_F(LMRMaterialDAOTest, SeeAllEscapesTheWordsAndAsksForOneKind) {
  addStoreItems();
  Outcome outcome;
  const auto results = search(
      [](auto done) {
        LMRMaterialDAO::seeAllStoreItemsForSearchString(QStringLiteral("cell biology&x=1"), "book", std::move(done));
      },
      outcome);
  ASSERT_FALSE(outcome.error);
  const auto sent = server->requestsTo(QLatin1String(FixtureHost::kSearch));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "term=cell+biology%26x%3D1&count=50&bubbles=book");
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->bubbles().isEmpty()); // no item is named "x=1"

  Outcome plain;
  const auto books = search(
      [](auto done) {
        LMRMaterialDAO::seeAllStoreItemsForSearchString(QStringLiteral("cell biology"), "book", std::move(done));
      },
      plain);
  ASSERT_TRUE(books);
  ASSERT_EQ(books->bubbles().size(), 1);
  EXPECT_EQ(books->bubbles()[0]->results().size(), 1);
}

TEST_F(LMRMaterialDAOTest, StoreSearchFailuresCompleteOnceWithAnError) {
  struct Case {
    const char *name;
    std::function<void()> arrange;
  } cases[] = {
      {"500",
       [&] {
         server->setFault(QLatin1String(FixtureHost::kSearch), "GET",
                          QLatin1String(TeacherMaterialFixturePath::kSearch), FixtureFault::withStatus(500));
       }},
      {"not JSON",
       [&] {
         server->setFault(QLatin1String(FixtureHost::kSearch), "GET",
                          QLatin1String(TeacherMaterialFixturePath::kSearch), FixtureFault::garbage());
       }},
      {"no searchApi in the bag",
       [&] { EDStoreBagController::setSharedInstance(std::make_shared<LMRMaterialDAOTest_BagWithoutSearch>()); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    server->clearRequests();
    c.arrange();
    Outcome outcome;
    const auto results =
        search([](auto done) { LMRMaterialDAO::serachStore(QStringLiteral("cell"), std::move(done)); }, outcome);
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(results);
  }
}

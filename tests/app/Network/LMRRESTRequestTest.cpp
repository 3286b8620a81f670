#include "TeacherServerTest.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocalizedString.h"
#include "Library/EDError.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRConcurrentModificationError.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRNoConnectionError.h"
#include "Network/LMRServerErrorResponse.h"
#include "Network/LMRStackableJSONCache.h"
#include "Teacher/LMRCourse.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

namespace {

const QString kCoursePath = QStringLiteral("/courses/c1");

class LMRRESTRequestTest : public TeacherServerTest {
protected:
  void SetUp() override {
    TeacherServerTest::SetUp();
    teachers->putCourse(teacher.store.dsid, {{"externalId", "c1"}, {"name", "Optics"}, {"versionValue", "v3"}});
  }
  static NSURL courseURL(const QString &query = QStringLiteral("?pt=full")) {
    return NSURL::URLWithString(teacherPodFixtureURL(1, kCoursePath + query));
  }
  int courseRequests() const {
    int n = 0;
    for (const auto &r : server->requestsTo(FixtureHost::kTeacherPod))
      n += r.path.endsWith(kCoursePath);
    return n;
  }
};

TEST_F(LMRRESTRequestTest, FactoriesBuildJSONRequestsWithTheirTimeoutsAndOptions) {
  struct Case {
    const char *name;
    LMRRESTRequestPtr request;
    QString method;
    double timeout;
    QString contentLength;
    quint32 options;
  } cases[] = {
      {"GET", LMRRESTRequest::requestForVerb("GET", courseURL()), "GET", 30, "0", 3},
      {"put in lower case", LMRRESTRequest::requestForVerb(" put\n", "{}", courseURL(), 0), "PUT", 60, "2", 0},
      {"POST", LMRRESTRequest::requestForVerb("post", "[1,2]", courseURL(), {}, 1), "POST", 60, "5", 1},
      {"DELETE", LMRRESTRequest::requestForVerb("DELETE", courseURL(), 2), "DELETE", 30, "0", 2},
      {"explicit", LMRRESTRequest::requestForVerb("PUT", "{}", courseURL(), {}, 0, 45.0), "PUT", 45, "2", 0},
      {"zero", LMRRESTRequest::requestForVerb("GET", QByteArray(), courseURL(), {}, 0, 0.0), "GET", 0, "0", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto &p = c.request->requestProperties();
    EXPECT_EQ(p.HTTPMethod(), c.method);
    EXPECT_EQ(c.request->RESTVerb(), c.method);
    EXPECT_EQ(p.timeoutInterval(), c.timeout);
    EXPECT_EQ(p.valueForHTTPHeaderField("Content-Length"), c.contentLength);
    EXPECT_EQ(p.valueForHTTPHeaderField("Content-Type"), QStringLiteral("application/json; charset=utf-8"));
    EXPECT_EQ(p.valueForHTTPHeaderField("Accept"), QStringLiteral("application/json"));
    EXPECT_EQ(p.allowedRetryCount(), 0);
    EXPECT_EQ(p.cachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_TRUE(p.isCorvaneStoreRequest());
    EXPECT_EQ(c.request->dialogOptions(), c.options);
    EXPECT_TRUE(c.request->automaticallyReauthenticate());
    EXPECT_FALSE(c.request->invalidUrl());
    EXPECT_TRUE(c.request->sendsResponseForHTTPFailures());
  }

  const auto accept = LMRRESTRequest::requestForVerb("GET", QByteArray(), courseURL(), {{"Accept", "text/plain"}}, 3);
  EXPECT_EQ(accept->requestProperties().valueForHTTPHeaderField("Accept"), QStringLiteral("text/plain"));
  for (const char *path : {"/courses/(null)/outline", "/materials?externalId=(null)"})
    EXPECT_TRUE(LMRRESTRequest::requestForVerb("GET", NSURL::URLWithString(teacherFixtureURL(path)))->invalidUrl())
        << path;
}

TEST_F(LMRRESTRequestTest, TheVersionHeaderIsTheCachedCoursesForACourseIdElseTheCurrentCourses) {
  const auto cache = LMRStackableJSONCache::sharedInstance();
  cache->setNewDiskCacheDirectory(QStringLiteral("restCourses"));
  const auto cached = std::make_shared<LMRCourse>();
  cached->setExternalId("c1");
  cached->setVersionValue("v-cached");
  cache->setFullCourse(cached, "c1");
  const auto current = std::make_shared<LMRCourse>();
  current->setExternalId("c2");
  current->setVersionValue("v-current");
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(current);

  const auto version = [&](const QString &courseID) {
    return LMRRESTRequest::requestForVerb("GET", QByteArray(), courseURL(), {}, 3, courseID, -1)
        ->requestProperties()
        .valueForHTTPHeaderField("X-Zelvar-Course-Modified-Since");
  };
  EXPECT_EQ(version("c1"), QStringLiteral("v-cached"));
  EXPECT_TRUE(version("c9").isNull()); // not cached: no header, whatever the current course holds
  EXPECT_EQ(version(QString()), QStringLiteral("v-current"));
  EXPECT_EQ(LMRRESTRequest::requestForVerb("GET", courseURL())
                ->requestProperties()
                .valueForHTTPHeaderField("X-Zelvar-Course-Modified-Since"),
            QStringLiteral("v-current"));
  cache->emptyAllCaches();
}

TEST_F(LMRRESTRequestTest, ABodyObjectGoesOutAsJSONAndNoObjectMeansNoBody) {
  const auto course = std::make_shared<LMRCourse>();
  course->setExternalId("c1");
  const auto withBody = LMRRESTRequest::requestForVerbBodyObject("PUT", course, courseURL(), 0);
  const QByteArray body = withBody->requestProperties().HTTPBody();
  EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(body).toMap().value("externalId"), QVariant("c1"));
  EXPECT_EQ(withBody->requestProperties().valueForHTTPHeaderField("Content-Length"), QString::number(body.size()));
  EXPECT_EQ(withBody->dataForRetry(), body);
  EXPECT_EQ(withBody->requestProperties().timeoutInterval(), 60);

  const auto none = LMRRESTRequest::requestForVerbBodyObject("POST", LMRModelObjectPtr(), courseURL(),
                                                             {{"Accept", "x/y"}}, false, 1, 5);
  EXPECT_TRUE(none->requestProperties().HTTPBody().isEmpty());
  EXPECT_EQ(none->requestProperties().valueForHTTPHeaderField("Accept"), QStringLiteral("application/json"));
  EXPECT_EQ(none->requestProperties().timeoutInterval(), 60);
  EXPECT_EQ(none->dialogOptions(), 1u);
}

TEST_F(LMRRESTRequestTest, TheSessionCookiesGoOutAndTheDescriptionHidesThemAndTheBody) {
  const QByteArray token = startSession();
  const auto request = LMRRESTRequest::requestForVerb("PUT", "{\"secret\":\"body\"}", courseURL(), 3);
  EXPECT_FALSE(request->description().contains(QString::fromLatin1(token)));
  EXPECT_FALSE(request->description().contains("secret"));

  const auto outcome = send(request);
  const auto seen = server->requestsTo(FixtureHost::kTeacherPod);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].cookie("qxauth"), token);
  EXPECT_EQ(seen[0].cookie("X-Dsid"), QByteArray::number(qulonglong(teacher.store.dsid)));
  EXPECT_EQ(seen[0].body, QByteArray("{\"secret\":\"body\"}"));
}

TEST_F(LMRRESTRequestTest, TheSessionCookiesAndStoreIdentityStayWithTheServicesHosts) {
  startSession();
  struct Case {
    QString url;
    bool credentials;
  } cases[] = {
      {teacherPodFixtureURL(1, kCoursePath + "?pt=full"), true},
      {QStringLiteral("https://feeds.other.test/echo"), false}, // a URL an answer handed in
      {QStringLiteral("http://pod1.lumora.test/echo"), false},  // not encrypted
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    server->clearRequests();
    const auto request = LMRRESTRequest::requestForVerb("GET", NSURL::URLWithString(c.url));
    request->setAutomaticallyReauthenticate(false);
    (void)send(request);
    const auto seen = server->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(!seen[0].cookie("qxauth").isEmpty(), c.credentials);
    EXPECT_EQ(!seen[0].header("X-Store-Token").isEmpty(), c.credentials);
  }
}

// Each error answer of the teacher service: what the request delivers, and the error the status
// mapping makes of it.
TEST_F(LMRRESTRequestTest, ErrorScenariosAreDeliveredAndMappedByStatus) {
  startSession();
  struct Case {
    TeacherErrorScenario scenario;
    bool reauthenticate;
    qint64 status;       // delivered as a response
    NSInteger errorCode; // of the mapping, or of the request for 412
    QString description;
  } cases[] = {
      {TeacherErrorScenario::TransferOfferExists, true, 403, 403, "Please login to continue"},
      {TeacherErrorScenario::OutOfUploadSpace, true, 403, 403, "You have reached the 20 GB upload limit"},
      {TeacherErrorScenario::SessionExpired, false, 403, 403, "Please login to continue"},
      {TeacherErrorScenario::NotFound, true, 404, 404, "This is not good."},
      {TeacherErrorScenario::Conflict, true, 409, 409, "Unable to complete the action"},
      {TeacherErrorScenario::Gone, true, 410, 410, "Got a 410, URL:https://pod1.lumora.test"},
      {TeacherErrorScenario::ConcurrentModification, true, 0, 1001, ""},
      {TeacherErrorScenario::ServerError, true, 500, 500, "Server encountered an error"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.scenario));
    server->clearRequests();
    server->setFault(FixtureHost::kTeacherPod, "GET", QLatin1String(TeacherFixturePath::kBase) + kCoursePath,
                     teacherFault(c.scenario));
    const auto request = LMRRESTRequest::requestForVerb("GET", courseURL());
    request->setAutomaticallyReauthenticate(c.reauthenticate);
    const auto outcome = send(request);
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_EQ(courseRequests(), 1); // no re-login, no resend
    EXPECT_EQ(teachers->loginCount(), 1);

    NSErrorPtr error = outcome->error;
    if (c.status) {
      EXPECT_EQ(outcome->error, nullptr);
      ASSERT_EQ(outcome->status(), c.status);
      (void)LMRNetworkHelper::handleResponseData(outcome->response->bodyData(), outcome->response, &error);
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), kLMRErrorDomain);
    EXPECT_EQ(error->code(), c.errorCode);
    EXPECT_TRUE(error->localizedDescription().startsWith(c.description)) << error->localizedDescription().toStdString();
    if (c.scenario == TeacherErrorScenario::ConcurrentModification) {
      const auto conflict = std::static_pointer_cast<LMRConcurrentModificationError>(error);
      EXPECT_FALSE(conflict->isErrorPresentedToUser()); // options 3: no alert
      EXPECT_EQ(conflict->lastModified(), QStringLiteral("v8"));
      EXPECT_EQ(conflict->teacherId(), QStringLiteral("5151"));
      EXPECT_EQ(conflict->teacherFirstName(), QStringLiteral("Grace"));
      EXPECT_EQ(conflict->teacherLastName(), QStringLiteral("Hopper"));
    }
    if (c.scenario == TeacherErrorScenario::ServerError) {
      const auto record = LMRServerErrorResponse::firstFromValue(error->userInfo().value(kLMRServerResponseDataKey));
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->errorCode(), QStringLiteral("TCHR_COURSE_QUOTA_EXCEEDED"));
      EXPECT_EQ(record->errorType(), QStringLiteral("QuotaException"));
      EXPECT_EQ(record->target(), QStringLiteral("course"));
    }
    if (c.scenario == TeacherErrorScenario::TransferOfferExists) {
      EXPECT_EQ(error->localizedFailureReason(), QStringLiteral("course tranfer offer exists"));
    }
  }
}

TEST_F(LMRRESTRequestTest, TheVersionTheClientHoldsAnswers304AndANewerOneComesWithItsHeader) {
  startSession();
  const auto held = send(
      LMRRESTRequest::requestForVerb("GET", QByteArray(), courseURL(), {{"X-Zelvar-Course-Modified-Since", "v3"}}, 3));
  EXPECT_EQ(held->error, nullptr);
  EXPECT_EQ(held->status(), 304);
  NSErrorPtr error;
  EXPECT_FALSE(LMRNetworkHelper::handleResponseData(held->response->bodyData(), held->response, &error).isValid());
  EXPECT_EQ(error, nullptr);

  const auto old = send(
      LMRRESTRequest::requestForVerb("GET", QByteArray(), courseURL(), {{"X-Zelvar-Course-Modified-Since", "v2"}}, 3));
  EXPECT_EQ(old->status(), 200);
  EXPECT_EQ(old->response->valueForHeaderField("x-zelvar-course-last-modified"), QStringLiteral("v3"));
  const QVariant course = LMRNetworkHelper::handleResponseData(old->response->bodyData(), old->response, &error);
  EXPECT_EQ(course.toMap().value("name"), QVariant("Optics"));
}

TEST_F(LMRRESTRequestTest, AURLMadeFromAMissingValueFailsAtOnceWithoutLoginOrResend) {
  startSession();
  const auto request =
      LMRRESTRequest::requestForVerb("GET", NSURL::URLWithString(teacherPodFixtureURL(1, "/courses/(null)")));
  ASSERT_TRUE(request->automaticallyReauthenticate());
  const auto outcome = send(request);
  ASSERT_NE(outcome->error, nullptr);
  EXPECT_EQ(outcome->error->domain(), kLMRErrorDomain);
  EXPECT_EQ(outcome->error->code(), -1);
  EXPECT_EQ(outcome->error->localizedDescription(), QStringLiteral("Invalid request"));
  EXPECT_EQ(outcome->response, nullptr);
  EXPECT_TRUE(outcome->onMainThread);
  EXPECT_EQ(server->requestCount(), 0);
  EXPECT_EQ(accounts->promptCount(), 0);
  EXPECT_EQ(teachers->loginCount(), 1);
}

TEST_F(LMRRESTRequestTest, OfflineWithTheAlertSuppressedFailsAtOnceFlaggedAsNotShown) {
  platform::setNetworkStatus(0);
  const auto outcome = send(LMRRESTRequest::requestForVerb("GET", courseURL(), LMRRESTDialogSuppressOfflineAlert));
  ASSERT_NE(outcome->error, nullptr);
  ASSERT_EQ(outcome->error->code(), 1000);
  const auto error = std::static_pointer_cast<LMRNoConnectionError>(outcome->error);
  EXPECT_FALSE(error->isErrorPresentedToUser());
  EXPECT_TRUE(outcome->onMainThread);
  EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(LMRRESTRequestTest, ATransportErrorComesOnTheMainQueue) {
  startSession();
  server->setFault(FixtureHost::kTeacherPod, "GET", QLatin1String(TeacherFixturePath::kBase) + kCoursePath,
                   FixtureFault::truncatedAt(2));
  const auto outcome = send(LMRRESTRequest::requestForVerb("GET", courseURL()));
  ASSERT_NE(outcome->error, nullptr);
  EXPECT_NE(outcome->error->domain(), kLMRErrorDomain);
  EXPECT_TRUE(outcome->onMainThread);
  EXPECT_EQ(courseRequests(), 1);
}

} // namespace

namespace {

// The bag names the fixture's properties document, as a refresh would leave it.
class PropertiesBag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    if (key == QLatin1String("ostrane-properties-url"))
      return QStringLiteral("https://directory.lumora.test") + QLatin1String(TeacherFixturePath::kProperties);
    return EDStoreBagController::cachedValueForKey(key);
  }
};

class LMRRESTRequestLoginTest : public LMRRESTRequestTest {
protected:
  void SetUp() override {
    LMRRESTRequestTest::SetUp();
    EDStoreBagController::setSharedInstance(std::make_shared<PropertiesBag>());
    NSUserDefaults::standardUserDefaults()->setBool(true, kLMRUseStoreAuthForTeacherKey);
    firstToken = startSession();
  }
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    LMRRESTRequestTest::TearDown();
  }
  void expireSessionOnCourse(FixtureFault fault) {
    server->setFault(FixtureHost::kTeacherPod, "GET", QLatin1String(TeacherFixturePath::kBase) + kCoursePath, fault);
  }
  std::vector<FixtureRequest> courseRequestRecords() const {
    std::vector<FixtureRequest> found;
    for (const auto &r : server->requestsTo(FixtureHost::kTeacherPod))
      if (r.path.endsWith(kCoursePath)) found.push_back(r);
    return found;
  }
  KSAccountPtr teacherAccount() const { return std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name); }
  // The store no longer takes the account's session: the teacher login asks for a sign-in.
  void staleStoreSession() { accounts->switchTo(teacherAccount(), "stale"); }

  QByteArray firstToken;
};

TEST_F(LMRRESTRequestLoginTest, A403LogsInOnceAndResendsWithTheNewSessionCookies) {
  expireSessionOnCourse(teacherFault(TeacherErrorScenario::SessionExpired).once());
  staleStoreSession();
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, teacherAccount(), teacher.store.token);

  const auto request = LMRRESTRequest::requestForVerb("GET", courseURL());
  const auto outcome = send(request);
  EXPECT_EQ(outcome->error, nullptr);
  EXPECT_EQ(outcome->status(), 200);
  // The resend shows every alert, never logs in again, and has no completion left to call.
  const auto child = request->childRequest();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->dialogOptions(), 0u);
  EXPECT_FALSE(child->automaticallyReauthenticate());
  EXPECT_FALSE(request->responseBlockForRetry());
  EXPECT_FALSE(child->responseBlockForRetry());
  EXPECT_TRUE(outcome->onMainThread);
  EXPECT_EQ(accounts->promptCount(), 1);
  EXPECT_EQ(teachers->loginCount(), 2);
  const auto sent = courseRequestRecords();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].cookie("qxauth"), firstToken);
  EXPECT_EQ(sent[1].cookie("qxauth"), teachers->lastToken(teacher.store.dsid));
  EXPECT_NE(sent[1].cookie("qxauth"), firstToken);
}

TEST_F(LMRRESTRequestLoginTest, Only403sThatAreNotTheServicesOwnAnswersLogIn) {
  struct Case {
    QByteArray body;
    bool logsIn;
  } cases[] = {
      {" OUT_OF_UPLOAD_SPACE \n", false},
      {"out_of_upload_space", true}, // that word compares exactly
      {"COURSE TRANFER OFFER EXISTS", false},
      {"", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    server->clearRequests();
    const int loginsBefore = teachers->loginCount();
    expireSessionOnCourse(FixtureFault::withStatus(403, c.body).once());
    const auto outcome = send(LMRRESTRequest::requestForVerb("GET", courseURL()));
    EXPECT_EQ(outcome->error, nullptr);
    EXPECT_EQ(outcome->status(), c.logsIn ? 200 : 403);
    EXPECT_EQ(courseRequestRecords().size(), c.logsIn ? 2u : 1u);
    EXPECT_EQ(teachers->loginCount() - loginsBefore, c.logsIn ? 1 : 0);
  }
}

TEST_F(LMRRESTRequestLoginTest, A403AfterTheResendReachesTheCaller) {
  expireSessionOnCourse(teacherFault(TeacherErrorScenario::SessionExpired));
  staleStoreSession();
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, teacherAccount(), teacher.store.token);

  const auto outcome = send(LMRRESTRequest::requestForVerb("GET", courseURL()));
  EXPECT_EQ(outcome->error, nullptr);
  EXPECT_EQ(outcome->status(), 403);
  EXPECT_EQ(courseRequestRecords().size(), 2u);
  EXPECT_EQ(accounts->promptCount(), 1);
}

TEST_F(LMRRESTRequestLoginTest, AFailedLoginEndsTheRequestWithUnableToLogin) {
  expireSessionOnCourse(teacherFault(TeacherErrorScenario::SessionExpired));
  staleStoreSession();
  accounts->setNextAnswer(KSAuthenticateResponseTypeCancelled);

  const auto outcome = send(LMRRESTRequest::requestForVerb("GET", courseURL()));
  ASSERT_NE(outcome->error, nullptr);
  EXPECT_EQ(outcome->error->domain(), kLMRErrorDomain);
  EXPECT_EQ(outcome->error->code(), -1000);
  EXPECT_EQ(outcome->error->localizedDescription(), QStringLiteral("Unable to login"));
  EXPECT_EQ(outcome->error->userInfo().value(KSErrorHTTPStatusCodeKey).toInt(), 403);
  EXPECT_EQ(courseRequestRecords().size(), 1u);
  EXPECT_EQ(accounts->promptCount(), 1);
}

} // namespace

namespace {

UIAlertViewPtr findAlert(const UIViewPtr &view) {
  if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view)) return alert;
  for (const auto &sub : view->subviews())
    if (auto alert = findAlert(sub)) return alert;
  return nullptr;
}

// The alerts are the request's: shown on the main queue, the outcome given once they are dismissed.
class LMRRESTRequestAlertTest : public LMRRESTRequestTest {
protected:
  void SetUp() override {
    LMRRESTRequestTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    NSLocalizedStringSetMainTableForTesting(
        {{"No Internet Connection", "No Internet Connection"},
         {"REACHABILITY_ERROR_BODY", "Connect to the internet and try again."},
         {"CONCURRENT_MODIFICATION_ERROR_TITLE", "Course Changed"},
         {"CONCURRENT_MODIFICATION_TEACHER_MODIFIED_ERROR_MESSAGE", "%@ changed this course."},
         {"CONCURRENT_MODIFICATION_UNKNOWN_TEACHER_MODIFIED_ERROR_MESSAGE", "Someone changed this course."}});
  }
  void TearDown() override {
    EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "an alert was left up";
    NSLocalizedStringSetMainTableForTesting({});
    platform::resetTouches();
    LMRRESTRequestTest::TearDown();
  }
  // Starts the request and runs until its alert is up.
  UIAlertViewPtr alertFor(const LMRRESTRequestPtr &request, const std::shared_ptr<RESTOutcome> &outcome) {
    request->startWithConnectionResponseBlock(
        [outcome](const KSURLConnectionResponsePtr &r, const NSErrorPtr &e) { outcome->record(r, e); });
    EXPECT_TRUE(runUntil([] { return _UIAlertWindow::current() != nullptr; }, 0));
    waitForOtherThreads();
    processEvents();
    return _UIAlertWindow::current() ? findAlert(_UIAlertWindow::current()) : nullptr;
  }
  void tapOK(const UIAlertViewPtr &alert) {
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(0));
    advance(1);
  }
  UIWindowPtr window;
};

TEST_F(LMRRESTRequestAlertTest, OfflineShowsItsAlertAndAnswersWhenItIsDismissed) {
  platform::setNetworkStatus(0);
  const auto outcome = std::make_shared<RESTOutcome>();
  const auto alert = alertFor(LMRRESTRequest::requestForVerb("GET", courseURL(), 0), outcome);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), QStringLiteral("No Internet Connection"));
  EXPECT_EQ(alert->message(), QStringLiteral("Connect to the internet and try again."));
  EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("OK"));
  EXPECT_EQ(outcome->count(), 0);

  tapOK(alert);
  ASSERT_EQ(outcome->count(), 1);
  ASSERT_NE(outcome->error, nullptr);
  EXPECT_EQ(outcome->error->code(), 1000);
  EXPECT_TRUE(std::static_pointer_cast<EDError>(outcome->error)->isErrorPresentedToUser());
  EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(LMRRESTRequestAlertTest, AConflictNamesTheTeacherWhoChangedTheCourseWhenTheBodyDoes) {
  startSession();
  struct Case {
    const char *name;
    QByteArray body;
    QString message;
  } cases[] = {
      {"first name only", R"({"versionValue":"v9","firstName":"Grace"})", "Grace changed this course."},
      {"both names", R"({"firstName":"Grace","lastName":"Hopper"})", "Grace Hopper changed this course."},
      {"empty body", "", "Someone changed this course."},
      {"not JSON", "<html>", "Someone changed this course."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->setFault(FixtureHost::kTeacherPod, "GET", QLatin1String(TeacherFixturePath::kBase) + kCoursePath,
                     FixtureFault::withStatus(412, c.body));
    const auto outcome = std::make_shared<RESTOutcome>();
    const auto alert = alertFor(LMRRESTRequest::requestForVerb("GET", courseURL(), 0), outcome);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Course Changed"));
    EXPECT_EQ(alert->message(), c.message);
    // Answered while the alert shows, and once only: the tap adds nothing.
    ASSERT_EQ(outcome->count(), 1);
    ASSERT_NE(outcome->error, nullptr);
    EXPECT_EQ(outcome->error->code(), 1001);
    EXPECT_TRUE(std::static_pointer_cast<EDError>(outcome->error)->isErrorPresentedToUser());
    tapOK(alert);
    EXPECT_EQ(outcome->count(), 1);
  }
}

} // namespace

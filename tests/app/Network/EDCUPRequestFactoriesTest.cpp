#include "FakeStoreAccounts.h"
#include "FakeStoreBag.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSUserDefaults.h"
#include "Library/EDUtil.h"
#include "Network/EDCUPRequest.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRQXSession.h"

#include <QUrlQuery>

using namespace lumora::test;

namespace {
class ConcernBag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    if (key == "ostrane-student-report-concern-template")
      return QStringLiteral("https://$HOSTNAME/Servalon/QXStudent.svx/ra/concerns");
    return EDStoreBagController::cachedValueForKey(key);
  }
};

class PingBag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    if (key == "ostrane-student-course-ping-template") return pingTemplate;
    return EDStoreBagController::cachedValueForKey(key);
  }
  QVariant pingTemplate;
};

QString urlOf(const EDCUPRequestPtr &r) { return r ? r->requestURL().absoluteString() : QStringLiteral("nil"); }
} // namespace

class EDCUPRequestFactoriesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
  }
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    LumoraTest::TearDown();
  }
  ScopedFake<FakeStoreBag> bag; // nothing is loaded
};

TEST_F(EDCUPRequestFactoriesTest, URLsMethodsAndQueries) {
  const NSURL course = NSURL::URLWithString("https://directory.lumora.test/courses/7?lang=en");
  struct Case {
    const char *name;
    EDCUPRequestPtr request;
    const char *method;
    QString url;
  } cases[] = {
      {"relative URL", EDCUPRequest::requestWithURL(NSURL::URLWithString("/courses/7")), "", "nil"},
      {"plain", EDCUPRequest::requestWithURL(course), "GET", course.absoluteString()},
      {"course short payload", EDCUPRequest::requestForCourseWithURL(course, {}, {{"payloadType", "s"}}), "GET",
       "https://directory.lumora.test/courses/7?lang=en&pt=s"},
      {"course pushed reload",
       EDCUPRequest::requestForCourseWithURL(
           course, "12", {{"payloadType", "s"}, {"pushTriggered", true}, {"forceReload", QVariantList{"pages"}}}),
       "GET", "https://directory.lumora.test/courses/7?lang=en&pt=s&push=true&r=pages&v=12"},
      {"unenrol", EDCUPRequest::requestForUnenrollWithCourseID("c 1", "pod1.lumora.test"), "DELETE",
       "https://pod1.lumora.test/Servalon/QXStudent.svx/ra/students/sid/courses/c%201"},
      {"audit keeps https",
       EDCUPRequest::requestForCourseNameWithAuditURL(NSURL::URLWithString("https://www.lumora.test/audit/x")), "GET",
       "https://www.lumora.test/audit/x?nameFetch=true"},
      {"enrol by URL", EDCUPRequest::requestForEnrollmentWithURL(course), "PUT", course.absoluteString()},
      {"join", EDCUPRequest::requestForEnrollmentWithJoinURL(course), "POST", course.absoluteString()},
      {"ecode", EDCUPRequest::requestForEnrollmentURLWithCode("AB&C"), "GET",
       "https://directory.lumora.test/Servalon/QXDirectory.svx/ra/directory/courses?ecode=AB%26C"},
      {"token courses", EDCUPRequest::requestForStudentCoursesWithDeviceToken(QByteArray("\x0a\xff", 2)), "GET",
       "https://directory.lumora.test/Servalon/QXDirectory.svx/ra/directory/devices/courses?token=0aff"},
      {"student courses", EDCUPRequest::requestForStudentCourses(), "GET",
       "https://directory.lumora.test/Servalon/QXDirectory.svx/ra/students/courses"},
      // Values that would leave their place in the URL, or a host outside the store.
      {"course id with a slash", EDCUPRequest::requestForUnenrollWithCourseID("../../admin", "pod1.lumora.test"), "",
       "nil"},
      {"course id with a query", EDCUPRequest::requestForEnrollmentPreviewWithCode("7?x=1"), "", "nil"},
      {"course id with a fragment", EDCUPRequest::requestForEnrollmentPreviewWithCode("7#top"), "", "nil"},
      {"foreign host", EDCUPRequest::requestForUnenrollWithCourseID("7", "evil.example"), "", "nil"},
      {"host with a path", EDCUPRequest::requestForUnenrollWithCourseID("7", "pod1.lumora.test/x@evil.example"), "",
       "nil"},
      {"no concern template yet",
       EDCUPRequest::requestForReportConcernWithDictionary(
           {{"courseId", "7"}, {"host", "pod1.lumora.test"}, {"concernTypeId", 2}}),
       "", "nil"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(urlOf(c.request), c.url);
    if (c.request) {
      EXPECT_EQ(c.request->requestMethod(), QString::fromLatin1(c.method));
    }
  }
}

TEST_F(EDCUPRequestFactoriesTest, BodiesAreEncoded) {
  auto push = EDCUPRequest::requestForPushRegisterWithDeviceToken(QByteArray("\x0a\xff", 2), "c&d=1");
  ASSERT_TRUE(push);
  EXPECT_EQ(push->requestMethod(), "POST");
  EXPECT_EQ(push->requestContentType(), "application/x-www-form-urlencoded");
  const QUrlQuery form(push->requestBody());
  EXPECT_EQ(form.queryItemValue("token"), "0aff");
  EXPECT_EQ(form.queryItemValue("cid", QUrl::FullyDecoded), "c&d=1");
  EXPECT_EQ(EDCUPRequest::requestForPushUnregisterWithDeviceToken(QByteArray("\x01", 1), "7")->requestMethod(),
            "DELETE");
  EXPECT_FALSE(EDCUPRequest::requestForPushRegisterWithDeviceToken({}, "7"));

  EDStoreBagController::setSharedInstance(std::make_shared<ConcernBag>());
  auto concern = EDCUPRequest::requestForReportConcernWithDictionary(
      {{"courseId", "7"}, {"host", "pod1.lumora.test"}, {"concernTypeId", 2}, {"comments", "rude"}});
  ASSERT_TRUE(concern);
  EXPECT_EQ(urlOf(concern), "https://pod1.lumora.test/Servalon/QXStudent.svx/ra/concerns");
  EXPECT_EQ(concern->requestContentType(), "application/json");
  EXPECT_EQ(concern->requestBody(), R"({"comments":"rude","concernTypeId":2,"courseId":"7"})");
}

TEST_F(EDCUPRequestFactoriesTest, LastAccessedPingFillsEachPlaceholderOnce) {
  ScopedFake<FakeStoreAccounts> accounts;
  EDStoreAccountController::setSharedInstance(nullptr);
  accounts->switchTo(std::make_shared<KSAccount>(4242, "student@lumora.test"));
  const NSDate when = NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart);
  const QString date =
      QString::fromLatin1(QUrl::toPercentEncoding(EDUtil::QXServerDateFormatter()->stringFromDate(when)));
  const QString plain = "https://$HOSTNAME/ping/$COURSE_ID/$STUDENT_ID";
  struct Case {
    const char *name;
    QVariant pingTemplate;
    QString courseID, host;
    QString url;
  } cases[] = {
      {"the built-in template", EDStoreBagController::builtInDefaults().value("ostrane-student-course-ping-template"),
       "c 7", "pod1.lumora.test",
       "https://pod1.lumora.test/Servalon/LStudent.svx/ra/courses/c%207/students/4242/ping?date=" + date},
      {"student twice", "https://$HOSTNAME/$STUDENT_ID/$COURSE_ID/$STUDENT_ID", "7", "pod1.lumora.test", "nil"},
      {"no course placeholder", "https://$HOSTNAME/ping/$STUDENT_ID", "7", "pod1.lumora.test", "nil"},
      {"no template", QVariant(), "7", "pod1.lumora.test", "nil"},
      {"no course id", plain, "", "pod1.lumora.test", "nil"},
      {"no host", plain, "7", "", "nil"},
      {"course id leaving its segment", plain, "7/../x", "pod1.lumora.test", "nil"},
      {"foreign host", plain, "7", "evil.example", "nil"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto bag = std::make_shared<PingBag>();
    bag->pingTemplate = c.pingTemplate;
    EDStoreBagController::setSharedInstance(bag);
    const auto ping = EDCUPRequest::requestForLastAccessedPingWithCourseID(c.courseID, c.host, when);
    EXPECT_EQ(urlOf(ping), c.url);
    if (ping) {
      EXPECT_EQ(ping->requestMethod(), "PUT");
    }
  }
  // Signed out: no student to name.
  EDStoreBagController::setSharedInstance(nullptr);
  accounts->signOut();
  EXPECT_FALSE(EDCUPRequest::requestForLastAccessedPingWithCourseID("7", "pod1.lumora.test", when));
  EDStoreAccountController::setSharedInstance(nullptr);
}

TEST_F(EDCUPRequestFactoriesTest, TeacherLoginUsesTheBootstrapAuthOperation) {
  LMRQXSession::setSharedInstance(nullptr);
  EXPECT_FALSE(EDCUPRequest::requestForTeacherLogin()); // not bootstrapped yet
  LMRQXSession::sharedInstance()->bootstrapUrls()->setAuth(
      std::make_shared<LMRResourceOperation>("post", "https://teacher.lumora.test/qx/auth"));
  const auto login = EDCUPRequest::requestForTeacherLogin();
  ASSERT_TRUE(login);
  EXPECT_EQ(urlOf(login), "https://teacher.lumora.test/qx/auth");
  EXPECT_EQ(login->requestMethod(), "post"); // the verb as the server wrote it
  EXPECT_TRUE(login->alwaysPromptForAuthRequest());
  EXPECT_TRUE(login->shouldProcessAuthResponse());
  EXPECT_TRUE(login->isTeacherRequest());
  EXPECT_TRUE(login->requestBody().isNull());
  LMRQXSession::setSharedInstance(nullptr);
}

#include "FakeStoreBag.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSUserDefaults.h"
#include "Network/EDCUPRequest.h"
#include "Network/EDStoreBagController.h"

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

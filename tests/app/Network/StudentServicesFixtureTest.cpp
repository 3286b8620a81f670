// The fixture's student services answer what the client's store requests send: the list and
// enrolment-state routes, the push registrations and the unenrolment, with recorded requests,
// the refusal of an unknown identity and scripted faults.

#include "CourseDirectoryFixture.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/EDCUPRequest.h"
#include "Network/EDStoreBagController.h"

#include <mutex>

using namespace lumora::test;

namespace {

class Answer : public EDCUPRequestDelegate {
public:
  void didFinishWithData(const EDCUPRequestPtr &, const std::optional<QByteArray> &body, const NSErrorPtr &e) override {
    std::lock_guard lock(mutex);
    ++calls;
    data = body.value_or(QByteArray());
    error = e;
  }
  int callCount() const {
    std::lock_guard lock(mutex);
    return calls;
  }
  mutable std::mutex mutex;
  int calls = 0;
  QByteArray data;
  NSErrorPtr error;
};

const QByteArray kToken = QByteArray::fromHex("0a1b2c");

} // namespace

class StudentServicesFixtureTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    addStudentRoutes(*server, students);
    students->listCourse({"c1", "Biology", fixtureCourseURL("c1"), "ENROLLED"});
    students->listCourse({"c2", "Chemistry", fixtureCourseURL("c2"), "QUEUED"});
  }
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
  }
  std::shared_ptr<Answer> send(const EDCUPRequestPtr &request) {
    auto answer = std::make_shared<Answer>();
    EXPECT_NE(request, nullptr);
    if (!request) return answer;
    request->setDelegate(answer);
    EXPECT_TRUE(request->send());
    EXPECT_TRUE(runUntil([&] { return answer->callCount() > 0; }, 0));
    waitForOtherThreads();
    return answer;
  }
  QVariant json(const std::shared_ptr<Answer> &answer) {
    return NSJSONSerialization::JSONObjectWithData(answer->data, NSJSONReadingAllowFragments);
  }

  std::shared_ptr<StudentFixture> students = std::make_shared<StudentFixture>();
};

TEST_F(StudentServicesFixtureTest, ListsStatesRegistrationsAndUnenrolment) {
  const QVariantList list = json(send(EDCUPRequest::requestForStudentCourses())).toList();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].toMap(), (QVariantMap{{"courseId", "c2"},
                                          {"name", "Chemistry"},
                                          {"courseUrl", fixtureCourseURL("c2")},
                                          {"enrollmentState", "QUEUED"}}));
  students->setEnrollState("c2", "TEACHES");
  students->setEnrollState("c3", "BLOCKED");
  EXPECT_EQ(json(send(EDCUPRequest::requestForStudentEnrollStates())).toMap(),
            (QVariantMap{{"c1", "ENROLLED"}, {"c2", "TEACHES"}, {"c3", "BLOCKED"}}));

  EXPECT_EQ(send(EDCUPRequest::requestForPushRegisterWithDeviceToken(kToken, "c1"))->error, nullptr);
  EXPECT_EQ(send(EDCUPRequest::requestForPushRegisterWithDeviceToken(kToken, "c2"))->error, nullptr);
  EXPECT_EQ(send(EDCUPRequest::requestForPushUnregisterWithDeviceToken(kToken, "c1"))->error, nullptr);
  EXPECT_EQ(json(send(EDCUPRequest::requestForStudentCoursesWithDeviceToken(kToken))).toList(), QVariantList{"c2"});
  EXPECT_EQ(json(send(EDCUPRequest::requestForStudentPushTokens())).toList(), QVariantList{"0a1b2c"});
  const auto registrations = studentRequests(*server, StudentRoute::PushRegister);
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_EQ(registrations[1].token, "0a1b2c");
  EXPECT_EQ(registrations[1].courseID, "c2");
  EXPECT_EQ(studentRequests(*server, StudentRoute::PushUnregister).size(), 1u);

  const QString host = QString::fromLatin1(FixtureHost::kDirectory);
  EXPECT_EQ(send(EDCUPRequest::requestForUnenrollWithCourseID("c1", host))->error, nullptr);
  EXPECT_TRUE(send(EDCUPRequest::requestForUnenrollWithCourseID("c1", host))->error) << "no longer listed: 404";
  const auto unenrolments = studentRequests(*server, StudentRoute::Unenroll);
  ASSERT_EQ(unenrolments.size(), 2u);
  EXPECT_EQ(unenrolments[0].courseID, "c1");
  EXPECT_EQ(unenrolments[0].studentID, "sid");
  ASSERT_EQ(students->courseList().size(), 1u);
  EXPECT_EQ(students->courseList()[0].courseID, "c2");
}

TEST_F(StudentServicesFixtureTest, UnknownIdentityAndScriptedFaults) {
  failStudentRoute(*server, StudentRoute::CourseList, FixtureFault::garbage());
  EXPECT_FALSE(json(send(EDCUPRequest::requestForStudentCourses())).isValid()) << "not JSON";
  failStudentRoute(*server, StudentRoute::CourseList, FixtureFault::withStatus(503));
  EXPECT_TRUE(send(EDCUPRequest::requestForStudentCourses())->error);
  server->clearFaults();

  accounts->switchTo(std::make_shared<KSAccount>(4242, "student@lumora.test"), "stale");
  const auto refused = send(EDCUPRequest::requestForStudentEnrollStates());
  ASSERT_TRUE(refused->error);
  EXPECT_EQ(refused->error->code(), EDCUPRequestErrorNotAuthorized);
  EXPECT_EQ(studentRequests(*server, StudentRoute::EnrollStates).size(), 1u) << "recorded all the same";
  EXPECT_EQ(studentRequests(*server, StudentRoute::CourseList).size(), 2u);
}

// Hand-off outcomes of the teacher service from the fixture's answers.

#include "TeacherCourseTest.h"

#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseTeacher.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacherService.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {

FixtureFault LMRTeacherServiceTest_serverCode(const char *code) {
  return FixtureFault::withStatus(
      500, QJsonDocument::fromVariant(QVariantMap{{"errorType", "TransferException"},
                                                  {"errorCode", QLatin1String(code)},
                                                  {"errorCodes", QVariantList{QLatin1String(code)}}})
               .toJson(QJsonDocument::Compact));
}

} // namespace

class LMRTeacherServiceTest : public TeacherCourseTest {};

TEST_F(LMRTeacherServiceTest, TransferResultsFromTheServersRefusals) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  struct Case {
    const char *name;
    std::optional<FixtureFault> fault;
    NSUInteger result;
  } cases[] = {
      {"not an account", FixtureFault::withStatus(404, "not an zelvar id"), 0},
      {"lacks affiliation, capitals", FixtureFault::withStatus(409, "Recipient lacks required affiliation"), 1},
      {"other storefront", FixtureFault::withStatus(404, "recipient in different storefront"), 2},
      {"another server code", LMRTeacherServiceTest_serverCode("TCHR_COURSE_QUOTA_EXCEEDED"), 3},
      {"sent", std::nullopt, 4},
      {"already offered", FixtureFault::withStatus(409, "course already offered to someone"), 5},
      {"pending contributor request",
       FixtureFault::withStatus(409, "recipient has existing contributor request for course. cannot offer transfer course"), 6},
      {"quota, capitals", FixtureFault::withStatus(409, "QUOTA EXCEEDED"), 7},
      {"several offers", LMRTeacherServiceTest_serverCode("COURSE_CANNOT_CREATE_MULTIPLE_OFFERS"), 8},
      {"an offer exists", teacherFault(TeacherErrorScenario::TransferOfferExists), 9},
      {"to the owner", LMRTeacherServiceTest_serverCode("COURSE_CANNOT_BE_TRANSFERRED_TO_OWNER"), 10},
      {"the owner's words in another form", FixtureFault::withStatus(409, "COURSE_CANNOT_BE_TRANSFERRED_TO_OWNER"), 3},
      {"spelled right", FixtureFault::withStatus(409, "course transfer offer exists"), 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.fault) server->setFault(pod, "POST", podPath(QStringLiteral("/courses/C1/transfer")), *c.fault);
    TeacherCallOutcome outcome;
    LMRTeacherService().sendCourseTransfer(course, QStringLiteral("grace@lumora.test"), [&](NSUInteger result) {
      outcome.record(QString::number(result), nullptr);
    });
    waitFor(outcome);
    EXPECT_EQ(outcome.summary, QString::number(c.result));
  }
}

TEST_F(LMRTeacherServiceTest, AffiliationResults) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  struct Case {
    const char *name;
    std::optional<FixtureFault> fault;
    NSInteger result;
  } cases[] = {
      {"not an account", FixtureFault::withStatus(404, "Not An Zelvar Id"), 0},
      {"lacks affiliation", FixtureFault::withStatus(409, "recipient lacks required affiliation"), 1},
      {"other storefront", FixtureFault::withStatus(404, "recipient in different storefront"), 2},
      {"server error", teacherFault(TeacherErrorScenario::ServerError), 3},
      {"an HTML page", FixtureFault::withStatus(200, "<html></html>"), 3},
      {"affiliated", std::nullopt, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.fault) server->setFault(pod, "POST", podPath(QStringLiteral("/courses/C1/checkAffiliation")), *c.fault);
    TeacherCallOutcome outcome;
    LMRTeacherService().checkTeacherAffiliation(course, QStringLiteral("5151"), [&](NSInteger result) {
      outcome.record(QString::number(result), nullptr);
    });
    waitFor(outcome);
    EXPECT_EQ(outcome.summary, QString::number(c.result));
  }
}

TEST_F(LMRTeacherServiceTest, TransferCodesOfErrorsOfAnotherDomain) {
  const auto error = [](const QString &domain, const QString &reason) {
    return NSError::errorWithDomain(domain, 1, {{NSLocalizedFailureReasonErrorKey, reason}});
  };
  EXPECT_EQ(LMRTeacherService::transferErrorTypeForTransferError(error("other", "  QUOTA EXCEEDED ")), 7u);
  EXPECT_EQ(LMRTeacherService::transferErrorTypeForTransferError(error("other", "COURSE_CANNOT_BE_TRANSFERRED_TO_OWNER")), 3u);
  EXPECT_EQ(LMRTeacherService::transferErrorTypeForTransferError(error("other", "Course Tranfer Offer Exists")), 9u);
}

// The instructor's edit is stored in the course: the re-fetch that follows it, and the server's
// record, carry the new fields beside the ones the edit left alone.
TEST_F(LMRTeacherServiceTest, ACourseTeacherUpdateIsKeptByTheCourse) {
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  data->setCurrentLiteCourses({course});
  data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
      QVariant(*teachers->course(QStringLiteral("C1")))));
  processEvents();
  auto edited = std::make_shared<LMRCourseTeacher>();
  edited->setExternalId(QStringLiteral("CT-owner"));
  edited->setFirstName(QStringLiteral("Ada"));
  edited->setImageURL(QStringLiteral("profile-pic.jpg"));
  TeacherCallOutcome outcome;
  LMRTeacherService().updateCourseTeacher(edited, course, [&](const LMRCourseTeacherPtr &t, const NSErrorPtr &e) {
    outcome.record(t ? t->firstName() : QString(), e);
  });
  waitFor(outcome);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.summary, QStringLiteral("Ada"));
  const auto stored = teachers->course(QStringLiteral("C1"))->value(QStringLiteral("courseTeachers")).toList();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].toMap().value(QStringLiteral("firstName")).toString(), QStringLiteral("Ada"));
  EXPECT_EQ(stored[0].toMap().value(QStringLiteral("role")).toString(), QStringLiteral("owner"));
  const auto current = LMRQXSession::currentCourse();
  ASSERT_TRUE(current);
  ASSERT_EQ(current->courseTeachers().size(), 1);
  EXPECT_EQ(current->courseTeachers()[0]->firstName(), QStringLiteral("Ada"));
  EXPECT_EQ(current->courseTeachers()[0]->imageURL(), QStringLiteral("profile-pic.jpg"));
  data->setCurrentFullCourse(nullptr);
  data->setCurrentLiteCourses({});
  processEvents();
}

#pragma once
// What the teacher DAO and service tests share: a woken teacher session on the fixture server with
// one owned course, its list entry, and a recorder of one completion.

#include "../Network/TeacherServerTest.h"

#include "../../../tools/lumora-fixtures/TeacherCourseFixtureRoutes.h"

#include "Foundation/NSThread.h"
#include "Library/EDCourseLibrary.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacherDAO.h"

#include <QJsonDocument>

namespace lumora::test {

// One completion: how often it came, on which thread, its error and a text of its result.
struct TeacherCallOutcome {
  void record(const QString &result, const NSErrorPtr &e) {
    ++calls;
    onMainThread = NSThread::isMainThread();
    summary = result;
    error = e;
  }
  int calls = 0;
  bool onMainThread = false;
  QString summary;
  NSErrorPtr error;
};

class TeacherCourseTest : public TeacherServerTest {
protected:
  void SetUp() override {
    TeacherServerTest::SetUp();
    startSession();
    const LMRWakeResponsePtr wake = wakeTheSignedInTeacher([this](const auto &done) { return runUntil(done, 0); });
    ASSERT_TRUE(wake);
    LMRQXSession::sharedInstance()->teacherSessionData()->setWakeResponse(wake);
    teachers->putCourse(teacher.store.dsid, courseRecord(QStringLiteral("C1")));
    course = liteCourse(QStringLiteral("C1"));
    server->clearRequests();
  }

  void TearDown() override {
    waitForOtherThreads();
    processEvents();
    // The course syncs these calls ask for made the shared library; it goes with the test.
    EDCourseLibrary::setSharedInstance(nullptr);
    TeacherServerTest::TearDown();
  }

  static QVariantMap courseRecord(const QString &id) {
    QVariantMap record = teacherCourseFixtureRecord(id, QStringLiteral("Biology"));
    record[QStringLiteral("posts")] = QVariantList{
        QVariantMap{{QStringLiteral("externalId"), QStringLiteral("P1")}, {QStringLiteral("title"), QStringLiteral("Welcome")},
                    {QStringLiteral("course"), id}, {QStringLiteral("topic"), QStringLiteral("T1")}}};
    record[QStringLiteral("topics")] =
        QVariantList{QVariantMap{{QStringLiteral("externalId"), QStringLiteral("T1")}, {QStringLiteral("name"), QStringLiteral("Cells")}}};
    record[QStringLiteral("students")] = QVariantList{
        QVariantMap{{QStringLiteral("zelvarId"), QStringLiteral("S1")}, {QStringLiteral("enrollmentState"), QStringLiteral("QUEUED")}},
        QVariantMap{{QStringLiteral("zelvarId"), QStringLiteral("S2")}, {QStringLiteral("enrollmentState"), QStringLiteral("ENROLLED")}}};
    return record;
  }

  static LMRLiteCoursePtr liteCourse(const QString &id, const QString &role = QStringLiteral("OWNER")) {
    auto entry = std::make_shared<LMRLiteCourse>();
    entry->setId(id);
    entry->setServiceUrl(teacherCourseFixtureURL(id));
    entry->setTeacherRole(role);
    return entry;
  }

  // Runs until the completion came, then a little longer to see a second one.
  void waitFor(const TeacherCallOutcome &outcome) {
    EXPECT_TRUE(runUntil([&] { return outcome.calls > 0; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(outcome.calls, 1);
  }

  // The teacher requests to the pod since the last clear, less the session's own.
  std::vector<FixtureRequest> podRequests() const { return server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)); }

  static QString podPath(const QString &path) { return QLatin1String(TeacherFixturePath::kBase) + path; }
  static QVariant jsonOf(const QByteArray &body) { return QJsonDocument::fromJson(body).toVariant(); }

  LMRLiteCoursePtr course;
};

} // namespace lumora::test

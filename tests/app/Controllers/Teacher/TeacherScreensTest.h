#pragma once
// The teacher screens' tests share: the teacher scenario on the fixture server (its teacher pod,
// course routes and media host), its teacher signed in and fetched into the session as a login
// leaves it, on a tablet, with the launch's screen makers.

#include "../LaunchedScreens.h"
#include "../../Network/TeacherServerTest.h"
#include "CourseDirectoryFixture.h"
#include "FixturePaths.h"
#include "MediaFixtureRoutes.h"
#include "StudentFixtureRoutes.h"
#include "TeacherFixtureRoutes.h"

#include "../../../../tools/lumora-fixtures/TeacherCourseFixtureRoutes.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPredicate.h"
#include "Library/EDCourseEnroller.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacherService.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <atomic>

namespace lumora::test {

// What the enrolment screens hand on: the library's own reaction to an enrolment.
class TeacherScreensTest_Enrolment : public EDCourseEnrollerDelegate {
public:
  void enrollerDidEnroll(const EDCourseEnrollerPtr &enroller, const NSURL &courseURL) override {
    EDCourseLibrary::sharedInstance()->enrollerDidEnroll(enroller, courseURL);
    enrolled = true;
  }
  void enrollerDidFail(const EDCourseEnrollerPtr &) override { failed = true; }
  std::atomic<bool> enrolled{false}, failed{false};
};

class TeacherScreensTest : public TeacherServerTest {
protected:
  void SetUp() override {
    TeacherServerTest::SetUp();
    useProfile(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    QString error;
    ASSERT_TRUE(server->loadScenario(fixturesDirectory() + QStringLiteral("/scenarios/teacher"), &error))
        << error.toStdString();
    addTeacherCourseRoutes(*server, teachers);
    addMediaRoutes(*server, server->scenario().media());
    LMRImageUtils::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    startSession();
    const auto wake = wakeTheSignedInTeacher([this](const auto &done) { return runUntil(done, 0); });
    ASSERT_TRUE(wake);
    LMRQXSession::sharedInstance()->teacherSessionData()->setWakeResponse(wake);
    refetchTeacher();
    ASSERT_TRUE(LMRQXSession::sharedInstance()->isLoggedInTeacher());
    screens = std::make_unique<LaunchedScreens>();
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (window) window->setRootViewController(nullptr);
    window.reset();
    if (const auto images = LMRImageUtils::sharedInstance()) images->downloadQueue()->waitUntilAllOperationsAreFinished();
    waitForOtherThreads();
    processEvents();
    // The dashboard reaches the root (made on first use) when its list arrives.
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    processEvents();
    screens.reset();
    LMRImageUtils::setSharedInstance(nullptr);
    if (const auto session = LMRQXSession::sharedInstance()) session->teacherSessionData()->setCurrentLiteCourses({});
    const auto library = EDCourseLibrary::sharedInstance();
    drainQueues({library->syncQueue(), library->serverCoursesSyncQueue(), library->serverCourseListSyncQueue()});
    EDCourseLibrary::setSharedInstance(nullptr);
    // Events handled above may have started image work that reads the device's screen, which the
    // base's tear-down resets.
    waitForOtherThreads();
    TeacherServerTest::TearDown();
  }

  // The teacher fetched again into the session, as a refresh does.
  void refetchTeacher() {
    bool fetched = false;
    LMRTeacherService().fetchAndSetCurrentTeacherWithHandler([&](const auto &, const auto &) { fetched = true; });
    ASSERT_TRUE(runUntil([&] { return fetched; }, 0));
    processEvents();
  }
  // The server constants fetched into the session, as a login leaves them.
  void fetchServerConstants() {
    bool fetched = false;
    LMRGeneralDAO::fetchConstantsWithCompletionHandler([&](const LMRServerConstantsPtr &constants, const NSErrorPtr &) {
      LMRQXSession::sharedInstance()->setServerConstants(constants);
      fetched = true;
    });
    ASSERT_TRUE(runUntil([&] { return fetched; }, 0));
    ASSERT_TRUE(LMRQXSession::sharedInstance()->serverConstants());
  }
  // The teacher's course list fetched into the session, as the dashboard does.
  void listCourses() {
    bool listed = false;
    LMRCourseService().fetchLiteCoursesWithCompletion([&](const auto &) { listed = true; });
    ASSERT_TRUE(runUntil([&] { return listed; }, 0));
    processEvents();
  }
  // The root on screen as at launch (in a landscape tablet window), then the teacher workspace
  // with its list arrived, as a signed-in teacher sees it: its dashboard.
  std::shared_ptr<EDTeacherDashboardViewController> launchToTeacherWorkspace() {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    const auto root = EDRootViewController::sharedInstance();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    const auto container = root->studyViewController()->librariesContainingViewController();
    if (!container) return nullptr;
    container->switchToTeacherUI({});
    auto dashboard = std::dynamic_pointer_cast<EDTeacherDashboardViewController>(container->teacherCoursesViewController());
    if (!dashboard || !runUntil([&] { return !dashboard->courseTableVC()->courseList().isEmpty(); }, 0.1)) return nullptr;
    settle();
    return dashboard;
  }
  // Covers and pictures fetched, animations over, the frame loop's layout done.
  void settle() {
    // Laid out first: a reload the layout brings (a portrait table narrowing its columns) asks
    // for its covers again, and those are waited for too.
    if (window) window->layoutIfNeeded();
    runUntil([] { return LMRImageUtils::sharedInstance()->downloadQueue()->operationCount() == 0; }, 0.1);
    waitForOtherThreads();
    processEvents();
    advance(0.5);
    if (window) window->layoutIfNeeded();
  }

  // The teacher's course of that name: a course the teacher made, and its enrolment code.
  std::pair<QString, QString> taughtCourseNamed(const QString &longName) const {
    for (const auto &record : teachers->coursesOf(teacher.store.dsid))
      if (record.value(QStringLiteral("longName")) == longName)
        return {record.value(QStringLiteral("externalId")).toString(),
                record.value(QStringLiteral("enrollmentCode")).toString()};
    return {};
  }
  // The student side, signed in with the same store account, enrols by the code and syncs; the
  // student library's copy of the course, if it came.
  std::shared_ptr<EDEnhancedCourse> enrolAsAStudent(const QString &code, const QString &courseID) {
    addCourseDirectoryRoutes(*server, {teacher.store});
    addStudentRoutes(*server, server->scenario().students(), {teacher.store});
    const auto library = EDCourseLibrary::sharedInstance();
    library->setCourseSyncingSuspended(false);
    const auto enrolment = std::make_shared<TeacherScreensTest_Enrolment>();
    const auto enroller = EDCourseEnroller::enrollerWithEnrollmentCode(code);
    enroller->setSuppressUserInvolvement(true);
    enroller->setDelegate(enrolment);
    enroller->start();
    if (!runUntil([&] { return enrolment->enrolled || enrolment->failed; }, 0) || !enrolment->enrolled) return nullptr;
    runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0);
    waitForOtherThreads();
    processEvents();
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat("courseID == %@", courseID));
    NSErrorPtr error;
    const auto found = library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
    return found.size() == 1 ? found.front() : nullptr;
  }

  std::unique_ptr<LaunchedScreens> screens;
  UIWindowPtr window;
};

} // namespace lumora::test

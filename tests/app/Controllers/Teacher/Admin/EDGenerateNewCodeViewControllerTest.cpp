// The new enrolment code popover against the fixture's course: Cancel sends nothing, a new code
// reaches the session's course, the popover's text and the delegate, and a failed request leaves
// the old code everywhere.

#include "../../LaunchedScreens.h"
#include "../../../Teacher/TeacherCourseTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Admin/EDGenerateNewCodeViewController.h"
#include "Teacher/LMRObjectMapper.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

namespace {

class EDGenerateNewCodeTestDelegate : public EDGenerateNewCodeViewControllerDelegate {
public:
  void didGenerateNewCode(const QString &code) override { codes << code; }
  void didTapCancel() override { ++cancels; }
  QStringList codes;
  int cancels = 0;
};

} // namespace

class EDGenerateNewCodeViewControllerTest : public TeacherCourseTest {
protected:
  void SetUp() override {
    TeacherCourseTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    QVariantMap record = *teachers->course(QStringLiteral("C1"));
    record[QStringLiteral("enrollmentCode")] = QStringLiteral("OLD-CODE");
    teachers->putCourse(teacher.store.dsid, record);
    data->setCurrentFullCourse(
        LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(QVariant(record)));
    processEvents();
    server->clearRequests();

    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(std::make_shared<UIViewController>());
    window->makeKeyAndVisible();
    controller = std::make_shared<EDGenerateNewCodeViewController>();
    controller->setDelegate(delegate);
    controller->setPreferredContentSize(CGSizeMake(285, 155));
    controller->setCode(LMRQXSession::currentCourse()->enrollmentCode());
    popover = std::make_shared<UIPopoverController>(controller);
    const auto host = window->rootViewController()->view();
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRectMake(300, 500, 120, 20), host,
                                                                           UIPopoverArrowDirectionDown, false);
    window->layoutIfNeeded();
    advance(1);
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (popover) popover->dismissPopoverAnimated(false);
    popover.reset();
    controller.reset();
    window.reset();
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    TeacherCourseTest::TearDown();
  }
  void tap(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
  }
  // Get New Code tapped and its answer handled.
  void getNewCode() {
    tap(controller->newCodeButton());
    EXPECT_TRUE(controller->isRequesting());
    EXPECT_TRUE(runUntil([&] { return !controller->isRequesting(); }, 0));
    waitForOtherThreads();
    processEvents();
    advance(0.5);
  }
  int codeRequests() const {
    int n = 0;
    for (const auto &r : podRequests())
      n += r.method == "PUT" && r.path == podPath(QStringLiteral("/courses/C1/newEnrollmentCode")) ? 1 : 0;
    return n;
  }

  std::shared_ptr<EDGenerateNewCodeTestDelegate> delegate = std::make_shared<EDGenerateNewCodeTestDelegate>();
  EDGenerateNewCodeViewControllerPtr controller;
  UIPopoverControllerPtr popover;
  UIWindowPtr window;
};

TEST_F(EDGenerateNewCodeViewControllerTest, CancelSendsNothingAndTheTextShowsTheCurrentCode) {
  EXPECT_TRUE(controller->codeInstructions()->text().endsWith(QStringLiteral(":  OLD-CODE"))) << "the warning ends in a space";
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-new-code"), QStringLiteral("teacher")));
  tap(controller->cancelButton());
  advance(0.5);
  EXPECT_EQ(delegate->cancels, 1);
  EXPECT_EQ(codeRequests(), 0);
  EXPECT_EQ(LMRQXSession::currentCourse()->enrollmentCode(), "OLD-CODE");
}

TEST_F(EDGenerateNewCodeViewControllerTest, ANewCodeReachesTheCourseTheTextAndTheDelegate) {
  getNewCode();
  EXPECT_EQ(codeRequests(), 1);
  ASSERT_EQ(delegate->codes.size(), 1);
  const QString code = delegate->codes.front();
  EXPECT_NE(code, "OLD-CODE");
  EXPECT_FALSE(code.isEmpty());
  EXPECT_EQ(controller->code(), code);
  EXPECT_TRUE(controller->codeInstructions()->text().endsWith(QStringLiteral(":  ") + code));
  // The session's course, also once the service's refetch has replaced it.
  EXPECT_EQ(LMRQXSession::currentCourse()->enrollmentCode(), code);
  EXPECT_FALSE(LMRQXSession::currentCourse()->addToShelfUrl().isEmpty());
  EXPECT_EQ(teachers->course(QStringLiteral("C1"))->value(QStringLiteral("enrollmentCode")).toString(), code);
  EXPECT_EQ(controller->loadingView()->layer()->opacity(), 0);
}

TEST_F(EDGenerateNewCodeViewControllerTest, AFailedRequestLeavesTheOldCodeEverywhere) {
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/newEnrollmentCode")),
                   teacherFault(TeacherErrorScenario::ServerError));
  getNewCode();
  EXPECT_EQ(codeRequests(), 1);
  EXPECT_TRUE(delegate->codes.isEmpty());
  EXPECT_EQ(controller->code(), "OLD-CODE");
  EXPECT_EQ(LMRQXSession::currentCourse()->enrollmentCode(), "OLD-CODE");
  EXPECT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(controller->loadingView()->layer()->opacity(), 0);
}

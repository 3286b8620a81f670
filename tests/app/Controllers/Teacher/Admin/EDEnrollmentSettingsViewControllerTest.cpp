// The Enrollment pane in the Admin tab against the fixture: its four states, both switches sent
// and rolled back when refused, the page list's word following an accepted change, the new-code
// popover from the footer's link, and Share Code's sheet for the open course.

#include "../../LaunchedScreens.h"
#include "../../../Teacher/TeacherCourseTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "AdminTabHost.h"

#include "Controllers/Search/EDShareEnrollmentCodeViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"
#include "Teacher/LMRObjectMapper.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

class EDEnrollmentSettingsViewControllerTest : public TeacherCourseTest {
protected:
  void SetUp() override {
    TeacherCourseTest::SetUp();
    useDevice(QStringLiteral("tablet"));
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (window) window->setRootViewController(nullptr);
    window.reset();
    tabs.reset();
    tab.reset();
    waitForOtherThreads();
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    TeacherCourseTest::TearDown();
  }
  // The Admin tab on Enrollment, the course on the fixture and in the session.
  void show(const QVariantMap &changes, int enrolled = 0) {
    QVariantMap record = *teachers->course(QStringLiteral("C1"));
    record[QStringLiteral("coverArtRef")] = QStringLiteral("cover-1");
    record[QStringLiteral("allowNewStudents")] = true;
    record[QStringLiteral("enrollmentType")] = QStringLiteral("MANUAL");
    record[QStringLiteral("enrollmentCode")] = QStringLiteral("ENR-OLD1");
    record[QStringLiteral("institution")] = QVariantMap{{"name", "Lumen Academy"}, {"isAffiliated", false}};
    QVariantList students;
    for (int i = 0; i < enrolled; ++i)
      students << QVariantMap{{"zelvarId", QStringLiteral("E%1").arg(i)}, {"lastName", "Enrolled"},
                              {"enrollmentState", "ENROLLED"}};
    record[QStringLiteral("students")] = students;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) record[it.key()] = it.value();
    teachers->putCourse(teacher.store.dsid, record);
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(
        LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(QVariant(record)));
    processEvents();
    server->clearRequests();
    hostAdminTab(window, tabs, tab, std::make_shared<UIViewController>(), UIInterfaceOrientationLandscapeLeft);
    tab->reloadRoster();
    EXPECT_TRUE(runUntil([&] { return !tab->isLoadingRoster(); }, 0));
    settle();
  }
  void settle() {
    waitForOtherThreads();
    processEvents();
    advance(1);
    window->layoutIfNeeded();
  }
  const std::shared_ptr<EDEnrollmentSettingsViewController> &pane() {
    return tab->rightVC()->enrollmentSettingsViewController();
  }
  EDEnrollmentSettingsViewPtr settings() { return pane()->enrollmentSettingsView(); }
  void tap(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    processEvents();
  }
  void waitForSwitch() {
    EXPECT_TRUE(runUntil([&] { return !settings()->isChanging(); }, 0));
    settle();
  }
  QVariantList bodiesTo(const QString &path) const {
    QVariantList bodies;
    for (const auto &r : podRequests())
      if (r.method == "PUT" && r.path == podPath(path)) bodies << jsonOf(r.body);
    return bodies;
  }
  QString pageWord() {
    const auto cell = std::dynamic_pointer_cast<EDAdminNavigationCell>(
        tab->leftVC()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    return cell ? cell->onOffLabel()->text() : QString();
  }

  EDTeacherAdminViewControllerPtr tab;
  std::shared_ptr<UITabBarController> tabs;
  UIWindowPtr window;
};

TEST_F(EDEnrollmentSettingsViewControllerTest, FourStatesShowWhatTheCourseAllows) {
  const struct {
    const char *name;
    QVariantMap course;
    int enrolled;
    bool notice, enrolmentOn, enrolmentEnabled, autoShown, autoOn, fullShown;
  } cases[] = {
      {"admin-enrollment-no-image", {{"coverArtRef", ""}, {"enrollmentType", "AUTO"}}, 0, true, false, true, false, false, false},
      {"admin-enrollment-full", {}, 50, false, false, false, true, false, true},
      {"admin-enrollment-closed", {{"allowNewStudents", false}}, 0, false, false, true, false, false, false},
      {"admin-enrollment-open", {}, 0, false, true, true, true, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    show(c.course, c.enrolled);
    ASSERT_EQ(tab->rightVC()->currentViewPresented(), pane()->view());
    const auto view = settings();
    EXPECT_EQ(bool(pane()->courseImageRequiredView()), c.notice);
    EXPECT_EQ(view->courseEnrollmentSwitch()->isOn(), c.enrolmentOn);
    EXPECT_EQ(view->courseEnrollmentSwitch()->isEnabled(), c.enrolmentEnabled);
    EXPECT_EQ(!view->autoApprove()->isHidden(), c.autoShown);
    EXPECT_EQ(view->autoApproveSwitch()->isOn(), c.autoOn);
    EXPECT_EQ(!view->courseFullLabel()->isHidden(), c.fullShown);
    if (c.fullShown) {
      EXPECT_EQ(view->containerView()->frame().origin.y, CGRectGetMaxY(view->courseFullLabel()->frame()) + 15);
    }
    const bool linked = view->footerLabel()->text().contains("generate a new code");
    EXPECT_EQ(linked, c.enrolmentOn || (c.fullShown && !c.notice));
    EXPECT_TRUE(matchesGolden(screenPicture(*window), QString::fromUtf8(c.name), QStringLiteral("teacher")));
  }
}

TEST_F(EDEnrollmentSettingsViewControllerTest, SwitchesReachTheFixtureAndARefusalRollsBack) {
  show({{"enrollmentType", "AUTO"}});
  EXPECT_EQ(pageWord(), "Auto");
  // Auto-Approve off: sent lower-case, stored, and the page list hears of it.
  tap(settings()->autoApproveSwitch());
  waitForSwitch();
  ASSERT_EQ(bodiesTo(QStringLiteral("/courses/C1")).size(), 1);
  EXPECT_EQ(bodiesTo(QStringLiteral("/courses/C1"))[0], QVariant(QVariantMap{{"enrollmentType", "manual"}}));
  EXPECT_EQ(teachers->course(QStringLiteral("C1"))->value("enrollmentType"), "MANUAL");
  EXPECT_EQ(pageWord(), "On");

  // Enrollment off: the closed layout at once, then the fixture and the word.
  tap(settings()->courseEnrollmentSwitch());
  window->layoutIfNeeded();
  EXPECT_TRUE(settings()->autoApprove()->isHidden());
  EXPECT_FALSE(settings()->courseEnrollmentSwitch()->isUserInteractionEnabled()) << "locked while sent";
  waitForSwitch();
  ASSERT_EQ(bodiesTo(QStringLiteral("/courses/C1/allowNewStudents")).size(), 1);
  EXPECT_EQ(bodiesTo(QStringLiteral("/courses/C1/allowNewStudents"))[0], QVariant(QVariantMap{{"value", 0}}));
  EXPECT_FALSE(teachers->course(QStringLiteral("C1"))->value("allowNewStudents").toBool());
  EXPECT_TRUE(settings()->courseEnrollmentSwitch()->isUserInteractionEnabled());
  EXPECT_EQ(pageWord(), "Off");

  // Refused: both switches go back to where they were, and the word stays.
  for (const char *path : {"/courses/C1/allowNewStudents", "/courses/C1"})
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QString::fromUtf8(path)),
                     teacherFault(TeacherErrorScenario::ServerError));
  tap(settings()->courseEnrollmentSwitch());
  waitForSwitch();
  EXPECT_FALSE(settings()->courseEnrollmentSwitch()->isOn());
  EXPECT_FALSE(settings()->isCourseEnrollmentOn());
  EXPECT_TRUE(settings()->autoApprove()->isHidden());
  EXPECT_FALSE(teachers->course(QStringLiteral("C1"))->value("allowNewStudents").toBool());
  EXPECT_EQ(pageWord(), "Off");
  while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
    alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
    processEvents();
  }
  server->clearFaults();
  show({});
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1")),
                   teacherFault(TeacherErrorScenario::ServerError));
  tap(settings()->autoApproveSwitch());
  waitForSwitch();
  EXPECT_FALSE(settings()->autoApproveSwitch()->isOn()) << "a refused auto-approve is not shown as made";
  EXPECT_FALSE(settings()->isAutoApproveOn());
  EXPECT_EQ(teachers->course(QStringLiteral("C1"))->value("enrollmentType"), "MANUAL");
}

TEST_F(EDEnrollmentSettingsViewControllerTest, TheFooterLinkReplacesTheCodeAndShareCodeSharesTheCourse) {
  show({});
  const auto view = settings();
  EXPECT_EQ(view->courseEnrollment()->titleForState(UIControlStateNormal), "ENR-OLD1");
  const QString text = view->footerLabel()->text();
  const qsizetype at = text.indexOf("generate a new code");
  ASSERT_GE(at, 0);
  // Our link is never followed; any other is refused.
  EXPECT_FALSE(view->shouldInteractWithURLInRange(view->footerLabel(), NSURL::URLWithString("https://elsewhere.test/"),
                                                  NSMakeRange(NSUInteger(at), 19)));
  EXPECT_FALSE(view->popoverController());
  EXPECT_FALSE(view->shouldInteractWithURLInRange(view->footerLabel(),
                                                  NSURL::URLWithString(EDEnrollmentSettingsView::kNewCodeURL),
                                                  NSMakeRange(NSUInteger(at), 19)));
  ASSERT_TRUE(view->popoverController());
  EXPECT_TRUE(view->popoverController()->isPopoverVisible());
  const auto chooser = view->generateNewCodeViewController();
  EXPECT_EQ(chooser->code(), "ENR-OLD1");
  settle();
  const auto before = LMRQXSession::currentCourse();
  tap(chooser->newCodeButton());
  EXPECT_TRUE(runUntil([&] { return !chooser->isRequesting(); }, 0));
  // The new code is followed by a refetch of the course, which replaces the session's course.
  EXPECT_TRUE(runUntil([&] { return LMRQXSession::currentCourse() != before; }, 0));
  settle();
  const QString fresh = teachers->course(QStringLiteral("C1"))->value("enrollmentCode").toString();
  EXPECT_NE(fresh, "ENR-OLD1");
  EXPECT_EQ(view->courseEnrollment()->titleForState(UIControlStateNormal), fresh);
  EXPECT_FALSE(view->popoverController()->isPopoverVisible());

  // Share Code: a fresh sheet each time, for the session's course.
  tap(view->courseEnrollment());
  const auto first = view->shareController();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->course(), LMRQXSession::currentCourse());
  EXPECT_TRUE(view->popoverController()->isPopoverVisible());
  view->popoverController()->dismissPopoverAnimated(false);
  tap(view->courseEnrollment());
  EXPECT_NE(view->shareController(), first);
  EXPECT_FALSE(first->course()) << "the previous sheet lets go of the course";
  view->popoverController()->dismissPopoverAnimated(false);
}

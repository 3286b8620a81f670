#pragma once
// What the Admin pane tests share: the teacher's course C1 on the fixture (changed per test),
// fetched whole through the course service into the session, and the Admin tab shown in a tab bar
// on a tablet with one of its page-list rows chosen.

#include "../../LaunchedScreens.h"
#include "../../../Teacher/TeacherCourseWithStudentCopyTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "AdminTabHost.h"

#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRImageUtils.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacherService.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

namespace lumora::test {

class AdminPaneTest : public TeacherCourseWithStudentCopyTest {
protected:
  // Settings rows of the page list.
  enum SettingsRow : NSInteger { CourseSettingsRow = 0, CourseImageRow = 1, InstructorsRow = 2, LicensingRow = 3 };

  void SetUp() override {
    TeacherCourseWithStudentCopyTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    bool fetched = false;
    LMRGeneralDAO::fetchConstantsWithCompletionHandler([&](const LMRServerConstantsPtr &constants, const NSErrorPtr &) {
      LMRQXSession::sharedInstance()->setServerConstants(constants);
      fetched = true;
    });
    ASSERT_TRUE(runUntil([&] { return fetched; }, 0));
    // The signed-in teacher, as the sign-in leaves it in the session.
    fetched = false;
    LMRTeacherService().fetchAndSetCurrentTeacherWithHandler([&](const auto &, const auto &) { fetched = true; });
    ASSERT_TRUE(runUntil([&] { return fetched; }, 0));
    ASSERT_TRUE(LMRQXSession::sharedInstance()->teacher());
  }
  void TearDown() override {
    dismissAlerts();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (window) window->setRootViewController(nullptr);
    window.reset();
    tabs.reset();
    tab.reset();
    if (const auto images = LMRImageUtils::sharedInstance()) images->downloadQueue()->waitUntilAllOperationsAreFinished();
    waitForOtherThreads();
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    LMRImageUtils::setSharedInstance(nullptr);
    TeacherCourseWithStudentCopyTest::TearDown();
  }
  void dismissAlerts() {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
  }
  // C1 with these fields changed, in the session as the course fetch brings it.
  void putCourse(const QVariantMap &changes) {
    QVariantMap record = *teachers->course(QStringLiteral("C1"));
    record[QStringLiteral("department")] = QStringLiteral("Life Sciences");
    record[QStringLiteral("category")] = 1;
    record[QStringLiteral("subCategory")] = 11;
    record[QStringLiteral("language")] = QStringLiteral("en");
    record[QStringLiteral("eduLevel")] = QStringLiteral("101");
    record[QStringLiteral("duration")] = QStringLiteral("6");
    record[QStringLiteral("inSession")] = false;
    record[QStringLiteral("allowsDiscussion")] = true;
    record[QStringLiteral("institution")] =
        QVariantMap{{"tarvidId", 9001}, {"name", "Lumen Academy"}, {"isAffiliated", false}};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) record[it.key()] = it.value();
    // A contributor's course belongs to another teacher.
    teachers->putCourse(asContributor ? teacher.store.dsid + 1 : teacher.store.dsid, record);
    teachers->editTeacher(teacher.store.dsid, [&](TeacherFixtureAccount &t) {
      t.contributes.removeAll(QStringLiteral("C1"));
      if (asContributor) t.contributes << QStringLiteral("C1");
    });
    course = liteCourse(QStringLiteral("C1"), asContributor ? QStringLiteral("EDITOR") : QStringLiteral("OWNER"));
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    ASSERT_TRUE(fetchFullCourseIntoSession(course, [&](const std::function<bool()> &done) { return runUntil(done, 0); }));
    processEvents();
  }
  // The Admin tab, its roster fetched, on the settings row given.
  void show(const QVariantMap &changes, NSInteger settingsRow,
            UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait) {
    putCourse(changes);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // What the teacher course container does for its tabs.
    LMRQXSession::registerForCurrentCourseUpdatedNotification(this, [this](const NSNotification &) {
      if (tab) tab->currentCourseDidUpdate();
    });
    other = std::make_shared<UIViewController>();
    hostAdminTab(window, tabs, tab, other, orientation);
    tab->reloadRoster();
    EXPECT_TRUE(runUntil([&] { return !tab->isLoadingRoster(); }, 0));
    settle();
    choose(settingsRow);
    server->clearRequests();
  }
  NSInteger settingsSection() const {
    const auto current = LMRQXSession::currentCourse();
    return current && current->isPublicCourse() ? 0 : 1;
  }
  void choose(NSInteger settingsRow) {
    tab->didSelectRowAtIndex(NSIndexPath::indexPathForRow(settingsRow, settingsSection()));
    settle();
  }
  void settle() {
    waitForOtherThreads();
    processEvents();
    advance(1);
    window->layoutIfNeeded();
  }
  void tap(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    processEvents();
  }
  void post(const QString &notification) {
    NSNotificationCenter::defaultCenter()->postNotificationName(notification);
    processEvents();
  }
  QVariantList bodiesTo(const QString &path) const {
    QVariantList bodies;
    for (const auto &r : podRequests())
      if (r.method == "PUT" && r.path == podPath(path)) bodies << jsonOf(r.body);
    return bodies;
  }
  QVariantMap stored() const { return *teachers->course(QStringLiteral("C1")); }
  std::shared_ptr<UIAlertView> shownAlert() const { return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top()); }

  bool asContributor = false;
  EDTeacherAdminViewControllerPtr tab;
  std::shared_ptr<UITabBarController> tabs;
  UIViewControllerPtr other;
  UIWindowPtr window;
};

} // namespace lumora::test

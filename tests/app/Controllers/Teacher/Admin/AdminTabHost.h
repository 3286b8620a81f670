#pragma once
// The Admin tab as the teacher course container hosts it, for the Admin tests: in a tab bar beside
// another tab, in a window of the screen's size turned the given way, then selected and laid out.
// The roster is left for the test to ask for.

#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourseService.h"

#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

#include <functional>

namespace lumora::test {

// A window shown before is taken down first.
inline void hostAdminTab(UIWindowPtr &window, std::shared_ptr<UITabBarController> &tabs,
                         EDTeacherAdminViewControllerPtr &tab, const UIViewControllerPtr &other,
                         UIInterfaceOrientation orientation) {
  if (window) window->setRootViewController(nullptr);
  tab = EDTeacherAdminViewController::initForTeacher();
  tabs = std::make_shared<UITabBarController>();
  tabs->setViewControllers({other, tab});
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->setRootViewController(tabs);
  window->makeKeyAndVisible();
  window->rotateToInterfaceOrientation(orientation, false);
  tabs->setSelectedViewController(tab);
  window->layoutIfNeeded();
}

// The course fetched whole from its list entry into the session, as opening it does; whether the
// answer came (`wait` runs the loop until its condition holds).
inline bool fetchFullCourseIntoSession(const LMRLiteCoursePtr &lite, const std::function<bool(std::function<bool()>)> &wait) {
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  bool fetched = false;
  LMRCourseService().fetchFullCourseFromLiteCourse(lite, [&](const LMRCoursePtr &full, const NSErrorPtr &) {
    data->setCurrentFullCourse(full);
    fetched = true;
  });
  return wait([&] { return fetched; }) && LMRQXSession::currentCourse();
}

} // namespace lumora::test

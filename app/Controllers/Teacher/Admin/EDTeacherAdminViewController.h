#pragma once
// The Admin tab of a taught course: the page list on the left, the detail pane on the right
// (under a navigation controller whose bar is hidden, for the settings pickers). It fetches the
// roster of a private course for both sides, keeps the list's counts and enrolment word current
// as the panes change students and enrolment, and saves the editing panes when the application
// leaves the foreground.

#include "Controllers/Teacher/Admin/EDEnrollmentSettingsView.h"
#include "Controllers/Teacher/Admin/EDTeacherAdminDetailViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherAdminPageViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherViewController.h"
#include "Teacher/LMRCourseService.h"

#include "UIKit/UINavigationController.h"

#include <memory>
#include <optional>

class EDTeacherAdminViewController;
using EDTeacherAdminViewControllerPtr = std::shared_ptr<EDTeacherAdminViewController>;

class EDTeacherAdminViewController : public EDTeacherViewController, public EDTeacherAdminPageViewControllerDelegate {
public:
  static constexpr double kHideLoadingDelay = 0.5;

  explicit EDTeacherAdminViewController(Token token);
  ~EDTeacherAdminViewController() override;
  // initForTeacher: the Admin title and tab images, the tab's own course service.
  static EDTeacherAdminViewControllerPtr initForTeacher() {
    return EDTeacherViewController::initForTeacher<EDTeacherAdminViewController>();
  }
  void initCommon() override;

  // Made on first use.
  const EDTeacherAdminPageViewControllerPtr &leftVC();
  const EDTeacherAdminDetailViewControllerPtr &rightVC();
  const UINavigationControllerPtr &rightNavigationController() const { return m_rightNavigation; }
  const EDStudentList &students() const { return m_students; }
  const std::optional<NSIndexPath> &selectedIndexPath() const { return m_selectedIndexPath; }
  bool firstLoad() const { return m_firstLoad; }
  // YES from a roster request until its answer has been handed to both sides.
  bool isLoadingRoster() const { return m_loadingRoster; }

  void reloadRoster();
  // The roster request's answer, on the main queue: both sides take the roster (a failure keeps
  // what they had) and the selected list is narrowed and sorted again.
  void rosterDidArrive(const QList<LMRStudentPtr> &roster, const NSErrorPtr &error);
  void updateSelection();
  bool isRosterRowSelected() const;
  void dismissPopover();
  void popToParentViewControllerForSettingsView();
  void registerNotifications();

  void didEnterBackground();
  void willResignActive();
  void didEnterForground();
  void countsDidChange(const QList<LMRStudentPtr> &changed);
  void courseEnrollmentDidChange();

  void currentCourseDidUpdate() override;
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) override;
  void didSelectRowAtIndex(const NSIndexPath &indexPath) override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

private:
  std::shared_ptr<EDTeacherAdminViewController> adminSelf() {
    return std::static_pointer_cast<EDTeacherAdminViewController>(shared_from_this());
  }
  void reselect();

  EDTeacherAdminPageViewControllerPtr m_leftVC;
  EDTeacherAdminDetailViewControllerPtr m_rightVC;
  UINavigationControllerPtr m_rightNavigation;
  std::unique_ptr<LMRCourseService> m_service;
  EDStudentList m_students = std::make_shared<std::vector<LMRStudentPtr>>();
  // Both sides read the roster through one index: each student's fields once per change.
  EDStudentRosterIndexPtr m_rosterIndex = std::make_shared<EDStudentRosterIndex>();
  std::optional<NSIndexPath> m_selectedIndexPath;
  bool m_firstLoad = true;
  bool m_loadingRoster = false;
  bool m_observing = false;
};

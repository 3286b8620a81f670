#pragma once
// The root of the study screen's library navigation: shows the student library, or on a teacher's
// pad the teacher's course list, with an "All Courses" / "My Courses" switch in the navigation
// bar; owns the teacher menu popover; enrols by code and creates courses for both sides; keeps
// the teacher side in step with the signed-in store account.

#include "Controllers/Library/EDCourseEnrollmentAndCreationDelegate.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Teacher/EDTeacherMenuViewController.h"
#include "Runtime/QVFactoryToken.h"

#include "Network/EDEnrollPreviewRequest.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDTeacherCoursesViewController;
class EDCourseLibrariesContainingViewController;
using EDCourseLibrariesContainingViewControllerPtr = std::shared_ptr<EDCourseLibrariesContainingViewController>;

class EDCourseLibrariesContainingViewController : public UIViewController,
                                                  public EDTeacherMenuViewControllerDelegate,
                                                  public UIPopoverControllerDelegate,
                                                  public EDEnrollPreviewRequestDelegate,
                                                  public EDCourseEnrollmentAndCreationDelegate,
                                                  public UIAlertViewDelegate {
public:
  // initWithNibName:bundle: (the library and, with teacher UI, the teacher side are made here).
  // Only make() has the token, so initCommon always follows.
  static EDCourseLibrariesContainingViewControllerPtr make();
  using Token = QVFactoryToken<EDCourseLibrariesContainingViewController>;
  explicit EDCourseLibrariesContainingViewController(Token token);
  ~EDCourseLibrariesContainingViewController() override;

  const EDLibraryViewControllerPtr &libraryViewController() const { return m_libraryViewController; }
  const std::shared_ptr<EDTeacherCoursesViewController> &teacherCoursesViewController() const {
    return m_teacherCoursesViewController;
  }
  const std::shared_ptr<UINavigationController> &teacherNavigationController() const {
    return m_teacherNavigationController;
  }
  const std::shared_ptr<UISegmentedControl> &teacherCoursesSwitcher() const { return m_teacherCoursesSwitcher; }
  const std::shared_ptr<UILabel> &lumoraLabel() const { return m_lumoraLabel; }
  // The teacher switcher or the product label titles the bar (a teacher-capable device with the
  // teacher screens registered).
  bool showsTeacherUI() const { return m_showTeacherUI; }
  const UIAlertViewPtr &enterCodeAlert() const { return m_enterCodeAlert; }
  const std::shared_ptr<EDEnrollPreviewRequest> &enrollPreviewRequest() const { return m_enrollPreviewRequest; }

  // Teacher features on this device (a pad, not turned off by the managed configuration).
  static bool shouldShowTeacherUI();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // The base item rebuilt from the shown child's on every request (the teacher side's is its
  // list's: the list's own bar stays hidden under this one).
  std::shared_ptr<UINavigationItem> containerNavigationItem();
  void configureNavigationItem();

  // 0 the library, 1 the teacher navigation controller.
  UIViewControllerPtr viewControllerForSegmentIndex(NSInteger index) const;
  UIViewControllerPtr selectedViewController() const;
  // Where a child's view goes: the teacher list below the bar that shows its items.
  CGRect frameForChild(const UIViewControllerPtr &child);
  void switchToSelectedViewController();
  void switchToDesiredViewControllerOtherViewController(const UIViewControllerPtr &desired,
                                                        const UIViewControllerPtr &other);
  void switchToTeacherUI(std::function<void()> completion = {});
  void switchToStudentUI();
  void showAddCourse();
  void reduceTeacherCourseListUI(bool reduce);
  void reauthTeacherIfNecessary();
  void configureForCurrentTeacher();

  // The teacher menu and its popover, made on first use.
  std::shared_ptr<EDTeacherMenuViewController> teacherMenuViewController();
  UIPopoverControllerPtr teacherPopover();

  // EDTeacherMenuViewControllerDelegate.
  void editProfileTapped() override;
  void myMaterialsTapped() override;
  void signoutTapped() override;
  void dismissTeacherMenuAndPresentViewController(const UIViewControllerPtr &controller) override;

  // EDCourseEnrollmentAndCreationDelegate.
  void createCourseWithCompletionHandler(Completion completion) override;
  void enrollCourseWithCompletionHandler(Completion completion) override;
  // The code entry; from another thread it goes to the main queue.
  void enrollInACourse();
  void submitCurrentEnrollCode();

  // UIAlertViewDelegate (the code entry).
  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;
  void willDismissWithButtonIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;
  // EDEnrollPreviewRequestDelegate.
  void enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &request,
                              const EDEnrollPreviewDataPtr &preview, const NSErrorPtr &error) override;

private:
  EDCourseLibrariesContainingViewControllerPtr self() {
    return std::static_pointer_cast<EDCourseLibrariesContainingViewController>(shared_from_this());
  }
  void initCommon();
  void accountChanged();
  void isTeacherChanged();

  EDLibraryViewControllerPtr m_libraryViewController;
  std::shared_ptr<EDTeacherCoursesViewController> m_teacherCoursesViewController;
  std::shared_ptr<UINavigationController> m_teacherNavigationController;
  UIPopoverControllerPtr m_teacherPopover;
  std::shared_ptr<EDTeacherMenuViewController> m_teacherMenuViewController;
  std::shared_ptr<UISegmentedControl> m_teacherCoursesSwitcher;
  UIAlertViewPtr m_enterCodeAlert;
  std::shared_ptr<UILabel> m_lumoraLabel;
  std::shared_ptr<EDEnrollPreviewRequest> m_enrollPreviewRequest;
  bool m_configuringNavigationItem = false;
  bool m_showTeacherUI = false;
};

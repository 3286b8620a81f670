#pragma once
// The teacher's home screen, "My Courses": the course table (its child), and a navigation bar
// leading to the store catalogue, to creating or enrolling in a course, to the teacher menu under
// the avatar and, in edit mode, to sharing and deleting the selected course. The library container
// makes it on a teacher's tablet and is its course-creation delegate; the session's teacher and
// course-list announcements keep it current.

#include "Controllers/Teacher/EDCourseDeleteViewController.h"
#include "Controllers/Teacher/EDTeacherAvatarButton.h"
#include "Controllers/Teacher/EDTeacherCoursesTableViewController.h"
#include "Controllers/Teacher/EDTeacherCoursesViewController.h"
#include "Shell/Views/EDProgressView.h"

#include "UIKit/UIActionSheet.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIPopoverController.h"

#include <memory>

class LMRCourseService;
class LMRTeacherService;
class EDTeacherDashboardCourseActionHandler;

class EDTeacherDashboardViewController : public EDTeacherCoursesViewController,
                                         public EDTeacherCoursesTableViewControllerDelegate,
                                         public EDCourseDeleteViewControllerDelegate,
                                         public UIPopoverControllerDelegate,
                                         public UIActionSheetDelegate {
public:
  static constexpr CGFloat kMenuWidth = 320;
  static constexpr CGFloat kMenuHeight = 334;
  static constexpr CGFloat kMenuHeightWithUploads = 405;
  // The unaffiliated teacher's course limit, as the session counts it.
  static constexpr int kCourseLimit = 12;

  static std::shared_ptr<EDTeacherDashboardViewController> make();
  EDTeacherDashboardViewController();
  ~EDTeacherDashboardViewController() override;

  // Called by other screens.
  void switchToCourse(const EDUINavigationURLPtr &url);
  void showAddCourse() override { addNewCourseTapped(); }
  void setUseReducedWidthLayout(bool reduced) override { courseTableVC()->setUseReducedWidthLayout(reduced); }
  void forceRefreshOfTeacherData() override;
  const std::shared_ptr<EDTeacherCoursesTableViewController> &courseTableVC();

  const UIPopoverControllerPtr &deletePopover() const { return m_deletePopover; }
  const UIBarButtonItemPtr &teacherBarButton() const { return m_teacherBarButton; }
  std::shared_ptr<EDTeacherAvatarButton> teacherAvatarButton() const;
  const QString &teacherAvatarName() const { return m_teacherAvatarName; }
  const QString &teacherImageURL() const { return m_teacherImageURL; }
  const UIActionSheetPtr &addCourseActionSheet() const { return m_addCourseActionSheet; }
  const UIBarButtonItemPtr &catalogButton();
  const UIBarButtonItemPtr &addCourseButton();
  const UIBarButtonItemPtr &spinnerButton();
  const UIBarButtonItemPtr &sharrowCourseActionBarButton();
  const UIBarButtonItemPtr &trashItemBarButton() const { return m_trashItemBarButton; }
  const UILabelPtr &editModeNavigationItemLabel();
  const std::shared_ptr<EDTeacherDashboardCourseActionHandler> &courseShareActionHandler() const {
    return m_courseShareActionHandler;
  }
  const EDUINavigationURLPtr &navigateUrl() const { return m_navigateUrl; }
  const EDProgressViewPtr &loadingView() const { return m_loadingView; }
  std::shared_ptr<LMRLiteCourse> selectedLiteCourse() { return courseTableVC()->selectedCourse(); }

  // The course table's delegate.
  bool wantsToNavigateToCourseWithUrl(const EDUINavigationURLPtr &url) override;
  void addNewCourseTapped() override;
  void editTapped() override;
  void searchTapped() override;
  void moreTapped(const CGRect &rect) override { shareFromFrame(rect); }
  void deleteTapped(const CGRect &rect) override { trashTapWithRect(rect); }
  void didChangeCourseSelection(const std::shared_ptr<LMRLiteCourse> &course) override;
  void dismissPopover() override;

  // The delete popover's delegate.
  void startedDelete(const QList<std::shared_ptr<LMRLiteCourse>> &courses) override;
  void cancelDelete() override;
  void failedDelete(const QList<std::shared_ptr<LMRLiteCourse>> &courses) override;

  // The navigation bar's actions.
  void catalogTap();
  void didTapAddCourse();
  void teacherIconTap();
  void shareTap();
  void trashTap();
  void trashTapWithRect(const CGRect &rect);
  void doneTap();
  void shareFromFrame(const CGRect &rect);
  UIPopoverControllerPtr deletePopoverForSelectedCourse();
  // Where the teacher menu points: under the avatar.
  CGRect teacherMenuAnchorRect() const;

  void updateNavigationForEditingState();
  void refreshContainingBar();
  void startBarButtonAnimation();
  void endBarButtonAnimation();
  void setEditingAnimatedReload(bool editing, bool animated, bool reload);
  void setEditingAnimated(bool editing, bool animated) override { setEditingAnimatedReload(editing, animated, true); }

  // Announcements.
  void coursesUpdated();
  void teacherUpdated();
  void accountChanged();
  void applicationWillResignActive();

  static bool notReachable();
  static void displayNoConnection();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The add-course sheet.
  void didDismissWithButtonIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override;
  // The teacher menu follows the avatar when the interface turns.
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover, CGRect *rect, UIViewPtr *view) override;

private:
  std::shared_ptr<EDTeacherDashboardViewController> self() {
    return std::static_pointer_cast<EDTeacherDashboardViewController>(shared_from_this());
  }
  void showLoadingView();
  void setRightItems();
  void setLeftItems();
  void setTitleItem();
  void navigateSomewhereIfNeeded();
  void fetchCoursesThenUpdate();
  void setTopBarItemsEnabled(bool enabled);
  void setLeftBarItemsEnabled(bool enabled);

  std::shared_ptr<EDTeacherCoursesTableViewController> m_courseTableVC;
  UIPopoverControllerPtr m_deletePopover;
  UIBarButtonItemPtr m_teacherBarButton;
  QString m_teacherAvatarName, m_teacherImageURL;
  bool m_avatarNameKnown = false, m_imageURLKnown = false; // a remembered value that is none counts as different
  UIActionSheetPtr m_addCourseActionSheet;
  UIBarButtonItemPtr m_catalogButton, m_addCourseButton, m_spinnerButton, m_sharrowCourseActionBarButton,
      m_trashItemBarButton;
  UILabelPtr m_editingLabel;
  std::shared_ptr<EDTeacherDashboardCourseActionHandler> m_courseShareActionHandler;
  std::shared_ptr<LMRCourseService> m_courseService;
  std::shared_ptr<LMRTeacherService> m_teacherService;
  EDUINavigationURLPtr m_navigateUrl;
  EDProgressViewPtr m_loadingView;
};

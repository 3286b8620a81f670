#pragma once
// The Instructors pane of the Admin tab: the open course's owner and contributors, with pending
// and declined invitations. The owner invites, removes and writes to contributors; a contributor
// writes to all and may leave the course. The list is the course's when the pane loads and
// changes with each accepted invitation or removal and each pull to refresh.

#include "Controllers/Teacher/Admin/EDAdimSettingsFooterView.h"
#include "Controllers/Teacher/Admin/EDCourseSettingsContributorViewController.h"
#include "Controllers/Teacher/Admin/EDInstructorsCell.h"
#include "Controllers/Teacher/EDSendCourseCopyViewController.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"

#include "Services/Mail/MFMailComposeViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <QHash>

#include <memory>

class EDInstructorsViewController : public UIViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate,
                                    public UIPopoverControllerDelegate,
                                    public EDInstructorsCellDelegate,
                                    public EDAdimSettingsFooterViewDelegate,
                                    public MFMailComposeViewControllerDelegate,
                                    public EDCourseSettingsContributorViewDelegate {
public:
  static inline const QString kCellIdentifier = QStringLiteral("InstructorsCell");
  static constexpr CGFloat kFooterHeight = 260;
  static constexpr CGFloat kHeaderHeight = 30;

  // Role column texts and row states by role type, written as decimal text.
  static QHash<QString, QString> localizedTeacherRoleMap();
  static const QHash<QString, unsigned int> &teacherStateMap();
  // The recipients of Email All: everyone but the owner, in list order.
  QStringList contributorsEmail() const;
  bool isLoggedInTeacherContributor() const;

  const LMRCoursePtr &course() const { return m_course; }
  const QList<LMRCourseTeacherPtr> &tableViewDataSource() const { return m_tableViewDataSource; }
  const UITableViewPtr &tableView();
  const std::shared_ptr<UIRefreshControl> &refreshControl();
  const EDAdimSettingsFooterViewPtr &instructorsFooterView();
  const std::shared_ptr<EDCourseSettingsContributorViewController> &contributorViewController();
  const UIPopoverControllerPtr &popoverViewController();
  const std::shared_ptr<EDSendCourseCopyViewController> &addContributorViewController() const {
    return m_addContributorViewController;
  }
  EDInstructorsCellPtr selectedContributorCell() const { return m_selectedContributorCell.lock(); }
  const UIAlertViewPtr &shownAlert() const { return m_alert; }
  // A removal or a leave is with the server.
  bool isRequesting() const { return m_requesting; }

  void updateButtonState();
  void pulledToRefresh(const UIActionTargetPtr &sender);
  void removeSelectedContributor();
  void leaveCourse();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;

  void infoButtonCell(const UIButtonPtr &button, const EDInstructorsCellPtr &cell) override;
  void contributorButtonTapped(const UIButtonPtr &button) override;
  void leaveCourseTapped(const UIButtonPtr &button) override;
  void emailButtonTapped(const UIButtonPtr &button) override;
  void emailContributorTapped() override;
  void removeContributorTapped() override;
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popoverController, CGRect *rect,
                                         UIViewPtr *view) override;
  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;

private:
  std::shared_ptr<EDInstructorsViewController> self() {
    return std::static_pointer_cast<EDInstructorsViewController>(shared_from_this());
  }
  void presentMailComposeViewController(const QStringList &recipients);
  void showNoMailAlert();
  void updateImageForCell(const UIImagePtr &image, const EDInstructorsCellPtr &cell);
  // Where the course's owner would edit the instructor profile; no such form here yet.
  LMRCourseTeacherPtr teacherOfCell(const EDInstructorsCellPtr &cell) const;

  LMRCoursePtr m_course;
  LMRTeacherPtr m_currentLoggedInTeacher;
  LMRLiteCoursePtr m_currentLiteCourse;
  QList<LMRCourseTeacherPtr> m_tableViewDataSource;
  UITableViewPtr m_tableView;
  std::shared_ptr<UIRefreshControl> m_refreshControl;
  EDAdimSettingsFooterViewPtr m_instructorsFooterView;
  std::shared_ptr<EDCourseSettingsContributorViewController> m_contributorViewController;
  UIPopoverControllerPtr m_popoverViewController;
  std::shared_ptr<EDSendCourseCopyViewController> m_addContributorViewController;
  std::weak_ptr<EDInstructorsCell> m_selectedContributorCell;
  LMRCourseTeacherPtr m_selectedContributor;
  UIAlertViewPtr m_alert;
  bool m_requesting = false;
};

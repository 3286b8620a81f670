#pragma once
// One of a private course's three student lists (new requests, enrolled, blocked), handed in by
// its host already filtered and sorted, and where the teacher changes a student's enrolment:
// approve or block one request or all of them, remove and block an enrolled student, unblock a
// blocked one. Every change is sent at once; once the server accepts it the students leave the
// list and "studentCountsDidChangeNotification" carries them as the server returned them. A
// refused change keeps the list, gives the list back to the teacher and says so once, unless the
// transport already did.

#include "Controllers/Teacher/Admin/EDAdimSettingsFooterView.h"
#include "Controllers/Teacher/Admin/EDStudentRosterCell.h"
#include "Shell/Views/EDLabel.h"
#include "Shell/Views/EDProgressView.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRStudent.h"

#include "Services/Mail/MFMailComposeViewController.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <QHash>

#include <memory>
#include <vector>

inline const QString kEDStudentCountsDidChangeNotification = QStringLiteral("studentCountsDidChangeNotification");

using EDStudentList = std::shared_ptr<std::vector<LMRStudentPtr>>;

class EDStudentRosterViewController : public UIViewController,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate,
                                      public EDAdimSettingsFooterViewDelegate,
                                      public EDNewRequestRosterCellDelegate,
                                      public UIPopoverControllerDelegate,
                                      public EDRosterProfileViewDelegate,
                                      public MFMailComposeViewControllerDelegate {
public:
  static constexpr CGFloat kRowHeight = 60;
  static constexpr CGFloat kHeaderHeight = 30;
  static constexpr CGFloat kFooterHeight = 90;
  static constexpr NSUInteger kApproveAllLimit = 50;
  static constexpr double kRefreshDelay = 0.3;

  // Type as a decimal string to the state of its students.
  static const QHash<QString, QString> &studentStateMap();

  unsigned int type() const { return m_type; }
  void setType(unsigned int type);
  // Kept, not copied: the host's list, whose removals it sees.
  const EDStudentList &tableViewDataSource() const { return m_list; }
  void setTableViewDataSource(const EDStudentList &list) { m_list = list; }
  // The host's whole roster: Approve All's rule counts the enrolled there, as the shown list
  // holds only requests. Unset, the shown list is counted.
  const EDStudentList &allStudents() const { return m_allStudents; }
  void setAllStudents(const EDStudentList &students) { m_allStudents = students; }
  void reloadRoster();
  bool isCourseFull() const { return m_isCourseFull; }
  void setIsCourseFull(bool full);
  void setHideMessage(bool hide);
  bool isEmptyList() const { return m_isEmptyList; }

  // Made on first use.
  const UITableViewPtr &tableView();
  const EDAdimSettingsFooterViewPtr &rosterFooterView();
  const EDLabelPtr &messageView();
  const EDRosterProfileViewPtr &profileView();
  const EDStudentRosterHeaderViewPtr &headerView() const { return m_headerView; }
  const UIPopoverControllerPtr &popover() const { return m_popover; }
  const EDProgressViewPtr &progressView() const { return m_progressView; }
  // YES while a change waits for the server.
  bool isChanging() const { return m_changing; }

  static QString localizedEmptyTextForSelectionType(unsigned int type);
  NSUInteger studentsCountForEnrollmentType(const QString &state) const;
  static NSAttributedStringPtr boldFullName(const QString &fullName, const QString &lastName);

  // UITableViewDataSource / UITableViewDelegate.
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;

  // The footer's, the rows', the profile's and the popover's calls.
  void approveAllButtonTapped(const UIButtonPtr &button) override;
  void blockAllButtonTapped(const UIButtonPtr &button) override;
  void didTapInfoButton(const EDStudentRosterCellPtr &cell) override;
  void didTapApproveButton(const EDStudentRosterCellPtr &cell) override;
  void didTapBlockButton(const EDStudentRosterCellPtr &cell) override;
  void emailTapped(const QString &email) override;
  void actionButtonTapped() override;
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popoverController, CGRect *rect,
                                         UIViewPtr *view) override;
  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;

  void checkEmptyState();
  void checkButtonStates();
  void refreshVisibleCells();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;

private:
  std::shared_ptr<EDStudentRosterViewController> self();
  void updateMessageView();
  void allowTouchEventsForTableView(bool allow);
  EDProgressViewPtr progressViewWithMessage(const QString &message);
  LMRStudentPtr studentFromSelectedCell() const;
  void changeStudentEnrollmentState(const QString &state);
  void changeAll(const QString &state, const QString &message);
  void didChange(const QStringList &ids, const QList<LMRStudentPtr> &sent, const QList<LMRStudentPtr> &answer,
                 const NSErrorPtr &error, bool bulk);
  void loadAvatar(const EDStudentRosterCellPtr &cell, const LMRStudentPtr &student);
  static QString formattedDate(const std::optional<NSDate> &date);

  EDStudentList m_list = std::make_shared<std::vector<LMRStudentPtr>>();
  EDStudentList m_allStudents;
  unsigned int m_type = 0;
  bool m_isCourseFull = false;
  bool m_isEmptyList = true;
  bool m_changing = false;
  std::unique_ptr<LMRCourseService> m_service;
  UITableViewPtr m_tableView;
  EDAdimSettingsFooterViewPtr m_footer;
  EDStudentRosterHeaderViewPtr m_headerView;
  EDRosterProfileViewPtr m_profileView;
  std::weak_ptr<EDStudentRosterCell> m_selectedCell;
  UIPopoverControllerPtr m_popover;
  EDProgressViewPtr m_progressView;
  EDLabelPtr m_messageView;
};

#pragma once
// The Admin tab's page list: for a private course a Students section (Enrollment with the
// course's enrolment word, then the three student lists with their counts) and a Settings
// section; for a public course the settings pages alone. It reads the session's current course
// and shares the tab's roster; a tap goes to its delegate, the tab.

#include "Controllers/Teacher/Admin/EDAdminNavigationCell.h"
#include "Controllers/Teacher/Admin/EDStudentRosterIndex.h"
#include "Controllers/Teacher/Admin/EDStudentRosterViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherTableSectionHeaderView.h"
#include "Teacher/LMRCourse.h"

#include "UIKit/UITableViewController.h"

#include <QHash>

#include <array>
#include <memory>
#include <optional>

class EDTeacherAdminPageViewControllerDelegate {
public:
  virtual ~EDTeacherAdminPageViewControllerDelegate() = default;
  virtual void didSelectRowAtIndex(const NSIndexPath &indexPath) = 0;
};

class EDTeacherAdminPageViewController;
using EDTeacherAdminPageViewControllerPtr = std::shared_ptr<EDTeacherAdminPageViewController>;

class EDTeacherAdminPageViewController : public UITableViewController {
public:
  static constexpr CGFloat kHeaderHeight = 30;
  static constexpr CGFloat kTitleIndent = 15;
  static constexpr NSUInteger kFullCourseEnrolment = 50;

  EDTeacherAdminPageViewController();

  std::shared_ptr<EDTeacherAdminPageViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherAdminPageViewControllerDelegate> &delegate) { m_delegate = delegate; }
  // The tab's list, kept (not copied); the caller reloads the table.
  const EDStudentList &students() const { return m_students; }
  // Counted here: every change of a student's state comes back through this.
  void setStudents(const EDStudentList &students);
  // What the counts are read from; the tab shares one with the detail pane. Made on first use.
  const EDStudentRosterIndexPtr &rosterIndex();
  void setRosterIndex(const EDStudentRosterIndexPtr &index) { m_rosterIndex = index; }
  const LMRCoursePtr &course() const { return m_course; }
  const std::optional<NSIndexPath> &selectedIndexPath() const { return m_selectedIndexPath; }
  void setSelectedIndexPath(const std::optional<NSIndexPath> &indexPath);

  void updateSelection();
  // The session's course read again, then the table reloaded.
  void reloadAdminPage();

  QString localizedTitleForSection(NSInteger section) const;
  QString localizedCellTitleForSection(NSInteger section, NSInteger row) const;
  QString enrollCountForRow(NSInteger row) const;
  NSUInteger countForStudentsEnrollmentType(const QString &state) const;
  bool isCourseInstitutionAffiliated() const;
  bool isCourseFull() const;
  QString onOffStateString() const;
  void layoutCell(const EDAdminNavigationCellPtr &cell, NSInteger section, const NSIndexPath &indexPath) const;

  // Shared by the page list and the detail pane: the course is full when its institution is not
  // affiliated and exactly kFullCourseEnrolment of its students are enrolled.
  static bool isAffiliated(const LMRCoursePtr &course);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  bool isPublic() const { return m_course && m_course->isPublicCourse(); }
  bool isSettingsSection(NSInteger section) const { return isPublic() || section == 1; }

  std::weak_ptr<EDTeacherAdminPageViewControllerDelegate> m_delegate;
  EDStudentList m_students;
  EDStudentRosterIndexPtr m_rosterIndex;
  std::array<EDTeacherTableSectionHeaderViewPtr, 2> m_headers;
  LMRCoursePtr m_course;
  std::optional<NSIndexPath> m_selectedIndexPath;
};

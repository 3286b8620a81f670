#pragma once
// The right side of the Admin tab: it owns the administration panes and shows the one the page
// list selects, hands the roster the students of the selected state (sorted by last name), tells
// the panes whether the course is full, covers itself while the tab fetches the roster, and
// passes save and reload requests to the panes that edit the course.

#include "Controllers/Teacher/Admin/EDCourseImageViewController.h"
#include "Controllers/Teacher/Admin/EDCourseSettingsViewController.h"
#include "Controllers/Teacher/Admin/EDEnrollmentSettingsViewController.h"
#include "Controllers/Teacher/Admin/EDInstructorsViewController.h"
#include "Controllers/Teacher/Admin/EDStudentRosterIndex.h"
#include "Controllers/Teacher/Admin/EDStudentRosterViewController.h"
#include "Controllers/Teacher/EDLicenseChooserViewController.h"
#include "Shell/Views/EDProgressView.h"
#include "Teacher/LMRCourse.h"

#include "UIKit/UIViewController.h"

#include <memory>

class EDTeacherAdminDetailViewController;
using EDTeacherAdminDetailViewControllerPtr = std::shared_ptr<EDTeacherAdminDetailViewController>;

class EDTeacherAdminDetailViewController : public UIViewController {
public:
  static constexpr CGFloat kLoadingAlpha = 0.7;

  const EDStudentList &students() const { return m_students; }
  void setStudents(const EDStudentList &students);
  // What the lists are read from; the tab shares one with the page list. Made on first use.
  const EDStudentRosterIndexPtr &rosterIndex() const;
  void setRosterIndex(const EDStudentRosterIndexPtr &index) { m_rosterIndex = index; }
  const LMRCoursePtr &course() const { return m_course; }
  bool isVisible() const { return m_isVisible; }

  // Made on first use and kept.
  const std::shared_ptr<EDCourseSettingsViewController> &courseSettingsViewController();
  const std::shared_ptr<EDCourseImageViewController> &courseImageViewController();
  const std::shared_ptr<EDInstructorsViewController> &instructorsViewController();
  const std::shared_ptr<EDStudentRosterViewController> &studentRosterViewController();
  const std::shared_ptr<EDLicenseChooserViewController> &licenseViewController();
  const std::shared_ptr<EDEnrollmentSettingsViewController> &enrollmentSettingsViewController();
  const UIViewPtr &currentViewPresented() const { return m_currentViewPresented; }
  const EDProgressViewPtr &loadingView() const { return m_loadingView; }

  void didSelectRow(NSInteger row, NSInteger section);
  void save();
  void reloadData();
  void showLoadingView(bool show);
  void showPlainLoadingView();
  void configureLoadingViewWithProgressText(const QString &text);

  // The students of the state, by last name regardless of case; nil when none is in it.
  EDStudentList studentsEnrollmentType(const QString &state) const;
  bool isCourseFull() const;
  bool isCourseInstitutionAffiliated() const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // The shown pane and the cover take the pane's whole area.
  void viewWillLayoutSubviews() override;

private:
  UIViewPtr paneViewFor(NSInteger row, NSInteger section);
  void addCurrentSelectedViewToSubView(const UIViewPtr &view);

  EDStudentList m_students;
  mutable EDStudentRosterIndexPtr m_rosterIndex;
  LMRCoursePtr m_course;
  std::shared_ptr<EDCourseSettingsViewController> m_courseSettingsViewController;
  std::shared_ptr<EDCourseImageViewController> m_courseImageViewController;
  std::shared_ptr<EDInstructorsViewController> m_instructorsViewController;
  std::shared_ptr<EDStudentRosterViewController> m_studentRosterViewController;
  std::shared_ptr<EDLicenseChooserViewController> m_licenseViewController;
  std::shared_ptr<EDEnrollmentSettingsViewController> m_enrollmentSettingsViewController;
  UIViewPtr m_currentViewPresented;
  EDProgressViewPtr m_loadingView;
  bool m_isVisible = false;
};

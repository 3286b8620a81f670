#pragma once
// The Enrollment pane of the Admin tab: the session's course copied into its settings view,
// covered by a notice while the course has no image, and told by its host whether the course is
// full.

#include "Controllers/Teacher/Admin/EDEnrollmentSettingsView.h"
#include "Teacher/LMRCourse.h"

#include "UIKit/UIViewController.h"

class EDEnrollmentSettingsViewController : public UIViewController {
public:
  const LMRCoursePtr &course() const { return m_course; }
  bool isCourseFull() const { return m_isCourseFull; }
  // Stores, then reloads.
  void setIsCourseFull(bool full);

  // Made on first use.
  const EDEnrollmentSettingsViewPtr &enrollmentSettingsView();
  // Only while the course has no image.
  const EDCourseImageRequiredViewPtr &courseImageRequiredView() const { return m_courseImageRequiredView; }

  void reloadSettingsData();
  void checkCourseImage();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

private:
  LMRCoursePtr m_course;
  bool m_isCourseFull = false;
  EDEnrollmentSettingsViewPtr m_enrollmentSettingsView;
  EDCourseImageRequiredViewPtr m_courseImageRequiredView;
};

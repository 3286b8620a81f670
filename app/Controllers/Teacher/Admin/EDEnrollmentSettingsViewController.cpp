#include "Controllers/Teacher/Admin/EDEnrollmentSettingsViewController.h"

#include "Network/LMRQXSession.h"

#include "Foundation/NSNumber.h"

void EDEnrollmentSettingsViewController::setIsCourseFull(bool full) {
  m_isCourseFull = full;
  reloadSettingsData();
}

const EDEnrollmentSettingsViewPtr &EDEnrollmentSettingsViewController::enrollmentSettingsView() {
  if (!m_enrollmentSettingsView) {
    m_enrollmentSettingsView = EDEnrollmentSettingsView::make(CGRectZero);
    m_enrollmentSettingsView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_enrollmentSettingsView);
  }
  return m_enrollmentSettingsView;
}

void EDEnrollmentSettingsViewController::reloadSettingsData() {
  m_course = LMRQXSession::currentCourse();
  const auto &settings = enrollmentSettingsView();
  const bool allow = m_course && NSNumber::boolValue(m_course->allowNewStudents());
  const bool autoApprove = m_course && m_course->isAutoApproveOn();
  settings->setIsCourseEnrollmentOn(allow);
  settings->setIsAutoApproveOn(autoApprove);
  settings->courseEnrollmentSwitch()->setOnAnimated(allow, false);
  settings->autoApproveSwitch()->setOnAnimated(autoApprove, false);
  settings->setEnrollmentCode(m_course ? m_course->enrollmentCode() : QString());
  settings->setIsCourseFull(m_isCourseFull);
  settings->setContainsCourseImage(m_course && m_course->containsCourseImage());
  settings->setNeedsLayout();
}

void EDEnrollmentSettingsViewController::checkCourseImage() {
  m_course = LMRQXSession::currentCourse();
  if (m_course && m_course->containsCourseImage()) {
    if (m_courseImageRequiredView) m_courseImageRequiredView->removeFromSuperview();
    m_courseImageRequiredView.reset();
    return;
  }
  if (!m_courseImageRequiredView) {
    m_courseImageRequiredView = EDCourseImageRequiredView::make(CGRectZero);
    m_courseImageRequiredView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_courseImageRequiredView);
  }
  view()->bringSubviewToFront(m_courseImageRequiredView);
  m_courseImageRequiredView->setFrame(view()->bounds());
}

void EDEnrollmentSettingsViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  reloadSettingsData();
  checkCourseImage();
}

void EDEnrollmentSettingsViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  checkCourseImage();
  reloadSettingsData();
}

void EDEnrollmentSettingsViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  // The whole pane: its host may have moved the view before this first layout.
  enrollmentSettingsView()->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
  if (m_courseImageRequiredView) m_courseImageRequiredView->setFrame(b);
}

#include "Controllers/Teacher/Admin/EDTeacherAdminDetailViewController.h"

#include "Controllers/Teacher/Admin/EDTeacherAdminPageViewController.h"
#include "Controllers/Teacher/Materials/EDLicenseType.h"
#include "Network/LMRQXSession.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationController.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

bool EDTeacherAdminDetail_isSettings(const LMRCoursePtr &course, NSInteger section) {
  return section == 1 || (course && course->isPublicCourse());
}

} // namespace

// MARK: - Panes

const std::shared_ptr<EDCourseSettingsViewController> &EDTeacherAdminDetailViewController::courseSettingsViewController() {
  if (!m_courseSettingsViewController) {
    m_courseSettingsViewController = std::make_shared<EDCourseSettingsViewController>();
    m_courseSettingsViewController->setEdgesForExtendedLayout(UIRectEdgeNone);
  }
  return m_courseSettingsViewController;
}

const std::shared_ptr<EDCourseImageViewController> &EDTeacherAdminDetailViewController::courseImageViewController() {
  if (!m_courseImageViewController)
    m_courseImageViewController = std::make_shared<EDCourseImageViewController>(LMRQXSession::currentCourse());
  return m_courseImageViewController;
}

const std::shared_ptr<EDInstructorsViewController> &EDTeacherAdminDetailViewController::instructorsViewController() {
  if (!m_instructorsViewController) m_instructorsViewController = std::make_shared<EDInstructorsViewController>();
  return m_instructorsViewController;
}

const std::shared_ptr<EDStudentRosterViewController> &EDTeacherAdminDetailViewController::studentRosterViewController() {
  if (!m_studentRosterViewController) m_studentRosterViewController = std::make_shared<EDStudentRosterViewController>();
  return m_studentRosterViewController;
}

const std::shared_ptr<EDLicenseChooserViewController> &EDTeacherAdminDetailViewController::licenseViewController() {
  if (!m_licenseViewController) {
    m_licenseViewController = std::make_shared<EDLicenseChooserViewController>();
    m_licenseViewController->setIsCourseSettings(true);
    m_licenseViewController->setLicenses(EDLicenseType::getLicenses());
  }
  return m_licenseViewController;
}

const std::shared_ptr<EDEnrollmentSettingsViewController> &
EDTeacherAdminDetailViewController::enrollmentSettingsViewController() {
  if (!m_enrollmentSettingsViewController)
    m_enrollmentSettingsViewController = std::make_shared<EDEnrollmentSettingsViewController>();
  return m_enrollmentSettingsViewController;
}

void EDTeacherAdminDetailViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  m_course = LMRQXSession::currentCourse();
  view()->setBackgroundColor(UIColor::whiteColor());
  for (const UIViewControllerPtr &pane :
       {UIViewControllerPtr(courseSettingsViewController()), UIViewControllerPtr(courseImageViewController()),
        UIViewControllerPtr(instructorsViewController()),
        UIViewControllerPtr(licenseViewController()), UIViewControllerPtr(enrollmentSettingsViewController()),
        UIViewControllerPtr(studentRosterViewController())})
    addChildViewController(pane);
  licenseViewController()->reloadLicenseData();
}

void EDTeacherAdminDetailViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_isVisible = true;
}

void EDTeacherAdminDetailViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  courseSettingsViewController()->save();
  licenseViewController()->save();
  m_isVisible = false;
}

void EDTeacherAdminDetailViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect frame = CGRectIntegral(view()->bounds());
  if (m_currentViewPresented) m_currentViewPresented->setFrame(frame);
  if (m_loadingView) m_loadingView->setFrame(frame);
}

// MARK: - Showing a pane

UIViewPtr EDTeacherAdminDetailViewController::paneViewFor(NSInteger row, NSInteger section) {
  if (EDTeacherAdminDetail_isSettings(m_course, section)) {
    if (row == 0) {
      const auto &settings = courseSettingsViewController();
      settings->reloadCourseSettingsData();
      return settings->view();
    }
    if (row == 1) {
      // Installed by hand as well: it reads the course and asks for the image materials here.
      const auto &image = courseImageViewController();
      const UIViewPtr pane = image->view();
      image->reloadCourseSettingsData();
      image->viewWillAppear(false);
      return pane;
    }
    if (row == 2) return instructorsViewController()->view();
    if (row == 3) return licenseViewController()->view();
    return nullptr;
  }
  if (row >= 1 && row <= 3) return studentRosterViewController()->view();
  if (row == 0) {
    // Installed by hand, so it gets no appearance call: it reads the course here.
    const auto &enrollment = enrollmentSettingsViewController();
    enrollment->checkCourseImage();
    enrollment->reloadSettingsData();
    return enrollment->view();
  }
  return nullptr;
}

void EDTeacherAdminDetailViewController::didSelectRow(NSInteger row, NSInteger section) {
  const auto &settings = courseSettingsViewController();
  settings->resetViewControllers();
  if (const auto navigation = navigationController(); navigation && settings->isShowingGenericViewController()) {
    navigation->popToRootViewControllerAnimated(false);
    navigation->setNavigationBarHidden(true);
  }
  if (m_currentViewPresented) m_currentViewPresented->removeFromSuperview();
  m_currentViewPresented.reset();
  if (!EDTeacherAdminDetail_isSettings(m_course, section)) {
    const auto &roster = studentRosterViewController();
    const QString state = EDStudentRosterViewController::studentStateMap().value(QString::number(row));
    roster->setType(unsigned(std::max<NSInteger>(0, row)));
    roster->setTableViewDataSource(state.isEmpty() ? nullptr : studentsEnrollmentType(state));
    addCurrentSelectedViewToSubView(paneViewFor(row, section));
    roster->reloadRoster();
    return;
  }
  addCurrentSelectedViewToSubView(paneViewFor(row, section));
}

void EDTeacherAdminDetailViewController::addCurrentSelectedViewToSubView(const UIViewPtr &pane) {
  // A picker pushed over the pane goes with the page it belongs to.
  if (const auto navigation = navigationController(); navigation && navigation->topViewController().get() != this) {
    navigation->popToRootViewControllerAnimated(false);
    navigation->setNavigationBarHidden(true);
  }
  if (!pane) return;
  m_currentViewPresented = pane;
  pane->setFrame(CGRectIntegral(view()->bounds()));
  pane->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(pane);
  view()->setNeedsLayout();
  if (m_loadingView) view()->bringSubviewToFront(m_loadingView);
}

// MARK: - The roster

EDStudentList EDTeacherAdminDetailViewController::studentsEnrollmentType(const QString &state) const {
  if (!m_students) return nullptr;
  const auto &index = rosterIndex();
  index->update(m_students);
  return index->studentsInState(state);
}

const EDStudentRosterIndexPtr &EDTeacherAdminDetailViewController::rosterIndex() const {
  if (!m_rosterIndex) m_rosterIndex = std::make_shared<EDStudentRosterIndex>();
  return m_rosterIndex;
}

bool EDTeacherAdminDetailViewController::isCourseInstitutionAffiliated() const {
  return EDTeacherAdminPageViewController::isAffiliated(m_course);
}

bool EDTeacherAdminDetailViewController::isCourseFull() const {
  if (EDTeacherAdminPageViewController::isAffiliated(m_course) || !m_students) return false;
  const auto &index = rosterIndex();
  index->update(m_students);
  return index->count(QStringLiteral("ENROLLED")) == EDTeacherAdminPageViewController::kFullCourseEnrolment;
}

void EDTeacherAdminDetailViewController::setStudents(const EDStudentList &students) {
  m_students = students;
  const auto &roster = studentRosterViewController();
  roster->setAllStudents(students);
  roster->setTableViewDataSource(students);
  roster->reloadRoster();
  const bool full = isCourseFull();
  roster->setIsCourseFull(full);
  enrollmentSettingsViewController()->setIsCourseFull(full);
  enrollmentSettingsViewController()->reloadSettingsData();
}

// MARK: - Saving and reloading

void EDTeacherAdminDetailViewController::save() {
  if (!m_isVisible) return;
  courseSettingsViewController()->save();
  licenseViewController()->save();
}

void EDTeacherAdminDetailViewController::reloadData() {
  m_course = LMRQXSession::currentCourse();
  if (!m_isVisible) return;
  courseSettingsViewController()->reloadCourseSettingsData();
  licenseViewController()->reloadLicenseData();
  if (m_courseImageViewController && m_courseImageViewController->isViewLoaded())
    m_courseImageViewController->reloadCourseSettingsData();
}

// MARK: - The loading cover

void EDTeacherAdminDetailViewController::configureLoadingViewWithProgressText(const QString &text) {
  m_loadingView = EDProgressView::viewWithFrameProgressText(view()->bounds(), text);
  m_loadingView->setBackgroundColor(UIColor::colorWithWhite(1, kLoadingAlpha));
  m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void EDTeacherAdminDetailViewController::showLoadingView(bool show) {
  if (show) {
    studentRosterViewController()->setHideMessage(true);
    if (!m_loadingView) configureLoadingViewWithProgressText(NSLocalizedString(QStringLiteral("Loading settings...")));
    view()->addSubview(m_loadingView);
    return;
  }
  if (m_loadingView) m_loadingView->removeFromSuperview();
  m_loadingView.reset();
  studentRosterViewController()->setHideMessage(false);
}

void EDTeacherAdminDetailViewController::showPlainLoadingView() {
  if (m_loadingView) m_loadingView->removeFromSuperview();
  configureLoadingViewWithProgressText({});
  view()->addSubview(m_loadingView);
}

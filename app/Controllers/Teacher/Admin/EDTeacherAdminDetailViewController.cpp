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

// The name with each character case-folded alone, as a case-insensitive comparison folds it.
QString EDTeacherAdminDetail_folded(const QString &name) {
  QString out(name.size(), Qt::Uninitialized);
  QChar *to = out.data();
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
      const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name.at(i + 1)));
      *to++ = QChar::highSurrogate(folded);
      *to++ = QChar::lowSurrogate(folded);
      ++i;
    } else {
      *to++ = QChar(char16_t(QChar::toCaseFolded(char32_t(c.unicode()))));
    }
  }
  return out;
}

// As `a.compare(b, Qt::CaseInsensitive)` over the folded forms; where they first differ at a
// surrogate, code point order may not be code unit order and the plain comparison decides.
int EDTeacherAdminDetail_compareFolded(const QString &foldedA, const QString &foldedB, const QString &a,
                                       const QString &b) {
  const qsizetype n = std::min(foldedA.size(), foldedB.size());
  const QChar *x = foldedA.constData(), *y = foldedB.constData();
  qsizetype i = 0;
  while (i < n && x[i] == y[i])
    ++i;
  if (i == n) return foldedA.size() < foldedB.size() ? -1 : foldedA.size() > foldedB.size() ? 1 : 0;
  if (x[i].isSurrogate() || y[i].isSurrogate() || (i > 0 && x[i - 1].isHighSurrogate()))
    return a.compare(b, Qt::CaseInsensitive);
  return x[i].unicode() < y[i].unicode() ? -1 : 1;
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
  // Each last name read once: a student's members are looked up by name, too dear for every
  // comparison of a roster of thousands.
  // Sorted as small indices over the keys, rather than moving names and students about.
  std::vector<QString> names;
  std::vector<const LMRStudentPtr *> students;
  for (const auto &student : *m_students)
    if (student && student->enrollmentState() == state) {
      names.push_back(student->lastName());
      students.push_back(&student);
    }
  if (names.empty()) return nullptr;
  // Each name folded once, not again at every comparison.
  std::vector<QString> folded;
  folded.reserve(names.size());
  for (const QString &name : names)
    folded.push_back(EDTeacherAdminDetail_folded(name));
  std::vector<std::uint32_t> order(names.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&names, &folded](std::uint32_t a, std::uint32_t b) {
    return EDTeacherAdminDetail_compareFolded(folded[a], folded[b], names[a], names[b]) < 0;
  });
  auto matching = std::make_shared<std::vector<LMRStudentPtr>>();
  matching->reserve(order.size());
  for (const std::uint32_t i : order)
    matching->push_back(*students[i]);
  return matching;
}

bool EDTeacherAdminDetailViewController::isCourseInstitutionAffiliated() const {
  return EDTeacherAdminPageViewController::isAffiliated(m_course);
}

bool EDTeacherAdminDetailViewController::isCourseFull() const {
  return EDTeacherAdminPageViewController::isCourseFull(m_course, m_students);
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

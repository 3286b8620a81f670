#include "Controllers/Teacher/Admin/EDTeacherAdminPageViewController.h"

#include "Controllers/Teacher/Admin/EDTeacherTableSectionHeaderView.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRInstitution.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNumber.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "Views/UIColor+QVAdditions.h"

namespace {

const QString EDTeacherAdminPage_studentKeys[] = {QStringLiteral("Enrollment"), QStringLiteral("New Requests"),
                                                  QStringLiteral("Enrolled Students"), QStringLiteral("Blocked Students")};
const QString EDTeacherAdminPage_settingsKeys[] = {QStringLiteral("Course Settings"), QStringLiteral("Course Image"),
                                                   QStringLiteral("Instructors"), QStringLiteral("Licensing")};
constexpr NSInteger EDTeacherAdminPage_rows = 4;

} // namespace

EDTeacherAdminPageViewController::EDTeacherAdminPageViewController() : UITableViewController(UITableViewStylePlain) {
  // The tab keeps the selection; the table must not drop it when it comes back.
  setClearsSelectionOnViewWillAppear(false);
}

// MARK: - Shared rules

bool EDTeacherAdminPageViewController::isAffiliated(const LMRCoursePtr &course) {
  const auto institution = course ? course->institution() : nullptr;
  return institution && NSNumber::boolValue(institution->isAffiliated());
}

// MARK: - Counts and words

void EDTeacherAdminPageViewController::setStudents(const EDStudentList &students) {
  m_students = students;
  rosterIndex()->update(students);
}

const EDStudentRosterIndexPtr &EDTeacherAdminPageViewController::rosterIndex() {
  if (!m_rosterIndex) m_rosterIndex = std::make_shared<EDStudentRosterIndex>();
  return m_rosterIndex;
}

NSUInteger EDTeacherAdminPageViewController::countForStudentsEnrollmentType(const QString &state) const {
  return m_rosterIndex ? m_rosterIndex->count(state) : 0;
}

QString EDTeacherAdminPageViewController::enrollCountForRow(NSInteger row) const {
  const QString state = EDStudentRosterViewController::studentStateMap().value(QString::number(row));
  return QVLocalizedStringFromInteger(NSInteger(countForStudentsEnrollmentType(state)));
}

bool EDTeacherAdminPageViewController::isCourseInstitutionAffiliated() const { return isAffiliated(m_course); }

bool EDTeacherAdminPageViewController::isCourseFull() const {
  return !isAffiliated(m_course) && countForStudentsEnrollmentType(QStringLiteral("ENROLLED")) == kFullCourseEnrolment;
}

QString EDTeacherAdminPageViewController::onOffStateString() const {
  // Without an image no one can join, whatever the switches say.
  QString key = QStringLiteral("Off");
  if (m_course && m_course->containsCourseImage()) {
    if (isCourseFull())
      key = QStringLiteral("Full");
    else if (NSNumber::boolValue(m_course->allowNewStudents()))
      key = m_course->isAutoApproveOn() ? QStringLiteral("Auto") : QStringLiteral("On");
  }
  return NSLocalizedString(key);
}

QString EDTeacherAdminPageViewController::localizedTitleForSection(NSInteger section) const {
  return NSLocalizedString(isSettingsSection(section) ? QStringLiteral("Settings") : QStringLiteral("Students"));
}

QString EDTeacherAdminPageViewController::localizedCellTitleForSection(NSInteger section, NSInteger row) const {
  if (row < 0 || row >= EDTeacherAdminPage_rows) return {};
  const QString &key =
      isSettingsSection(section) ? EDTeacherAdminPage_settingsKeys[row] : EDTeacherAdminPage_studentKeys[row];
  return NSLocalizedString(key);
}

void EDTeacherAdminPageViewController::layoutCell(const EDAdminNavigationCellPtr &cell, NSInteger section,
                                                  const NSIndexPath &indexPath) const {
  cell->cellTitle()->setText(localizedCellTitleForSection(section, indexPath.row()));
  cell->setIsCourseFull(isCourseFull());
  if (!isSettingsSection(section) && indexPath.row() == 0) {
    cell->setShowOnOffLabel(true);
    cell->setShowCounts(false);
    cell->onOffLabel()->setText(onOffStateString());
  } else if (!isSettingsSection(section)) {
    cell->setShowCounts(true);
    cell->setShowOnOffLabel(false);
    cell->countLabel()->setText(enrollCountForRow(indexPath.row()));
  } else {
    cell->setShowOnOffLabel(false);
    cell->setShowCounts(false);
  }
}

// MARK: - Selection

void EDTeacherAdminPageViewController::setSelectedIndexPath(const std::optional<NSIndexPath> &indexPath) {
  m_selectedIndexPath = indexPath;
  updateSelection();
}

void EDTeacherAdminPageViewController::updateSelection() {
  tableView()->selectRowAtIndexPathAnimatedScrollPosition(m_selectedIndexPath, false, UITableViewScrollPositionNone);
}

void EDTeacherAdminPageViewController::reloadAdminPage() {
  m_course = LMRQXSession::currentCourse();
  tableView()->reloadData();
}

// MARK: - The view

void EDTeacherAdminPageViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  m_course = LMRQXSession::currentCourse();
  const auto table = tableView();
  table->registerClassForCellReuseIdentifier<EDAdminNavigationCell>(kEDAdminNavigationCellIdentifier);
  table->setSeparatorColor(UIColor::colorWithWhite(200.0 / 255.0, 1));
  table->setTableFooterView(std::make_shared<UIView>(CGRectZero));
}

void EDTeacherAdminPageViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  updateSelection();
}

// MARK: - The table

NSInteger EDTeacherAdminPageViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return isPublic() ? 1 : 2;
}

NSInteger EDTeacherAdminPageViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return EDTeacherAdminPage_rows;
}

std::optional<CGFloat> EDTeacherAdminPageViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return isPublic() ? 0 : kHeaderHeight;
}

UIViewPtr EDTeacherAdminPageViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  if (section < 0 || section >= NSInteger(m_headers.size())) return nullptr;
  // A section's header of the same width is handed out again: its title is drawn already.
  const CGRect frame = CGRectMake(0, 0, tableView->bounds().size.width, kHeaderHeight);
  EDTeacherTableSectionHeaderViewPtr &header = m_headers[std::size_t(section)];
  if (!header || header->frame().size != frame.size) header = std::make_shared<EDTeacherTableSectionHeaderView>(frame);
  header->setBackgroundColor(QV::colorWithHexValue(0xF1F1F1));
  header->sectionTitle()->setText(localizedTitleForSection(section));
  header->sectionTitle()->setFont(UIFont::systemFontOfSize(14));
  if (section == 1) header->setHideTopBorder(true);
  return header;
}

UITableViewCellPtr EDTeacherAdminPageViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                           const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDAdminNavigationCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDAdminNavigationCellIdentifier, indexPath));
  cell->setTitleIndent(kTitleIndent);
  layoutCell(cell, indexPath.section(), indexPath);
  return cell;
}

void EDTeacherAdminPageViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  m_selectedIndexPath = indexPath;
  if (const auto d = delegate()) d->didSelectRowAtIndex(indexPath);
}

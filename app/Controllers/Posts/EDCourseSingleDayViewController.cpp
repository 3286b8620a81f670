#include "EDCourseSingleDayViewController.h"

#include "Controllers/Posts/EDAssignmentCellData.h"
#include "Controllers/Posts/EDAssignmentExpansion.h"
#include "Controllers/Posts/EDCoreDataSingleDayTableDataController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDSingleDayTeacherTableDataController.h"

#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"
#include "Shell/Views/EDLabel.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"

#include "Foundation/NSLocalizedString.h"

namespace {
constexpr CGFloat EDCourseSingleDay_headerHeight = 26;
} // namespace

EDCourseSingleDayViewControllerPtr EDCourseSingleDayViewController::make(bool teacherMode) {
  return QVViewController::make<EDCourseSingleDayViewController>(teacherMode);
}

EDCourseSingleDayViewController::EDCourseSingleDayViewController(Token token, bool teacherMode)
    : EDTableViewController(token), m_teacherMode(teacherMode) {
  setHidesLastSeparatorInSection(true);
  setCellClass<EDPostCell>();
}

EDCourseSingleDayViewController::~EDCourseSingleDayViewController() {
  if (!isViewLoaded()) return;
  const auto table = tableView();
  table->setDelegate({});
  table->setDataSource({});
}

std::shared_ptr<EDCourseSingleDayViewController> EDCourseSingleDayViewController::selfPtr() {
  return std::static_pointer_cast<EDCourseSingleDayViewController>(shared_from_this());
}

void EDCourseSingleDayViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  setFooterView(nullptr);
  const auto table = tableView();
  table->setBackgroundView(nullptr);
  table->setFrame(CGRectInset(table->UIView::frame(), 1, 1));
  createSingleDayTableDataController();
}

void EDCourseSingleDayViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  const auto table = tableView();
  if (const auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPathAnimated(*selected, animated);
  reloadData();
}

void EDCourseSingleDayViewController::createSingleDayTableDataController() {
  const std::weak_ptr<EDSingleDayTableDataControllerDelegate> owner = selfPtr();
  if (m_teacherMode)
    m_dataController = std::make_shared<EDSingleDayTeacherTableDataController>(owner);
  else
    m_dataController = std::make_shared<EDCoreDataSingleDayTableDataController>(owner);
  m_dataController->setCourseID(courseID());
  m_dataController->setFilterDate(m_filterDate);
}

void EDCourseSingleDayViewController::setCourse(const std::shared_ptr<EDCourseDataSource> &course) {
  if (course == m_course) return;
  m_course = course;
  if (m_dataController) m_dataController->setCourseID(courseID());
}

void EDCourseSingleDayViewController::setFilterDate(const std::optional<NSDate> &date) {
  if (date == m_filterDate) return;
  m_filterDate = date;
  if (m_dataController) m_dataController->setFilterDate(date);
  reloadData();
}

void EDCourseSingleDayViewController::reloadData() {
  if (!isViewLoaded() || !m_dataController) return;
  m_dataController->reloadData();
  tableView()->reloadData();
}

EDCourseSingleDayViewController::SectionType
EDCourseSingleDayViewController::sectionTypeForSectionIndex(NSUInteger section) const {
  const bool posts = m_dataController && m_dataController->numberOfPosts() > 0;
  const bool assignments = m_dataController && m_dataController->numberOfAssignments() > 0;
  if (section == 0) return !posts && assignments ? AssignmentsSection : PostsSection;
  if (section == 1 && posts && assignments) return AssignmentsSection;
  return PostsSection;
}

// Table.

NSInteger EDCourseSingleDayViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  if (!m_dataController) return 0;
  return NSInteger(m_dataController->numberOfPosts() > 0) + NSInteger(m_dataController->numberOfAssignments() > 0);
}

NSInteger EDCourseSingleDayViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  if (!m_dataController) return 0;
  return NSInteger(sectionTypeForSectionIndex(NSUInteger(section)) == AssignmentsSection
                       ? m_dataController->numberOfAssignments()
                       : m_dataController->numberOfPosts());
}

EDTableCellClass EDCourseSingleDayViewController::cellClassForRowAtIndexPath(const UITableViewPtr &,
                                                                             const NSIndexPath &indexPath) {
  return sectionTypeForSectionIndex(NSUInteger(indexPath.section())) == AssignmentsSection
             ? EDTableCellClass::of<EDAssignmentDetailedCell>()
             : EDTableCellClass::of<EDPostCell>();
}

UITableViewCellPtr EDCourseSingleDayViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &indexPath) {
  const auto cell = dequeueCellForRowAtIndexPath(tableView, indexPath);
  const auto row = NSUInteger(indexPath.row());
  if (sectionTypeForSectionIndex(NSUInteger(indexPath.section())) == AssignmentsSection)
    configureAssignmentCell(cell, indexPath, m_dataController->assignmentForRow(row));
  else
    configurePostCell(cell, indexPath, m_dataController->postForRow(row));
  return cell;
}

CGFloat EDCourseSingleDayViewController::heightForAssignment(const EDAssignmentDataSourcePtr &assignment,
                                                             CGFloat width) const {
  return EDAssignmentWidget::heightWithBoundingWidth(width, assignment,
                                                     EDAssignmentExpansion::isExpanded(courseID(), assignment), true,
                                                     QVDeviceIsPadIdiom(), false);
}

CGFloat EDCourseSingleDayViewController::heightForPost(const EDPostDataSourcePtr &post, CGFloat width) const {
  return EDCoursePostsViewController::heightForPostRow(post, width, true, courseID());
}

std::optional<CGFloat> EDCourseSingleDayViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                const NSIndexPath &indexPath) {
  const CGFloat width = tableView->bounds().size.width;
  const auto row = NSUInteger(indexPath.row());
  if (sectionTypeForSectionIndex(NSUInteger(indexPath.section())) == AssignmentsSection)
    return heightForAssignment(m_dataController->assignmentForRow(row), width);
  return heightForPost(m_dataController->postForRow(row), width);
}

std::optional<CGFloat> EDCourseSingleDayViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return EDCourseSingleDay_headerHeight;
}

UIViewPtr EDCourseSingleDayViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  const bool pad = QVDeviceIsPadIdiom();
  auto header = EDTableSectionHeaderView::make(
      CGRectMake(0, 0, tableView->bounds().size.width, EDCourseSingleDay_headerHeight));
  header->setXOffset(pad ? 30 : 41);
  header->setRightPadding(pad ? 16 : 10);
  if (m_filterDate) {
    const QString format = sectionTypeForSectionIndex(NSUInteger(section)) == AssignmentsSection
                               ? NSLocalizedString(QStringLiteral("DUE %@"))
                               : NSLocalizedString(QStringLiteral("POSTED %@"));
    header->label()->setText(QString(format).replace(QStringLiteral("%@"), QV::shortDateStringFromDate(*m_filterDate)));
  }
  return header;
}

void EDCourseSingleDayViewController::configurePostCell(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                                        const EDPostDataSourcePtr &post) {
  const bool last = indexPath.row() + 1 == NSInteger(m_dataController->numberOfPosts());
  EDCoursePostsViewController::configurePostRow(cell, post, true, courseID(),
                                                std::static_pointer_cast<EDAssignmentWidgetDelegate>(selfPtr()), last);
}

void EDCourseSingleDayViewController::configureAssignmentCell(const UITableViewCellPtr &cell,
                                                              const NSIndexPath &indexPath,
                                                              const EDAssignmentDataSourcePtr &assignment) {
  const auto row = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(cell);
  if (!row || !assignment) return;
  const bool first = indexPath.row() == 0;
  const auto &widget = row->assignmentView();
  widget->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
  // The chevron to the post, as the row heights count it.
  widget->setHasAccessoryView(QVDeviceIsPadIdiom());
  widget->setExpanded(EDAssignmentExpansion::isExpanded(courseID(), assignment));
  row->setDelegate(std::static_pointer_cast<EDAssignmentDetailedCellDelegate>(selfPtr()));
  row->setContentInsets(UIEdgeInsetsMake(first ? 5 : 0, 40, 5, 40));
  if (first) widget->setShouldShowTopBorder(false);
  row->setHideCustomSeparator(indexPath.row() + 1 == NSInteger(m_dataController->numberOfAssignments()));
  row->setNeedsLayout();
}

void EDCourseSingleDayViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                              const NSIndexPath &indexPath) {
  if (sectionTypeForSectionIndex(NSUInteger(indexPath.section())) != PostsSection) return;
  EDTableViewController::didSelectRowAtIndexPath(tableView, indexPath);
  const auto post = m_dataController->postForRow(NSUInteger(indexPath.row()));
  if (!post) return;
  if (!post->isRead()) {
    post->setRead(true);
    post->saveChanges();
  }
  if (const auto delegate = postDelegate())
    delegate->courseSingleDayViewControllerDidSelectPost(
        this, post, EDCoursePostsViewController::rowRectInRootView(tableView, indexPath));
}

// Assignments.

void EDCourseSingleDayViewController::widgetAccessoryWasTappedForCell(EDAssignmentDetailedCell *cell) {
  const auto assignment = cell->assignmentView()->assignment();
  const auto delegate = postDelegate();
  if (delegate && assignment)
    delegate->courseSingleDayViewControllerDidSelectPost(this, assignment->postDataSource(), CGRectZero);
}

void EDCourseSingleDayViewController::widgetWasTappedForCell(EDAssignmentDetailedCell *cell) {
  widgetWasTapped(cell->assignmentView().get());
}

void EDCourseSingleDayViewController::widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *cell) {
  widgetCheckboxWasTapped(cell->assignmentView().get());
}

void EDCourseSingleDayViewController::widgetWasTapped(EDAssignmentWidget *widget) {
  EDAssignmentExpansion::toggle(widget, courseID());
  const auto table = tableView();
  EDAssignmentExpansion::animateRowHeights(table, widget, [widget, table] {
    const auto parent = widget->superview();
    return parent ? parent->convertRectToView(widget->frame(), table) : CGRectZero;
  });
}

void EDCourseSingleDayViewController::widgetCheckboxWasTapped(EDAssignmentWidget *widget) {
  const auto assignment = widget->assignment();
  const bool ticked = widget->checkButton()->isSelected();
  if (!assignment || ticked == assignment->isCompleted()) return;
  assignment->setCompleted(ticked);
  // Saved at once, as in the course's other lists.
  assignment->saveChanges();
}

#include "EDCourseAssignmentsViewController.h"

#include "Controllers/Posts/EDAssignmentExpansion.h"
#include "Controllers/Posts/EDCoreDataAssignmentsTableDataController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDTeacherAssignmentsTableDataController.h"

#include "Shell/Tables/EDTableView.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/Views/EDLabel.h"

#include "Device/QVDevice.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

EDCourseAssignmentsViewControllerPtr EDCourseAssignmentsViewController::make(bool teacherMode) {
  return QVViewController::make<EDCourseAssignmentsViewController>(teacherMode);
}

EDCourseAssignmentsViewController::EDCourseAssignmentsViewController(Token token, bool teacherMode)
    : EDTableViewController(token), m_teacherMode(teacherMode) {
  setCellClass<EDAssignmentDetailedCell>();
}

std::shared_ptr<EDCourseAssignmentsViewController> EDCourseAssignmentsViewController::selfPtr() {
  return std::static_pointer_cast<EDCourseAssignmentsViewController>(shared_from_this());
}

void EDCourseAssignmentsViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  setFooterView(nullptr);
  const auto table = tableView();
  // The rows draw their own lines.
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  createAssignmentsTableDataController();
}

void EDCourseAssignmentsViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  reloadData();
}

void EDCourseAssignmentsViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  EDTableViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  clearCachedHeights();
}

void EDCourseAssignmentsViewController::createAssignmentsTableDataController() {
  const std::weak_ptr<EDAssignmentsTableDataControllerDelegate> owner = selfPtr();
  if (m_teacherMode)
    m_dataController = std::make_shared<EDTeacherAssignmentsTableDataController>(owner);
  else
    m_dataController = std::make_shared<EDCoreDataAssignmentsTableDataController>(owner);
  m_dataController->setCourseID(courseID());
  m_dataController->setOrdering(m_sectionHeaderType == 1 ? 0 : 1);
  m_dataController->setFilterTopicID(m_topicID);
}

// Setters.

void EDCourseAssignmentsViewController::setCourse(const std::shared_ptr<EDCourseDataSource> &course) {
  if (course == m_course) return;
  m_course = course;
  if (m_dataController) m_dataController->setCourseID(courseID());
  if (course && !course->isInSession()) setSectionHeaderType(1);
}

void EDCourseAssignmentsViewController::setTopicID(const QString &topicID) {
  if (topicID == m_topicID && topicID.isNull() == m_topicID.isNull()) return;
  m_topicID = topicID;
  if (m_dataController) m_dataController->setFilterTopicID(topicID);
  reloadData();
  if (isViewLoaded() && tableView()->numberOfSections() > 0 && tableView()->numberOfRowsInSection(0) > 0)
    tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, 0),
                                                                UITableViewScrollPositionTop, false);
}

void EDCourseAssignmentsViewController::setSectionHeaderType(NSInteger type) {
  if (type == m_sectionHeaderType) return;
  m_sectionHeaderType = type;
  if (m_dataController) m_dataController->setOrdering(type == 0 ? 1 : 0);
  reloadData();
}

// Reloading.

void EDCourseAssignmentsViewController::reloadData() {
  if (!isViewLoaded() || !m_dataController) return;
  m_dataController->reloadData();
  const auto table = tableView();
  table->reloadData();
  const bool phone = QVDeviceIsPhoneIdiom();
  auto label = std::make_shared<EDLabel>(table->bounds());
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  label->setEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
  label->setFont(phone ? UIFont::boldSystemFontOfSize(14) : UIFont::systemFontOfSize(17));
  label->setTextColor(EDThemeNotebook::sharedTheme()->postAssignmentTitleColor());
  label->setNumberOfLines(0);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setBackgroundColor(UIColor::whiteColor());
  label->setText(NSLocalizedString(m_topicID.isEmpty() ? QStringLiteral("No_Assignments_in_Course")
                                                       : QStringLiteral("No_Assignments_in_Topic")));
  table->setEmptyContentView(label);
  scrollToLatestIncompleteAssignment();
}

void EDCourseAssignmentsViewController::scrollToLatestIncompleteAssignment() {
  if (m_scrolledToIncomplete || !isViewLoaded()) return;
  const auto table = tableView();
  for (NSInteger s = 0; s < table->numberOfSections(); ++s)
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
      const NSIndexPath path = NSIndexPath::indexPathForRow(r, s);
      const auto assignment = m_dataController->assignmentForIndexPath(path);
      if (!assignment || assignment->isCompleted()) continue;
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
      m_scrolledToIncomplete = true;
      return;
    }
}

void EDCourseAssignmentsViewController::clearCachedHeights() {
  if (!isViewLoaded()) return;
  for (const auto &cell : tableView()->visibleCells())
    if (const auto row = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(cell)) row->assignmentView()->clearCachedHeight();
}

// Table.

NSInteger EDCourseAssignmentsViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return m_dataController ? NSInteger(m_dataController->numberOfSections()) : 0;
}

NSInteger EDCourseAssignmentsViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return m_dataController ? NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(section))) : 0;
}

std::optional<CGFloat> EDCourseAssignmentsViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return 26;
}

std::optional<CGFloat> EDCourseAssignmentsViewController::heightForFooterInSection(const UITableViewPtr &, NSInteger) {
  return 0;
}

UIViewPtr EDCourseAssignmentsViewController::viewForHeaderInSection(const UITableViewPtr &tableView,
                                                                    NSInteger section) {
  const auto first = m_dataController->assignmentForIndexPath(NSIndexPath::indexPathForRow(0, section));
  QString title;
  if (first) {
    if (m_sectionHeaderType == 1) {
      // The topic's name as stored: "Announcements" is the posts list's word.
      const auto post = first->postDataSource();
      title = post ? post->rootTopicName() : QString();
    } else {
      title = first->dueWeekStringWithDateFormatterStyle(NSDateFormatterLongStyle);
    }
  }
  return EDCoursePostsViewController::sectionHeaderViewWithTitle(tableView->bounds().size.width, title);
}

std::optional<CGFloat> EDCourseAssignmentsViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                  const NSIndexPath &indexPath) {
  const auto assignment = m_dataController->assignmentForIndexPath(indexPath);
  return EDAssignmentWidget::heightWithBoundingWidth(tableView->bounds().size.width, assignment,
                                                     EDAssignmentExpansion::isExpanded(courseID(), assignment), true,
                                                     QVDeviceIsPadIdiom(), false);
}

UITableViewCellPtr EDCourseAssignmentsViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  const auto cell = dequeueCellForRowAtIndexPath(tableView, indexPath);
  configureCell(cell, indexPath, m_dataController->assignmentForIndexPath(indexPath));
  return cell;
}

void EDCourseAssignmentsViewController::configureCell(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                                      const EDAssignmentDataSourcePtr &assignment) {
  const auto row = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(cell);
  if (!row || !assignment) return;
  row->setDelegate(std::static_pointer_cast<EDAssignmentDetailedCellDelegate>(selfPtr()));
  const auto &widget = row->assignmentView();
  widget->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
  row->setCustomSeparatorLeftMargin(QVDeviceIsPhoneIdiom() ? 41 : 30);
  widget->setHasAccessoryView(true);
  widget->setExpanded(EDAssignmentExpansion::isExpanded(courseID(), assignment));
  widget->setShouldShowTopBorder(false);
  row->setHideCustomSeparator(indexPath.row() + 1 ==
                              NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(indexPath.section()))));
  row->setNeedsLayout();
}

// Rows.

void EDCourseAssignmentsViewController::widgetAccessoryWasTappedForCell(EDAssignmentDetailedCell *cell) {
  const auto assignment = cell->assignmentView()->assignment();
  const auto delegate = postDelegate();
  if (delegate && assignment)
    delegate->courseAssignmentsViewControllerDidSelectPost(this, assignment->postDataSource(), CGRectZero);
}

void EDCourseAssignmentsViewController::widgetWasTappedForCell(EDAssignmentDetailedCell *cell) {
  const auto &widget = cell->assignmentView();
  EDAssignmentExpansion::toggle(widget.get(), courseID());
  const auto table = tableView();
  const auto strongCell = std::static_pointer_cast<UITableViewCell>(cell->shared_from_this());
  EDAssignmentExpansion::animateRowHeights(table, widget.get(), [table, strongCell] {
    const auto path = table->indexPathForCell(strongCell);
    return path ? table->rectForRowAtIndexPath(*path) : CGRectZero;
  });
}

void EDCourseAssignmentsViewController::widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *cell) {
  cell->assignmentView()->saveCheckButtonState();
}

// Data controller changes.

void EDCourseAssignmentsViewController::assignmentsDataControllerWillChangeData(EDAssignmentsTableDataController *) {
  if (isViewLoaded()) tableView()->beginUpdates();
}

void EDCourseAssignmentsViewController::insertedAssignment(EDAssignmentsTableDataController *,
                                                           const EDAssignmentDataSourcePtr &, const NSIndexPath &path) {
  if (isViewLoaded()) tableView()->insertRowsAtIndexPathsWithRowAnimation({path}, UITableViewRowAnimationFade);
}

void EDCourseAssignmentsViewController::deletedAssignment(EDAssignmentsTableDataController *,
                                                          const EDAssignmentDataSourcePtr &, const NSIndexPath &path) {
  if (isViewLoaded()) tableView()->deleteRowsAtIndexPathsWithRowAnimation({path}, UITableViewRowAnimationLeft);
}

void EDCourseAssignmentsViewController::updatedAssignment(EDAssignmentsTableDataController *,
                                                          const EDAssignmentDataSourcePtr &assignment,
                                                          const NSIndexPath &path) {
  if (!isViewLoaded() || !assignment) return;
  if (const auto cell = tableView()->cellForRowAtIndexPath(path)) configureCell(cell, path, assignment);
}

void EDCourseAssignmentsViewController::movedAssignment(EDAssignmentsTableDataController *,
                                                        const EDAssignmentDataSourcePtr &, const NSIndexPath &from,
                                                        const NSIndexPath &to) {
  if (!isViewLoaded()) return;
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({from}, UITableViewRowAnimationFade);
  tableView()->insertRowsAtIndexPathsWithRowAnimation({to}, UITableViewRowAnimationFade);
}

void EDCourseAssignmentsViewController::insertedSectionAtIndex(EDAssignmentsTableDataController *, NSUInteger index) {
  if (isViewLoaded()) tableView()->insertSectionsWithRowAnimation({NSInteger(index)}, UITableViewRowAnimationNone);
}

void EDCourseAssignmentsViewController::deletedSectionAtIndex(EDAssignmentsTableDataController *, NSUInteger index) {
  if (isViewLoaded()) tableView()->deleteSectionsWithRowAnimation({NSInteger(index)}, UITableViewRowAnimationNone);
}

void EDCourseAssignmentsViewController::assignmentsDataControllerDidChangeData(EDAssignmentsTableDataController *) {
  if (isViewLoaded()) tableView()->endUpdates();
}

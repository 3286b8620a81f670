#include "Controllers/Posts/EDCoreDataSingleDayTableDataController.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Model/EDAssignment.h"
#include "Model/EDPost.h"

#include "CoreData/NSFetchRequest.h"

void EDCoreDataSingleDayTableDataController::setCourseID(const QString &courseID) {
  EDSingleDayTableDataController::setCourseID(courseID);
  updateFetchPredicates();
}

void EDCoreDataSingleDayTableDataController::setFilterDate(const std::optional<NSDate> &date) {
  EDSingleDayTableDataController::setFilterDate(date);
  updateFetchPredicates();
}

void EDCoreDataSingleDayTableDataController::updateFetchPredicates() {
  updatePostsFetchPredicate();
  updateAssignmentsFetchPredicate();
}

void EDCoreDataSingleDayTableDataController::updatePostsFetchPredicate() {
  if (const auto controller = postsFetchedResultsController())
    controller->fetchRequest()->setPredicate(postsFetchPredicate());
}

void EDCoreDataSingleDayTableDataController::updateAssignmentsFetchPredicate() {
  if (const auto controller = assignmentsFetchedResultsController())
    controller->fetchRequest()->setPredicate(assignmentsFetchPredicate());
}

NSFetchedResultsControllerPtr EDCoreDataSingleDayTableDataController::postsFetchedResultsController() {
  return m_posts.controllerFor(
      {EDPost::entityName, std::nullopt, postsFetchPredicate(), postsFetchSortDescriptors(), {}}, weak_from_this());
}

NSFetchedResultsControllerPtr EDCoreDataSingleDayTableDataController::assignmentsFetchedResultsController() {
  return m_assignments.controllerFor(
      {EDAssignment::entityName, std::nullopt, assignmentsFetchPredicate(), assignmentsFetchSortDescriptors(), {}},
      weak_from_this());
}

std::optional<std::pair<NSDate, NSDate>> EDCoreDataSingleDayTableDataController::dayBounds() const {
  if (!filterDate()) return std::nullopt;
  const NSDate start = QV::dateForBeginningOfDay(*filterDate());
  // The next day's start, not the day's last second: an instant after 23:59:59 still belongs to
  // the day, and a day of a clock change has its own length.
  return std::make_pair(start, QV::dateForBeginningOfDay(QV::dateWithDeltaDays(start, 1)));
}

NSPredicatePtr EDCoreDataSingleDayTableDataController::postsFetchPredicate() const {
  std::vector<NSPredicatePtr> conditions;
  if (!courseID().isEmpty())
    conditions.push_back(NSPredicate::predicateWithFormat("course.courseID == %@", courseID()));
  if (const auto day = dayBounds())
    conditions.push_back(
        NSPredicate::predicateWithFormat("publishTime >= %@ AND publishTime < %@", day->first, day->second));
  return EDDataControllerFetchedResults::allOf(conditions);
}

NSPredicatePtr EDCoreDataSingleDayTableDataController::assignmentsFetchPredicate() const {
  std::vector<NSPredicatePtr> conditions;
  if (!courseID().isEmpty())
    conditions.push_back(NSPredicate::predicateWithFormat("post.course.courseID == %@", courseID()));
  if (const auto day = dayBounds())
    conditions.push_back(NSPredicate::predicateWithFormat("dueTime >= %@ AND dueTime < %@", day->first, day->second));
  return EDDataControllerFetchedResults::allOf(conditions);
}

std::vector<NSSortDescriptorPtr> EDCoreDataSingleDayTableDataController::postsFetchSortDescriptors() const {
  return {NSSortDescriptor::sortDescriptorWithKey("publishTime", false)};
}

std::vector<NSSortDescriptorPtr> EDCoreDataSingleDayTableDataController::assignmentsFetchSortDescriptors() const {
  return {NSSortDescriptor::sortDescriptorWithKey("dueTime", true),
          NSSortDescriptor::sortDescriptorWithKey("post.publishTime", true),
          NSSortDescriptor::sortDescriptorWithKey("order", true)};
}

void EDCoreDataSingleDayTableDataController::performFetch() {
  postsFetchedResultsController();
  assignmentsFetchedResultsController();
  m_posts.performFetch();
  m_assignments.performFetch();
}

EDPostDataSourcePtr EDCoreDataSingleDayTableDataController::postForRow(NSUInteger row) const {
  return std::dynamic_pointer_cast<EDPost>(m_posts.objectAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(row), 0)));
}

EDAssignmentDataSourcePtr EDCoreDataSingleDayTableDataController::assignmentForRow(NSUInteger row) const {
  return std::dynamic_pointer_cast<EDAssignment>(
      m_assignments.objectAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(row), 0)));
}

void EDCoreDataSingleDayTableDataController::didChangeObject(NSFetchedResultsController *controller,
                                                             const NSManagedObjectPtr &object,
                                                             const std::optional<NSIndexPath> &indexPath,
                                                             NSFetchedResultsChangeType type,
                                                             const std::optional<NSIndexPath> &) {
  // Inserts, deletes and moves come to the owner only as the did-change it reloads on.
  if (type != NSFetchedResultsChangeUpdate || !indexPath) return;
  const auto owner = viewController();
  if (!owner) return;
  const NSUInteger row = NSUInteger(indexPath->row());
  if (controller == m_posts.current().get()) {
    if (const auto post = std::dynamic_pointer_cast<EDPost>(object)) owner->updatedPost(this, post, row);
  } else if (controller == m_assignments.current().get()) {
    if (const auto assignment = std::dynamic_pointer_cast<EDAssignment>(object))
      owner->updatedAssignment(this, assignment, row);
  }
}

void EDCoreDataSingleDayTableDataController::controllerDidChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->singleDayDataControllerDidChangeData(this);
}

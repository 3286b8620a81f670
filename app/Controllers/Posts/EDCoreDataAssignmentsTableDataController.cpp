#include "Controllers/Posts/EDCoreDataAssignmentsTableDataController.h"

#include "Model/EDAssignment.h"

#include "CoreData/NSFetchRequest.h"

void EDCoreDataAssignmentsTableDataController::setCourseID(const QString &courseID) {
  EDAssignmentsTableDataController::setCourseID(courseID);
  updateFetchPredicate();
}

void EDCoreDataAssignmentsTableDataController::setFilterTopicID(const QString &topicID) {
  EDAssignmentsTableDataController::setFilterTopicID(topicID);
  updateFetchPredicate();
}

void EDCoreDataAssignmentsTableDataController::setOrdering(std::int32_t ordering) {
  EDAssignmentsTableDataController::setOrdering(ordering);
  updateFetchPredicate();
  updateFetchSortDescriptors();
}

NSPredicatePtr EDCoreDataAssignmentsTableDataController::fetchPredicate() const {
  std::vector<NSPredicatePtr> conditions;
  if (!courseID().isEmpty())
    conditions.push_back(NSPredicate::predicateWithFormat("post.course.courseID == %@", courseID()));
  if (ordering() == 0 && !filterTopicID().isNull())
    conditions.push_back(NSPredicate::predicateWithFormat("post.rootTopic.topicID == %@", filterTopicID()));
  return EDDataControllerFetchedResults::allOf(conditions);
}

QString EDCoreDataAssignmentsTableDataController::fetchSectionNameKeyPath() const {
  // One section per root topic: two topics of equal rank stay apart.
  return ordering() != 0 ? QStringLiteral("weekIdentifier") : QStringLiteral("post.rootTopic.topicID");
}

std::vector<NSSortDescriptorPtr> EDCoreDataAssignmentsTableDataController::fetchSortDescriptors() const {
  if (ordering() != 0)
    return {NSSortDescriptor::sortDescriptorWithKey("dueTime", true),
            NSSortDescriptor::sortDescriptorWithKey("post.publishTime", true),
            NSSortDescriptor::sortDescriptorWithKey("order", true)};
  return {NSSortDescriptor::sortDescriptorWithKey("post.rootTopic.rank", true),
          NSSortDescriptor::sortDescriptorWithKey("post.rootTopic.topicID", true),
          NSSortDescriptor::sortDescriptorWithKey("post.rankForTopic", true),
          NSSortDescriptor::sortDescriptorWithKey("post.publishTime", true),
          NSSortDescriptor::sortDescriptorWithKey("order", true)};
}

EDAssignmentDataSourcePtr
EDCoreDataAssignmentsTableDataController::assignmentForIndexPath(const NSIndexPath &indexPath) const {
  return std::dynamic_pointer_cast<EDAssignment>(m_fetch.objectAtIndexPath(indexPath));
}

void EDCoreDataAssignmentsTableDataController::controllerWillChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->assignmentsDataControllerWillChangeData(this);
}

void EDCoreDataAssignmentsTableDataController::didChangeObject(NSFetchedResultsController *,
                                                               const NSManagedObjectPtr &object,
                                                               const std::optional<NSIndexPath> &indexPath,
                                                               NSFetchedResultsChangeType type,
                                                               const std::optional<NSIndexPath> &newIndexPath) {
  const auto owner = viewController();
  const EDAssignmentDataSourcePtr assignment = std::dynamic_pointer_cast<EDAssignment>(object);
  if (!owner || !assignment) return;
  EDDataControllerFetchedResults::forwardObjectChange(
      type, indexPath, newIndexPath, [&](const NSIndexPath &to) { owner->insertedAssignment(this, assignment, to); },
      [&](const NSIndexPath &from) { owner->deletedAssignment(this, assignment, from); },
      [&](const NSIndexPath &from, const NSIndexPath &to) { owner->movedAssignment(this, assignment, from, to); },
      [&](const NSIndexPath &at) { owner->updatedAssignment(this, assignment, at); });
}

void EDCoreDataAssignmentsTableDataController::didChangeSection(NSFetchedResultsController *,
                                                                const NSFetchedResultsSectionInfoPtr &,
                                                                NSUInteger sectionIndex,
                                                                NSFetchedResultsChangeType type) {
  EDDataControllerFetchedResults::forwardSectionChange(viewController(), this, sectionIndex, type);
}

void EDCoreDataAssignmentsTableDataController::controllerDidChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->assignmentsDataControllerDidChangeData(this);
}

QString EDCoreDataAssignmentsTableDataController::fetchEntityName() const { return EDAssignment::entityName; }

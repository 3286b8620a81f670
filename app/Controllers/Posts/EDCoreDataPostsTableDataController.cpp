#include "Controllers/Posts/EDCoreDataPostsTableDataController.h"

#include "Model/EDPost.h"

#include "CoreData/NSFetchRequest.h"

void EDCoreDataPostsTableDataController::setCourseID(const QString &courseID) {
  EDPostsTableDataController::setCourseID(courseID);
  updateFetchPredicate();
}

void EDCoreDataPostsTableDataController::setFilterTopicID(const QString &topicID) {
  EDPostsTableDataController::setFilterTopicID(topicID);
  updateFetchPredicate();
}

void EDCoreDataPostsTableDataController::setOrdering(std::int32_t ordering) {
  EDPostsTableDataController::setOrdering(ordering);
  updateFetchPredicate();
  updateFetchSortDescriptors();
}

NSPredicatePtr EDCoreDataPostsTableDataController::fetchPredicate() const {
  std::vector<NSPredicatePtr> conditions;
  if (!courseID().isEmpty())
    conditions.push_back(NSPredicate::predicateWithFormat("course.courseID == %@", courseID()));
  if (ordering() == 0 && !filterTopicID().isNull())
    conditions.push_back(NSPredicate::predicateWithFormat("rootTopic.topicID == %@", filterTopicID()));
  return EDDataControllerFetchedResults::allOf(conditions);
}

QString EDCoreDataPostsTableDataController::fetchSectionNameKeyPath() const {
  // One section per root topic: two topics of equal rank stay apart.
  return ordering() != 0 ? QStringLiteral("weekIdentifier") : QStringLiteral("rootTopic.topicID");
}

std::vector<NSSortDescriptorPtr> EDCoreDataPostsTableDataController::fetchSortDescriptors() const {
  if (ordering() != 0) return {NSSortDescriptor::sortDescriptorWithKey("publishTime", false)};
  return {NSSortDescriptor::sortDescriptorWithKey("rootTopic.rank", true),
          NSSortDescriptor::sortDescriptorWithKey("rootTopic.topicID", true),
          NSSortDescriptor::sortDescriptorWithKey("rankForTopic", true),
          NSSortDescriptor::sortDescriptorWithKey("publishTime", true),
          NSSortDescriptor::sortDescriptorWithKey("title", true)};
}

std::shared_ptr<const EDPostRowCounts> EDCoreDataPostsTableDataController::rowCounts() const {
  const auto controller = m_fetch.current();
  return controller ? EDPostRowCounts::countPostsOfCourse(controller->managedObjectContext(), courseID()) : nullptr;
}

EDPostDataSourcePtr EDCoreDataPostsTableDataController::postForIndexPath(const NSIndexPath &indexPath) const {
  return std::dynamic_pointer_cast<EDPost>(m_fetch.objectAtIndexPath(indexPath));
}

void EDCoreDataPostsTableDataController::controllerWillChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->postsDataControllerWillChangeData(this);
}

void EDCoreDataPostsTableDataController::didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &object,
                                                         const std::optional<NSIndexPath> &indexPath,
                                                         NSFetchedResultsChangeType type,
                                                         const std::optional<NSIndexPath> &newIndexPath) {
  const auto owner = viewController();
  const EDPostDataSourcePtr post = std::dynamic_pointer_cast<EDPost>(object);
  if (!owner || !post) return;
  EDDataControllerFetchedResults::forwardObjectChange(
      type, indexPath, newIndexPath, [&](const NSIndexPath &to) { owner->insertedPost(this, post, to); },
      [&](const NSIndexPath &from) { owner->deletedPost(this, post, from); },
      [&](const NSIndexPath &from, const NSIndexPath &to) { owner->movedPost(this, post, from, to); },
      [&](const NSIndexPath &at) { owner->updatedPost(this, post, at); });
}

void EDCoreDataPostsTableDataController::didChangeSection(NSFetchedResultsController *,
                                                          const NSFetchedResultsSectionInfoPtr &,
                                                          NSUInteger sectionIndex, NSFetchedResultsChangeType type) {
  EDDataControllerFetchedResults::forwardSectionChange(viewController(), this, sectionIndex, type);
}

void EDCoreDataPostsTableDataController::controllerDidChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->postsDataControllerDidChangeData(this);
}

QString EDCoreDataPostsTableDataController::fetchEntityName() const { return EDPost::entityName; }

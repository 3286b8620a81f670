#include "Controllers/Posts/EDCoreDataDiscussionsTableDataController.h"

#include "CoreData/NSFetchRequest.h"

void EDCoreDataDiscussionsTableDataController::setCourseID(const QString &courseID) {
  EDDiscussionsTableDataController::setCourseID(courseID);
  updateFetchPredicate();
}

void EDCoreDataDiscussionsTableDataController::setFollowedOnly(bool followedOnly) {
  EDDiscussionsTableDataController::setFollowedOnly(followedOnly);
  updateFetchPredicate();
}

void EDCoreDataDiscussionsTableDataController::setPostID(const QString &postID) {
  EDDiscussionsTableDataController::setPostID(postID);
  updateFetchPredicate();
}

NSPredicatePtr EDCoreDataDiscussionsTableDataController::fetchPredicate() const {
  std::vector<NSPredicatePtr> conditions;
  if (!courseID().isEmpty()) {
    conditions.push_back(postID().isEmpty() ? NSPredicate::predicateWithFormat("course.courseID == %@", courseID())
                                            : NSPredicate::predicateWithFormat(
                                                  "course.courseID == %@ AND post.postID == %@", courseID(), postID()));
  }
  // Followed only means followed only, with or without a course.
  if (followedOnly()) conditions.push_back(NSPredicate::predicateWithFormat("followed = YES"));
  return EDDataControllerFetchedResults::allOf(conditions);
}

QString EDCoreDataDiscussionsTableDataController::fetchSectionNameKeyPath() const {
  return sectionByWeek() ? QStringLiteral("weekIdentifier") : QString();
}

std::vector<NSSortDescriptorPtr> EDCoreDataDiscussionsTableDataController::fetchSortDescriptors() const {
  return {NSSortDescriptor::sortDescriptorWithKey("latestItemCreateTime", false)};
}

EDDiscussionPtr EDCoreDataDiscussionsTableDataController::discussionForIndexPath(const NSIndexPath &indexPath) const {
  return std::dynamic_pointer_cast<EDDiscussion>(m_fetch.objectAtIndexPath(indexPath));
}

void EDCoreDataDiscussionsTableDataController::controllerWillChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->discussionsDataControllerWillChangeData(this);
}

void EDCoreDataDiscussionsTableDataController::didChangeObject(NSFetchedResultsController *,
                                                               const NSManagedObjectPtr &object,
                                                               const std::optional<NSIndexPath> &indexPath,
                                                               NSFetchedResultsChangeType type,
                                                               const std::optional<NSIndexPath> &newIndexPath) {
  const auto owner = viewController();
  const auto discussion = std::dynamic_pointer_cast<EDDiscussion>(object);
  if (!owner || !discussion) return;
  EDDataControllerFetchedResults::forwardObjectChange(
      type, indexPath, newIndexPath, [&](const NSIndexPath &to) { owner->insertedDiscussion(this, discussion, to); },
      [&](const NSIndexPath &from) { owner->deletedDiscussion(this, discussion, from); },
      [&](const NSIndexPath &from, const NSIndexPath &to) { owner->movedDiscussion(this, discussion, from, to); },
      [&](const NSIndexPath &at) { owner->updatedDiscussion(this, discussion, at); });
}

void EDCoreDataDiscussionsTableDataController::didChangeSection(NSFetchedResultsController *,
                                                                const NSFetchedResultsSectionInfoPtr &,
                                                                NSUInteger sectionIndex,
                                                                NSFetchedResultsChangeType type) {
  EDDataControllerFetchedResults::forwardSectionChange(viewController(), this, sectionIndex, type);
}

void EDCoreDataDiscussionsTableDataController::controllerDidChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->discussionsDataControllerDidChangeData(this);
}

QString EDCoreDataDiscussionsTableDataController::fetchEntityName() const { return EDDiscussion::entityName; }

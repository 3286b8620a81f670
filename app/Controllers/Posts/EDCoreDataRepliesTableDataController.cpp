#include "Controllers/Posts/EDCoreDataRepliesTableDataController.h"

#include "CoreData/NSFetchRequest.h"

void EDCoreDataRepliesTableDataController::setDiscussionID(const QString &discussionID) {
  EDRepliesTableDataController::setDiscussionID(discussionID);
  updateFetchPredicate();
}

NSPredicatePtr EDCoreDataRepliesTableDataController::fetchPredicate() const {
  if (discussionID().isEmpty()) return nullptr;
  return NSPredicate::predicateWithFormat("discussion.discussionID == %@", discussionID());
}

std::vector<NSSortDescriptorPtr> EDCoreDataRepliesTableDataController::fetchSortDescriptors() const {
  return {NSSortDescriptor::sortDescriptorWithKey("createDate", true)};
}

EDDiscussionReplyPtr EDCoreDataRepliesTableDataController::replyForIndexPath(const NSIndexPath &indexPath) const {
  if (indexPath.section() != 0) return nullptr;
  return std::dynamic_pointer_cast<EDDiscussionReply>(m_fetch.objectAtIndexPath(indexPath));
}

void EDCoreDataRepliesTableDataController::controllerWillChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->repliesDataControllerWillChangeData(this);
}

void EDCoreDataRepliesTableDataController::didChangeObject(NSFetchedResultsController *,
                                                           const NSManagedObjectPtr &object,
                                                           const std::optional<NSIndexPath> &indexPath,
                                                           NSFetchedResultsChangeType type,
                                                           const std::optional<NSIndexPath> &newIndexPath) {
  const auto owner = viewController();
  const auto reply = std::dynamic_pointer_cast<EDDiscussionReply>(object);
  if (!owner || !reply) return;
  EDDataControllerFetchedResults::forwardObjectChange(
      type, indexPath, newIndexPath, [&](const NSIndexPath &to) { owner->insertedReply(this, reply, to); },
      [&](const NSIndexPath &from) { owner->deletedReply(this, reply, from); },
      [&](const NSIndexPath &from, const NSIndexPath &to) { owner->movedReply(this, reply, from, to); },
      [&](const NSIndexPath &at) { owner->updatedReply(this, reply, at); });
}

void EDCoreDataRepliesTableDataController::didChangeSection(NSFetchedResultsController *,
                                                            const NSFetchedResultsSectionInfoPtr &,
                                                            NSUInteger sectionIndex, NSFetchedResultsChangeType type) {
  EDDataControllerFetchedResults::forwardSectionChange(viewController(), this, sectionIndex, type);
}

void EDCoreDataRepliesTableDataController::controllerDidChangeContent(NSFetchedResultsController *) {
  if (const auto owner = viewController()) owner->repliesDataControllerDidChangeData(this);
}

QString EDCoreDataRepliesTableDataController::fetchEntityName() const { return EDDiscussionReply::entityName; }

#pragma once
// The replies of one discussion in the local course store, oldest first, in one section. Every
// change of its rows, background syncs' merges included, goes to the owner as one batch.

#include "Controllers/Posts/EDCoreDataTableDataController.h"
#include "Controllers/Posts/EDRepliesTableDataController.h"

class EDCoreDataRepliesTableDataController
    : public EDCoreDataTableDataController<EDRepliesTableDataController, EDCoreDataRepliesTableDataController> {
public:
  using EDCoreDataTableDataController::EDCoreDataTableDataController;

  // Rewrites the live fetch request; nothing is fetched until reloadData.
  void setDiscussionID(const QString &discussionID) override;

  NSPredicatePtr fetchPredicate() const override;
  std::vector<NSSortDescriptorPtr> fetchSortDescriptors() const override;

  EDDiscussionReplyPtr replyForIndexPath(const NSIndexPath &indexPath) const override;
  NSUInteger numberOfReplies() const override { return m_fetch.numberOfRowsInSection(0); }

  void controllerWillChangeContent(NSFetchedResultsController *controller) override;
  void didChangeObject(NSFetchedResultsController *controller, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  void didChangeSection(NSFetchedResultsController *controller, const NSFetchedResultsSectionInfoPtr &sectionInfo,
                        NSUInteger sectionIndex, NSFetchedResultsChangeType type) override;
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

protected:
  QString fetchEntityName() const override;
  NSUInteger fetchBatchSize() const override { return 15; }
};

using EDCoreDataRepliesTableDataControllerPtr = std::shared_ptr<EDCoreDataRepliesTableDataController>;

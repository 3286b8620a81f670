#pragma once
// The replies of one discussion in the local course store, oldest first, in one section. Every
// change of its rows, background syncs' merges included, goes to the owner as one batch.

#include "Controllers/Posts/EDDataControllerFetchedResults.h"
#include "Controllers/Posts/EDRepliesTableDataController.h"

#include "CoreData/NSFetchedResultsController.h"

class EDCoreDataRepliesTableDataController : public EDRepliesTableDataController,
                                             public NSFetchedResultsControllerDelegate,
                                             public std::enable_shared_from_this<EDCoreDataRepliesTableDataController> {
public:
  using EDRepliesTableDataController::EDRepliesTableDataController;

  // Rewrites the live fetch request; nothing is fetched until reloadData.
  void setDiscussionID(const QString &discussionID) override;

  // Made once, on first use.
  NSFetchedResultsControllerPtr fetchedResultsController();
  void setFetchedResultsController(const NSFetchedResultsControllerPtr &controller) { m_fetch.setCurrent(controller); }
  void updateFetchPredicate();
  void updateFetchSortDescriptors();
  NSPredicatePtr fetchPredicate() const;
  std::vector<NSSortDescriptorPtr> fetchSortDescriptors() const;
  void performFetch() {
    fetchedResultsController();
    m_fetch.performFetch();
  }

  void reloadData() override { performFetch(); }
  EDDiscussionReplyPtr replyForIndexPath(const NSIndexPath &indexPath) const override;
  NSUInteger numberOfReplies() const override { return m_fetch.numberOfRowsInSection(0); }

  void controllerWillChangeContent(NSFetchedResultsController *controller) override;
  void didChangeObject(NSFetchedResultsController *controller, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  void didChangeSection(NSFetchedResultsController *controller, const NSFetchedResultsSectionInfoPtr &sectionInfo,
                        NSUInteger sectionIndex, NSFetchedResultsChangeType type) override;
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

private:
  EDDataControllerFetchedResults m_fetch;
};

using EDCoreDataRepliesTableDataControllerPtr = std::shared_ptr<EDCoreDataRepliesTableDataController>;

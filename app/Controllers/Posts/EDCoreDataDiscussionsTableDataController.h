#pragma once
// The discussions of the local course store, most recently active first, in one section or by the
// week of their latest activity; narrowed to one post's, and to the followed ones, on request.
// Every change of its rows, background syncs' merges included, goes to the owner as one batch.

#include "Controllers/Posts/EDDataControllerFetchedResults.h"
#include "Controllers/Posts/EDDiscussionsTableDataController.h"

#include "CoreData/NSFetchedResultsController.h"

class EDCoreDataDiscussionsTableDataController
    : public EDDiscussionsTableDataController,
      public NSFetchedResultsControllerDelegate,
      public std::enable_shared_from_this<EDCoreDataDiscussionsTableDataController> {
public:
  using EDDiscussionsTableDataController::EDDiscussionsTableDataController;

  // Each rewrites the live fetch request; nothing is fetched until reloadData. The week sections
  // take effect at the next use of the fetched-results controller.
  void setCourseID(const QString &courseID) override;
  void setFollowedOnly(bool followedOnly) override;
  void setPostID(const QString &postID) override;

  NSFetchedResultsControllerPtr fetchedResultsController();
  void setFetchedResultsController(const NSFetchedResultsControllerPtr &controller) { m_fetch.setCurrent(controller); }
  void updateFetchPredicate();
  NSPredicatePtr fetchPredicate() const;
  QString fetchSectionNameKeyPath() const;
  std::vector<NSSortDescriptorPtr> fetchSortDescriptors() const;
  // Asks for the fetched-results controller (made or made again as needed), then fetches.
  void performFetch() {
    fetchedResultsController();
    m_fetch.performFetch();
  }

  void reloadData() override { performFetch(); }
  EDDiscussionPtr discussionForIndexPath(const NSIndexPath &indexPath) const override;
  NSUInteger numberOfSections() const override { return m_fetch.numberOfSections(); }
  NSUInteger numberOfRowsInSection(NSUInteger section) const override { return m_fetch.numberOfRowsInSection(section); }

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

using EDCoreDataDiscussionsTableDataControllerPtr = std::shared_ptr<EDCoreDataDiscussionsTableDataController>;

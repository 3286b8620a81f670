#pragma once
// The discussions of the local course store, most recently active first, in one section or by the
// week of their latest activity; narrowed to one post's, and to the followed ones, on request.
// Every change of its rows, background syncs' merges included, goes to the owner as one batch.

#include "Controllers/Posts/EDCoreDataTableDataController.h"
#include "Controllers/Posts/EDDiscussionsTableDataController.h"

class EDCoreDataDiscussionsTableDataController
    : public EDCoreDataTableDataController<EDDiscussionsTableDataController, EDCoreDataDiscussionsTableDataController> {
public:
  using EDCoreDataTableDataController::EDCoreDataTableDataController;

  // Each rewrites the live fetch request; nothing is fetched until reloadData. The week sections
  // take effect at the next use of the fetched-results controller.
  void setCourseID(const QString &courseID) override;
  void setFollowedOnly(bool followedOnly) override;
  void setPostID(const QString &postID) override;

  NSPredicatePtr fetchPredicate() const override;
  QString fetchSectionNameKeyPath() const override;
  std::vector<NSSortDescriptorPtr> fetchSortDescriptors() const override;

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

protected:
  QString fetchEntityName() const override;
};

using EDCoreDataDiscussionsTableDataControllerPtr = std::shared_ptr<EDCoreDataDiscussionsTableDataController>;

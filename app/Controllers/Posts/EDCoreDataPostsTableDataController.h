#pragma once
// The posts of the local course store, read through one fetched-results controller on the main
// context: by root topic (sorted by the topic's rank, then its ID, one section per root topic) or
// by week (newest first, one section per week key). Every change of its rows, background syncs'
// merges included, goes to the owner as one batch.

#include "Controllers/Posts/EDCoreDataTableDataController.h"
#include "Controllers/Posts/EDPostsTableDataController.h"

class EDCoreDataPostsTableDataController
    : public EDCoreDataTableDataController<EDPostsTableDataController, EDCoreDataPostsTableDataController> {
public:
  using EDCoreDataTableDataController::EDCoreDataTableDataController;

  // Each rewrites the live fetch request; nothing is fetched until reloadData.
  void setCourseID(const QString &courseID) override;
  void setFilterTopicID(const QString &topicID) override;
  void setOrdering(std::int32_t ordering) override;

  NSPredicatePtr fetchPredicate() const override;
  QString fetchSectionNameKeyPath() const override;
  std::vector<NSSortDescriptorPtr> fetchSortDescriptors() const override;

  EDPostDataSourcePtr postForIndexPath(const NSIndexPath &indexPath) const override;
  std::shared_ptr<const EDPostRowCounts> rowCounts() const override;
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

using EDCoreDataPostsTableDataControllerPtr = std::shared_ptr<EDCoreDataPostsTableDataController>;

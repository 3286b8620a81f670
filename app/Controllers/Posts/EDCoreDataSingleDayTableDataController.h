#pragma once
// The posts published on one day (newest first) and the assignments due on it (in due order) in
// the local course store, through two fetched-results controllers on the main context. The day
// runs from its start to the next day's start, that instant excluded. Only updated rows are
// reported one by one; every batch of either list ends in one did-change, where the owner reloads.

#include "Controllers/Posts/EDDataControllerFetchedResults.h"
#include "Controllers/Posts/EDSingleDayTableDataController.h"

#include "CoreData/NSFetchedResultsController.h"

class EDCoreDataSingleDayTableDataController
    : public EDSingleDayTableDataController,
      public NSFetchedResultsControllerDelegate,
      public std::enable_shared_from_this<EDCoreDataSingleDayTableDataController> {
public:
  using EDSingleDayTableDataController::EDSingleDayTableDataController;

  // Each rewrites both live fetch requests; nothing is fetched until reloadData.
  void setCourseID(const QString &courseID) override;
  void setFilterDate(const std::optional<NSDate> &date) override;

  void updateFetchPredicates();
  void updatePostsFetchPredicate();
  void updateAssignmentsFetchPredicate();
  // Each made once, on first use; never fetches.
  NSFetchedResultsControllerPtr postsFetchedResultsController();
  NSFetchedResultsControllerPtr assignmentsFetchedResultsController();
  void setPostsFetchedResultsController(const NSFetchedResultsControllerPtr &c) { m_posts.setCurrent(c); }
  void setAssignmentsFetchedResultsController(const NSFetchedResultsControllerPtr &c) { m_assignments.setCurrent(c); }
  NSPredicatePtr postsFetchPredicate() const;
  std::vector<NSSortDescriptorPtr> postsFetchSortDescriptors() const;
  NSPredicatePtr assignmentsFetchPredicate() const;
  std::vector<NSSortDescriptorPtr> assignmentsFetchSortDescriptors() const;
  // Posts, then assignments; a failure of one is logged and the other still fetched.
  void performFetch();

  void reloadData() override { performFetch(); }
  EDPostDataSourcePtr postForRow(NSUInteger row) const override;
  EDAssignmentDataSourcePtr assignmentForRow(NSUInteger row) const override;
  NSUInteger numberOfPosts() const override { return m_posts.numberOfRowsInSection(0); }
  NSUInteger numberOfAssignments() const override { return m_assignments.numberOfRowsInSection(0); }

  void didChangeObject(NSFetchedResultsController *controller, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

private:
  // [start of the filter day, start of the next day).
  std::optional<std::pair<NSDate, NSDate>> dayBounds() const;

  // Unlike the sectioned lists, no save of another context is watched.
  EDDataControllerFetchedResults m_posts{false};
  EDDataControllerFetchedResults m_assignments{false};
};

using EDCoreDataSingleDayTableDataControllerPtr = std::shared_ptr<EDCoreDataSingleDayTableDataController>;

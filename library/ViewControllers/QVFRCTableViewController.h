#pragma once
// A table screen over a fetched-results controller built from a setup source's answers: rows
// follow the store as its context changes, and a save or a new predicate makes the next fetch run
// again.

#include "ViewControllers/QVTableViewController.h"

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class NSNotification;
class QVFRCTableViewController;
using QVFRCTableViewControllerPtr = std::shared_ptr<QVFRCTableViewController>;

// What to fetch. The optional questions answer as a source without them: no predicate, no order,
// no limit, no batches, no sections.
class QVFRCTableViewControllerSetupSource {
public:
  virtual ~QVFRCTableViewControllerSetupSource() = default;
  virtual QString entityNameForController(QVFRCTableViewController *controller) = 0;
  virtual NSManagedObjectContextPtr managedObjectContextForController(QVFRCTableViewController *controller) = 0;
  // Nil never counts as the request's predicate: every access then marks the results stale.
  virtual NSPredicatePtr predicateForController(QVFRCTableViewController *controller) {
    (void)controller;
    return nullptr;
  }
  virtual std::vector<NSSortDescriptorPtr> sortDescriptorsForController(QVFRCTableViewController *controller) {
    (void)controller;
    return {};
  }
  virtual std::optional<NSUInteger> fetchLimitForController(QVFRCTableViewController *controller) {
    (void)controller;
    return std::nullopt;
  }
  virtual std::optional<NSUInteger> fetchBatchSizeForController(QVFRCTableViewController *controller) {
    (void)controller;
    return std::nullopt;
  }
  // Null: one section.
  virtual QString sectionNameKeyPathForController(QVFRCTableViewController *controller) {
    (void)controller;
    return {};
  }
};

class QVFRCTableViewController : public QVTableViewController, public NSFetchedResultsControllerDelegate {
public:
  explicit QVFRCTableViewController(UITableViewStyle style = UITableViewStylePlain);
  ~QVFRCTableViewController() override;

  // Held weakly; the same source again changes nothing.
  std::shared_ptr<QVFRCTableViewControllerSetupSource> frcTableViewControllerSetupSource() const {
    return m_setupSource.lock();
  }
  void setFrcTableViewControllerSetupSource(const std::shared_ptr<QVFRCTableViewControllerSetupSource> &source);

  // On each access: dropped when the source's section key path changed, built when missing (none
  // without an entity name or a context), and given the source's predicate (marking the results
  // stale) when it differs from the request's.
  NSFetchedResultsControllerPtr fetchedResultsController();
  // Fetches only when the results are stale; fetch errors leave what the controller holds.
  void performFetch();
  // performFetch, then the table reloads.
  virtual void reloadData();
  // A save of the controller's context: the results are stale.
  void managedObjectContextDidSave(const NSNotification &notification);
  void resetFetchResultsCurrent(bool current) { m_resultsAreCurrent->store(current); }
  bool resultsAreCurrent() const { return m_resultsAreCurrent->load(); }

  // For subclasses; the base's are programming errors ("Subclass should override.").
  virtual void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                                  const NSManagedObjectPtr &object);
  virtual NSManagedObjectContextPtr managedObjectContextForFRC();
  virtual QString entityNameForFRC();

  // The row's place counted over all sections, and the rows of all sections.
  NSUInteger indexForIndexPath(const NSIndexPath &indexPath);
  NSUInteger numberOfRows();

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Stops observing, drops the controller and forgets the source.
  void viewDidUnload() override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  // A section past the results is a programming error.
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // The results' changes, applied to the table in one batch.
  void controllerWillChangeContent(NSFetchedResultsController *controller) override;
  void didChangeObject(NSFetchedResultsController *controller, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  void didChangeSection(NSFetchedResultsController *controller, const NSFetchedResultsSectionInfoPtr &sectionInfo,
                        NSUInteger sectionIndex, NSFetchedResultsChangeType type) override;
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

private:
  void dropFetchedResultsController();
  // The object at a path the results hold; nil otherwise.
  NSManagedObjectPtr objectAtIndexPathIfAny(const NSIndexPath &indexPath) const;

  std::weak_ptr<QVFRCTableViewControllerSetupSource> m_setupSource;
  NSFetchedResultsControllerPtr m_fetchedResultsController;
  // Shared with the save observer.
  std::shared_ptr<std::atomic<bool>> m_resultsAreCurrent = std::make_shared<std::atomic<bool>>(false);
};

#pragma once
// The base of lists that show rows of the course store directly: one fetched-results controller
// built from a setup delegate's answers, its change reports applied to the table row by row, and
// a fresh fetch at the next appearance once any context has saved in the meantime.

#include "Shell/Tables/EDTableViewController.h"

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"

#include <memory>
#include <optional>
#include <vector>

class EDCoreDataTableViewController;
class NSNotification;

// Describes the fetch. The optional operations answer nothing (nullopt, nil) by default.
class EDFetchedResultsControllerSetupDelegate {
public:
  virtual ~EDFetchedResultsControllerSetupDelegate() = default;
  virtual NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *controller) = 0;
  virtual QString entityNameForController(EDCoreDataTableViewController *controller) = 0;
  // Nil: no predicate, and the results count as stale after every access of the controller.
  virtual NSPredicatePtr predicateForController(EDCoreDataTableViewController *controller) {
    (void)controller;
    return nullptr;
  }
  virtual std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *controller) {
    (void)controller;
    return std::nullopt;
  }
  virtual std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *controller) {
    (void)controller;
    return std::nullopt;
  }
  // Empty: one section.
  virtual QString sectionNameKeyPathForController(EDCoreDataTableViewController *controller) {
    (void)controller;
    return {};
  }
  // Asked before each fetch.
  virtual void clearCache() {}
  // A row of the object left the list.
  virtual void controllerDidReceiveDeleteForObject(EDCoreDataTableViewController *controller,
                                                   const NSManagedObjectPtr &object) {
    (void)controller, (void)object;
  }
};

class EDCoreDataTableViewController : public EDTableViewController, public NSFetchedResultsControllerDelegate {
public:
  explicit EDCoreDataTableViewController(Token token, const QString &nibName = {},
                                         const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~EDCoreDataTableViewController() override;

  std::shared_ptr<EDFetchedResultsControllerSetupDelegate> fetchedResultsControllerSetupDelegate() const {
    return m_setupDelegate.lock();
  }
  void setFetchedResultsControllerSetupDelegate(const std::weak_ptr<EDFetchedResultsControllerSetupDelegate> &delegate);

  // On every call: rebuilt when the delegate's section key path changed, made when missing (nil
  // without an entity name or a context), and the delegate's predicate installed (marking the
  // results stale) when it differs from the current one.
  NSFetchedResultsControllerPtr fetchedResultsController();
  // The controller as last made, without asking the delegate again: for reading rows in the
  // table's callbacks, which ask for every row of a reload.
  const NSFetchedResultsControllerPtr &currentFetchedResultsController() const { return m_fetchedResultsController; }

  // Whether the fetched objects reflect the store and the current predicate. Any thread.
  bool resultsAreCurrent() const;
  void resetFetchResultsCurrent(bool current);

  // With the view loaded: performFetch, then the table reloads.
  virtual void reloadData();
  // Fetches when the results are stale.
  void performFetch();
  // Fills a cell from its object; nothing here.
  virtual void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                                  const NSManagedObjectPtr &object);

  // The row's place in the list flattened over all sections, and the rows of all sections.
  NSUInteger indexForIndexPath(const NSIndexPath &indexPath);
  NSUInteger numberOfRows();

  void viewWillAppear(bool animated) override;

  // UITableViewDataSource.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // NSFetchedResultsControllerDelegate: one table batch per change of the content.
  void controllerWillChangeContent(NSFetchedResultsController *controller) override;
  void didChangeObject(NSFetchedResultsController *controller, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  void didChangeSection(NSFetchedResultsController *controller, const NSFetchedResultsSectionInfoPtr &sectionInfo,
                        NSUInteger sectionIndex, NSFetchedResultsChangeType type) override;
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

protected:
  // Hides the separator of each section's last row but the last section's.
  void _updateSeparatorHiddenStatus();
  // The object of a path the results hold, else nil (without the controller's out-of-range log).
  static NSManagedObjectPtr objectAtIndexPathIfAny(const NSFetchedResultsControllerPtr &controller,
                                                   const NSIndexPath &indexPath);

private:
  // What the save observers share with the list, from any thread.
  struct SaveWatch;
  // Every save of a context, and every merge of the course library: the results are stale. A save
  // of another context of the list's store that inserted objects has them looked up in the list's
  // context on the main queue and touched, so that faults fire there.
  void observeSaves(const NSManagedObjectContextPtr &context);
  void touchInsertedObjects(const std::vector<NSManagedObjectIDPtr> &objectIDs);

  std::weak_ptr<EDFetchedResultsControllerSetupDelegate> m_setupDelegate;
  NSFetchedResultsControllerPtr m_fetchedResultsController;
  std::shared_ptr<SaveWatch> m_saveWatch;
};

#pragma once
// A list with one fetched-results controller per entity and one table section for each entity
// that has rows, in the delegate's order.

#include "Shell/Tables/EDTableViewController.h"

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class EDSectionedEntitiesTableViewController;

class EDSectionedEntitiesControllerDelegate {
public:
  virtual ~EDSectionedEntitiesControllerDelegate() = default;
  virtual QStringList entityNamesForController(EDSectionedEntitiesTableViewController *controller) = 0;
  virtual NSManagedObjectContextPtr
  managedObjectContextForController(EDSectionedEntitiesTableViewController *controller) = 0;
  // Optional: nothing answered by default.
  virtual std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForControllerSectionEntityName(EDSectionedEntitiesTableViewController *controller,
                                                const QString &entityName) {
    (void)controller, (void)entityName;
    return std::nullopt;
  }
  virtual NSPredicatePtr predicateForControllerSectionEntityName(EDSectionedEntitiesTableViewController *controller,
                                                                 const QString &entityName) {
    (void)controller, (void)entityName;
    return nullptr;
  }
};

class EDSectionedEntitiesTableViewController : public EDTableViewController, public NSFetchedResultsControllerDelegate {
public:
  explicit EDSectionedEntitiesTableViewController(Token token, const QString &nibName = {},
                                                  const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~EDSectionedEntitiesTableViewController() override;

  std::shared_ptr<EDSectionedEntitiesControllerDelegate> sectionedEntitiesDelegate() const {
    return m_sectionedEntitiesDelegate.lock();
  }
  void setSectionedEntitiesDelegate(const std::weak_ptr<EDSectionedEntitiesControllerDelegate> &delegate) {
    m_sectionedEntitiesDelegate = delegate;
  }
  const QStringList &entityNames() const { return m_entityNames; }
  void setEntityNames(const QStringList &names) { m_entityNames = names; }

  // On every call: made once (one per entity name, none without names or a context), and each
  // controller's predicate brought to the delegate's.
  const std::vector<NSFetchedResultsControllerPtr> &fetchedResultsControllers();
  // The controllers that have objects now, one table section each.
  const std::vector<NSFetchedResultsControllerPtr> &populatedFRCs() const { return m_populatedFRCs; }

  void reloadData();
  // Fetches every controller (a failure is logged), then updatePopulatedFRCs.
  void performFetch();
  // Collects the controllers with objects and reloads the table.
  void updatePopulatedFRCs();
  NSManagedObjectPtr objectAtIndexPath(const NSIndexPath &indexPath) const;
  // Nil out of range.
  QString entityNameForSectionIndex(NSUInteger section) const;
  virtual void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                                  const NSManagedObjectPtr &object);
  NSUInteger indexForIndexPath(const NSIndexPath &indexPath);
  NSUInteger numberOfRows();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // UITableViewDataSource.
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  // NSFetchedResultsControllerDelegate: updates refill their visible cell, every batch ends in a
  // full reload.
  void didChangeObject(NSFetchedResultsController *controller, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  void didChangeSection(NSFetchedResultsController *controller, const NSFetchedResultsSectionInfoPtr &sectionInfo,
                        NSUInteger sectionIndex, NSFetchedResultsChangeType type) override;
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

private:
  std::weak_ptr<EDSectionedEntitiesControllerDelegate> m_sectionedEntitiesDelegate;
  QStringList m_entityNames;
  std::vector<NSFetchedResultsControllerPtr> m_fetchedResultsControllers;
  std::vector<NSFetchedResultsControllerPtr> m_populatedFRCs;
};

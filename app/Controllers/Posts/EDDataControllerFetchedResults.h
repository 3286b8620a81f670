#pragma once
// What the Core Data table data controllers share: one fetched-results controller on the course
// store's main context, made on first use and made again when its section key changes; the fetch
// with its error logged; lookups that answer nil outside the rows; and, from creation on, the
// watch of every context's saves that fires the faults of objects another context of the same
// store inserted, so that merged rows are whole when the list shows them.

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class EDDataControllerFetchedResults {
public:
  struct Fetch {
    QString entityName;
    std::optional<NSUInteger> batchSize;
    NSPredicatePtr predicate;
    std::vector<NSSortDescriptorPtr> sortDescriptors;
    QString sectionNameKeyPath; // empty: one section
  };

  // Without `watchSaves` no save is watched.
  explicit EDDataControllerFetchedResults(bool watchSaves = true);
  // Ends the watch and clears the controller's delegate.
  ~EDDataControllerFetchedResults();
  EDDataControllerFetchedResults(const EDDataControllerFetchedResults &) = delete;
  EDDataControllerFetchedResults &operator=(const EDDataControllerFetchedResults &) = delete;

  // The controller for the fetch: the current one while its section key equals the fetch's, else a
  // new one on the main context of the shared course library's store with `delegate`. Never
  // fetches; nil without a store.
  NSFetchedResultsControllerPtr controllerFor(const Fetch &fetch,
                                              const std::weak_ptr<NSFetchedResultsControllerDelegate> &delegate);
  const NSFetchedResultsControllerPtr &current() const { return m_controller; }
  void setCurrent(const NSFetchedResultsControllerPtr &controller);

  // A failed fetch is logged; the rows stay as they were.
  void performFetch();
  // 0 without a controller.
  NSUInteger numberOfSections() const;
  NSUInteger numberOfRowsInSection(NSUInteger section) const;
  // Nil outside the sections and rows.
  NSManagedObjectPtr objectAtIndexPath(const NSIndexPath &indexPath) const;

  // Nil for none, the one alone, else joined with AND.
  static NSPredicatePtr allOf(const std::vector<NSPredicatePtr> &conditions);

  // A row change by its type: insert at the new path, delete at the old, move from old to new,
  // update at the old; other types are dropped.
  template <class Insert, class Delete, class Move, class Update>
  static void forwardObjectChange(NSFetchedResultsChangeType type, const std::optional<NSIndexPath> &indexPath,
                                  const std::optional<NSIndexPath> &newIndexPath, Insert &&insert, Delete &&remove,
                                  Move &&move, Update &&update) {
    switch (type) {
    case NSFetchedResultsChangeInsert:
      if (newIndexPath) insert(*newIndexPath);
      break;
    case NSFetchedResultsChangeDelete:
      if (indexPath) remove(*indexPath);
      break;
    case NSFetchedResultsChangeMove:
      if (indexPath && newIndexPath) move(*indexPath, *newIndexPath);
      break;
    case NSFetchedResultsChangeUpdate:
      if (indexPath) update(*indexPath);
      break;
    }
  }

  // A section inserted or deleted, to an owner of any of the sectioned lists; other types are
  // dropped.
  template <class Owner, class Sender>
  static void forwardSectionChange(const std::shared_ptr<Owner> &owner, Sender *sender, NSUInteger sectionIndex,
                                   NSFetchedResultsChangeType type) {
    if (!owner) return;
    if (type == NSFetchedResultsChangeInsert) owner->insertedSectionAtIndex(sender, sectionIndex);
    if (type == NSFetchedResultsChangeDelete) owner->deletedSectionAtIndex(sender, sectionIndex);
  }

private:
  struct Watch;
  std::shared_ptr<Watch> m_watch;
  NSFetchedResultsControllerPtr m_controller;
};

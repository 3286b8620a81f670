#pragma once
// The block the Core Data table data controllers share over their list's interface: the
// fetched-results controller made from the subclass's fetch (entity, batch size, predicate, sort,
// section key), the live request rewritten in place, and the fetch behind reloadData. Subclasses
// give the fetch and answer the interface's rows and the controller's changes.

#include "Controllers/Posts/EDDataControllerFetchedResults.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSFetchedResultsController.h"

#include <memory>
#include <vector>

template <class Interface, class Self>
class EDCoreDataTableDataController : public Interface,
                                      public NSFetchedResultsControllerDelegate,
                                      public std::enable_shared_from_this<Self> {
public:
  using Interface::Interface;

  // Made on first use and again when the section key changes; never fetches.
  NSFetchedResultsControllerPtr fetchedResultsController() {
    return m_fetch.controllerFor(
        {fetchEntityName(), fetchBatchSize(), fetchPredicate(), fetchSortDescriptors(), fetchSectionNameKeyPath()},
        this->weak_from_this());
  }
  void setFetchedResultsController(const NSFetchedResultsControllerPtr &controller) { m_fetch.setCurrent(controller); }
  // Each rewrites the live fetch request; nothing is fetched until reloadData.
  void updateFetchPredicate() {
    if (const auto controller = fetchedResultsController()) controller->fetchRequest()->setPredicate(fetchPredicate());
  }
  void updateFetchSortDescriptors() {
    if (const auto controller = fetchedResultsController())
      controller->fetchRequest()->setSortDescriptors(fetchSortDescriptors());
  }
  virtual NSPredicatePtr fetchPredicate() const = 0;
  virtual std::vector<NSSortDescriptorPtr> fetchSortDescriptors() const = 0;
  // Empty: one section, and the same controller for the whole life.
  virtual QString fetchSectionNameKeyPath() const { return {}; }
  // Asks for the fetched-results controller (made or made again as needed), then fetches.
  void performFetch() {
    fetchedResultsController();
    m_fetch.performFetch();
  }
  void reloadData() override { performFetch(); }

protected:
  virtual QString fetchEntityName() const = 0;
  virtual NSUInteger fetchBatchSize() const { return 10; }

  EDDataControllerFetchedResults m_fetch;
};

#pragma once
// The library's item source over a fetched-results controller: entity and context are given, the
// predicate, order and section key path are asked of the delegate on every reload, so one source
// serves the shelf and the list by switching its delegate. The controller is built by the first
// question and rebuilt only when the delegate's section key path changes.

#include "Bookshelf/QVLibraryBooksDataSource.h"

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"

class QVCoreDataLibraryBooksDataSource;
using QVCoreDataLibraryBooksDataSourcePtr = std::shared_ptr<QVCoreDataLibraryBooksDataSource>;

class QVCoreDataLibraryBooksDataSource : public QVLibraryBooksDataSource, public NSFetchedResultsControllerDelegate {
public:
  ~QVCoreDataLibraryBooksDataSource() override;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  // A live source keeps its controller: a new context goes to a new source.
  void setMoc(const NSManagedObjectContextPtr &moc) { m_moc = moc; }
  const QString &entityName() const { return m_entityName; }
  void setEntityName(const QString &name) { m_entityName = name; }

  // Built and filled on first use; nil (and any old controller released) without a context.
  NSFetchedResultsControllerPtr fetchedResultsController();

  void reloadData() override;
  NSUInteger sectionsCount() override;
  QString currentSectionNameKeyPath() override;
  NSUInteger numberOfObjectsInSection(int section) override;
  std::vector<NSManagedObjectPtr> objectsInSection(int section) override;
  QString nameForSection(int section) override;
  std::vector<NSManagedObjectPtr> allObjects() override;
  NSManagedObjectPtr objectAtIndexPath(const NSIndexPath &indexPath) override;
  std::optional<NSIndexPath> indexPathForObject(const NSManagedObjectPtr &object) override;

  // The controller as it is now, without building one.
  const NSFetchedResultsControllerPtr &existingFetchedResultsController() const { return m_controller; }

  // The change type as passed to the delegate: 1 to 4 unchanged, anything else 0.
  static int changeKindForFetchedResultsChangeType(NSUInteger type);

  // NSFetchedResultsControllerDelegate.
  void controllerWillChangeContent(NSFetchedResultsController *) override;
  void didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &object,
                       const std::optional<NSIndexPath> &indexPath, NSFetchedResultsChangeType type,
                       const std::optional<NSIndexPath> &newIndexPath) override;
  void didChangeSection(NSFetchedResultsController *, const NSFetchedResultsSectionInfoPtr &, NSUInteger sectionIndex,
                        NSFetchedResultsChangeType type) override;
  void controllerDidChangeContent(NSFetchedResultsController *) override;

protected:
  virtual void _initializeFetchedResultsController();
  virtual void _releaseFetchedResultsController();

private:
  NSFetchedResultsSectionInfoPtr sectionAt(int section);

  NSManagedObjectContextPtr m_moc;
  QString m_entityName;
  NSFetchedResultsControllerPtr m_controller;
  NSFetchRequestPtr m_request;
};

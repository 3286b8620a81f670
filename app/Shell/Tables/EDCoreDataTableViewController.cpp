#include "Shell/Tables/EDCoreDataTableViewController.h"

#include "Shell/Tables/EDFetchedResultsTableChanges.h"

#include "Shell/Tables/EDTableViewCell.h"

#include "Library/EDCourseLibrary.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"

#include <atomic>
#include <mutex>

struct EDCoreDataTableViewController::SaveWatch {
  std::atomic<bool> resultsAreCurrent{false};
  std::mutex mutex;
  // The store of the controller's context; null while there is no controller.
  NSPersistentStoreCoordinatorPtr coordinator;

  NSPersistentStoreCoordinatorPtr currentCoordinator() {
    std::lock_guard lock(mutex);
    return coordinator;
  }
  void setCoordinator(NSPersistentStoreCoordinatorPtr value) {
    std::lock_guard lock(mutex);
    coordinator = std::move(value);
  }
};

EDCoreDataTableViewController::EDCoreDataTableViewController(Token token, const QString &nibName,
                                                             const std::shared_ptr<NSBundle> &bundle)
    : EDTableViewController(token, nibName, bundle), m_saveWatch(std::make_shared<SaveWatch>()) {}

EDCoreDataTableViewController::~EDCoreDataTableViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  NSNotificationCenter::defaultCenter()->removeObserver(m_saveWatch.get());
  if (m_fetchedResultsController) m_fetchedResultsController->setDelegate({});
}

void EDCoreDataTableViewController::setFetchedResultsControllerSetupDelegate(
    const std::weak_ptr<EDFetchedResultsControllerSetupDelegate> &delegate) {
  m_setupDelegate = delegate;
}

bool EDCoreDataTableViewController::resultsAreCurrent() const { return m_saveWatch->resultsAreCurrent.load(); }

void EDCoreDataTableViewController::resetFetchResultsCurrent(bool current) { m_saveWatch->resultsAreCurrent = current; }

NSFetchedResultsControllerPtr EDCoreDataTableViewController::fetchedResultsController() {
  const auto delegate = m_setupDelegate.lock();
  const QString keyPath = delegate ? delegate->sectionNameKeyPathForController(this) : QString();
  if (m_fetchedResultsController && m_fetchedResultsController->sectionNameKeyPath() != keyPath) {
    m_fetchedResultsController->setDelegate({});
    m_fetchedResultsController.reset();
    m_saveWatch->setCoordinator(nullptr);
  }
  if (!m_fetchedResultsController && delegate) {
    const QString entityName = delegate->entityNameForController(this);
    const NSManagedObjectContextPtr context = delegate->managedObjectContextForController(this);
    if (!entityName.isEmpty() && context) {
      auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
      if (auto sortDescriptors = delegate->sortDescriptorsForController(this))
        request->setSortDescriptors(*sortDescriptors);
      if (auto batchSize = delegate->fetchBatchSizeForController(this)) request->setFetchBatchSize(*batchSize);
      m_fetchedResultsController = std::make_shared<NSFetchedResultsController>(request, context, keyPath, QString());
      m_fetchedResultsController->setDelegate(std::dynamic_pointer_cast<NSFetchedResultsControllerDelegate>(
          std::static_pointer_cast<UIResponder>(shared_from_this())));
      m_saveWatch->setCoordinator(context->persistentStoreCoordinator());
      observeSaves(context);
    }
  }
  if (!m_fetchedResultsController) return nullptr;
  const NSPredicatePtr predicate = delegate ? delegate->predicateForController(this) : nullptr;
  const NSFetchRequestPtr &request = m_fetchedResultsController->fetchRequest();
  if (!ED::fetchedResultsPredicatesEqual(predicate, request->predicate())) {
    request->setPredicate(predicate);
    m_saveWatch->resultsAreCurrent = false;
  }
  return m_fetchedResultsController;
}

void EDCoreDataTableViewController::observeSaves(const NSManagedObjectContextPtr &context) {
  const auto center = NSNotificationCenter::defaultCenter();
  // Under an identity of their own: the subclasses' observations of `this` stay.
  center->removeObserver(m_saveWatch.get());
  const std::shared_ptr<SaveWatch> watch = m_saveWatch;
  const auto weak = std::weak_ptr<EDCoreDataTableViewController>(
      std::static_pointer_cast<EDCoreDataTableViewController>(shared_from_this()));
  // Runs on the saving thread: only the flag, the two stores and the inserted objects' IDs there.
  const auto didSave = [watch, weak](const NSNotification &notification) {
    watch->resultsAreCurrent = false;
    if (notification.name() != NSManagedObjectContextDidSaveNotification) return;
    const NSPersistentStoreCoordinatorPtr coordinator = watch->currentCoordinator();
    if (!coordinator) return;
    const NSManagedObjectArray inserted =
        NSManagedObjectContext::objectsInUserInfo(notification.userInfo(), NSInsertedObjectsKey);
    if (inserted.empty()) return;
    const auto *saver = notification.object().as<NSManagedObjectContext>();
    if (!saver || saver->persistentStoreCoordinator() != coordinator) return;
    std::vector<NSManagedObjectIDPtr> ids;
    ids.reserve(inserted.size());
    for (const auto &object : inserted)
      if (auto id = object->objectID()) ids.push_back(std::move(id));
    dispatch_async(dispatch_get_main_queue(), [weak, ids = std::move(ids)] {
      if (const auto self = weak.lock()) self->touchInsertedObjects(ids);
    });
  };
  center->addObserver(m_saveWatch.get(), didSave, NSManagedObjectContextDidSaveNotification);
  center->addObserver(m_saveWatch.get(), didSave, EDCourseLibaryManagedObjectContextDidMergeUpdateNotification,
                      NSNotificationObject(context).unowned());
}

void EDCoreDataTableViewController::touchInsertedObjects(const std::vector<NSManagedObjectIDPtr> &objectIDs) {
  if (!m_fetchedResultsController) return;
  const NSManagedObjectContextPtr &context = m_fetchedResultsController->managedObjectContext();
  for (const auto &id : objectIDs) {
    NSErrorPtr error;
    // Missing here (deleted since, or another store's): skipped.
    const NSManagedObjectPtr object = context->existingObjectWithID(id, &error);
    if (!object) continue;
    object->willAccessValueForKey(QString());
    object->didAccessValueForKey(QString());
  }
}

void EDCoreDataTableViewController::reloadData() {
  if (!isViewLoaded()) return;
  performFetch();
  tableView()->reloadData();
}

void EDCoreDataTableViewController::performFetch() {
  const NSFetchedResultsControllerPtr controller = fetchedResultsController();
  if (m_saveWatch->resultsAreCurrent) return;
  if (const auto delegate = m_setupDelegate.lock()) delegate->clearCache();
  if (controller) {
    NSErrorPtr error;
    if (!controller->performFetch(&error))
      NSLog(QStringLiteral("Fetch of %@ failed: %@"), controller->fetchRequest()->entityName(),
            error ? error->description() : QStringLiteral("unknown error"));
  }
  m_saveWatch->resultsAreCurrent = true;
}

void EDCoreDataTableViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &, const NSIndexPath &,
                                                                       const NSManagedObjectPtr &) {}

NSUInteger EDCoreDataTableViewController::indexForIndexPath(const NSIndexPath &indexPath) {
  const UITableViewPtr table = isViewLoaded() ? tableView() : nullptr;
  NSUInteger index = 0;
  for (NSInteger s = 0; s < indexPath.section(); ++s)
    index += NSUInteger(numberOfRowsInSection(table, s));
  return index + NSUInteger(indexPath.row());
}

NSUInteger EDCoreDataTableViewController::numberOfRows() {
  const UITableViewPtr table = isViewLoaded() ? tableView() : nullptr;
  NSUInteger rows = 0;
  const NSInteger sections = numberOfSectionsInTableView(table);
  for (NSInteger s = 0; s < sections; ++s)
    rows += NSUInteger(numberOfRowsInSection(table, s));
  return rows;
}

void EDCoreDataTableViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  reloadData();
}

NSInteger EDCoreDataTableViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  const NSFetchedResultsControllerPtr controller = fetchedResultsController();
  return controller ? NSInteger(controller->sections().size()) : 0;
}

NSInteger EDCoreDataTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  const NSFetchedResultsControllerPtr controller = fetchedResultsController();
  if (!controller) return 0;
  const auto &sections = controller->sections();
  if (section < 0 || NSUInteger(section) >= sections.size()) return 0;
  return NSInteger(sections[std::size_t(section)]->numberOfObjects());
}

NSManagedObjectPtr
EDCoreDataTableViewController::objectAtIndexPathIfAny(const NSFetchedResultsControllerPtr &controller,
                                                      const NSIndexPath &indexPath) {
  if (!controller) return nullptr;
  const auto &sections = controller->sections();
  if (indexPath.section() < 0 || NSUInteger(indexPath.section()) >= sections.size()) return nullptr;
  const auto &objects = sections[std::size_t(indexPath.section())]->objects();
  if (indexPath.row() < 0 || NSUInteger(indexPath.row()) >= objects.size()) return nullptr;
  return objects[std::size_t(indexPath.row())];
}

UITableViewCellPtr EDCoreDataTableViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                        const NSIndexPath &indexPath) {
  UITableViewCellPtr cell = EDTableViewController::cellForRowAtIndexPath(tableView, indexPath);
  configureCellAtIndexPathWithObject(cell, indexPath, objectAtIndexPathIfAny(fetchedResultsController(), indexPath));
  return cell;
}

void EDCoreDataTableViewController::controllerWillChangeContent(NSFetchedResultsController *) {
  if (isViewLoaded()) tableView()->beginUpdates();
}

void EDCoreDataTableViewController::didChangeObject(NSFetchedResultsController *controller,
                                                    const NSManagedObjectPtr &object,
                                                    const std::optional<NSIndexPath> &indexPath,
                                                    NSFetchedResultsChangeType type,
                                                    const std::optional<NSIndexPath> &newIndexPath) {
  if (!isViewLoaded()) return;
  const EDTableViewPtr table = tableView();
  // One row a report: named in place, without a vector each.
  const auto one = [](const std::optional<NSIndexPath> &path) { return std::span<const NSIndexPath>(&*path, 1); };
  switch (type) {
  case NSFetchedResultsChangeInsert:
    if (newIndexPath) table->insertRowsAtIndexPathsWithRowAnimation(one(newIndexPath), UITableViewRowAnimationFade);
    break;
  case NSFetchedResultsChangeDelete:
    if (indexPath) table->deleteRowsAtIndexPathsWithRowAnimation(one(indexPath), UITableViewRowAnimationLeft);
    if (const auto delegate = m_setupDelegate.lock()) delegate->controllerDidReceiveDeleteForObject(this, object);
    break;
  case NSFetchedResultsChangeMove:
    if (indexPath) table->deleteRowsAtIndexPathsWithRowAnimation(one(indexPath), UITableViewRowAnimationFade);
    if (newIndexPath) table->insertRowsAtIndexPathsWithRowAnimation(one(newIndexPath), UITableViewRowAnimationFade);
    break;
  case NSFetchedResultsChangeUpdate:
    if (!indexPath) break;
    if (const UITableViewCellPtr cell = table->cellForRowAtIndexPath(*indexPath))
      if (const NSManagedObjectPtr current = objectAtIndexPathIfAny(
              controller == m_fetchedResultsController.get() ? m_fetchedResultsController : nullptr, *indexPath))
        configureCellAtIndexPathWithObject(cell, *indexPath, current);
    break;
  }
}

void EDCoreDataTableViewController::didChangeSection(NSFetchedResultsController *,
                                                     const NSFetchedResultsSectionInfoPtr &, NSUInteger sectionIndex,
                                                     NSFetchedResultsChangeType type) {
  if (isViewLoaded()) ED::applyFetchedResultsSectionChange(tableView(), sectionIndex, type);
}

void EDCoreDataTableViewController::controllerDidChangeContent(NSFetchedResultsController *) {
  if (!isViewLoaded()) return;
  tableView()->endUpdates();
  if (hidesLastSeparatorInSection()) _updateSeparatorHiddenStatus();
}

void EDCoreDataTableViewController::_updateSeparatorHiddenStatus() {
  const EDTableViewPtr table = tableView();
  const NSInteger sections = table->numberOfSections();
  for (NSInteger s = 0; s < sections; ++s) {
    const NSInteger rows = table->numberOfRowsInSection(s);
    for (NSInteger r = 0; r < rows; ++r)
      if (const auto cell = std::dynamic_pointer_cast<EDTableViewCell>(
              table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, s))))
        cell->setHideCustomSeparator(r == rows - 1 && s + 1 < sections);
  }
}

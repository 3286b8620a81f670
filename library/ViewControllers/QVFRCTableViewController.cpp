#include "ViewControllers/QVFRCTableViewController.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"

namespace {

// Nil equals nothing, itself included.
bool QVFRCTableViewController_samePredicate(const NSPredicatePtr &a, const NSPredicatePtr &b) {
  if (!a || !b) return false;
  return a == b || a->predicateFormat() == b->predicateFormat();
}

} // namespace

QVFRCTableViewController::QVFRCTableViewController(UITableViewStyle style) : QVTableViewController(style) {}

QVFRCTableViewController::~QVFRCTableViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_fetchedResultsController) m_fetchedResultsController->setDelegate({});
}

void QVFRCTableViewController::setFrcTableViewControllerSetupSource(
    const std::shared_ptr<QVFRCTableViewControllerSetupSource> &source) {
  if (source == m_setupSource.lock()) return;
  m_setupSource = source;
}

void QVFRCTableViewController::dropFetchedResultsController() {
  if (!m_fetchedResultsController) return;
  NSNotificationCenter::defaultCenter()->removeObserver(this, NSManagedObjectContextDidSaveNotification);
  m_fetchedResultsController->setDelegate({});
  m_fetchedResultsController.reset();
}

NSFetchedResultsControllerPtr QVFRCTableViewController::fetchedResultsController() {
  const auto source = m_setupSource.lock();
  const QString keyPath = source ? source->sectionNameKeyPathForController(this) : QString();
  if (m_fetchedResultsController) {
    const QString current = m_fetchedResultsController->sectionNameKeyPath();
    const bool differs = current.isEmpty() ? !keyPath.isEmpty() : current != keyPath;
    if (differs) dropFetchedResultsController();
  }
  if (!m_fetchedResultsController && source) {
    const QString entityName = source->entityNameForController(this);
    const NSManagedObjectContextPtr context = source->managedObjectContextForController(this);
    if (!entityName.isEmpty() && context) {
      auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
      request->setSortDescriptors(source->sortDescriptorsForController(this));
      if (const auto limit = source->fetchLimitForController(this)) request->setFetchLimit(*limit);
      if (const auto batch = source->fetchBatchSizeForController(this)) request->setFetchBatchSize(*batch);
      m_fetchedResultsController = std::make_shared<NSFetchedResultsController>(request, context, keyPath, QString());
      m_fetchedResultsController->setDelegate(std::dynamic_pointer_cast<NSFetchedResultsControllerDelegate>(
          std::static_pointer_cast<UIResponder>(shared_from_this())));
      const std::shared_ptr<std::atomic<bool>> current = m_resultsAreCurrent;
      NSNotificationCenter::defaultCenter()->addObserver(
          this, [current](const NSNotification &) { current->store(false); }, NSManagedObjectContextDidSaveNotification,
          NSNotificationObject(context).unowned());
    }
  }
  if (!m_fetchedResultsController) return nullptr;
  const NSPredicatePtr predicate = source ? source->predicateForController(this) : nullptr;
  const NSFetchRequestPtr &request = m_fetchedResultsController->fetchRequest();
  if (!QVFRCTableViewController_samePredicate(predicate, request->predicate())) {
    request->setPredicate(predicate);
    m_resultsAreCurrent->store(false);
  }
  return m_fetchedResultsController;
}

void QVFRCTableViewController::performFetch() {
  const NSFetchedResultsControllerPtr controller = fetchedResultsController();
  if (m_resultsAreCurrent->load()) return;
  if (controller) (void)controller->performFetch(nullptr);
  m_resultsAreCurrent->store(true);
}

void QVFRCTableViewController::reloadData() {
  performFetch();
  if (tableView()) tableView()->reloadData();
}

void QVFRCTableViewController::managedObjectContextDidSave(const NSNotification &) {
  m_resultsAreCurrent->store(false);
}

void QVFRCTableViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &, const NSIndexPath &,
                                                                  const NSManagedObjectPtr &) {
  NSAssert(false, "Subclass should override.");
}

NSManagedObjectContextPtr QVFRCTableViewController::managedObjectContextForFRC() {
  NSAssert(false, "Subclass should override.");
  return nullptr;
}

QString QVFRCTableViewController::entityNameForFRC() {
  NSAssert(false, "Subclass should override.");
  return {};
}

NSUInteger QVFRCTableViewController::indexForIndexPath(const NSIndexPath &indexPath) {
  NSUInteger index = 0;
  for (NSInteger section = 0; section < indexPath.section(); ++section)
    index += NSUInteger(numberOfRowsInSection(tableView(), section));
  return index + NSUInteger(indexPath.row());
}

NSUInteger QVFRCTableViewController::numberOfRows() {
  NSUInteger rows = 0;
  const NSInteger sections = numberOfSectionsInTableView(tableView());
  for (NSInteger section = 0; section < sections; ++section)
    rows += NSUInteger(numberOfRowsInSection(tableView(), section));
  return rows;
}

void QVFRCTableViewController::viewWillAppear(bool animated) {
  QVTableViewController::viewWillAppear(animated);
  reloadData();
}

void QVFRCTableViewController::viewWillDisappear(bool animated) { QVTableViewController::viewWillDisappear(animated); }

void QVFRCTableViewController::viewDidUnload() {
  QVTableViewController::viewDidUnload();
  dropFetchedResultsController();
  m_setupSource.reset();
}

NSInteger QVFRCTableViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  const NSFetchedResultsControllerPtr controller = fetchedResultsController();
  return controller ? NSInteger(controller->sections().size()) : 0;
}

NSInteger QVFRCTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  const NSFetchedResultsControllerPtr controller = fetchedResultsController();
  if (!controller) return 0;
  const auto sections = controller->sections();
  const bool inRange = section >= 0 && NSUInteger(section) < sections.size();
  NSAssert(inRange, "Invalid parameter not satisfying: %@",
           QStringLiteral("section < self.fetchedResultsController.sections.count"));
  if (!inRange) return 0;
  return NSInteger(sections[std::size_t(section)]->numberOfObjects());
}

NSManagedObjectPtr QVFRCTableViewController::objectAtIndexPathIfAny(const NSIndexPath &indexPath) const {
  if (!m_fetchedResultsController) return nullptr;
  const auto sections = m_fetchedResultsController->sections();
  if (indexPath.section() < 0 || NSUInteger(indexPath.section()) >= sections.size()) return nullptr;
  const auto &objects = sections[std::size_t(indexPath.section())]->objects();
  if (indexPath.row() < 0 || NSUInteger(indexPath.row()) >= objects.size()) return nullptr;
  return objects[std::size_t(indexPath.row())];
}

UITableViewCellPtr QVFRCTableViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                   const NSIndexPath &indexPath) {
  UITableViewCellPtr cell = QVTableViewController::cellForRowAtIndexPath(tableView, indexPath);
  fetchedResultsController();
  configureCellAtIndexPathWithObject(cell, indexPath, objectAtIndexPathIfAny(indexPath));
  return cell;
}

void QVFRCTableViewController::controllerWillChangeContent(NSFetchedResultsController *) {
  if (tableView()) tableView()->beginUpdates();
}

void QVFRCTableViewController::didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &object,
                                               const std::optional<NSIndexPath> &indexPath,
                                               NSFetchedResultsChangeType type,
                                               const std::optional<NSIndexPath> &newIndexPath) {
  const UITableViewPtr &table = tableView();
  if (!table) return;
  switch (type) {
  case NSFetchedResultsChangeInsert:
    if (newIndexPath) table->insertRowsAtIndexPathsWithRowAnimation({*newIndexPath}, UITableViewRowAnimationFade);
    break;
  case NSFetchedResultsChangeDelete:
    if (indexPath) table->deleteRowsAtIndexPathsWithRowAnimation({*indexPath}, UITableViewRowAnimationLeft);
    break;
  case NSFetchedResultsChangeMove:
    if (indexPath) table->deleteRowsAtIndexPathsWithRowAnimation({*indexPath}, UITableViewRowAnimationAutomatic);
    if (newIndexPath) table->reloadSectionsWithRowAnimation({newIndexPath->section()}, UITableViewRowAnimationAutomatic);
    break;
  case NSFetchedResultsChangeUpdate:
    if (!indexPath || !object) break;
    if (const UITableViewCellPtr cell = table->cellForRowAtIndexPath(*indexPath))
      if (const NSManagedObjectPtr current = objectAtIndexPathIfAny(*indexPath))
        configureCellAtIndexPathWithObject(cell, *indexPath, current);
    break;
  }
}

void QVFRCTableViewController::didChangeSection(NSFetchedResultsController *, const NSFetchedResultsSectionInfoPtr &,
                                                NSUInteger sectionIndex, NSFetchedResultsChangeType type) {
  const UITableViewPtr &table = tableView();
  if (!table) return;
  if (type == NSFetchedResultsChangeInsert)
    table->insertSectionsWithRowAnimation({NSInteger(sectionIndex)}, UITableViewRowAnimationNone);
  else if (type == NSFetchedResultsChangeDelete)
    table->deleteSectionsWithRowAnimation({NSInteger(sectionIndex)}, UITableViewRowAnimationNone);
}

void QVFRCTableViewController::controllerDidChangeContent(NSFetchedResultsController *) {
  if (tableView()) tableView()->endUpdates();
}

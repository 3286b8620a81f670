#include "QVCoreDataLibraryBooksDataSource.h"

#include "Foundation/NSLog.h"

QVCoreDataLibraryBooksDataSource::~QVCoreDataLibraryBooksDataSource() {
  if (m_controller) m_controller->setDelegate({});
  m_controller.reset();
  m_request.reset();
  m_entityName.clear();
  m_moc.reset();
}

NSFetchedResultsControllerPtr QVCoreDataLibraryBooksDataSource::fetchedResultsController() {
  if (!m_moc) {
    if (m_controller) _releaseFetchedResultsController();
    return nullptr;
  }
  if (m_controller) return m_controller;
  _initializeFetchedResultsController();
  reloadData();
  return m_controller;
}

void QVCoreDataLibraryBooksDataSource::_initializeFetchedResultsController() {
  if (!m_moc || m_entityName.isEmpty()) return;
  const auto self = shared_from_this();
  const auto delegate = this->delegate();
  m_request = NSFetchRequest::fetchRequestWithEntityName(m_entityName);
  if (delegate) {
    m_request->setSortDescriptors(delegate->sortDescriptorsForDataSource(self));
    m_request->setPredicate(delegate->predicateForDataSource(self));
  }
  const QString sectionKeyPath = delegate ? delegate->sectionNameKeyPathForDataSource(self) : QString();
  m_controller = std::make_shared<NSFetchedResultsController>(m_request, m_moc, sectionKeyPath);
  m_controller->setDelegate(std::dynamic_pointer_cast<QVCoreDataLibraryBooksDataSource>(self));
}

void QVCoreDataLibraryBooksDataSource::_releaseFetchedResultsController() {
  if (m_controller) m_controller->setDelegate({});
  m_controller.reset();
  m_request.reset();
}

void QVCoreDataLibraryBooksDataSource::reloadData() {
  if (!m_controller || m_entityName.isEmpty()) return;
  const auto self = shared_from_this();
  if (const auto delegate = this->delegate()) {
    const QString wanted = delegate->sectionNameKeyPathForDataSource(self);
    const QString current = m_controller->sectionNameKeyPath();
    if ((!wanted.isNull() || !current.isNull()) && wanted != current) {
      _releaseFetchedResultsController();
      _initializeFetchedResultsController();
      if (!m_controller) return;
    }
    m_request->setPredicate(delegate->predicateForDataSource(self));
    m_request->setSortDescriptors(delegate->sortDescriptorsForDataSource(self));
  }
  NSErrorPtr error;
  if (!m_controller->performFetch(&error))
    NSLog(QStringLiteral("Unresolved error %@, %@"), error ? error->description() : QString(),
          error ? QVariant(error->userInfo()) : QVariant());
}

NSFetchedResultsSectionInfoPtr QVCoreDataLibraryBooksDataSource::sectionAt(int section) {
  const auto controller = fetchedResultsController();
  if (!controller || section < 0) return nullptr;
  const auto sections = controller->sections();
  if (NSUInteger(section) >= sections.size()) return nullptr;
  return sections[section];
}

NSUInteger QVCoreDataLibraryBooksDataSource::sectionsCount() {
  const auto controller = fetchedResultsController();
  return controller ? controller->sections().size() : 0;
}

QString QVCoreDataLibraryBooksDataSource::currentSectionNameKeyPath() {
  return m_controller ? m_controller->sectionNameKeyPath() : QString();
}

NSUInteger QVCoreDataLibraryBooksDataSource::numberOfObjectsInSection(int section) {
  const auto info = sectionAt(section);
  return info ? info->numberOfObjects() : 0;
}

std::vector<NSManagedObjectPtr> QVCoreDataLibraryBooksDataSource::objectsInSection(int section) {
  const auto info = sectionAt(section);
  return info ? info->objects() : std::vector<NSManagedObjectPtr>{};
}

QString QVCoreDataLibraryBooksDataSource::nameForSection(int section) {
  const auto info = sectionAt(section);
  return info ? info->name() : QString();
}

std::vector<NSManagedObjectPtr> QVCoreDataLibraryBooksDataSource::allObjects() {
  const auto controller = fetchedResultsController();
  return controller ? controller->fetchedObjects() : std::vector<NSManagedObjectPtr>{};
}

NSManagedObjectPtr QVCoreDataLibraryBooksDataSource::objectAtIndexPath(const NSIndexPath &indexPath) {
  const auto controller = fetchedResultsController();
  return controller ? controller->objectAtIndexPath(indexPath) : nullptr;
}

std::optional<NSIndexPath> QVCoreDataLibraryBooksDataSource::indexPathForObject(const NSManagedObjectPtr &object) {
  const auto controller = fetchedResultsController();
  return controller ? controller->indexPathForObject(object) : std::nullopt;
}

int QVCoreDataLibraryBooksDataSource::changeKindForFetchedResultsChangeType(NSUInteger type) {
  switch (type) {
  case NSFetchedResultsChangeInsert:
  case NSFetchedResultsChangeDelete:
  case NSFetchedResultsChangeMove:
  case NSFetchedResultsChangeUpdate:
    return int(type);
  default:
    return 0;
  }
}

void QVCoreDataLibraryBooksDataSource::controllerWillChangeContent(NSFetchedResultsController *) {
  sendWillChangeContent();
}

void QVCoreDataLibraryBooksDataSource::didChangeObject(NSFetchedResultsController *, const NSManagedObjectPtr &object,
                                                       const std::optional<NSIndexPath> &indexPath,
                                                       NSFetchedResultsChangeType type,
                                                       const std::optional<NSIndexPath> &newIndexPath) {
  sendDidChangeObject(object, indexPath, changeKindForFetchedResultsChangeType(type), newIndexPath);
}

void QVCoreDataLibraryBooksDataSource::didChangeSection(NSFetchedResultsController *,
                                                        const NSFetchedResultsSectionInfoPtr &, NSUInteger sectionIndex,
                                                        NSFetchedResultsChangeType type) {
  sendDidChangeSection(sectionIndex, changeKindForFetchedResultsChangeType(type));
}

void QVCoreDataLibraryBooksDataSource::controllerDidChangeContent(NSFetchedResultsController *) {
  sendDidChangeContent();
}

#include "Shell/Tables/EDSectionedEntitiesTableViewController.h"

#include "Shell/Tables/EDFetchedResultsTableChanges.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIColor.h"

#include <algorithm>

namespace {

// The objects of the controller's last section (a controller without a key path has one).
NSUInteger EDSectionedEntitiesTableViewController_rowCount(const NSFetchedResultsControllerPtr &controller) {
  const auto sections = controller ? controller->sections() : std::vector<NSFetchedResultsSectionInfoPtr>();
  return sections.empty() ? 0 : sections.back()->numberOfObjects();
}

} // namespace

EDSectionedEntitiesTableViewController::EDSectionedEntitiesTableViewController(Token token, const QString &nibName,
                                                                               const std::shared_ptr<NSBundle> &bundle)
    : EDTableViewController(token, nibName, bundle) {}

EDSectionedEntitiesTableViewController::~EDSectionedEntitiesTableViewController() {
  for (const auto &controller : m_fetchedResultsControllers)
    controller->setDelegate({});
}

const std::vector<NSFetchedResultsControllerPtr> &EDSectionedEntitiesTableViewController::fetchedResultsControllers() {
  const auto delegate = m_sectionedEntitiesDelegate.lock();
  if (m_fetchedResultsControllers.empty() && delegate) {
    const QStringList names = delegate->entityNamesForController(this);
    const NSManagedObjectContextPtr context = delegate->managedObjectContextForController(this);
    if (!names.isEmpty() && context) {
      m_entityNames = names;
      const auto self = std::dynamic_pointer_cast<NSFetchedResultsControllerDelegate>(
          std::static_pointer_cast<UIResponder>(shared_from_this()));
      for (const QString &name : names) {
        auto request = NSFetchRequest::fetchRequestWithEntityName(name);
        if (auto sortDescriptors = delegate->sortDescriptorsForControllerSectionEntityName(this, name);
            sortDescriptors && !sortDescriptors->empty())
          request->setSortDescriptors(*sortDescriptors);
        auto controller = std::make_shared<NSFetchedResultsController>(request, context, QString(), QString());
        controller->setDelegate(self);
        m_fetchedResultsControllers.push_back(std::move(controller));
      }
    }
  }
  for (const auto &controller : m_fetchedResultsControllers) {
    const NSFetchRequestPtr &request = controller->fetchRequest();
    const NSPredicatePtr predicate =
        delegate ? delegate->predicateForControllerSectionEntityName(this, request->entityName()) : nullptr;
    if (!ED::fetchedResultsPredicatesEqual(predicate, request->predicate())) request->setPredicate(predicate);
  }
  return m_fetchedResultsControllers;
}

void EDSectionedEntitiesTableViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  tableView()->setBackgroundColor(UIColor::whiteColor());
}

void EDSectionedEntitiesTableViewController::viewDidAppear(bool animated) {
  EDTableViewController::viewDidAppear(animated);
  reloadData();
}

void EDSectionedEntitiesTableViewController::reloadData() { performFetch(); }

void EDSectionedEntitiesTableViewController::performFetch() {
  for (const auto &controller : fetchedResultsControllers()) {
    NSErrorPtr error;
    if (!controller->performFetch(&error))
      NSLog(QStringLiteral("Fetch of %@ failed: %@"), controller->fetchRequest()->entityName(),
            error ? error->description() : QStringLiteral("unknown error"));
  }
  updatePopulatedFRCs();
}

void EDSectionedEntitiesTableViewController::updatePopulatedFRCs() {
  m_populatedFRCs.clear();
  for (const auto &controller : m_fetchedResultsControllers)
    if (!controller->fetchedObjects().empty()) m_populatedFRCs.push_back(controller);
  if (isViewLoaded()) tableView()->reloadData();
}

NSManagedObjectPtr EDSectionedEntitiesTableViewController::objectAtIndexPath(const NSIndexPath &indexPath) const {
  if (indexPath.section() < 0 || NSUInteger(indexPath.section()) >= m_populatedFRCs.size()) return nullptr;
  const auto &controller = m_populatedFRCs[std::size_t(indexPath.section())];
  const auto sections = controller->sections();
  if (sections.empty()) return nullptr;
  const auto &objects = sections.back()->objects();
  if (indexPath.row() < 0 || NSUInteger(indexPath.row()) >= objects.size()) return nullptr;
  return objects[std::size_t(indexPath.row())];
}

QString EDSectionedEntitiesTableViewController::entityNameForSectionIndex(NSUInteger section) const {
  if (section >= m_populatedFRCs.size()) return {};
  return m_populatedFRCs[std::size_t(section)]->fetchRequest()->entityName();
}

void EDSectionedEntitiesTableViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &,
                                                                                const NSIndexPath &,
                                                                                const NSManagedObjectPtr &) {}

NSUInteger EDSectionedEntitiesTableViewController::indexForIndexPath(const NSIndexPath &indexPath) {
  NSUInteger index = 0;
  for (NSInteger s = 0; s < indexPath.section(); ++s)
    index += NSUInteger(numberOfRowsInSection(nullptr, s));
  return index + NSUInteger(indexPath.row());
}

NSUInteger EDSectionedEntitiesTableViewController::numberOfRows() {
  NSUInteger rows = 0;
  const NSInteger sections = numberOfSectionsInTableView(nullptr);
  for (NSInteger s = 0; s < sections; ++s)
    rows += NSUInteger(numberOfRowsInSection(nullptr, s));
  return rows;
}

NSInteger EDSectionedEntitiesTableViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return NSInteger(m_populatedFRCs.size());
}

NSInteger EDSectionedEntitiesTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  if (section < 0 || NSUInteger(section) >= m_populatedFRCs.size()) return 0;
  return NSInteger(EDSectionedEntitiesTableViewController_rowCount(m_populatedFRCs[std::size_t(section)]));
}

UITableViewCellPtr EDSectionedEntitiesTableViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                 const NSIndexPath &indexPath) {
  UITableViewCellPtr cell = EDTableViewController::cellForRowAtIndexPath(tableView, indexPath);
  configureCellAtIndexPathWithObject(cell, indexPath, objectAtIndexPath(indexPath));
  return cell;
}

void EDSectionedEntitiesTableViewController::didChangeObject(NSFetchedResultsController *controller,
                                                             const NSManagedObjectPtr &,
                                                             const std::optional<NSIndexPath> &indexPath,
                                                             NSFetchedResultsChangeType type,
                                                             const std::optional<NSIndexPath> &) {
  const QString entityName = controller ? controller->fetchRequest()->entityName() : QString();
  const qsizetype entityIndex = entityName.isEmpty() ? 0 : m_entityNames.indexOf(entityName);
  if (entityIndex < 0) {
    NSLog(QStringLiteral("Could not match changedObject entity name %@ to known names %@"), entityName,
          m_entityNames.join(QStringLiteral(", ")));
    return;
  }
  if (type != NSFetchedResultsChangeUpdate || !indexPath || !isViewLoaded()) return;
  // The table counts only the populated controllers: the report's section is where its controller
  // stands among them (none while it is empty).
  const auto populated = std::find_if(m_populatedFRCs.begin(), m_populatedFRCs.end(),
                                      [controller](const auto &frc) { return frc.get() == controller; });
  if (populated == m_populatedFRCs.end()) return;
  const NSIndexPath path = NSIndexPath::indexPathForRow(indexPath->row(), populated - m_populatedFRCs.begin());
  if (const UITableViewCellPtr cell = tableView()->cellForRowAtIndexPath(path))
    if (const NSManagedObjectPtr object = objectAtIndexPath(path))
      configureCellAtIndexPathWithObject(cell, path, object);
}

void EDSectionedEntitiesTableViewController::didChangeSection(NSFetchedResultsController *,
                                                              const NSFetchedResultsSectionInfoPtr &,
                                                              NSUInteger sectionIndex,
                                                              NSFetchedResultsChangeType type) {
  if (isViewLoaded()) ED::applyFetchedResultsSectionChange(tableView(), sectionIndex, type);
}

void EDSectionedEntitiesTableViewController::controllerDidChangeContent(NSFetchedResultsController *) {
  updatePopulatedFRCs();
}

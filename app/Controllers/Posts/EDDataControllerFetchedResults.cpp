#include "Controllers/Posts/EDDataControllerFetchedResults.h"

#include "Categories/NSData+QVAdditions.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"

#include <mutex>

// Shared with the save observer, which runs on the saving thread: only the store to compare and a
// weak hold of the controller whose context gets the inserted objects.
struct EDDataControllerFetchedResults::Watch {
  std::mutex mutex;
  std::weak_ptr<NSFetchedResultsController> controller;
  NSPersistentStoreCoordinatorPtr coordinator;

  void set(const NSFetchedResultsControllerPtr &c) {
    std::lock_guard lock(mutex);
    controller = c;
    coordinator = c && c->managedObjectContext() ? c->managedObjectContext()->persistentStoreCoordinator() : nullptr;
  }
  NSPersistentStoreCoordinatorPtr store() {
    std::lock_guard lock(mutex);
    return coordinator;
  }
  NSFetchedResultsControllerPtr live() {
    std::lock_guard lock(mutex);
    return controller.lock();
  }
};

namespace {
void EDDataControllerFetchedResultsTouch(const NSFetchedResultsControllerPtr &controller,
                                         const std::vector<NSManagedObjectIDPtr> &ids) {
  const NSManagedObjectContextPtr &context = controller->managedObjectContext();
  if (!context) return;
  for (const auto &id : ids) {
    NSErrorPtr error;
    // Gone since the save: skipped.
    const NSManagedObjectPtr object = context->existingObjectWithID(id, &error);
    if (!object) continue;
    object->willAccessValueForKey(QString());
    object->didAccessValueForKey(QString());
  }
}
} // namespace

EDDataControllerFetchedResults::EDDataControllerFetchedResults(bool watchSaves) : m_watch(std::make_shared<Watch>()) {
  if (!watchSaves) return;
  const std::shared_ptr<Watch> watch = m_watch;
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [watch](const NSNotification &notification) {
        if (notification.name() != NSManagedObjectContextDidSaveNotification) return;
        if (!notification.userInfo().contains(NSInsertedObjectsKey)) return;
        const NSPersistentStoreCoordinatorPtr store = watch->store();
        if (!store) return;
        const auto *saver = notification.object().as<NSManagedObjectContext>();
        if (!saver || saver->persistentStoreCoordinator() != store) return;
        std::vector<NSManagedObjectIDPtr> ids;
        for (const auto &object :
             NSManagedObjectContext::objectsInUserInfo(notification.userInfo(), NSInsertedObjectsKey))
          if (auto id = object->objectID()) ids.push_back(std::move(id));
        if (ids.empty()) return;
        // The main context is touched on the main thread only.
        dispatch_async(dispatch_get_main_queue(), [watch, ids = std::move(ids)] {
          if (const auto controller = watch->live()) EDDataControllerFetchedResultsTouch(controller, ids);
        });
      },
      NSManagedObjectContextDidSaveNotification);
}

EDDataControllerFetchedResults::~EDDataControllerFetchedResults() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_controller) m_controller->setDelegate({});
  m_watch->set(nullptr);
}

void EDDataControllerFetchedResults::setCurrent(const NSFetchedResultsControllerPtr &controller) {
  if (m_controller && m_controller != controller) m_controller->setDelegate({});
  m_controller = controller;
  m_watch->set(controller);
}

NSFetchedResultsControllerPtr
EDDataControllerFetchedResults::controllerFor(const Fetch &fetch,
                                              const std::weak_ptr<NSFetchedResultsControllerDelegate> &delegate) {
  if (m_controller && m_controller->sectionNameKeyPath() == fetch.sectionNameKeyPath) return m_controller;
  setCurrent(nullptr);
  const auto library = EDCourseLibrary::sharedInstance();
  const NSManagedObjectContextPtr context =
      library && library->libraryDb() ? library->libraryDb()->mainManagedObjectContext() : nullptr;
  if (!context) return nullptr;
  auto request = NSFetchRequest::fetchRequestWithEntityName(fetch.entityName);
  if (fetch.batchSize) request->setFetchBatchSize(*fetch.batchSize);
  request->setPredicate(fetch.predicate);
  request->setSortDescriptors(fetch.sortDescriptors);
  auto controller = std::make_shared<NSFetchedResultsController>(request, context, fetch.sectionNameKeyPath);
  controller->setDelegate(delegate);
  setCurrent(controller);
  return m_controller;
}

void EDDataControllerFetchedResults::performFetch() {
  if (!m_controller) return;
  NSErrorPtr error;
  if (!m_controller->performFetch(&error)) QV::logRecursively(error);
}

NSUInteger EDDataControllerFetchedResults::numberOfSections() const {
  return m_controller ? m_controller->sections().size() : 0;
}

NSUInteger EDDataControllerFetchedResults::numberOfRowsInSection(NSUInteger section) const {
  if (!m_controller) return 0;
  const auto &sections = m_controller->sections();
  return section < sections.size() ? sections[section]->numberOfObjects() : 0;
}

NSManagedObjectPtr EDDataControllerFetchedResults::objectAtIndexPath(const NSIndexPath &indexPath) const {
  if (!m_controller || indexPath.section() < 0 || indexPath.row() < 0) return nullptr;
  const auto &sections = m_controller->sections();
  if (NSUInteger(indexPath.section()) >= sections.size()) return nullptr;
  const auto &objects = sections[std::size_t(indexPath.section())]->objects();
  return NSUInteger(indexPath.row()) < objects.size() ? objects[std::size_t(indexPath.row())] : nullptr;
}

NSPredicatePtr EDDataControllerFetchedResults::allOf(const std::vector<NSPredicatePtr> &conditions) {
  if (conditions.empty()) return nullptr;
  return conditions.size() == 1 ? conditions.front() : NSCompoundPredicate::andPredicateWithSubpredicates(conditions);
}

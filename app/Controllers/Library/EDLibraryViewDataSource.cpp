#include "Controllers/Library/EDLibraryViewDataSource.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Model/EDBaseCourse.h"

EDLibraryViewDataSource::~EDLibraryViewDataSource() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void EDLibraryViewDataSource::_initializeFetchedResultsController() {
  if (!delegate()) return;
  QVCoreDataLibraryBooksDataSource::_initializeFetchedResultsController();
  if (m_observingSaves) return;
  m_observingSaves = true;
  std::weak_ptr<QVLibraryBooksDataSource> weak = weak_from_this();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &notification) {
        if (auto self = std::static_pointer_cast<EDLibraryViewDataSource>(weak.lock()))
          self->_contextDidSave(notification);
      },
      NSManagedObjectContextDidSaveNotification);
}

void EDLibraryViewDataSource::_releaseFetchedResultsController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this, NSManagedObjectContextDidSaveNotification);
  m_observingSaves = false;
  QVCoreDataLibraryBooksDataSource::_releaseFetchedResultsController();
}

void EDLibraryViewDataSource::_contextDidSave(const NSNotification &notification) {
  // The controller and its context belong to the main thread; off it only their coordinator,
  // fixed for the life of the context, is compared.
  const auto controller = existingFetchedResultsController();
  const auto moc = this->moc();
  if (!controller || !moc) return;
  const auto saver = notification.object().sharedAs<NSManagedObjectContext>();
  if (!saver || saver->persistentStoreCoordinator() != moc->persistentStoreCoordinator()) return;
  std::vector<NSManagedObjectIDPtr> ids;
  for (const auto &object : NSManagedObjectContext::objectsInUserInfo(notification.userInfo(), NSUpdatedObjectsKey))
    if (std::dynamic_pointer_cast<EDBaseCourse>(object)) ids.push_back(object->objectID());
  if (ids.empty()) return;
  if (NSThread::isMainThread()) {
    loadHiddenInObjects(ids);
    return;
  }
  // Waiting here could deadlock against a main thread that waits for this saving thread.
  std::weak_ptr<QVLibraryBooksDataSource> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, ids] {
    if (auto self = std::static_pointer_cast<EDLibraryViewDataSource>(weak.lock())) self->loadHiddenInObjects(ids);
  });
}

void EDLibraryViewDataSource::loadHiddenInObjects(const std::vector<NSManagedObjectIDPtr> &objectIDs) {
  const auto controller = existingFetchedResultsController();
  const auto context = controller ? controller->managedObjectContext() : nullptr;
  if (!context) return;
  NSManagedObjectArray changed;
  for (const auto &objectID : objectIDs) {
    const auto object = context->existingObjectWithID(objectID, nullptr);
    if (!object) continue;
    object->willAccessValueForKey(QStringLiteral("hidden"));
    const QVariant before = object->valueForKey(QStringLiteral("hidden"));
    object->didAccessValueForKey(QStringLiteral("hidden"));
    // Stored values win over none: the main context does not edit a course's hidden flag.
    context->refreshObject(object, true);
    object->willAccessValueForKey(QStringLiteral("hidden"));
    const QVariant after = object->valueForKey(QStringLiteral("hidden"));
    object->didAccessValueForKey(QStringLiteral("hidden"));
    if (before != after) changed.push_back(object);
  }
  // A refresh alone tells no one; the controllers of the context re-evaluate these courses.
  if (!changed.empty())
    NSNotificationCenter::defaultCenter()->postNotificationName(
        NSManagedObjectContextObjectsDidChangeNotification, NSNotificationObject(context),
        {{NSUpdatedObjectsKey, QVariant::fromValue(changed)}});
}

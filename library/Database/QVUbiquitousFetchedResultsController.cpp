#include "Database/QVUbiquitousFetchedResultsController.h"

#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreData/NSPersistentStoreCoordinatorNotifications.h"
#include "Logging/QVLogger.h"

QVUbiquitousFetchedResultsController::QVUbiquitousFetchedResultsController(NSFetchRequestPtr request,
                                                                           NSManagedObjectContextPtr context,
                                                                           QString sectionNameKeyPath,
                                                                           QString cacheName)
    : NSFetchedResultsController(std::move(request), std::move(context), std::move(sectionNameKeyPath),
                                 std::move(cacheName)),
      m_queue(NSOperationQueue::currentQueue()) {}

QVUbiquitousFetchedResultsControllerPtr QVUbiquitousFetchedResultsController::initWithFetchRequest(
    NSFetchRequestPtr request, NSManagedObjectContextPtr context, QString sectionNameKeyPath, QString cacheName) {
  QVUbiquitousFetchedResultsControllerPtr controller(new QVUbiquitousFetchedResultsController(
      std::move(request), std::move(context), std::move(sectionNameKeyPath), std::move(cacheName)));
  std::weak_ptr<QVUbiquitousFetchedResultsController> weak = controller;
  controller->m_observer = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSPersistentStoreCoordinatorStoresDidChangeNotification, NSNotificationObject(), NSNotificationDelivery(),
      [weak](const NSNotification &notification) {
        if (auto self = weak.lock()) self->coordinatorWillRemoveStore(notification);
      });
  return controller;
}

QVUbiquitousFetchedResultsController::~QVUbiquitousFetchedResultsController() {
  NSNotificationCenter::defaultCenter()->removeObserver(m_observer);
}

void QVUbiquitousFetchedResultsController::coordinatorWillRemoveStore(const NSNotification &notification) {
  const auto &context = managedObjectContext();
  if (!context || !context->persistentStoreCoordinator() ||
      notification.object().identity() != NSNotificationObject(context->persistentStoreCoordinator().get()).identity())
    return;
  if (!m_queue || NSOperationQueue::currentQueue() == m_queue) {
    refetch();
    return;
  }
  std::weak_ptr<QVUbiquitousFetchedResultsController> weak =
      std::static_pointer_cast<QVUbiquitousFetchedResultsController>(shared_from_this());
  auto operation = NSBlockOperation::blockOperationWithBlock([weak] {
    if (auto self = weak.lock()) self->refetch();
  });
  operation->setQueuePriority(NSOperationQueuePriorityVeryHigh);
  m_queue->addOperation(operation);
  operation->waitUntilFinished();
}

void QVUbiquitousFetchedResultsController::refetch() {
  managedObjectContext()->reset();
  NSErrorPtr error;
  if (!performFetch(&error)) QVLog(QStringLiteral("Failed to fetch again after the stores changed: %@"), error);
}

#pragma once
// A fetched-results controller that survives its store being swapped underneath: when the stores
// of its context's coordinator change, it resets the context and fetches again, on the operation
// queue it was made on (waiting when the change is reported on another queue).

#include "CoreData/NSFetchedResultsController.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperation.h"

#include <memory>

class QVUbiquitousFetchedResultsController;
using QVUbiquitousFetchedResultsControllerPtr = std::shared_ptr<QVUbiquitousFetchedResultsController>;

class QVUbiquitousFetchedResultsController : public NSFetchedResultsController {
public:
  static QVUbiquitousFetchedResultsControllerPtr initWithFetchRequest(NSFetchRequestPtr request,
                                                                      NSManagedObjectContextPtr context,
                                                                      QString sectionNameKeyPath = {},
                                                                      QString cacheName = {});
  ~QVUbiquitousFetchedResultsController();

  const NSOperationQueuePtr &queue() const { return m_queue; }
  void coordinatorWillRemoveStore(const NSNotification &notification);

private:
  QVUbiquitousFetchedResultsController(NSFetchRequestPtr request, NSManagedObjectContextPtr context,
                                       QString sectionNameKeyPath, QString cacheName);
  void refetch();

  NSOperationQueuePtr m_queue;
  NSNotificationObserverToken m_observer;
};

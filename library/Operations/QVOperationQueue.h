#pragma once
// An operation queue that can also add an operation after a delay. Until its time the operation
// is scheduled: counted and listed with the queue's own operations.

#include "Foundation/NSOperation.h"
#include "Foundation/dispatch.h"
#include "Runtime/QVFactoryToken.h"

#include <memory>
#include <vector>

class QVOperationQueue;
using QVOperationQueuePtr = std::shared_ptr<QVOperationQueue>;

class QVOperationQueue : public NSOperationQueue {
  using Token = QVFactoryToken<QVOperationQueue>;

public:
  static QVOperationQueuePtr make() { return std::make_shared<QVOperationQueue>(Token{}); }
  explicit QVOperationQueue(Token);
  ~QVOperationQueue() override;

  // An operation cancelled before its time is never queued.
  void addOperationAfterDelay(const NSOperationPtr &operation, double delay);

  void cancelAllOperations() override;
  std::vector<NSOperationPtr> operations() const override;
  NSUInteger operationCount() const override;

private:
  std::weak_ptr<QVOperationQueue> weakSelf() { return std::static_pointer_cast<QVOperationQueue>(shared_from_this()); }

  dispatch_queue_t m_scheduleQueue;
  // Touched only on m_scheduleQueue.
  std::vector<NSOperationPtr> m_scheduledOperations;
};

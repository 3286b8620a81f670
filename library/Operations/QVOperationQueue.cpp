#include "QVOperationQueue.h"

#include <QString>

#include <algorithm>

QVOperationQueue::QVOperationQueue(Token) {
  const QString label = QStringLiteral("%1-0x%2").arg(QStringLiteral("QVOperationQueue")).arg(quintptr(this), 0, 16);
  m_scheduleQueue = dispatch_queue_create(label.toUtf8().constData());
}

QVOperationQueue::~QVOperationQueue() {
  dispatch_sync(m_scheduleQueue, [this] {
    for (const auto &operation : m_scheduledOperations)
      operation->cancel();
    m_scheduledOperations.clear();
  });
}

void QVOperationQueue::addOperationAfterDelay(const NSOperationPtr &operation, double delay) {
  if (!operation) return;
  const dispatch_time_t fireTime = dispatch_time(DISPATCH_TIME_NOW, std::int64_t(delay * 1e9));
  std::weak_ptr<QVOperationQueue> weak = weakSelf();
  const dispatch_queue_t scheduleQueue = m_scheduleQueue;
  dispatch_async(scheduleQueue, [weak, scheduleQueue, operation, fireTime] {
    auto self = weak.lock();
    if (!self) return;
    self->m_scheduledOperations.push_back(operation);
    self->operationCountChanged();
    dispatch_after(fireTime, scheduleQueue, [weak, operation] {
      // A cancelled operation stays listed until the queue cancels all or ends.
      if (operation->isCancelled()) return;
      auto self = weak.lock();
      if (!self) return;
      auto &scheduled = self->m_scheduledOperations;
      scheduled.erase(std::remove(scheduled.begin(), scheduled.end(), operation), scheduled.end());
      // The platform queue reports the new count, which already leaves the operation out of the set.
      self->NSOperationQueue::addOperation(operation);
    });
  });
}

void QVOperationQueue::cancelAllOperations() {
  dispatch_sync(m_scheduleQueue, [this] {
    for (const auto &operation : m_scheduledOperations)
      operation->cancel();
    m_scheduledOperations.clear();
  });
  NSOperationQueue::cancelAllOperations();
  operationCountChanged();
}

std::vector<NSOperationPtr> QVOperationQueue::operations() const {
  auto all = NSOperationQueue::operations();
  dispatch_sync(m_scheduleQueue,
                [&] { all.insert(all.end(), m_scheduledOperations.begin(), m_scheduledOperations.end()); });
  return all;
}

NSUInteger QVOperationQueue::operationCount() const {
  NSUInteger count = NSOperationQueue::operationCount();
  dispatch_sync(m_scheduleQueue, [&] { count += m_scheduledOperations.size(); });
  return count;
}

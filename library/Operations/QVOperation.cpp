/*
 * Runs the work between a started and a finished message and routes messages to the delegate
 * through deliver, except errors, which sendError passes on itself because it has to wait. Both
 * work from a delegate and flags copied under m_delegateMutex, then call out with the lock
 * released. The held background task has a mutex of its own and ends at the finished message, on
 * replacement or at destruction.
 */
#include "QVOperation.h"

#include "Foundation/NSClock.h"

// Covers an operation destroyed without ever sending its finished message.
QVOperation::~QVOperation() { endHeldBackgroundTask(); }

void QVOperation::main() {
  sendStartedMessage();
  performOperation();
  // A cancelled operation sends both messages, cancelled first, so a delegate can rely on finished
  // as the last one from here.
  if (isCancelled()) sendCancelledMessage();
  sendFinishedMessage();
}

void QVOperation::sendStartedMessage() {
  // Starts the throttle too: the first progress message is due one full interval after the start.
  m_lastUpdate = NSClock::now();
  deliver(QVOperationDelegate::OperationStarted, [this](QVOperationDelegate &d) { d.operationStarted(*this); });
}

void QVOperation::sendHasProgressMessage() {
  const double now = NSClock::now();
  // With an interval of 0.5 and a last update at 10.0, a call at 10.3 is dropped, while one at
  // 10.5 goes through.
  if (m_lastUpdate + m_progressUpdateInterval > now) return;
  m_lastUpdate = now;
  deliver(QVOperationDelegate::OperationHasProgress, [this](QVOperationDelegate &d) { d.operationHasProgress(*this); });
}

void QVOperation::sendCancelledMessage() {
  deliver(QVOperationDelegate::OperationCancelled, [this](QVOperationDelegate &d) { d.operationCancelled(*this); });
}

void QVOperation::sendFinishedMessage() {
  // Done before delivery, so the task ends even when there is no delegate to tell.
  endHeldBackgroundTask();
  deliver(QVOperationDelegate::OperationFinished, [this](QVOperationDelegate &d) { d.operationFinished(*this); });
}

void QVOperation::sendError(const NSErrorPtr &error) {
  std::shared_ptr<QVOperationDelegate> delegate;
  unsigned flags;
  {
    std::lock_guard lock(m_delegateMutex);
    delegate = m_delegate.lock();
    flags = m_delegateFlags;
  }
  if (!delegate || !(flags & QVOperationDelegate::OperationHasError)) return;
  NSThreadPtr thread;
  if (flags & QVOperationDelegate::OperationResponseThread) thread = delegate->operationResponseThread(*this);
  if (thread) {
    auto self = selfPtr();
    // The final true makes this call wait, so the delegate can be held strongly here, unlike in
    // deliver.
    NSThread::performOnThread(
        thread, [delegate, self, error] { delegate->hasError(*self, error); }, true);
  } else {
    delegate->hasError(*this, error);
  }
}

void QVOperation::deliver(QVOperationDelegate::Message message,
                          const std::function<void(QVOperationDelegate &)> &send) {
  std::shared_ptr<QVOperationDelegate> delegate;
  unsigned flags;
  {
    std::lock_guard lock(m_delegateMutex);
    delegate = m_delegate.lock();
    flags = m_delegateFlags;
  }
  // The lock is already released, so the delegate may call setDelegate from inside a message
  // without deadlocking.
  if (!delegate || !(flags & message)) return;
  NSThreadPtr thread;
  if (flags & QVOperationDelegate::OperationResponseThread) thread = delegate->operationResponseThread(*this);
  if (thread && thread->qThread() != NSThread::currentThread()->qThread()) {
    // Without waiting: the delegate is asked again when the message arrives, not kept alive.
    std::weak_ptr<QVOperationDelegate> weakDelegate = delegate;
    // Keeps the operation alive until the queued message has run; this needs the operation to be
    // owned by a shared pointer.
    auto self = selfPtr();
    NSThread::performOnThread(
        thread,
        [weakDelegate, self, send] {
          if (auto delegate = weakDelegate.lock()) send(*delegate);
        },
        false);
    return;
  }
  send(*delegate);
}

std::shared_ptr<QVOperationDelegate> QVOperation::delegate() const {
  std::lock_guard lock(m_delegateMutex);
  return m_delegate.lock();
}

void QVOperation::setDelegate(const std::shared_ptr<QVOperationDelegate> &delegate) {
  std::lock_guard lock(m_delegateMutex);
  // The address alone is not enough: a new delegate may reuse the address of one that has gone,
  // and then lock() gives null and the flags are worked out afresh.
  if (delegate.get() == m_delegateIdentity && m_delegate.lock() == delegate) return;
  unsigned flags = 0;
  if (delegate) {
    // The answers are cached: a delegate for started and finished only gives 1 | 4 = 5. respondsTo
    // runs under the lock here, so it must not call back into delegate() or setDelegate().
    for (auto message : {QVOperationDelegate::OperationStarted, QVOperationDelegate::OperationHasProgress,
                         QVOperationDelegate::OperationFinished, QVOperationDelegate::OperationCancelled,
                         QVOperationDelegate::OperationHasError, QVOperationDelegate::OperationResponseThread})
      if (delegate->respondsTo(message)) flags |= message;
  }
  m_delegateFlags = flags;
  m_delegate = delegate;
  m_delegateIdentity = delegate.get();
}

bool QVOperation::isZentharOrLater() { return UIApplication::sharedApplication() != nullptr; }

void QVOperation::setThreadPriority(double priority) {
  if (isZentharOrLater()) NSOperation::setThreadPriority(priority);
}

void QVOperation::setBackgroundExpirationHandler(std::function<void()> handler) {
  if (!handler) {
    std::weak_ptr<NSOperation> weak = weak_from_this();
    handler = [weak] {
      if (auto operation = weak.lock()) operation->cancel();
    };
  }
  beginBackgroundTask(std::move(handler));
}

void QVOperation::setBackgroundExpirationHandler(QVEndBackgroundTaskMarker) {
  std::weak_ptr<NSOperation> weak = weak_from_this();
  beginBackgroundTask([weak] {
    if (auto operation = weak.lock()) static_cast<QVOperation &>(*operation).endHeldBackgroundTask();
  });
}

void QVOperation::beginBackgroundTask(std::function<void()> expiration) {
  auto application = UIApplication::sharedApplication();
  if (!application) return;
  // A task begun earlier would otherwise never end.
  endHeldBackgroundTask();
  const auto identifier = application->beginBackgroundTaskWithExpirationHandler(std::move(expiration));
  std::lock_guard lock(m_taskMutex);
  m_backgroundTask = identifier;
}

void QVOperation::endHeldBackgroundTask() {
  UIBackgroundTaskIdentifier identifier;
  {
    std::lock_guard lock(m_taskMutex);
    // Swapping under the lock hands the identifier to one caller only, even if expiration and
    // finishing coincide.
    identifier = std::exchange(m_backgroundTask, UIBackgroundTaskInvalid);
  }
  if (identifier == UIBackgroundTaskInvalid) return;
  if (auto application = UIApplication::sharedApplication()) application->endBackgroundTask(identifier);
}

void QVTimedOperation::sendStartedMessageWithTimerDescription(const QString &description) {
  if (m_shouldReportDuration) m_stopWatch = QVStopWatch::stopwatchWithDescription(description);
  QVOperation::sendStartedMessage();
}

void QVTimedOperation::sendStartedMessage() {
  // Keeps a stopwatch already started under a caller's description instead of restarting the
  // timing.
  if (m_shouldReportDuration && !m_stopWatch) m_stopWatch = QVStopWatch::stopwatchWithDescription(description());
  QVOperation::sendStartedMessage();
}

void QVTimedOperation::sendFinishedMessage() {
  if (m_shouldReportDuration && m_stopWatch) m_stopWatch->report();
  QVOperation::sendFinishedMessage();
}

QString QVTimedOperation::description() const {
  return QStringLiteral("<QVTimedOperation: 0x%1>").arg(quintptr(this), 0, 16);
}

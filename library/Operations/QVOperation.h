#pragma once
// An operation that tells a delegate about its life (started, progress, cancelled, finished,
// error), on a thread the delegate may name, throttles its progress reports and can hold a
// background task of the application while it runs.

#include "Foundation/NSError.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSThread.h"
#include "Runtime/QVStopWatch.h"
#include "UIKit/UIApplication.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QVOperation;
using QVOperationPtr = std::shared_ptr<QVOperation>;

// Every message is optional: a delegate says which ones it answers through respondsTo.
class QVOperationDelegate {
public:
  enum Message : unsigned {
    OperationStarted = 1u << 0,
    OperationHasProgress = 1u << 1,
    OperationFinished = 1u << 2,
    OperationCancelled = 1u << 3,
    OperationHasError = 1u << 4,
    OperationResponseThread = 1u << 5,
  };
  static constexpr unsigned kAllMessages = 0x3f;

  virtual ~QVOperationDelegate() = default;
  virtual bool respondsTo(Message) const { return true; }

  virtual void operationStarted(QVOperation &) {}
  virtual void operationHasProgress(QVOperation &) {}
  virtual void operationFinished(QVOperation &) {}
  virtual void operationCancelled(QVOperation &) {}
  virtual void hasError(QVOperation &, const NSErrorPtr &) {}
  // The thread to deliver the messages on; null: the operation's own thread.
  virtual NSThreadPtr operationResponseThread(QVOperation &) { return nullptr; }
};

// The expiration handler that ends the background task instead of cancelling the operation.
struct QVEndBackgroundTaskMarker {};
inline constexpr QVEndBackgroundTaskMarker QVBackgroundTaskEndMarker{};

class QVOperation : public NSOperation {
public:
  QVOperation() = default;
  ~QVOperation() override;

  void main() override;
  // The work; subclasses override it.
  virtual void performOperation() {}

  virtual void sendStartedMessage();
  // For the work to call: delivered at most once per progressUpdateInterval.
  void sendHasProgressMessage();
  void sendCancelledMessage();
  virtual void sendFinishedMessage();
  // Waits until a delegate on another thread has taken it.
  void sendError(const NSErrorPtr &error);

  std::shared_ptr<QVOperationDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<QVOperationDelegate> &delegate);

  float progress() const { return m_progress; }
  void setProgress(float progress) { m_progress = progress; }
  double progressUpdateInterval() const { return m_progressUpdateInterval; }
  void setProgressUpdateInterval(double seconds) { m_progressUpdateInterval = seconds; }

  // Passed on only where the platform has background tasks.
  void setThreadPriority(double priority);
  static bool isZentharOrLater();

  // Holds a background task of the application until the finished message. When time runs out:
  // without a handler the operation is cancelled; with the marker the task is ended; otherwise
  // the handler runs.
  void setBackgroundExpirationHandler(std::function<void()> handler);
  void setBackgroundExpirationHandler(QVEndBackgroundTaskMarker);

protected:
  QVOperationPtr selfPtr() { return std::static_pointer_cast<QVOperation>(shared_from_this()); }

private:
  void deliver(QVOperationDelegate::Message message, const std::function<void(QVOperationDelegate &)> &send);
  void beginBackgroundTask(std::function<void()> expiration);
  void endHeldBackgroundTask();

  mutable std::mutex m_delegateMutex;
  std::weak_ptr<QVOperationDelegate> m_delegate;
  const QVOperationDelegate *m_delegateIdentity = nullptr;
  unsigned m_delegateFlags = 0;

  std::atomic<float> m_progress{0.0f};
  std::atomic<double> m_progressUpdateInterval{0.0};
  double m_lastUpdate = 0.0;

  std::mutex m_taskMutex;
  UIBackgroundTaskIdentifier m_backgroundTask = UIBackgroundTaskInvalid;
};

// A QVOperation that measures its own duration and, when asked to, logs it when it finishes.
class QVTimedOperation : public QVOperation {
public:
  void setShouldReportDuration(bool report) { m_shouldReportDuration = report; }
  bool shouldReportDuration() const { return m_shouldReportDuration; }
  // Times the operation under `description`.
  void sendStartedMessageWithTimerDescription(const QString &description);
  void sendStartedMessage() override;
  void sendFinishedMessage() override;
  QString description() const;

private:
  std::shared_ptr<QVStopWatch> m_stopWatch;
  bool m_shouldReportDuration = false;
};

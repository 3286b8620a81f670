#pragma once
// The frame every background sync job runs in: an operation on a course-library queue that keeps
// its worker thread's run loop alive with a one-second idle timer while it waits for a server
// answer, works in a private context of its own (its in-memory values win on conflicts), hands each
// save of that context to the main context before the save returns, and gives up only when it is
// cancelled. Blocking waits on these serial threads end after kEDSyncBlockingWaitTimeout seconds on
// the one clock, so a server that never answers cannot stall the queue.

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

inline constexpr double kEDSyncBlockingWaitTimeout = 30.0;

class NSRunLoop;

class EDSyncOperation : public NSOperation {
public:
  EDSyncOperation();
  ~EDSyncOperation() override;

  // Also wakes a waiting run, which then stops at once.
  void cancel() override;

  // The private context; null before createPrivateContext and after the run.
  const NSManagedObjectContextPtr &moc() const { return m_moc; }

  // Frame step 1: the repeating one-second timer on the current run loop; it does nothing.
  void scheduleDummyTimer();
  void invalidateDummyTimer();
  bool hasDummyTimer() const { return m_dummyTimer != nullptr; }
  // Frame steps 2 and 3: a new context on the course store with the in-memory-wins policy, and
  // this operation registered for that context's did-save notifications only. False (logged) when
  // the store has no coordinator. An operation that only reads passes false: no policy and no
  // did-save registration.
  bool createPrivateContext(bool forWriting = true);
  // Ends the did-save registration (operations that do so at the end of their run).
  void removeDidSaveObserver();

  // Frame step 6: runs this thread's run loop until `waiting` answers false, the operation is
  // cancelled or `timeout` seconds have passed on the one clock; at most a second per turn. A
  // loop that returns at once is logged with `methodName`. Answers false when it stopped for
  // cancellation or the time-out (the caller clears its marker).
  bool waitWhile(const std::function<bool()> &waiting, const char *methodName,
                 double timeout = kEDSyncBlockingWaitTimeout);

  // Saves the private context when it has changes and the operation is not cancelled; a failure
  // is logged with its sub-errors. Answers whether the store now holds the context's changes.
  [[nodiscard]] bool saveContextIfNeeded();
  // The same, cancelled or not (work that must not be dropped once it started).
  [[nodiscard]] bool saveContext();

  // Frame step 3: network work only while the shared monitor does not report "not reachable".
  static bool networkGateOpen();

  // The did-save handler, on the thread that saved: by default the course library merges the
  // save into the main context on the main thread and posts its merge notification.
  virtual void managedObjectContextDidSave(const NSNotification &notification);

  // A blocking GET for the operation thread (pictures of a merge): the body of a 2xx answer, or
  // nothing after a failure or kEDSyncBlockingWaitTimeout seconds without data.
  static std::optional<QByteArray> synchronousDataWithURL(const NSURL &url);

protected:
  // Frame steps 1 and 2 around `work`: the timer first; on every way out (an exception included)
  // the did-save registration ends, the timer is invalidated, the context is dropped and wakes
  // still queued are run, so the thread's run loop is left without a source of this operation.
  void runInFrame(const std::function<void()> &work);
  // From any thread: makes the waiting run loop of waitWhile look at its marker at once.
  void wakeWaitingThread();
  // Drops the private context and its unsaved changes.
  void releasePrivateContext();

private:
  void endFrame();

  NSManagedObjectContextPtr m_moc;
  NSTimerPtr m_dummyTimer;
  std::mutex m_runLoopMutex;
  std::weak_ptr<NSRunLoop> m_runLoop;
  bool m_observing = false;
};

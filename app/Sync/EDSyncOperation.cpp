#include "Sync/EDSyncOperation.h"

#include "Categories/NSData+QVAdditions.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLResponse.h"
#include "Library/EDCourseLibrary.h"
#include "Network/Reachability+EDAdditions.h"

#include <algorithm>

EDSyncOperation::EDSyncOperation() = default;

EDSyncOperation::~EDSyncOperation() {
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_dummyTimer) m_dummyTimer->invalidate();
}

void EDSyncOperation::scheduleDummyTimer() {
  if (m_dummyTimer) return;
  {
    std::lock_guard lock(m_runLoopMutex);
    m_runLoop = NSRunLoop::currentRunLoop();
  }
  // Gives the run loop an input source, so that running it waits instead of returning at once.
  m_dummyTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [](const NSTimerPtr &) {});
}

void EDSyncOperation::invalidateDummyTimer() {
  if (!m_dummyTimer) return;
  m_dummyTimer->invalidate();
  m_dummyTimer.reset();
}

bool EDSyncOperation::createPrivateContext(bool forWriting) {
  auto library = EDCourseLibrary::sharedInstance();
  m_moc = library->libraryDb()->newManagedObjectContext();
  if (!m_moc) {
    NSLog(QStringLiteral("%@: the course store has no coordinator"), QString::fromLatin1(typeid(*this).name()));
    return false;
  }
  if (!forWriting) return true;
  m_moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [this](const NSNotification &n) { managedObjectContextDidSave(n); },
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(m_moc).unowned());
  m_observing = true;
  return true;
}

void EDSyncOperation::removeDidSaveObserver() {
  if (!m_observing) return;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_observing = false;
}

void EDSyncOperation::releasePrivateContext() {
  removeDidSaveObserver();
  m_moc.reset();
}

bool EDSyncOperation::waitWhile(const std::function<bool()> &waiting, const char *methodName, double timeout) {
  auto runLoop = NSRunLoop::currentRunLoop();
  const double deadline = NSClock::now() + timeout;
  while (waiting()) {
    if (isCancelled()) return false;
    const double now = NSClock::now();
    if (now >= deadline) {
      NSLog(QStringLiteral("%s: no answer after %.0f seconds"), methodName, timeout);
      return false;
    }
    if (!runLoop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate(std::min(now + 1.0, deadline))))
      NSLog(QStringLiteral("Warning : RunLoop in %s spinning."), methodName);
  }
  return true;
}

void EDSyncOperation::wakeWaitingThread() {
  // A no-op as input: the waiting run loop returns at once and looks at its marker again.
  NSRunLoopPtr runLoop;
  {
    std::lock_guard lock(m_runLoopMutex);
    runLoop = m_runLoop.lock();
  }
  if (runLoop) runLoop->postSource([] {});
}

void EDSyncOperation::cancel() {
  NSOperation::cancel();
  wakeWaitingThread();
}

bool EDSyncOperation::saveContextIfNeeded() { return !isCancelled() && saveContext(); }

bool EDSyncOperation::saveContext() {
  if (!m_moc || !m_moc->hasChanges()) return false;
  NSErrorPtr error;
  if (!m_moc->save(&error)) {
    QV::logRecursively(error);
    return false;
  }
  return true;
}

bool EDSyncOperation::networkGateOpen() {
  const auto reachability = ED::sharedReachability();
  return !reachability || reachability->currentReachabilityStatus() != NotReachable;
}

void EDSyncOperation::runInFrame(const std::function<void()> &work) {
  scheduleDummyTimer();
  try {
    work();
  } catch (...) {
    endFrame();
    throw;
  }
  endFrame();
}

void EDSyncOperation::endFrame() {
  releasePrivateContext();
  invalidateDummyTimer();
  auto runLoop = NSRunLoop::currentRunLoop();
  {
    // A late answer no longer wakes this thread: it runs other work from now on.
    std::lock_guard lock(m_runLoopMutex);
    m_runLoop.reset();
  }
  // Wakes that arrived after the last wait are still queued as input; they run now (each ends a
  // turn at once), so that the next job on this thread does not find them.
  for (int turns = 0; turns < 16 && runLoop->hasPendingPerforms(); ++turns)
    (void)runLoop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate(NSClock::now() + 0.001));
}

void EDSyncOperation::managedObjectContextDidSave(const NSNotification &notification) {
  EDCourseLibrary::sharedInstance()->mergeChangesFromContextDidSaveNotification(notification);
}

std::optional<QByteArray> EDSyncOperation::synchronousDataWithURL(const NSURL &url) {
  if (url.isNil()) return std::nullopt;
  NSURLRequest request(url, NSURLRequestUseProtocolCachePolicy, kEDSyncBlockingWaitTimeout);
  NSURLResponsePtr response;
  NSErrorPtr error;
  QByteArray data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
  if (error) return std::nullopt;
  if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response))
    if (http->statusCode() < 200 || http->statusCode() > 299) return std::nullopt;
  return data;
}

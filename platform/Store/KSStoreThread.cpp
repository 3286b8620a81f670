#include "Store/KSStoreThread.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <vector>

namespace {
std::atomic<QThread *> g_storeThread{nullptr};
std::atomic<bool> g_ending{false};
std::atomic<bool> g_ended{false};

struct EndHandlers {
  std::mutex mutex;
  std::vector<std::function<void()>> handlers;
};

// Never destroyed: services still going at exit may ask for it after static destructors ran.
EndHandlers &endHandlers() {
  static auto *h = new EndHandlers;
  return *h;
}

void endStoreThread();

NSRunLoopPtr storeRunLoop() {
  static const NSRunLoopPtr &loop = *new NSRunLoopPtr([] {
    NSRunLoopPtr result;
    std::binary_semaphore ready(0);
    platform::startThread(QStringLiteral("store"), [&] {
      auto own = NSRunLoopPtr(NSRunLoop::currentRunLoop());
      own->addSource(); // waits for work until the application ends
      g_storeThread = QThread::currentThread();
      result = own;
      ready.release();
      while (!g_ending && own->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture())) {
      }
      own->removeSource();
    });
    ready.acquire();
    // The application object's end, on the main thread, ends the store thread after the services
    // that wait on it.
    qAddPostRoutine(endStoreThread);
    return result;
  }());
  return loop;
}

void endStoreThread() {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(endHandlers().mutex);
    handlers.swap(endHandlers().handlers);
  }
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    (*it)();
  QThread *thread = g_storeThread.load();
  storeRunLoop()->postSource([] { g_ending = true; });
  // Bounded: a stuck request must not hold up the exit.
  if (thread && !thread->wait(QDeadlineTimer(2000)))
    qWarning("The store thread did not end in time; store work still waiting is dropped");
  g_ended = true;
}
} // namespace

namespace platform {

bool performOnStoreThread(std::function<void()> work) {
  if (g_ended) return false;
  return storeRunLoop()->postSource(std::move(work));
}

bool isStoreThread() { return g_storeThread.load() == QThread::currentThread(); }

bool hasStoreThreadEnded() { return g_ended; }

void atStoreThreadEnd(std::function<void()> handler) {
  std::lock_guard lock(endHandlers().mutex);
  endHandlers().handlers.push_back(std::move(handler));
}

} // namespace platform

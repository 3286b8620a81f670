#include "Store/KSStoreThread.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"

#include <atomic>
#include <semaphore>

namespace {
std::atomic<QThread *> g_storeThread{nullptr};

NSRunLoopPtr storeRunLoop() {
  static NSRunLoopPtr loop = [] {
    NSRunLoopPtr result;
    std::binary_semaphore ready(0);
    platform::startThread(QStringLiteral("store"), [&] {
      auto own = NSRunLoop::currentRunLoop();
      own->addSource(); // waits for work for good
      g_storeThread = QThread::currentThread();
      result = own;
      ready.release();
      own->run();
    });
    ready.acquire();
    return result;
  }();
  return loop;
}
} // namespace

namespace platform {

void performOnStoreThread(std::function<void()> work) { storeRunLoop()->postSource(std::move(work)); }

bool isStoreThread() { return g_storeThread.load() == QThread::currentThread(); }

} // namespace platform

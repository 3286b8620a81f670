#include "NSThread.h"

#include "NSClock.h"
#include "NSRunLoop.h"
#include "dispatch.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <semaphore>
#include <vector>

// Set once this thread's state is destroyed: on the main thread, static objects destroyed after it
// at exit may still ask. Trivially destructible, so it can be read to the very end.
thread_local bool t_stateGone = false;

// The calling thread's platform objects, torn down when the thread ends.
struct NSThreadState {
  NSThreadPtr thread;
  std::vector<std::function<void()>> exitHandlers;
  bool ended = false;

  void end() {
    if (ended) return;
    ended = true;
    while (!exitHandlers.empty()) {
      auto handler = std::move(exitHandlers.back());
      exitHandlers.pop_back();
      handler();
    }
    NSRunLoop::endThreadRunLoop();
    if (thread) thread->m_finished = true, thread->m_executing = false;
  }
  ~NSThreadState() {
    end();
    t_stateGone = true;
  }

  static NSThreadState &current() {
    thread_local NSThreadState state;
    return state;
  }
  static NSThreadPtr make() { return NSThreadPtr(new NSThread()); }
  static NSThreadPtr describeCurrent();
};

namespace {

// Threads other than the main one run Qt's own event dispatcher, not glib's: a post to a glib
// thread writes its wake-up descriptor every time, Qt's only while the thread is not already
// woken. A download's bytes reach their reader as one post per 4 KiB piece from Qt's HTTP thread,
// which sets the download's pace. Set before main, while only this thread runs (threads pick
// their dispatcher when they start); a choice already in the environment is kept.
const bool g_workersOnOwnDispatcher = [] {
  if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB")) qputenv("QT_NO_THREADED_GLIB", "1");
  return true;
}();

QThread *mainQThread() {
  static QThread *main =
      QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
  return main;
}

// A QThread running one function; finished threads are reclaimed by the next start.
class PlatformThread final : public QThread {
public:
  explicit PlatformThread(std::function<void()> body) : m_body(std::move(body)) {}

protected:
  void run() override;

private:
  std::function<void()> m_body;
};

struct Reaper {
  std::mutex mutex;
  std::vector<PlatformThread *> finished;

  void reap() {
    std::vector<PlatformThread *> done;
    {
      std::lock_guard lock(mutex);
      done.swap(finished);
    }
    for (auto *t : done) {
      t->wait();
      delete t;
    }
  }
};

Reaper &reaper() {
  // Never destroyed: a worker still running at exit finishes into it after static destructors ran.
  static Reaper *const r = new Reaper;
  return *r;
}

void PlatformThread::run() {
  m_body();
  m_body = nullptr;
  platform::endCurrentThread();
  std::lock_guard lock(reaper().mutex);
  reaper().finished.push_back(this);
}

} // namespace

NSThread::NSThread(std::function<void()> block) : m_block(std::move(block)) {}

NSThread::~NSThread() = default;

NSThreadPtr NSThreadState::describeCurrent() {
  auto thread = make();
  thread->m_qthread = QThread::currentThread();
  thread->m_executing = true;
  thread->m_started = true;
  if (thread->m_qthread == mainQThread()) thread->m_name = QStringLiteral("main");
  return thread;
}

NSThreadPtr NSThread::currentThread() {
  if (t_stateGone) return NSThreadState::describeCurrent(); // kept nowhere: the state has gone
  auto &state = NSThreadState::current();
  // The main thread is the one object mainThread() names, wherever that was first asked.
  if (!state.thread) state.thread = isMainThread() ? mainThread() : NSThreadState::describeCurrent();
  return state.thread;
}

NSThreadPtr NSThread::mainThread() {
  // Never destroyed: workers still ending at exit ask for it after static destructors ran.
  static const NSThreadPtr &main = *new NSThreadPtr([] {
    if (isMainThread()) return NSThreadState::describeCurrent();
    // Asked first from elsewhere: an object for the main thread that it adopts on its first ask.
    auto t = NSThreadState::make();
    t->m_qthread = mainQThread();
    t->m_executing = true;
    t->m_started = true;
    t->m_name = QStringLiteral("main");
    return t;
  }());
  if (isMainThread() && !t_stateGone) {
    auto &state = NSThreadState::current();
    if (!state.thread) state.thread = main;
  }
  return main;
}

bool NSThread::isMainThread() { return QThread::currentThread() == mainQThread(); }

bool NSThread::isMain() const { return m_qthread == mainQThread(); }

void NSThread::detachNewThreadWithBlock(std::function<void()> block) {
  auto t = std::make_shared<NSThread>(std::move(block));
  t->start();
}

void NSThread::sleepForTimeInterval(NSTimeInterval seconds) {
  if (seconds <= 0) return;
  NSClock::sleepUntil(NSClock::monotonicNow() + seconds);
}

void NSThread::sleepUntilDate(const NSDate &date) { sleepForTimeInterval(date.timeIntervalSinceNow()); }

void NSThread::start() {
  if (m_started) return;
  m_started = true;
  m_executing = true;
  auto self = shared_from_this();
  // The body waits until the QThread is known, so that other threads can address it at once.
  auto known = std::make_shared<std::binary_semaphore>(0);
  m_qthread = platform::startThread(m_name, [self, known] {
    known->acquire();
    NSThreadState::current().thread = self;
    auto block = std::move(self->m_block);
    if (block) block();
  });
  known->release();
}

QString NSThread::name() const { return m_name; }

void NSThread::setName(const QString &name) {
  m_name = name;
  if (m_qthread && m_qthread == QThread::currentThread()) m_qthread->setObjectName(name);
}

std::shared_ptr<NSRunLoop> NSThread::runLoop() const {
  if (isMain()) return NSRunLoop::mainRunLoop();
  if (m_qthread == QThread::currentThread()) return NSRunLoop::currentRunLoop();
  return NSRunLoop::runLoopOfThread(m_qthread);
}

void NSThread::performOnMainThread(std::function<void()> block, bool waitUntilDone) {
  performOnThread(mainThread(), std::move(block), waitUntilDone);
}

void NSThread::performOnThread(const NSThreadPtr &thread, std::function<void()> block, bool waitUntilDone) {
  if (!thread || !block) return;
  if (waitUntilDone && thread->m_qthread == QThread::currentThread()) {
    block();
    return;
  }
  auto loop = thread->runLoop();
  if (!loop) return; // the thread has ended
  if (!waitUntilDone) {
    loop->postSource(std::move(block));
    return;
  }
  auto done = std::make_shared<std::binary_semaphore>(0);
  if (!loop->postSource([block = std::move(block), done] {
        block();
        done->release();
      }))
    return;
  platform::PoolWait poolWait;
  done->acquire();
}

void NSThread::performInBackground(std::function<void()> block) { detachNewThreadWithBlock(std::move(block)); }

namespace platform {

QThread *startThread(const QString &name, std::function<void()> body) {
  reaper().reap();
  auto *t = new PlatformThread(std::move(body));
  if (!name.isEmpty()) t->setObjectName(name);
  t->start();
  return t;
}

void atCurrentThreadExit(std::function<void()> handler) {
  if (t_stateGone) { // the thread is already past its end
    handler();
    return;
  }
  NSThreadState::current().exitHandlers.push_back(std::move(handler));
}

void endCurrentThread() {
  if (!t_stateGone) NSThreadState::current().end();
}

} // namespace platform

#include <QDebug>

#include <exception>

namespace platform {
void runCatching(const std::function<void()> &work, const char *where) {
  try {
    work();
  } catch (const std::exception &e) {
    qCritical("Uncaught exception in %s: %s", where, e.what());
  } catch (...) {
    qCritical("Uncaught exception in %s", where);
  }
}
} // namespace platform

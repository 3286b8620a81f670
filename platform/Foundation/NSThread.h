#pragma once
// Threads: the main thread is the one running the Qt event loop; every other thread the platform
// starts is a QThread with an event dispatcher, so that its run loop can wait for input.

#include "NSDate.h"
#include "NSObjCRuntime.h"

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <memory>

class QThread;
class NSThread;
class NSRunLoop;
using NSThreadPtr = std::shared_ptr<NSThread>;

class NSThread : public std::enable_shared_from_this<NSThread> {
public:
  // An unstarted thread that will run `block` (initWithBlock:).
  explicit NSThread(std::function<void()> block);
  ~NSThread();
  NSThread(const NSThread &) = delete;
  NSThread &operator=(const NSThread &) = delete;

  static NSThreadPtr currentThread();
  static NSThreadPtr mainThread();
  static bool isMainThread();
  bool isMain() const; // the instance form of isMainThread

  static void detachNewThreadWithBlock(std::function<void()> block);
  static void sleepForTimeInterval(NSTimeInterval seconds); // on the one clock
  static void sleepUntilDate(const NSDate &date);

  void start();
  void cancel() { m_cancelled = true; }
  bool isCancelled() const { return m_cancelled; }
  bool isExecuting() const { return m_executing; }
  bool isFinished() const { return m_finished; }

  QString name() const;
  void setName(const QString &name);
  double threadPriority() const { return m_priority; }
  void setThreadPriority(double priority) { m_priority = priority; }

  // Per-thread storage (formatters and the like); only the thread itself should touch it.
  QHash<QString, std::any> &threadDictionary() { return m_dictionary; }

  // NSObject's thread performs. A perform onto another thread runs when that thread's run loop
  // runs; with `waitUntilDone` the caller blocks until it has run (at once when the target is the
  // calling thread). A perform onto a thread that has ended is dropped.
  static void performOnMainThread(std::function<void()> block, bool waitUntilDone);
  static void performOnThread(const NSThreadPtr &thread, std::function<void()> block, bool waitUntilDone);
  static void performInBackground(std::function<void()> block);

  // Platform layer.
  std::shared_ptr<NSRunLoop> runLoop() const;
  QThread *qThread() const { return m_qthread; }

private:
  friend struct NSThreadState;
  NSThread() = default;
  std::function<void()> m_block;
  QThread *m_qthread = nullptr;
  std::weak_ptr<NSRunLoop> m_runLoop;
  QString m_name;
  double m_priority = 0.5;
  std::atomic<bool> m_cancelled{false}, m_executing{false}, m_finished{false};
  bool m_started = false;
  QHash<QString, std::any> m_dictionary;
};

namespace platform {
// Starts a QThread that runs `body` and then tears down the thread's run loop and what else was
// registered for its end. The QThread object is reclaimed after it finishes; the answer is only
// for identifying the thread.
QThread *startThread(const QString &name, std::function<void()> body);
// Runs `handler` on the calling thread when it ends (before its run loop goes), latest first.
void atCurrentThreadExit(std::function<void()> handler);
// Ends the calling thread's platform state now (run loop, exit handlers).
void endCurrentThread();
} // namespace platform

namespace platform {
// Runs work handed to a thread or queue; an exception escaping it is logged with `where` and
// stops there, so that one faulty block does not take the loop or queue down.
void runCatching(const std::function<void()> &work, const char *where);
} // namespace platform

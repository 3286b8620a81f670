#pragma once
// One run loop per thread, over that thread's Qt event dispatcher. Its input sources are timers,
// performs posted to it and attached sources (network connections, reachability notifiers). A run
// without any source answers at once (runModeBeforeDate answers NO), as on the platform.

#include "NSDate.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QThread;
class QTimer;
class NSTimer;
class NSRunLoop;
namespace platform {
class PerformQueue;
}
using NSTimerPtr = std::shared_ptr<NSTimer>;
using NSRunLoopPtr = std::shared_ptr<NSRunLoop>;

inline const QString NSDefaultRunLoopMode = QStringLiteral("kCFRunLoopDefaultMode");
inline const QString NSRunLoopCommonModes = QStringLiteral("kCFRunLoopCommonModes");

class NSRunLoop : public std::enable_shared_from_this<NSRunLoop> {
public:
  ~NSRunLoop();
  NSRunLoop(const NSRunLoop &) = delete;
  NSRunLoop &operator=(const NSRunLoop &) = delete;

  static NSRunLoopPtr currentRunLoop();
  static NSRunLoopPtr mainRunLoop();

  // Modes other than the default and common ones (and those begun below) are treated as the
  // common modes. A timer may be added in several modes.
  void addTimer(const NSTimerPtr &timer, const QString &mode = NSDefaultRunLoopMode);

  // Runs the loop once: fires timers that fall due and waits for input until `limitDate`. Answers
  // NO at once when the loop has no input source; YES after handling one, or at the limit date.
  // Only on the loop's own thread.
  bool runModeBeforeDate(const QString &mode, const NSDate &limitDate);
  void runUntilDate(const NSDate &limitDate);
  // Runs until the loop has no more sources.
  void run();
  // The mode of the run in progress, else the last mode begun and not yet ended; empty when the
  // loop runs as its thread's event loop.
  QString currentMode() const;

  // Platform layer: the loop runs in `mode`, one of the common modes, from now until it is ended
  // as often as begun (the main loop while a scroll view tracks a finger). Meanwhile timers added
  // only in the default mode wait; they fire when it ends, when they fell due. Own thread only.
  void beginMode(const QString &mode);
  void endMode(const QString &mode);

  // Runs `block` on the loop's thread the next time the loop runs (performBlock:).
  void performBlock(std::function<void()> block) { postSource(std::move(block)); }

  // NSObject's delayed performs, on the calling thread's run loop. `target` and `selector`
  // identify requests for cancellation; the run loop holds `block`, not the target.
  static void performSelectorAfterDelay(const void *target, const QString &selector, std::function<void()> block,
                                        NSTimeInterval delay, const QStringList &modes = {});
  static void cancelPreviousPerformRequestsWithTarget(const void *target);
  static void cancelPreviousPerformRequestsWithTarget(const void *target, const QString &selector);

  // Platform layer.
  // The run loop of a thread that is running (created for it when it has none yet).
  static NSRunLoopPtr runLoopOfThread(QThread *thread);
  // Tears down the calling thread's loop (at the thread's end).
  static void endThreadRunLoop();
  QThread *thread() const { return m_thread; }
  bool isCurrent() const;
  // Attached sources: while any is attached, the loop waits for input.
  void addSource();
  void removeSource();
  // Runs `fn` on the loop's thread as input (a run of the loop ends after it); false when the
  // thread has ended.
  bool postSource(std::function<void()> fn);
  // Runs `fn` on the loop's thread without counting as input.
  bool post(std::function<void()> fn);
  // Marks that input was handled on this thread (callbacks delivered by Qt's own sockets).
  void noteSourceHandled();
  bool hasSources() const;
  // Performs posted as input (postSource) that have not run yet.
  bool hasPendingPerforms() const { return m_pendingPosts.load() > 0; }
  void rearmAfterClockSwitch();

private:
  friend class NSTimer;
  explicit NSRunLoop(QThread *thread);
  static NSRunLoopPtr make(QThread *thread);
  void shutdown();
  bool postImpl(std::function<void()> fn, bool isSource);
  void fireDueTimers();
  void rearm();        // own thread only
  void requestRearm(); // any thread
  void timerChanged(); // any thread
  void removeTimer(const NSTimer *timer);
  // Whether the timer fires in the mode the loop runs in now (its lock held).
  bool firesInCurrentMode(const NSTimer &timer) const;

  QThread *m_thread;
  mutable std::mutex m_mutex;                 // m_anchor, m_timers
  platform::PerformQueue *m_anchor = nullptr; // lives on m_thread; runs posted work
  QTimer *m_realTimer = nullptr;              // own thread; wakes for the next timer on the real clock
  std::uint64_t m_virtualToken = 0;           // own thread
  std::vector<NSTimerPtr> m_timers;
  std::atomic<int> m_sources{0};
  std::atomic<int> m_pendingPosts{0};
  bool m_handled = false; // own thread
  // Own thread: set while a run waits for input on a dispatcher that keeps waiting after the
  // events already posted were delivered (Qt's own), which a handled input must interrupt.
  bool m_interruptOnInput = false;
  QString m_currentMode;
  std::vector<QString> m_begunModes; // own thread; the last one is the loop's mode
};

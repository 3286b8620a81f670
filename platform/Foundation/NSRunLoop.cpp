#include "NSRunLoop.h"

#include "NSClock.h"
#include "NSThread.h"
#include "NSTimer.h"
#include "PerformQueue.h"
#include "dispatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

std::mutex &registryMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<QThread *, NSRunLoopPtr> &registry() {
  static auto *loops = new std::unordered_map<QThread *, NSRunLoopPtr>; // outlives every thread
  return *loops;
}

QThread *mainLoopThread() { return NSThread::mainThread()->qThread(); }

// A switch between the real and the virtual clock drops the wakeups armed on the other one: every
// loop re-arms its timers and is woken to look at its deadline again.
void followClockSwitches() {
  static std::once_flag once;
  std::call_once(once, [] {
    static std::atomic<bool> wasVirtual{NSClock::isVirtual()};
    NSClock::addTimeChangeObserver([] {
      const bool isVirtual = NSClock::isVirtual();
      if (wasVirtual.exchange(isVirtual) == isVirtual) return;
      std::vector<NSRunLoopPtr> loops;
      {
        std::lock_guard lock(registryMutex());
        for (auto &[thread, loop] : registry())
          loops.push_back(loop);
      }
      for (auto &loop : loops)
        loop->rearmAfterClockSwitch();
    });
  });
}

// Modes a loop has run in through beginMode: those are kept apart, not run as the common modes.
QSet<QString> &begunModes() {
  static QSet<QString> modes;
  return modes;
}

void noteUnsupportedMode(const QString &mode) {
  if (mode.isEmpty() || mode == NSDefaultRunLoopMode || mode == NSRunLoopCommonModes) return;
  {
    std::lock_guard lock(registryMutex());
    if (begunModes().contains(mode)) return;
  }
  static std::once_flag once;
  std::call_once(once, [&] { qInfo("Run loop modes other than the default one are run as the common modes"); });
}

} // namespace

NSRunLoop::NSRunLoop(QThread *thread) : m_thread(thread) {}

NSRunLoop::~NSRunLoop() {
  if (m_anchor && isCurrent()) delete m_anchor;
}

NSRunLoopPtr NSRunLoop::make(QThread *thread) {
  NSRunLoopPtr loop(new NSRunLoop(thread));
  loop->m_anchor = new platform::PerformQueue;
  if (thread != QThread::currentThread()) loop->m_anchor->moveToThread(thread);
  return loop;
}

NSRunLoopPtr NSRunLoop::runLoopOfThread(QThread *thread) {
  if (!thread) return nullptr;
  std::lock_guard lock(registryMutex());
  auto &loops = registry();
  auto it = loops.find(thread);
  if (it != loops.end()) return it->second;
  if (thread != QThread::currentThread() && (thread->isFinished() || !thread->eventDispatcher())) return nullptr;
  auto loop = make(thread);
  loops.emplace(thread, loop);
  followClockSwitches();
  return loop;
}

NSRunLoopPtr NSRunLoop::currentRunLoop() {
  // The thread's state ends the loop when the thread ends.
  (void)NSThread::currentThread();
  return runLoopOfThread(QThread::currentThread());
}

NSRunLoopPtr NSRunLoop::mainRunLoop() {
  static NSRunLoopPtr main = runLoopOfThread(mainLoopThread());
  return main;
}

void NSRunLoop::endThreadRunLoop() {
  QThread *thread = QThread::currentThread();
  if (thread == mainLoopThread()) return; // the main loop lasts as long as the process
  NSRunLoopPtr loop;
  {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(thread);
    if (it == registry().end()) return;
    loop = std::move(it->second);
    registry().erase(it);
  }
  loop->shutdown();
}

void NSRunLoop::shutdown() {
  std::vector<NSTimerPtr> timers;
  QObject *anchor;
  {
    std::lock_guard lock(m_mutex);
    anchor = m_anchor;
    m_anchor = nullptr;
    m_realTimer = nullptr;
    timers.swap(m_timers);
  }
  NSClock::cancelVirtualWakeup(m_virtualToken);
  for (auto &t : timers)
    t->invalidate();
  delete anchor; // drops work still posted to this thread
}

bool NSRunLoop::isCurrent() const { return QThread::currentThread() == m_thread; }

void NSRunLoop::addSource() { ++m_sources; }

void NSRunLoop::removeSource() { --m_sources; }

bool NSRunLoop::postSource(std::function<void()> fn) { return postImpl(std::move(fn), true); }

bool NSRunLoop::post(std::function<void()> fn) { return postImpl(std::move(fn), false); }

bool NSRunLoop::postImpl(std::function<void()> fn, bool isSource) {
  std::lock_guard lock(m_mutex);
  if (!m_anchor) return false;
  if (isSource) ++m_pendingPosts;
  m_anchor->post([this, fn = std::move(fn), isSource] {
    if (isSource) {
      --m_pendingPosts;
      noteSourceHandled();
    }
    platform::runCatching(fn, "a run-loop perform");
  });
  return true;
}

void NSRunLoop::noteSourceHandled() {
  m_handled = true;
  // Qt's own dispatcher delivers what was posted before it waits, then waits all the same; glib's
  // returns after what it delivered.
  if (isCurrent() && m_interruptOnInput) QThread::currentThread()->eventDispatcher()->interrupt();
}

bool NSRunLoop::hasSources() const {
  if (m_sources.load() > 0 || m_pendingPosts.load() > 0) return true;
  std::lock_guard lock(m_mutex);
  return !m_timers.empty();
}

void NSRunLoop::addTimer(const NSTimerPtr &timer, const QString &mode) {
  if (!timer || !timer->isValid()) return;
  noteUnsupportedMode(mode);
  {
    std::lock_guard lock(m_mutex);
    if (!m_anchor) return;
    const QString m = mode.isEmpty() ? NSDefaultRunLoopMode : mode;
    if (std::find(m_timers.begin(), m_timers.end(), timer) != m_timers.end()) {
      std::lock_guard tlock(timer->m_mutex);
      if (!timer->m_modes.contains(m)) timer->m_modes << m;
    } else {
      m_timers.push_back(timer);
      std::lock_guard tlock(timer->m_mutex);
      timer->m_runLoop = weak_from_this();
      timer->m_modes = {m};
    }
  }
  requestRearm();
}

QString NSRunLoop::currentMode() const {
  if (!m_currentMode.isEmpty() || m_begunModes.empty()) return m_currentMode;
  return m_begunModes.back();
}

void NSRunLoop::beginMode(const QString &mode) {
  {
    std::lock_guard lock(registryMutex());
    begunModes().insert(mode);
  }
  m_begunModes.push_back(mode);
  rearm();
}

void NSRunLoop::endMode(const QString &mode) {
  const auto it = std::find(m_begunModes.rbegin(), m_begunModes.rend(), mode);
  if (it == m_begunModes.rend()) return;
  m_begunModes.erase(std::next(it).base());
  rearm();
}

bool NSRunLoop::firesInCurrentMode(const NSTimer &timer) const {
  const QString mode = currentMode();
  if (mode.isEmpty() || mode == NSDefaultRunLoopMode) return true;
  // Only a mode begun here keeps default timers waiting; others run as the common modes.
  if (std::find(m_begunModes.begin(), m_begunModes.end(), mode) == m_begunModes.end()) return true;
  return std::any_of(timer.m_modes.begin(), timer.m_modes.end(),
                     [](const QString &m) { return m != NSDefaultRunLoopMode; });
}

void NSRunLoop::removeTimer(const NSTimer *timer) {
  NSTimerPtr removed; // released outside the lock
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const NSTimerPtr &t) { return t.get() == timer; });
  if (it == m_timers.end()) return;
  removed = std::move(*it);
  m_timers.erase(it);
}

void NSRunLoop::timerChanged() { requestRearm(); }

void NSRunLoop::rearmAfterClockSwitch() {
  post([self = shared_from_this()] { self->rearm(); });
}

void NSRunLoop::requestRearm() {
  if (isCurrent()) {
    rearm();
    return;
  }
  post([self = shared_from_this()] { self->rearm(); });
}

void NSRunLoop::fireDueTimers() {
  const double now = NSClock::now();
  for (;;) {
    NSTimerPtr due;
    {
      std::lock_guard lock(m_mutex);
      double best = now;
      for (const auto &t : m_timers) {
        std::lock_guard tlock(t->m_mutex);
        if (t->m_valid && t->m_fireDate <= best && firesInCurrentMode(*t)) {
          best = t->m_fireDate;
          due = t;
        }
      }
    }
    if (!due) break;
    due->fireScheduled(now);
  }
  rearm();
}

void NSRunLoop::rearm() {
  double next = NSClock::kForever;
  {
    std::lock_guard lock(m_mutex);
    if (!m_anchor) return;
    for (const auto &t : m_timers) {
      std::lock_guard tlock(t->m_mutex);
      if (t->m_valid && firesInCurrentMode(*t)) next = std::min(next, t->m_fireDate);
    }
    if (!m_realTimer && !NSClock::isVirtual() && next != NSClock::kForever) {
      m_realTimer = new QTimer(m_anchor);
      m_realTimer->setSingleShot(true);
      m_realTimer->setTimerType(Qt::PreciseTimer);
      QObject::connect(m_realTimer, &QTimer::timeout, m_anchor, [this] { fireDueTimers(); });
    }
  }
  NSClock::cancelVirtualWakeup(m_virtualToken);
  m_virtualToken = 0;
  if (next == NSClock::kForever) {
    if (m_realTimer) m_realTimer->stop();
    return;
  }
  const double now = NSClock::now();
  if (next <= now) {
    post([self = shared_from_this()] { self->fireDueTimers(); });
    return;
  }
  if (NSClock::isVirtual()) {
    if (m_realTimer) m_realTimer->stop();
    // When the clock is advanced on this very thread the timers fire right there, at their own
    // moment; from elsewhere the thread is woken to fire them.
    m_virtualToken = NSClock::scheduleVirtualWakeup(next, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      if (self->isCurrent())
        self->fireDueTimers();
      else
        self->post([self] { self->fireDueTimers(); });
    });
    return;
  }
  const double ms = std::ceil((next - now) * 1000.0);
  m_realTimer->start(int(std::clamp(ms, 0.0, 1.0e9)));
}

bool NSRunLoop::runModeBeforeDate(const QString &mode, const NSDate &limitDate) {
  if (!isCurrent()) {
    qWarning("runModeBeforeDate called off the run loop's own thread");
    return false;
  }
  if (!hasSources()) return false;
  noteUnsupportedMode(mode);
  if (!QThread::currentThread()->eventDispatcher()) QEventLoop ensureDispatcher;
  const bool returnsAfterDelivering = QThread::currentThread()->eventDispatcher()->inherits("QEventDispatcherGlib");
  const bool outerHandled = m_handled;
  const QString outerMode = m_currentMode;
  m_handled = false;
  m_currentMode = mode;
  const double deadline = limitDate.timeIntervalSinceReferenceDate();
  QTimer deadlineTimer;
  deadlineTimer.setSingleShot(true);
  deadlineTimer.setTimerType(Qt::PreciseTimer);
  for (;;) {
    fireDueTimers();
    if (m_handled || NSClock::now() >= deadline || !hasSources()) break;
    NSClock::Token wake = 0;
    if (NSClock::isVirtual()) {
      wake = NSClock::scheduleVirtualWakeup(deadline, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->post([] {});
      });
    } else {
      deadlineTimer.start(int(std::clamp(std::ceil((deadline - NSClock::now()) * 1000.0), 0.0, 1.0e9)));
    }
    // The deadline may have passed while the wake was being set up.
    if (NSClock::now() < deadline) {
      platform::PoolWait poolWait;
      const bool outerInterrupt = m_interruptOnInput;
      m_interruptOnInput = !returnsAfterDelivering;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      m_interruptOnInput = outerInterrupt;
    }
    NSClock::cancelVirtualWakeup(wake);
    deadlineTimer.stop();
  }
  m_handled = outerHandled || m_handled;
  m_currentMode = outerMode;
  return true;
}

void NSRunLoop::runUntilDate(const NSDate &limitDate) {
  while (NSClock::now() < limitDate.timeIntervalSinceReferenceDate() &&
         runModeBeforeDate(NSDefaultRunLoopMode, limitDate)) {
  }
}

void NSRunLoop::run() {
  while (runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture())) {
  }
}

void NSRunLoop::performSelectorAfterDelay(const void *target, const QString &selector, std::function<void()> block,
                                          NSTimeInterval delay, const QStringList &modes) {
  auto timer = std::make_shared<NSTimer>(NSDate(NSClock::now() + std::max(0.0, delay)), 0.0, false,
                                         [block = std::move(block)](const NSTimerPtr &) { block(); });
  timer->m_performTarget = target;
  timer->m_performSelector = selector;
  const NSRunLoopPtr loop = currentRunLoop();
  for (const QString &mode : modes.isEmpty() ? QStringList{NSDefaultRunLoopMode} : modes)
    loop->addTimer(timer, mode);
}

void NSRunLoop::cancelPreviousPerformRequestsWithTarget(const void *target) {
  cancelPreviousPerformRequestsWithTarget(target, QString());
}

void NSRunLoop::cancelPreviousPerformRequestsWithTarget(const void *target, const QString &selector) {
  auto loop = currentRunLoop();
  std::vector<NSTimerPtr> matches;
  {
    std::lock_guard lock(loop->m_mutex);
    for (const auto &t : loop->m_timers)
      if (t->m_performTarget == target && target && (selector.isEmpty() || t->m_performSelector == selector))
        matches.push_back(t);
  }
  for (auto &t : matches)
    t->invalidate();
}

#include "UIApplication.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"

#include <QDebug>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>

namespace {
std::atomic<bool> g_exists{true};

struct Lifecycle {
  std::mutex mutex;
  UIApplicationState state = UIApplicationStateActive;
  double backgroundDeadline = 0; // monotonic, while in the background
  std::uint64_t backgroundEpoch = 0;
  UIBackgroundTaskIdentifier nextTask = 1;
  std::map<UIBackgroundTaskIdentifier, std::function<void()>> tasks;
};

Lifecycle &lifecycle() {
  static Lifecycle l;
  return l;
}

void post(const QString &name) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name, UIApplication::sharedApplication());
}

void setState(UIApplicationState state) {
  std::lock_guard lock(lifecycle().mutex);
  lifecycle().state = state;
}

// Runs the handlers of the tasks still open when the background time of `epoch` runs out.
void expireBackgroundTasks(std::uint64_t epoch) {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(lifecycle().mutex);
    auto &l = lifecycle();
    if (l.backgroundEpoch != epoch || l.state != UIApplicationStateBackground) return;
    for (auto &[id, handler] : l.tasks)
      if (handler) handlers.push_back(handler);
  }
  for (auto &h : handlers)
    h();
}
} // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
  static auto app = std::make_shared<UIApplication>();
  return g_exists.load() ? app : nullptr;
}

CGRect UIApplication::statusBarFrame() const {
  const auto &p = UIDeviceProfile::current();
  if (p.statusBarHidden) return CGRectZero;
  // The platform reports the frame in screen coordinates: 20 points across the top of the
  // portrait screen, or down its side in landscape.
  if (p.isLandscape()) return CGRectMake(0, 0, 20, p.screenPoints.height);
  return CGRectMake(0, 0, p.screenPoints.width, 20);
}

UIApplicationState UIApplication::applicationState() const {
  std::lock_guard lock(lifecycle().mutex);
  return lifecycle().state;
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  std::lock_guard lock(lifecycle().mutex);
  auto &l = lifecycle();
  if (l.state == UIApplicationStateBackground && NSClock::monotonicNow() >= l.backgroundDeadline)
    return UIBackgroundTaskInvalid; // the time is up: no new task
  const auto id = l.nextTask++;
  l.tasks.emplace(id, std::move(handler));
  return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
  std::function<void()> handler; // released outside the lock
  std::lock_guard lock(lifecycle().mutex);
  auto it = lifecycle().tasks.find(identifier);
  if (it == lifecycle().tasks.end()) {
    if (identifier != UIBackgroundTaskInvalid) qWarning("endBackgroundTask: no background task %llu", identifier);
    return;
  }
  handler = std::move(it->second);
  lifecycle().tasks.erase(it);
}

NSTimeInterval UIApplication::backgroundTimeRemaining() const {
  std::lock_guard lock(lifecycle().mutex);
  if (lifecycle().state != UIApplicationStateBackground) return std::numeric_limits<double>::max();
  return std::max(0.0, lifecycle().backgroundDeadline - NSClock::monotonicNow());
}

namespace platform {
void setApplicationExists(bool exists) { g_exists = exists; }

void applicationWillResignActive() {
  setState(UIApplicationStateInactive);
  post(UIApplicationWillResignActiveNotification);
}

void applicationDidEnterBackground() {
  std::uint64_t epoch;
  double deadline;
  {
    std::lock_guard lock(lifecycle().mutex);
    auto &l = lifecycle();
    l.state = UIApplicationStateBackground;
    l.backgroundDeadline = deadline = NSClock::monotonicNow() + UIApplication::kBackgroundTaskTime;
    epoch = ++l.backgroundEpoch;
  }
  post(UIApplicationDidEnterBackgroundNotification);
  platform::scheduleAt(
      deadline, [epoch] { dispatch_async(dispatch_get_main_queue(), [epoch] { expireBackgroundTasks(epoch); }); });
}

void applicationWillEnterForeground() {
  {
    std::lock_guard lock(lifecycle().mutex);
    lifecycle().state = UIApplicationStateInactive;
    ++lifecycle().backgroundEpoch;
  }
  post(UIApplicationWillEnterForegroundNotification);
}

void applicationDidBecomeActive() {
  {
    std::lock_guard lock(lifecycle().mutex);
    lifecycle().state = UIApplicationStateActive;
    ++lifecycle().backgroundEpoch;
  }
  post(UIApplicationDidBecomeActiveNotification);
}

void applicationDidReceiveMemoryWarning() { post(UIApplicationDidReceiveMemoryWarningNotification); }

std::size_t activeBackgroundTaskCount() {
  std::lock_guard lock(lifecycle().mutex);
  return lifecycle().tasks.size();
}
} // namespace platform

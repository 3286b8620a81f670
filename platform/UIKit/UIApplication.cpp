#include "UIApplication.h"

#include "PlatformInput.h"
#include "UIEvent.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Services/Applications/URLOpenPolicy.h"

#include <QDebug>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>

namespace {
std::atomic<bool> g_exists{true};

// Main thread only: the application object is set up at start.
std::shared_ptr<UIApplication> &installedApplication() {
  static std::shared_ptr<UIApplication> app = std::make_shared<UIApplication>();
  return app;
}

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
  return g_exists.load() ? installedApplication() : nullptr;
}

void UIApplication::initializeAccessibilityOnce() {
  if (m_accessibilityInitialized) return;
  m_accessibilityInitialized = true;
  accessibilityInitialize();
}

void UIApplication::sendEvent(const std::shared_ptr<UIEvent> &event) {
  if (!event) return;
  switch (event->type()) {
  case UIEventTypeTouches: {
    // Each window with touches in the event, in the order its first touch came down.
    std::vector<std::shared_ptr<UIWindow>> windows;
    for (const UITouchPtr &t : event->allTouches())
      if (auto w = t->window(); w && std::find(windows.begin(), windows.end(), w) == windows.end())
        windows.push_back(w);
    for (const auto &w : windows)
      w->sendEvent(event);
    break;
  }
  case UIEventTypeRemoteControl: {
    UIResponderPtr first = currentFirstResponder();
    if (!first) first = shared_from_this();
    first->remoteControlReceivedWithEvent(event);
    break;
  }
  case UIEventTypeMotion: break;
  default:
    if (event->type() == platform::UIEventTypePhysicalKeyboard)
      platform::dispatchKey(static_cast<const platform::UIPhysicalKeyboardEvent &>(*event));
    break;
  }
}

bool UIApplication::sendActionToFromForEvent(const QString &action, const UIActionTargetPtr &target,
                                             const UIActionTargetPtr &sender, const std::shared_ptr<UIEvent> &event) {
  if (action.isEmpty()) return false;
  if (target) return target->performActionWithSenderForEvent(action, sender, event);
  UIResponderPtr r = currentFirstResponder();
  if (!r) r = std::dynamic_pointer_cast<UIResponder>(sender);
  for (; r; r = r->nextResponder())
    if (r->performActionWithSenderForEvent(action, sender, event)) return true;
  return false;
}

void UIApplication::beginIgnoringInteractionEvents() { ++m_ignoreCount; }

void UIApplication::endIgnoringInteractionEvents() {
  if (m_ignoreCount == 0) {
    qWarning("endIgnoringInteractionEvents without a matching begin; ignored");
    return;
  }
  --m_ignoreCount;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
  std::vector<std::shared_ptr<UIWindow>> out;
  for (const auto &w : UIWindow::allWindows())
    if (!w->isHidden() || w->isKeyWindow()) out.push_back(w);
  return out;
}

CGRect UIApplication::statusBarFrame() const {
  const auto &p = UIDeviceProfile::current();
  if (p.statusBarHidden) return CGRectZero;
  if (platform::screenCoordinatesFollowOrientation()) return CGRectMake(0, 0, p.orientedPoints().width, 20);
  // Before OS 8 the frame is in the portrait screen's coordinates: along the edge that is the
  // interface's top.
  const CGSize s = p.screenPoints;
  switch (p.statusBarOrientation) {
  case UIInterfaceOrientationLandscapeLeft: return CGRectMake(0, 0, 20, s.height);
  case UIInterfaceOrientationLandscapeRight: return CGRectMake(s.width - 20, 0, 20, s.height);
  case UIInterfaceOrientationPortraitUpsideDown: return CGRectMake(0, s.height - 20, s.width, 20);
  default: return CGRectMake(0, 0, s.width, 20);
  }
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation) {
  UIDeviceProfile p = UIDeviceProfile::current();
  p.statusBarOrientation = orientation;
  UIDeviceProfile::setCurrent(p);
}

void UIApplication::setStatusBarOrientationAnimated(UIInterfaceOrientation orientation, bool) {
  setStatusBarOrientation(orientation);
}

void UIApplication::setStatusBarHidden(bool hidden) {
  UIDeviceProfile p = UIDeviceProfile::current();
  p.statusBarHidden = hidden;
  UIDeviceProfile::setCurrent(p);
}

void UIApplication::setStatusBarHiddenWithAnimation(bool hidden, UIStatusBarAnimation) { setStatusBarHidden(hidden); }

void UIApplication::setStatusBarStyleAnimated(UIStatusBarStyle style, bool) { setStatusBarStyle(style); }

bool UIApplication::openURL(const NSURL &url) { return platform::openURLUnderPolicy(url); }

bool UIApplication::canOpenURL(const NSURL &url) const { return platform::canOpenURLUnderPolicy(url); }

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

void setSharedApplication(const std::shared_ptr<UIApplication> &application) {
  installedApplication() = application ? application : std::make_shared<UIApplication>();
}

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

void sendRemoteControlEvent(UIEventSubtype subtype) {
  const auto app = UIApplication::sharedApplication();
  if (!app) return;
  app->sendEvent(std::make_shared<UIEvent>(UIEventTypeRemoteControl, subtype, NSClock::monotonicNow()));
}

std::size_t activeBackgroundTaskCount() {
  std::lock_guard lock(lifecycle().mutex);
  return lifecycle().tasks.size();
}
} // namespace platform

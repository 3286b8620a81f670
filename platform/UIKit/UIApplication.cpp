#include "UIApplication.h"
#include "UIApplicationDelegate.h"

#include "PlatformInput.h"
#include "UIEvent.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Services/Applications/URLOpenPolicy.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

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

// The delegate, asked on the calling thread before the notification goes out.
template <typename F> void UIApplication_tellDelegate(F &&f) {
  const auto app = UIApplication::sharedApplication();
  if (!app) return;
  if (const auto d = UIKit::delegate(*app)) f(*d, *app);
}

struct UIApplication_LaunchState {
  std::mutex mutex;
  std::weak_ptr<UIApplicationDelegate> delegate;
  std::atomic<bool> receivingRemoteControl{false};
  std::atomic<bool> idleTimerDisabled{false};
  bool launched = false;
  QVariantMap pending;
  bool registrationFails = false;
  UIUserNotificationSettings settings;
  UIRemoteNotificationType types = UIRemoteNotificationTypeNone;
};

UIApplication_LaunchState &UIApplication_launchState() {
  static UIApplication_LaunchState s;
  return s;
}

QString UIApplication_tokenPath() {
  return NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
         QStringLiteral("/.push-device-token");
}

// Delivered after the registration call has returned, as the push service answers later.
void UIApplication_deliverRegistration() {
  dispatch_async(dispatch_get_main_queue(), [] {
    const auto app = UIApplication::sharedApplication();
    const auto d = app ? UIKit::delegate(*app) : nullptr;
    if (!d) return;
    bool fails;
    {
      std::lock_guard lock(UIApplication_launchState().mutex);
      fails = UIApplication_launchState().registrationFails;
    }
    if (fails) {
      d->didFailToRegisterForRemoteNotificationsWithError(
          *app, NSError::errorWithDomain(QStringLiteral("NSCocoaErrorDomain"), 3010,
                                         {{QStringLiteral("NSLocalizedDescription"),
                                           QStringLiteral("remote notifications are not available")}}));
      return;
    }
    const QByteArray token = platform::remoteNotificationDeviceToken();
    if (token.isEmpty()) {
      d->didFailToRegisterForRemoteNotificationsWithError(
          *app, NSError::errorWithDomain(QStringLiteral("NSCocoaErrorDomain"), 3000, {}));
      return;
    }
    d->didRegisterForRemoteNotificationsWithDeviceToken(*app, token);
  });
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
    if (!UIKit::isReceivingRemoteControlEvents(*this)) break;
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

namespace UIKit {
std::shared_ptr<UIApplicationDelegate> delegate(const UIApplication &) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  return UIApplication_launchState().delegate.lock();
}
void setDelegate(UIApplication &, std::weak_ptr<UIApplicationDelegate> delegate) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  UIApplication_launchState().delegate = std::move(delegate);
}
void beginReceivingRemoteControlEvents(UIApplication &) { UIApplication_launchState().receivingRemoteControl = true; }
void endReceivingRemoteControlEvents(UIApplication &) { UIApplication_launchState().receivingRemoteControl = false; }
bool isReceivingRemoteControlEvents(const UIApplication &) {
  return UIApplication_launchState().receivingRemoteControl;
}
bool isIdleTimerDisabled(const UIApplication &) { return UIApplication_launchState().idleTimerDisabled; }
void setIdleTimerDisabled(UIApplication &, bool disabled) { UIApplication_launchState().idleTimerDisabled = disabled; }

void registerForRemoteNotifications(UIApplication &) { UIApplication_deliverRegistration(); }

void registerUserNotificationSettings(UIApplication &, const UIUserNotificationSettings &settings) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  UIApplication_launchState().settings = settings;
}

UIUserNotificationSettings currentUserNotificationSettings(const UIApplication &) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  return UIApplication_launchState().settings;
}

void registerForRemoteNotificationTypes(UIApplication &, UIRemoteNotificationType types) {
  {
    std::lock_guard lock(UIApplication_launchState().mutex);
    UIApplication_launchState().types = types;
  }
  UIApplication_deliverRegistration();
}

UIRemoteNotificationType enabledRemoteNotificationTypes(const UIApplication &) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  return UIApplication_launchState().types;
}
} // namespace UIKit

namespace platform {
void setApplicationExists(bool exists) { g_exists = exists; }

void setSharedApplication(const std::shared_ptr<UIApplication> &application) {
  installedApplication() = application ? application : std::make_shared<UIApplication>();
  // A new application object starts with none of the last one's delegate and switches.
  std::lock_guard lock(UIApplication_launchState().mutex);
  UIApplication_launchState().delegate.reset();
  UIApplication_launchState().receivingRemoteControl = false;
  UIApplication_launchState().idleTimerDisabled = false;
}

void applicationWillResignActive() {
  setState(UIApplicationStateInactive);
  UIApplication_tellDelegate([](UIApplicationDelegate &d, UIApplication &a) { d.applicationWillResignActive(a); });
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
  UIApplication_tellDelegate([](UIApplicationDelegate &d, UIApplication &a) { d.applicationDidEnterBackground(a); });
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
  UIApplication_tellDelegate([](UIApplicationDelegate &d, UIApplication &a) { d.applicationWillEnterForeground(a); });
  post(UIApplicationWillEnterForegroundNotification);
}

void applicationDidBecomeActive() {
  {
    std::lock_guard lock(lifecycle().mutex);
    lifecycle().state = UIApplicationStateActive;
    ++lifecycle().backgroundEpoch;
  }
  UIApplication_tellDelegate([](UIApplicationDelegate &d, UIApplication &a) { d.applicationDidBecomeActive(a); });
  post(UIApplicationDidBecomeActiveNotification);
}

void applicationWillTerminate() {
  UIApplication_tellDelegate([](UIApplicationDelegate &d, UIApplication &a) { d.applicationWillTerminate(a); });
  post(UIApplicationWillTerminateNotification);
  std::lock_guard lock(UIApplication_launchState().mutex);
  UIApplication_launchState().launched = false;
}

bool launchApplication(const std::shared_ptr<UIApplication> &application,
                       const std::shared_ptr<UIApplicationDelegate> &delegate, QVariantMap launchOptions) {
  setApplicationExists(true);
  setSharedApplication(application);
  const auto app = UIApplication::sharedApplication();
  UIKit::setDelegate(*app, delegate);
  {
    std::lock_guard lock(UIApplication_launchState().mutex);
    for (auto it = UIApplication_launchState().pending.cbegin(); it != UIApplication_launchState().pending.cend(); ++it)
      launchOptions.insert(it.key(), it.value());
    UIApplication_launchState().pending.clear();
  }
  setState(UIApplicationStateInactive);
  const bool answer = delegate ? delegate->didFinishLaunchingWithOptions(*app, launchOptions) : true;
  {
    std::lock_guard lock(UIApplication_launchState().mutex);
    UIApplication_launchState().launched = true;
  }
  const NSURL url = launchOptions.value(UIApplicationLaunchOptionsURLKey).value<NSURL>();
  if (delegate && answer && !url.isNil())
    delegate->openURL(*app, url, launchOptions.value(UIApplicationLaunchOptionsSourceApplicationKey).toString(),
                      launchOptions.value(UIApplicationLaunchOptionsAnnotationKey));
  applicationDidBecomeActive();
  return answer;
}

void closeApplication() {
  if (!isApplicationLaunched()) return;
  const auto app = UIApplication::sharedApplication();
  if (app && app->applicationState() == UIApplicationStateActive) applicationWillResignActive();
  if (app && app->applicationState() != UIApplicationStateBackground) applicationDidEnterBackground();
  applicationWillTerminate();
}

bool isApplicationLaunched() {
  std::lock_guard lock(UIApplication_launchState().mutex);
  return UIApplication_launchState().launched;
}

void setPendingLaunchRemoteNotification(const QVariantMap &payload) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  UIApplication_launchState().pending.insert(UIApplicationLaunchOptionsRemoteNotificationKey, payload);
}

void setPendingLaunchURL(const NSURL &url, const QString &sourceApplication) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  UIApplication_launchState().pending.insert(UIApplicationLaunchOptionsURLKey, QVariant::fromValue(url));
  if (!sourceApplication.isEmpty())
    UIApplication_launchState().pending.insert(UIApplicationLaunchOptionsSourceApplicationKey, sourceApplication);
}

namespace {
// A free name in the inbox for the document: "name.ext", then "name-1.ext", "name-2.ext", ...
QString UIApplication_inboxCopy(const QString &source, QString *error) {
  const QFileInfo info(source);
  if (!info.isFile() || !info.isReadable()) {
    *error = QStringLiteral("not a readable file");
    return {};
  }
  const QString inbox = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) +
                        QStringLiteral("/Inbox");
  if (!QDir().mkpath(inbox)) {
    *error = QStringLiteral("cannot make %1").arg(inbox);
    return {};
  }
  const QString base = info.completeBaseName(), suffix = info.suffix();
  for (int n = 0; n < 10000; ++n) {
    QString name = n == 0 ? info.fileName() : QStringLiteral("%1-%2").arg(base).arg(n);
    if (n > 0 && !suffix.isEmpty()) name += QLatin1Char('.') + suffix;
    const QString target = inbox + QLatin1Char('/') + name;
    if (QFileInfo::exists(target)) continue;
    if (!QFile::copy(source, target)) {
      *error = QStringLiteral("cannot copy it to %1").arg(target);
      return {};
    }
    return target;
  }
  *error = QStringLiteral("no free name in %1").arg(inbox);
  return {};
}
} // namespace

bool openURLFromApplication(const NSURL &url, const QString &sourceApplication, const QVariant &annotation) {
  if (url.isNil()) return false;
  NSURL handed = url;
  if (url.isFileURL()) {
    QString error;
    const QString copy = UIApplication_inboxCopy(url.path(), &error);
    if (copy.isEmpty()) {
      qWarning().noquote() << "openURL: the document" << url.path() << "is refused:" << error;
      return false;
    }
    handed = NSURL::fileURLWithPath(copy);
  }
  if (!isApplicationLaunched()) {
    setPendingLaunchURL(handed, sourceApplication);
    return true;
  }
  const auto app = UIApplication::sharedApplication();
  const auto d = app ? UIKit::delegate(*app) : nullptr;
  return d && d->openURL(*app, handed, sourceApplication, annotation);
}

QByteArray remoteNotificationDeviceToken() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const QString path = UIApplication_tokenPath();
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly)) {
    const QByteArray token = existing.readAll();
    if (token.size() == 32) return token;
  }
  QByteArray token(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(token.data()),
                                       reinterpret_cast<quint32 *>(token.data() + token.size()));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(token) != token.size() || !file.commit()) {
    qWarning().noquote() << "push: cannot keep the device token in" << path << file.errorString();
    return {};
  }
  return token;
}

void setRemoteNotificationRegistrationFails(bool fails) {
  std::lock_guard lock(UIApplication_launchState().mutex);
  UIApplication_launchState().registrationFails = fails;
}

void deliverRemoteNotification(const QVariantMap &payload, bool tapped) {
  const auto app = UIApplication::sharedApplication();
  if (!app) return;
  if (tapped) {
    if (app->applicationState() == UIApplicationStateActive) {
      applicationWillResignActive();
      applicationDidEnterBackground();
    }
    if (app->applicationState() == UIApplicationStateBackground) applicationWillEnterForeground();
  }
  UIApplication_tellDelegate(
      [&](UIApplicationDelegate &d, UIApplication &a) { d.didReceiveRemoteNotification(a, payload); });
  if (tapped) applicationDidBecomeActive();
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

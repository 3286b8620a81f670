#pragma once
// The application object: status bar and orientation from the device profile, the application
// state with its lifecycle notifications, and background tasks.

#include "UIDeviceProfile.h"
#include "UIEvent.h"
#include "UIResponder.h"

#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <functional>
#include <memory>

using UIBackgroundTaskIdentifier = NSUInteger;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

enum UIApplicationState : NSInteger {
  UIApplicationStateActive = 0,
  UIApplicationStateInactive = 1,
  UIApplicationStateBackground = 2,
};

inline const QString UIApplicationDidBecomeActiveNotification =
    QStringLiteral("UIApplicationDidBecomeActiveNotification");
inline const QString UIApplicationWillResignActiveNotification =
    QStringLiteral("UIApplicationWillResignActiveNotification");
inline const QString UIApplicationDidEnterBackgroundNotification =
    QStringLiteral("UIApplicationDidEnterBackgroundNotification");
inline const QString UIApplicationWillEnterForegroundNotification =
    QStringLiteral("UIApplicationWillEnterForegroundNotification");
inline const QString UIApplicationDidReceiveMemoryWarningNotification =
    QStringLiteral("UIApplicationDidReceiveMemoryWarningNotification");
inline const QString UIApplicationWillTerminateNotification = QStringLiteral("UIApplicationWillTerminateNotification");
// The main run loop's mode while a scroll view tracks a finger: timers of the default mode wait.
inline const QString UITrackingRunLoopMode = QStringLiteral("UITrackingRunLoopMode");

class UIWindow;

enum UIStatusBarStyle : NSInteger {
  UIStatusBarStyleDefault = 0,
  UIStatusBarStyleLightContent = 1,
  UIStatusBarStyleBlackOpaque = 2,
};

enum UIStatusBarAnimation : NSInteger {
  UIStatusBarAnimationNone = 0,
  UIStatusBarAnimationFade = 1,
  UIStatusBarAnimationSlide = 2,
};

// The end of every responder chain, after the windows.
class UIApplication : public UIResponder {
public:
  // Null before the application object exists (platform::setApplicationExists).
  static std::shared_ptr<UIApplication> sharedApplication();

  // Every event passes here: touches go to their windows, remote-control events to the first
  // responder's chain (this object at its end). Subclasses that override it call this one.
  virtual void sendEvent(const std::shared_ptr<UIEvent> &event);
  // Sends `action` to `target`, or with a null target up the chain from the first responder (from
  // `sender` when nothing is first); YES when some object took it.
  bool sendActionToFromForEvent(const QString &action, const UIActionTargetPtr &target, const UIActionTargetPtr &sender,
                                const std::shared_ptr<UIEvent> &event);

  // Counted: new touches are dropped until every begin has had its end. An end without a begin is
  // logged and changes nothing.
  void beginIgnoringInteractionEvents();
  void endIgnoringInteractionEvents();
  bool isIgnoringInteractionEvents() const { return m_ignoreCount > 0; }

  std::shared_ptr<UIWindow> keyWindow() const;
  // Visible and key windows, lowest level first.
  std::vector<std::shared_ptr<UIWindow>> windows() const;

  UIInterfaceOrientation statusBarOrientation() const { return UIDeviceProfile::current().statusBarOrientation; }
  void setStatusBarOrientation(UIInterfaceOrientation orientation);
  void setStatusBarOrientationAnimated(UIInterfaceOrientation orientation, bool animated);
  bool isStatusBarHidden() const { return UIDeviceProfile::current().statusBarHidden; }
  void setStatusBarHidden(bool hidden);
  // The change is not animated: the bar takes the value at once.
  void setStatusBarHiddenWithAnimation(bool hidden, UIStatusBarAnimation animation);
  UIStatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
  void setStatusBarStyle(UIStatusBarStyle style) { m_statusBarStyle = style; }
  void setStatusBarStyleAnimated(UIStatusBarStyle style, bool animated);
  // Screen coordinates: zero when hidden; otherwise a 20-point bar along the top of the
  // interface, which before OS 8 is a 20-point wide strip down the portrait screen in landscape.
  CGRect statusBarFrame() const;

  UIApplicationState applicationState() const;

  // The system's one list of what it opens and where (Services/Applications/URLOpenPolicy.h):
  // the desktop for web and mail links, this application's own places, installed applications,
  // the device's settings; NO for anything else (a refused open is logged).
  bool openURL(const NSURL &url);
  bool canOpenURL(const NSURL &url) const;

  // A task that may go on while the application is in the background. In the background the
  // tasks get kBackgroundTaskTime seconds on the one clock; then each unfinished task's handler
  // runs on the main thread, and the task must be ended. UIBackgroundTaskInvalid when refused.
  UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
  // Seconds left for background tasks; the largest double while the application is active.
  NSTimeInterval backgroundTimeRemaining() const;

  static constexpr NSTimeInterval kBackgroundTaskTime = 180.0;

  // The application's own accessibility set-up (overlays), run by the platform once before the
  // screen reader first asks anything: when VoiceOver is switched on or an inspector starts.
  virtual void accessibilityInitialize() {}
  // Platform layer: accessibilityInitialize unless this application object has run it.
  void initializeAccessibilityOnce();

private:
  int m_ignoreCount = 0;
  bool m_accessibilityInitialized = false;
  UIStatusBarStyle m_statusBarStyle = UIStatusBarStyleDefault;
};

namespace platform {
void setApplicationExists(bool exists);
// Installs the application object (a subclass the application makes at start); null puts the
// platform's own back.
void setSharedApplication(const std::shared_ptr<UIApplication> &application);

// The window system's and tests' side of the lifecycle: each moves the state and posts its
// notifications on the default centre with the application as object, on the calling thread.
void applicationWillResignActive();    // active -> inactive
void applicationDidEnterBackground();  // -> background; starts the background-task time
void applicationWillEnterForeground(); // background -> inactive
void applicationDidBecomeActive();     // -> active; background time stops
void applicationDidReceiveMemoryWarning();
// A remote-control command (subtypes 100-109) from the headset or the lock screen: an event of the
// remote-control type through sendEvent.
void sendRemoteControlEvent(UIEventSubtype subtype);
// Background tasks begun and not yet ended.
std::size_t activeBackgroundTaskCount();
} // namespace platform

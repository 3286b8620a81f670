#pragma once
// The application object: status bar and orientation from the device profile, the application
// state with its lifecycle notifications, and background tasks.

#include "UIDeviceProfile.h"
#include "UIResponder.h"

#include "Foundation/NSObjCRuntime.h"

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

// The end of every responder chain, after the windows.
class UIApplication : public UIResponder {
public:
  // Null before the application object exists (platform::setApplicationExists).
  static std::shared_ptr<UIApplication> sharedApplication();

  UIInterfaceOrientation statusBarOrientation() const { return UIDeviceProfile::current().statusBarOrientation; }
  bool isStatusBarHidden() const { return UIDeviceProfile::current().statusBarHidden; }
  // Zero when hidden; otherwise a 20-point bar along the top of the oriented screen.
  CGRect statusBarFrame() const;

  UIApplicationState applicationState() const;

  // A task that may go on while the application is in the background. In the background the
  // tasks get kBackgroundTaskTime seconds on the one clock; then each unfinished task's handler
  // runs on the main thread, and the task must be ended. UIBackgroundTaskInvalid when refused.
  UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
  // Seconds left for background tasks; the largest double while the application is active.
  NSTimeInterval backgroundTimeRemaining() const;

  static constexpr NSTimeInterval kBackgroundTaskTime = 180.0;
};

namespace platform {
void setApplicationExists(bool exists);

// The window system's and tests' side of the lifecycle: each moves the state and posts its
// notifications on the default centre with the application as object, on the calling thread.
void applicationWillResignActive();    // active -> inactive
void applicationDidEnterBackground();  // -> background; starts the background-task time
void applicationWillEnterForeground(); // background -> inactive
void applicationDidBecomeActive();     // -> active; background time stops
void applicationDidReceiveMemoryWarning();
// Background tasks begun and not yet ended.
std::size_t activeBackgroundTaskCount();
} // namespace platform

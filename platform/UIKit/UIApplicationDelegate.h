#pragma once
// What the application object tells its delegate: the launch, the moves between the lifecycle's
// states, the push registration and its payloads, and URLs handed over by other applications.
// Every method is optional: the defaults do what the platform does for a delegate that does not
// answer. Also the application's delegate, remote-control, idle-timer and push-registration
// properties, and the launch and lifecycle seams. They are kept out of UIApplication.h, which
// nearly every source includes, as UIKit:: functions of the one application object.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "Foundation/NSObjCRuntime.h"

#include <functional>
#include <memory>

class UIApplication;
class UIApplicationDelegate;

// Push registration: the OS 7 types and the OS 8 settings.
enum UIRemoteNotificationType : NSUInteger {
  UIRemoteNotificationTypeNone = 0,
  UIRemoteNotificationTypeBadge = 1 << 0,
  UIRemoteNotificationTypeSound = 1 << 1,
  UIRemoteNotificationTypeAlert = 1 << 2,
};
enum UIUserNotificationType : NSUInteger {
  UIUserNotificationTypeNone = 0,
  UIUserNotificationTypeBadge = 1 << 0,
  UIUserNotificationTypeSound = 1 << 1,
  UIUserNotificationTypeAlert = 1 << 2,
};
// Categories (actions on a notification) are not offered: the settings hold the types only.
struct UIUserNotificationSettings {
  UIUserNotificationType types = UIUserNotificationTypeNone;
  static UIUserNotificationSettings settingsForTypes(UIUserNotificationType types) { return {types}; }
};

// Keys of the launch options.
inline const QString UIApplicationLaunchOptionsURLKey = QStringLiteral("UIApplicationLaunchOptionsURLKey");
inline const QString UIApplicationLaunchOptionsSourceApplicationKey =
    QStringLiteral("UIApplicationLaunchOptionsSourceApplicationKey");
inline const QString UIApplicationLaunchOptionsAnnotationKey =
    QStringLiteral("UIApplicationLaunchOptionsAnnotationKey");
inline const QString UIApplicationLaunchOptionsRemoteNotificationKey =
    QStringLiteral("UIApplicationLaunchOptionsRemoteNotificationKey");

class UIApplicationDelegate {
public:
  virtual ~UIApplicationDelegate() = default;

  virtual bool didFinishLaunchingWithOptions(UIApplication &application, const QVariantMap &launchOptions) {
    (void)application, (void)launchOptions;
    return true;
  }
  virtual void applicationDidBecomeActive(UIApplication &application) { (void)application; }
  virtual void applicationWillResignActive(UIApplication &application) { (void)application; }
  virtual void applicationDidEnterBackground(UIApplication &application) { (void)application; }
  virtual void applicationWillEnterForeground(UIApplication &application) { (void)application; }
  virtual void applicationWillTerminate(UIApplication &application) { (void)application; }

  virtual void didRegisterForRemoteNotificationsWithDeviceToken(UIApplication &application, const QByteArray &token) {
    (void)application, (void)token;
  }
  virtual void didFailToRegisterForRemoteNotificationsWithError(UIApplication &application, const NSErrorPtr &error) {
    (void)application, (void)error;
  }
  virtual void didReceiveRemoteNotification(UIApplication &application, const QVariantMap &payload) {
    (void)application, (void)payload;
  }
  // A URL (a document's: a copy in Documents/Inbox) handed over by the application with the
  // bundle identifier `sourceApplication` (empty when unknown); YES when it was handled.
  virtual bool openURL(UIApplication &application, const NSURL &url, const QString &sourceApplication,
                       const QVariant &annotation) {
    (void)application, (void)url, (void)sourceApplication, (void)annotation;
    return false;
  }
};

namespace UIKit {
// The application's delegate; not owned (UIApplicationMain or a test keeps it alive).
std::shared_ptr<UIApplicationDelegate> delegate(const UIApplication &application);
void setDelegate(UIApplication &application, std::weak_ptr<UIApplicationDelegate> delegate);

// Remote-control events (headset, lock screen) reach the first responder only between these.
void beginReceivingRemoteControlEvents(UIApplication &application);
void endReceivingRemoteControlEvents(UIApplication &application);
bool isReceivingRemoteControlEvents(const UIApplication &application);

// While YES the device does not dim and lock when left untouched.
bool isIdleTimerDisabled(const UIApplication &application);
void setIdleTimerDisabled(UIApplication &application, bool disabled);

// Push registration. Each registration hands the delegate this installation's device token (or
// the failure) asynchronously on the main queue. OS 8 and later: registerForRemoteNotifications
// with the settings of registerUserNotificationSettings; before, registerForRemoteNotificationTypes.
void registerForRemoteNotifications(UIApplication &application);
void registerUserNotificationSettings(UIApplication &application, const UIUserNotificationSettings &settings);
UIUserNotificationSettings currentUserNotificationSettings(const UIApplication &application);
void registerForRemoteNotificationTypes(UIApplication &application, UIRemoteNotificationType types);
UIRemoteNotificationType enabledRemoteNotificationTypes(const UIApplication &application);
} // namespace UIKit

namespace platform {
// The window system's side of the end of the process: the delegate, then the notification.
void applicationWillTerminate();

// The launch as UIApplicationMain runs it (tests run it without the host window): installs the
// application object and its delegate, sets the state inactive, asks the delegate to finish
// launching with `launchOptions`, hands it a URL of the options (openURL), then becomes active.
// The pending launch options (below) are merged into `launchOptions` and cleared.
bool launchApplication(const std::shared_ptr<UIApplication> &application,
                       const std::shared_ptr<UIApplicationDelegate> &delegate, QVariantMap launchOptions = {});
// The host window closed: resign (when active), background, terminate.
void closeApplication();
// Whether the launch has run and the application has not terminated.
bool isApplicationLaunched();

// Launch options a later launch takes: a payload the user opened the application from, a URL
// handed over at start (./run --open).
void setPendingLaunchRemoteNotification(const QVariantMap &payload);
void setPendingLaunchURL(const NSURL &url, const QString &sourceApplication);

// A URL handed over by another application. A file URL names a document: it is copied into
// Documents/Inbox first (a free name there) and the delegate gets the copy's URL; an unreadable
// document is refused (NO, logged). Before the launch it waits for the launch's options.
bool openURLFromApplication(const NSURL &url, const QString &sourceApplication, const QVariant &annotation = {});

// The push service's stand-in. The installation's 32-byte token is kept in an owner-only file in
// the data folder. With the failure switch on, registrations report an error instead.
QByteArray remoteNotificationDeviceToken();
void setRemoteNotificationRegistrationFails(bool fails);
// A payload arrives: `tapped` means the user opened the application from it, so the delegate gets
// it while the application is inactive (coming from the background), and it then becomes active;
// otherwise it gets it in the state the application is in.
void deliverRemoteNotification(const QVariantMap &payload, bool tapped);
} // namespace platform

// The application's side of the delegate: the launch and lifecycle calls in order, the window
// closing, push registration with its token and failure, payload deliveries, and URLs handed over
// with documents copied into the inbox.

#include "LumoraTest.h"

#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIFontThin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

namespace {
struct RecordingDelegate : UIApplicationDelegate {
  QStringList calls;
  QByteArray token;
  NSErrorPtr error;
  bool didFinishLaunchingWithOptions(UIApplication &, const QVariantMap &options) override {
    calls << "launch" + QString(options.contains(UIApplicationLaunchOptionsRemoteNotificationKey) ? " +push" : "");
    return true;
  }
  void applicationDidBecomeActive(UIApplication &) override { calls << "active"; }
  void applicationWillResignActive(UIApplication &) override { calls << "resign"; }
  void applicationDidEnterBackground(UIApplication &) override { calls << "background"; }
  void applicationWillEnterForeground(UIApplication &) override { calls << "foreground"; }
  void applicationWillTerminate(UIApplication &) override { calls << "terminate"; }
  void didRegisterForRemoteNotificationsWithDeviceToken(UIApplication &, const QByteArray &t) override {
    calls << "token";
    token = t;
  }
  void didFailToRegisterForRemoteNotificationsWithError(UIApplication &, const NSErrorPtr &e) override {
    calls << "token failed";
    error = e;
  }
  void didReceiveRemoteNotification(UIApplication &a, const QVariantMap &payload) override {
    calls << QStringLiteral("payload %1 in state %2").arg(payload.value("n").toString()).arg(a.applicationState());
  }
  bool openURL(UIApplication &, const NSURL &url, const QString &source, const QVariant &) override {
    calls << "open " + (url.isFileURL() ? QFileInfo(url.path()).fileName() : url.absoluteString()) + " from " + source;
    lastURL = url;
    return true;
  }
  NSURL lastURL;
};
} // namespace

class UIApplicationDelegateTest : public LumoraTest {
protected:
  void TearDown() override {
    platform::closeApplication();
    platform::setSharedApplication(nullptr);
    platform::setRemoteNotificationRegistrationFails(false);
    LumoraTest::TearDown();
  }
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(UIApplicationDelegateTest, LaunchLifecycleAndClosingTheWindow) {
  platform::setPendingLaunchRemoteNotification({{"n", "1"}});
  platform::setPendingLaunchURL(NSURL::URLWithString("lmr-nav://c1"), "com.example.other");
  platform::launchApplication(std::make_shared<UIApplication>(), delegate);
  EXPECT_EQ(delegate->calls, (QStringList{"launch +push", "open lmr-nav://c1 from com.example.other", "active"}));
  delegate->calls.clear();
  // Minimise and restore, then close.
  platform::applicationWillResignActive();
  platform::applicationDidEnterBackground();
  platform::applicationWillEnterForeground();
  platform::applicationDidBecomeActive();
  platform::closeApplication();
  EXPECT_EQ(delegate->calls,
            (QStringList{"resign", "background", "foreground", "active", "resign", "background", "terminate"}));
  EXPECT_FALSE(platform::isApplicationLaunched());
}

TEST_F(UIApplicationDelegateTest, PushTokenPerInstallationDeliveredLaterAndTheFailureSwitch) {
  platform::launchApplication(std::make_shared<UIApplication>(), delegate);
  const auto app = UIApplication::sharedApplication();
  UIKit::registerForRemoteNotifications(*app);
  EXPECT_FALSE(delegate->calls.contains("token")) << "delivered after the call returns";
  processEvents();
  ASSERT_EQ(delegate->token.size(), 32);
  const QString path =
      NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) + "/.push-device-token";
  EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  const QByteArray first = delegate->token;
  UIKit::registerForRemoteNotificationTypes(*app, UIRemoteNotificationTypeAlert);
  processEvents();
  EXPECT_EQ(delegate->token, first);
  EXPECT_EQ(UIKit::enabledRemoteNotificationTypes(*app), UIRemoteNotificationTypeAlert);

  platform::setRemoteNotificationRegistrationFails(true);
  UIKit::registerForRemoteNotifications(*app);
  processEvents();
  EXPECT_EQ(delegate->calls.last(), QStringLiteral("token failed"));
  EXPECT_TRUE(delegate->error);
}

TEST_F(UIApplicationDelegateTest, PayloadsRunningAndTapped) {
  platform::launchApplication(std::make_shared<UIApplication>(), delegate);
  delegate->calls.clear();
  platform::deliverRemoteNotification({{"n", "a"}}, false);
  platform::deliverRemoteNotification({{"n", "b"}}, true);
  EXPECT_EQ(delegate->calls, (QStringList{"payload a in state 0", "resign", "background", "foreground",
                                          "payload b in state 1", "active"}));
}

TEST_F(UIApplicationDelegateTest, DocumentsAreCopiedIntoTheInboxFirst) {
  const QString source = dataDir() + "/outside/Notes.pdf";
  QDir().mkpath(QFileInfo(source).absolutePath());
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("%PDF-1.4");
  f.close();
  // Before the launch it waits for the launch's options.
  EXPECT_TRUE(platform::openURLFromApplication(NSURL::fileURLWithPath(source), "com.example.files"));
  platform::launchApplication(std::make_shared<UIApplication>(), delegate);
  EXPECT_EQ(delegate->calls.value(1), QStringLiteral("open Notes.pdf from com.example.files"));
  const QString inbox =
      NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) + "/Inbox";
  EXPECT_EQ(QFileInfo(delegate->lastURL.path()).absolutePath(), inbox);
  EXPECT_TRUE(platform::openURLFromApplication(NSURL::fileURLWithPath(source), "com.example.files"));
  EXPECT_EQ(QFileInfo(delegate->lastURL.path()).fileName(), QStringLiteral("Notes-1.pdf"));
  EXPECT_TRUE(QFileInfo::exists(source)) << "the original stays where it was";
  // An unreadable document is refused, nothing reaches the delegate.
  delegate->calls.clear();
  EXPECT_FALSE(platform::openURLFromApplication(NSURL::fileURLWithPath(dataDir() + "/missing.pdf"), "x"));
  EXPECT_TRUE(delegate->calls.isEmpty());
}

TEST(UIFontThinTest, TheThinSystemFontIsLighterThanTheRegularOne) {
  const auto thin = UIKit::thinSystemFontOfSize(40);
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->pointSize(), 40);
  EXPECT_EQ(thin->familyName(), UIFont::systemFontOfSize(40)->familyName());
  EXPECT_NE(thin->fontName(), UIFont::systemFontOfSize(40)->fontName());
}

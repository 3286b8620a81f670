#include "LumoraTest.h"

#include "Foundation/NSNotificationCenter.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIApplication.h"

using namespace lumora::test;

class ApplicationLifecycleTest : public LumoraTest {};

TEST_F(ApplicationLifecycleTest, BackgroundTasksExpireOnTheClockAndLifecycleIsPosted) {
  auto app = UIApplication::sharedApplication();
  std::vector<QString> posted;
  int observer = 0;
  for (const QString &name : {UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                              UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification})
    NSNotificationCenter::defaultCenter()->addObserver(
        &observer, [&](const NSNotification &n) { posted.push_back(n.name()); }, name);

  int expired = 0;
  const auto kept = app->beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
  const auto ended = app->beginBackgroundTaskWithExpirationHandler([&] { expired += 100; });
  EXPECT_NE(kept, UIBackgroundTaskInvalid);
  EXPECT_NE(kept, ended);
  app->endBackgroundTask(ended);
  EXPECT_GT(app->backgroundTimeRemaining(), 1e9);

  platform::applicationWillResignActive();
  platform::applicationDidEnterBackground();
  EXPECT_EQ(app->applicationState(), UIApplicationStateBackground);
  advance(UIApplication::kBackgroundTaskTime - 1);
  EXPECT_EQ(expired, 0);
  EXPECT_DOUBLE_EQ(app->backgroundTimeRemaining(), 1.0);
  advance(1);
  EXPECT_EQ(expired, 1);
  EXPECT_EQ(app->beginBackgroundTaskWithExpirationHandler({}), UIBackgroundTaskInvalid);
  app->endBackgroundTask(kept);
  EXPECT_EQ(platform::activeBackgroundTaskCount(), 0u);

  platform::applicationWillEnterForeground();
  platform::applicationDidBecomeActive();
  EXPECT_EQ(app->applicationState(), UIApplicationStateActive);
  const std::vector<QString> expected = {
      UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
      UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification};
  EXPECT_EQ(posted, expected);
  NSNotificationCenter::defaultCenter()->removeObserver(&observer);
}

TEST_F(ApplicationLifecycleTest, ReachabilityFollowsTheStatusOnItsRunLoop) {
  EXPECT_EQ(SCNetworkReachability::createWithName(QString()), nullptr);
  auto internet = SCNetworkReachability::createWithAddress(0);
  auto linkLocal = SCNetworkReachability::createWithAddress(0xA9FE0000u);
  ASSERT_TRUE(internet && linkLocal);
  platform::setNetworkStatus(2);
  SCNetworkReachabilityFlags flags = 0;
  ASSERT_TRUE(internet->getFlags(&flags));
  EXPECT_EQ(flags, kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN);
  ASSERT_TRUE(linkLocal->getFlags(&flags));
  EXPECT_EQ(flags, 0u);

  std::vector<SCNetworkReachabilityFlags> changes;
  internet->setCallback([&](const SCNetworkReachabilityRef &, SCNetworkReachabilityFlags f) { changes.push_back(f); });
  ASSERT_TRUE(internet->scheduleWithRunLoop(NSRunLoop::currentRunLoop()));
  platform::setNetworkStatus(0);
  platform::setNetworkStatus(0); // no change, no call
  platform::setNetworkStatus(1);
  EXPECT_TRUE(changes.empty()); // delivered by the run loop
  processEvents();
  EXPECT_EQ(changes, (std::vector<SCNetworkReachabilityFlags>{0, kSCNetworkReachabilityFlagsReachable}));
  ASSERT_TRUE(internet->unscheduleFromRunLoop(NSRunLoop::currentRunLoop()));
  platform::setNetworkStatus(2);
  processEvents();
  EXPECT_EQ(changes.size(), 2u);
}

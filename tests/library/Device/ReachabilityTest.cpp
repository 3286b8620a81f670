#include "LumoraTest.h"

#include "Device/Reachability.h"
#include "Foundation/NSNotificationCenter.h"

#include <thread>

using namespace lumora::test;

class ReachabilityTest : public LumoraTest {
protected:
  void TearDown() override {
    platform::setNetworkStatus(1);
    LumoraTest::TearDown();
  }
};

TEST_F(ReachabilityTest, StatusRulesForFlags) {
  auto internet = Reachability::reachabilityForInternetConnection();
  auto local = Reachability::reachabilityForLocalWiFi();
  ASSERT_TRUE(internet && local);
  const struct {
    SCNetworkReachabilityFlags flags;
    NetworkStatus network, localWiFi;
  } cases[] = {
      {0x2, 1, 0},
      {0x2 | 0x4, 0, 0},
      {0x2 | 0x4 | 0x20, 1, 0},
      {0x2 | 0x4 | 0x8, 1, 0},
      {0x2 | 0x4 | 0x20 | 0x10, 0, 0},
      {0x2 | 0x40000, 2, 0},
      {0x2 | 0x40000 | 0x4 | 0x10, 2, 0},
      {0x40000, 0, 0},
      {0x2 | 0x20000, 1, 1},
      {0x20000, 0, 0},
      {0, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(internet->networkStatusForFlags(c.flags), c.network) << std::hex << c.flags;
    EXPECT_EQ(internet->localWiFiStatusForFlags(c.flags), c.localWiFi) << std::hex << c.flags;
  }
}

TEST_F(ReachabilityTest, CurrentStatusFollowsTheNetwork) {
  auto internet = Reachability::reachabilityForInternetConnection();
  auto host = Reachability::reachabilityWithHostName(QStringLiteral("courses.example.com"));
  ASSERT_TRUE(internet && host);
  EXPECT_EQ(Reachability::reachabilityWithHostName(QString()), nullptr);
  for (int status : {0, 1, 2}) {
    platform::setNetworkStatus(status);
    processEvents();
    EXPECT_EQ(internet->currentReachabilityStatus(), status);
    EXPECT_EQ(host->currentReachabilityStatus(), status);
  }
  platform::setNetworkStatus(0);
  EXPECT_FALSE(internet->connectionRequired() && internet->currentReachabilityStatus() != 0);
}

TEST_F(ReachabilityTest, NotifierPostsEachChangeWithTheMonitor) {
  platform::setNetworkStatus(1);
  auto monitor = Reachability::reachabilityForInternetConnection();
  ASSERT_TRUE(monitor);
  std::vector<NetworkStatus> seen;
  int observer = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      &observer,
      [&](const NSNotification &note) {
        auto sender = note.object().sharedAs<Reachability>();
        ASSERT_EQ(sender, monitor);
        seen.push_back(sender->currentReachabilityStatus());
      },
      kNetworkReachabilityChangedNotification);

  ASSERT_TRUE(monitor->startNotifier());
  platform::setNetworkStatus(2);
  platform::setNetworkStatus(0);
  ASSERT_TRUE(runUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen.back(), 0);

  monitor->stopNotifier();
  platform::setNetworkStatus(1);
  processEvents();
  EXPECT_EQ(seen.size(), 2u);

  // A monitor dropped while its notifier runs is simply no longer told.
  ASSERT_TRUE(monitor->startNotifier());
  monitor.reset();
  platform::setNetworkStatus(2);
  processEvents();
  EXPECT_EQ(seen.size(), 2u);
  NSNotificationCenter::defaultCenter()->removeObserver(&observer);
}

TEST_F(ReachabilityTest, StartedMonitorsStopFromAnyThreadAndAtExit) {
  platform::setNetworkStatus(1);
  auto monitor = Reachability::reachabilityForInternetConnection();
  ASSERT_TRUE(monitor && monitor->startNotifier());
  int posted = 0, observer = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      &observer, [&](const NSNotification &) { ++posted; }, kNetworkReachabilityChangedNotification);
  std::thread([&] {
    monitor->stopNotifier();
    monitor->stopNotifier(); // stopping twice is harmless
  }).join();
  platform::setNetworkStatus(2);
  processEvents();
  EXPECT_EQ(posted, 0);
  ASSERT_TRUE(monitor->startNotifier()); // and it starts again
  platform::setNetworkStatus(0);
  ASSERT_TRUE(runUntil([&] { return posted == 1; }));
  std::thread([m = std::move(monitor)]() mutable { m.reset(); }).join(); // the last owner elsewhere
  NSNotificationCenter::defaultCenter()->removeObserver(&observer);

  // Destroyed with the other statics at exit, after this thread's own state has gone.
  static ReachabilityPtr heldUntilExit = Reachability::reachabilityForInternetConnection();
  ASSERT_TRUE(heldUntilExit && heldUntilExit->startNotifier());
}

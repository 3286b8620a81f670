#include "LumoraTest.h"

#include "Device/QVApplication.h"
#include "Device/QVSleepManager.h"
#include "Foundation/NSClock.h"
#include "UIKit/UIApplicationDelegate.h"

using namespace lumora::test;

class QVSleepManagerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setApplicationExists(true);
  }
  void TearDown() override {
    m_manager.reset();
    platform::setSharedApplication(nullptr);
    LumoraTest::TearDown();
  }
  static bool held() { return UIKit::isIdleTimerDisabled(*UIApplication::sharedApplication()); }

  std::shared_ptr<QVSleepManager> m_manager = QVSleepManager::make();
};

TEST_F(QVSleepManagerTest, HoldsAreCountedPerObject) {
  int a = 0, b = 0, stranger = 0;
  enum Op { RetainA, ReleaseA, RetainB, ReleaseB, ReleaseStranger, RetainAnonymous, ReleaseAnonymous };
  const struct {
    Op op;
    bool held;
    NSUInteger holders;
  } steps[] = {
      {RetainA, true, 1},   {RetainB, true, 2},   {ReleaseA, true, 1},        {ReleaseB, false, 0},
      {RetainA, true, 1},   {RetainA, true, 1},   {ReleaseA, true, 1},        {ReleaseStranger, true, 1},
      {ReleaseA, false, 0}, {ReleaseA, false, 0}, {RetainAnonymous, true, 1}, {ReleaseAnonymous, false, 0},
  };
  int index = 0;
  for (const auto &step : steps) {
    switch (step.op) {
    case RetainA: m_manager->retainIdleTimerDisabledForObject(&a); break;
    case ReleaseA: m_manager->releaseIdleTimerDisabledForObject(&a); break;
    case RetainB: m_manager->retainIdleTimerDisabledForObject(&b); break;
    case ReleaseB: m_manager->releaseIdleTimerDisabledForObject(&b); break;
    case ReleaseStranger: m_manager->releaseIdleTimerDisabledForObject(&stranger); break;
    case RetainAnonymous: m_manager->retainIdleTimerDisabled(); break;
    case ReleaseAnonymous: m_manager->releaseIdleTimerDisabled(); break;
    }
    EXPECT_EQ(held(), step.held) << "step " << index;
    EXPECT_EQ(m_manager->idleTimerDisabled(), step.held) << "step " << index;
    EXPECT_EQ(m_manager->idleTimerDisableRefCount(), step.holders) << "step " << index;
    EXPECT_FALSE(m_manager->hasObjectRetainedIdleTimerDisabled(&stranger));
    ++index;
  }
}

TEST_F(QVSleepManagerTest, IdleDelayHoldsUntilTheDelayHasPassedSinceTheLastTouch) {
  auto application = std::make_shared<QVApplication>();
  platform::setSharedApplication(application);
  application->sendEvent(nullptr);
  EXPECT_EQ(application->lastEventDate(), NSClock::now());
  advance(30);
  m_manager->setIdleTimerDelay(120);
  EXPECT_TRUE(held());
  advance(60);
  m_manager->setIdleTimerDelay(120); // the same delay: nothing restarts
  advance(29.9);
  EXPECT_TRUE(held());
  advance(0.1); // 120 s after the touch
  EXPECT_FALSE(held());

  advance(10);
  application->sendEvent(nullptr); // touched 10 s after the release
  advance(4.9);
  EXPECT_FALSE(held());
  advance(0.1); // the check 15 s after the release notices it
  EXPECT_TRUE(held());
  advance(114.9);
  EXPECT_TRUE(held());
  advance(0.1);
  EXPECT_FALSE(held());

  // Untouched, the checks go on every 15 s without holding again.
  advance(15 * 4);
  EXPECT_FALSE(held());

  // A delay that has already passed holds nothing; 0 stops the machinery.
  m_manager->setIdleTimerDelay(10);
  EXPECT_FALSE(held());
  m_manager->setIdleTimerDelay(0);
  application->sendEvent(nullptr);
  advance(60);
  EXPECT_FALSE(held());
}

TEST_F(QVSleepManagerTest, DelayNeedsTheApplicationClass) {
  testing::internal::CaptureStderr();
  m_manager->setIdleTimerDelay(120);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "-[QVSleepManager setIdleTimerDelay: requires QVApplication as app class.  Doing nothing now"),
            std::string::npos);
  EXPECT_EQ(m_manager->idleTimerDelay(), 0.0);
  EXPECT_FALSE(held());
  int holder = 0;
  m_manager->retainIdleTimerDisabledForObject(&holder);
  EXPECT_TRUE(held());
  m_manager->releaseIdleTimerDisabledForObject(&holder);
  EXPECT_FALSE(held());
}

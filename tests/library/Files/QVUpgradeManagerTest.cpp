#include "LumoraTest.h"

#include "Files/QVUpgradeManager.h"
#include "Foundation/NSThread.h"

#include <atomic>

using namespace lumora::test;

namespace {

class Delegate : public QVUpgradeManagerDelegate {
public:
  void applicationDidFinishLaunchingWithOptions(QVUpgradeManager &, const std::shared_ptr<UIApplication> &application,
                                                const QVariantMap &options) override {
    ++finished;
    onMain = onMain && NSThread::isMainThread();
    this->application = application;
    launchOptions = options;
    tasksDoneAtFinish = tasksDone;
  }
  void openUrls(QVUpgradeManager &, const QList<NSURL> &urls) override {
    ++opened;
    this->urls = urls;
  }
  std::atomic<int> finished{0}, opened{0}, tasksDone{0};
  int tasksDoneAtFinish = -1;
  bool onMain = true;
  std::shared_ptr<UIApplication> application;
  QVariantMap launchOptions;
  QList<NSURL> urls;
};

} // namespace

class QVUpgradeManagerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setApplicationExists(true);
  }
  std::shared_ptr<Delegate> m_delegate = std::make_shared<Delegate>();
  QVariantMap m_options{{QStringLiteral("launch"), 1}};
};

TEST_F(QVUpgradeManagerTest, FinishesOnceOnTheMainThreadAfterEveryTask) {
  for (bool withUrls : {false, true}) {
    auto manager =
        QVUpgradeManager::initWithApplicationDelegate(m_delegate, UIApplication::sharedApplication(), m_options);
    m_delegate->finished = m_delegate->opened = m_delegate->tasksDone = 0;
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(manager->addTask(std::make_shared<QVBlockUpgradeTask>([this] { ++m_delegate->tasksDone; })));
    if (withUrls) manager->addPostUpgradeOpenUrl(NSURL::URLWithString(QStringLiteral("https://example.com/a")));
    manager->startUpgradeTasks();
    std::atomic<bool> lateRan{false};
    EXPECT_FALSE(manager->addTask(std::make_shared<QVBlockUpgradeTask>([&] { lateRan = true; })));
    ASSERT_TRUE(runUntil([&] { return m_delegate->finished > 0; }, 0.0));
    for (int i = 0; i < 3; ++i)
      waitForOtherThreads();
    EXPECT_EQ(m_delegate->finished, 1);
    EXPECT_EQ(m_delegate->tasksDoneAtFinish, 2);
    EXPECT_TRUE(m_delegate->onMain);
    EXPECT_EQ(m_delegate->application, UIApplication::sharedApplication());
    EXPECT_EQ(m_delegate->launchOptions, m_options);
    EXPECT_EQ(m_delegate->opened, withUrls ? 1 : 0);
    if (withUrls) {
      EXPECT_EQ(m_delegate->urls.size(), 1);
    }
    EXPECT_FALSE(lateRan);
  }
}

TEST_F(QVUpgradeManagerTest, CancelledTasksStillLeadToTheFinish) {
  auto manager =
      QVUpgradeManager::initWithApplicationDelegate(m_delegate, UIApplication::sharedApplication(), m_options);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(manager->addTask(std::make_shared<QVBlockUpgradeTask>([&] { ++ran; })));
  manager->cancelUpgradeTasks();
  manager->startUpgradeTasks();
  ASSERT_TRUE(runUntil([&] { return m_delegate->finished > 0; }, 0.0));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(m_delegate->finished, 1);
}

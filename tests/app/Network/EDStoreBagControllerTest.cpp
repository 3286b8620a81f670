#include "FakeStoreBag.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/EDStoreBagController.h"

using namespace lumora::test;

class EDStoreBagControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    observer = NSNotificationCenter::defaultCenter()->addObserverForName(kEDStoreBagURLDidChangeNotification, {},
                                                                         NSNotificationDelivery(),
                                                                         [this](const NSNotification &) { ++changes; });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
    NSUserDefaults::resetStandardUserDefaults();
    LumoraTest::TearDown();
  }
  // Refreshes every key and runs until the bag answered them all.
  void refresh(const std::shared_ptr<EDStoreBagController> &controller) {
    const int before = int(bag->requestedKeys().size());
    controller->loadAllValuesToCache();
    EXPECT_EQ(bag->requestedKeys().size(), before + 41);
    EXPECT_TRUE(runUntil([&] { return bag->answeredCount() == before + 41; }, 0));
  }
  // A new controller, as after a relaunch.
  static std::shared_ptr<EDStoreBagController> relaunch() {
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->synchronize());
    NSUserDefaults::resetStandardUserDefaults();
    return std::make_shared<EDStoreBagController>();
  }

  ScopedFake<FakeStoreBag> bag;
  std::atomic<int> changes = 0;
  NSNotificationObserverToken observer;
};

TEST_F(EDStoreBagControllerTest, FirstLaunchSeedsTheBuiltInDefaults) {
  ASSERT_EQ(EDStoreBagController::bagKeys().size(), 41);
  ASSERT_EQ(EDStoreBagController::builtInDefaults().size(), 29);
  auto controller = std::make_shared<EDStoreBagController>();
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const QString &key : EDStoreBagController::builtInDefaults().keys()) {
    EXPECT_TRUE(defaults->objectForKey(key).isValid()) << key.toStdString();
    EXPECT_EQ(controller->cachedValueForKey(key), EDStoreBagController::builtInDefaults().value(key));
  }
  EXPECT_FALSE(controller->cachedValueForKey("kvs-getall").isValid());
  EXPECT_FALSE(defaults->objectForKey("kvs-getall").isValid());
  EXPECT_TRUE(controller->cachedValueForKey("ostrane-student-course-ping-template").toString().contains("LStudent"));
  // A list is no URL.
  EXPECT_TRUE(controller->cachedURLForKey("ostrane-local-caching-server-host-white-list").isNil());
  EXPECT_EQ(controller->cachedURLForKey("ostrane-push-token").host(), "directory.lumora.test");
}

TEST_F(EDStoreBagControllerTest, ChangedValuesAreCachedPersistedWhereDefaultedAndAnnounced) {
  auto controller = std::make_shared<EDStoreBagController>();
  const QStringList whiteList{"other[.]lumora[.]test"};
  QVariantMap values = EDStoreBagController::builtInDefaults(); // the same values: nothing to announce
  values.insert("ostrane-push-token", "https://directory.lumora.test/push2");
  values.insert("kvs-getall", "https://kvs.lumora.test/getall");
  values.insert("ostrane-local-caching-server-host-white-list", QVariantList{whiteList.first()});
  bag->setValues(values);
  bag->setError("ostrane-ecode-lookup", NSError::errorWithDomain(KSURLBagErrorDomain, KSURLBagErrorUnavailable));
  refresh(controller);
  EXPECT_EQ(bag->requestedKeys(), EDStoreBagController::bagKeys()); // all 41, in order
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(controller->cachedValueForKey("ostrane-push-token").toString(), "https://directory.lumora.test/push2");
  EXPECT_EQ(controller->cachedValueForKey("kvs-getall").toString(), "https://kvs.lumora.test/getall");
  EXPECT_EQ(controller->cachedValueForKey("ostrane-local-caching-server-host-white-list").toStringList(), whiteList);
  // An error and a missing key leave what was cached.
  EXPECT_EQ(controller->cachedValueForKey("ostrane-ecode-lookup"),
            EDStoreBagController::builtInDefaults().value("ostrane-ecode-lookup"));
  EXPECT_FALSE(controller->cachedValueForKey("kvs-putall").isValid());
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_FALSE(defaults->objectForKey("kvs-getall").isValid());

  // The same answers again: nothing changes.
  refresh(controller);
  EXPECT_EQ(changes, 3);

  // After a relaunch the new text is used at once, the list starts from the built-in one and a key
  // without a default is nil until the bag answers.
  auto next = relaunch();
  EXPECT_EQ(next->cachedValueForKey("ostrane-push-token").toString(), "https://directory.lumora.test/push2");
  EXPECT_EQ(next->cachedValueForKey("ostrane-local-caching-server-host-white-list"),
            EDStoreBagController::builtInDefaults().value("ostrane-local-caching-server-host-white-list"));
  EXPECT_FALSE(next->cachedValueForKey("kvs-getall").isValid());
}

#pragma once
// The application's cloud sync against the fixture's key/value service over TLS: the fixture's
// student signed in and accepted for sync, a fresh course library and course-list record in the
// data folder, an annotation store, and a manager whose merges run where the application runs
// them. The store bag is a double whose two service URLs the test gives or withholds.

#include "KeyValueFixture.h"
#include "StoreFixtureTest.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "CloudSync/EDNimbralCourseList.h"
#include "CoreData/NSEntityDescription.h"
#include "Database/QVUbiquitousDataProvider.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDPost.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"

#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"

#include <atomic>

class CloudSyncAppTest_Bag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    std::lock_guard lock(mutex);
    return values.value(key);
  }
  void set(const QString &key, const QVariant &value) {
    std::lock_guard lock(mutex);
    values.insert(key, value);
  }
  mutable std::mutex mutex;
  QVariantMap values;
};

// Runs merge blocks where the application delegate does.
class CloudSyncAppTest_Helper : public EDCloudSyncProcessorDelegate {
public:
  bool dispatchAsyncWithName(EDCloudSyncProcessor *, const QString &name, std::function<void()> block) override {
    return EDCloudSyncManager::dispatchAsyncByNodeName(name, std::move(block), [](std::function<void()> b) {
      EDCourseLibrary::sharedInstance()->performBlock(std::move(b));
    });
  }
};

// The waits of a test whose cloud sync merges on the main queue.
class CloudSyncWaitingTest : public lumora::test::StoreTest {
protected:
  // Asked from a worker while this thread keeps serving the main queue: a merge's save waits on
  // the main queue, so asking from here would wait on the controller's queue while it waits on us.
  bool cloudSyncControllerIdle(const QVCloudSyncControllerPtr &controller) {
    auto answer = std::make_shared<std::atomic<int>>(-1);
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [controller, answer] { *answer = controller->isIdle() ? 1 : 0; });
    EXPECT_TRUE(runUntil([&] { return *answer >= 0; }, 0));
    return *answer == 1;
  }
  // Until what the serial queue holds has run, serving the main queue meanwhile (a merge on it may
  // wait for the controller's queue, and that for the main queue).
  void drainSerialQueue(const dispatch_queue_t &queue) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(queue, [ran] { *ran = true; });
    EXPECT_TRUE(runUntil([&] { return ran->load(); }, 0));
  }
};

class CloudSyncAppTest : public CloudSyncWaitingTest {
protected:
  static constexpr std::uint64_t kStudent = 4242;
  static constexpr std::uint64_t kSecond = 4343;

  void SetUp() override {
    CloudSyncWaitingTest::SetUp();
    beforeStores();
    NSUserDefaults::resetStandardUserDefaults();
    lumora::test::addKeyValueRoutes(*server, kvs);
    const auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(QStringLiteral("4242"), QStringLiteral("QVCloudSync.LastDsid"));
    defaults->setObject(QStringLiteral("student@lumora.test"), QStringLiteral("QVCloudSync.LastDsidText"));
    EDStoreBagController::setSharedInstance(bag);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    EDNimbralCourseList::setSharedInstance(std::make_shared<EDNimbralCourseList>());
    provider = std::make_shared<AEAnnotationProvider>(false);
    provider->loadCoreData();
  }
  void TearDown() override {
    if (manager) {
      ASSERT_TRUE(runUntil([&] { return controllerIdle(); }, 0));
    }
    settleQueues();
    // The controller holds one while a request runs.
    EXPECT_TRUE(runUntil([] { return platform::activeBackgroundTaskCount() == 0; }, 0));
    manager.reset();
    course.reset(), m1.reset(), m2.reset(), p1.reset(), a1.reset();
    drainQueue(*library->syncQueue());
    drainSerialQueue(QVUbiquitousDataProvider::ubiquityQueue());
    library.reset();
    main.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDNimbralCourseList::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    provider.reset();
    NSUserDefaults::resetStandardUserDefaults();
    CloudSyncWaitingTest::TearDown();
  }

  // Runs before the defaults, the library and the stores are opened in the data folder.
  virtual void beforeStores() {}
  void giveURLs() {
    bag->set(QStringLiteral("kvs-getall"), QStringLiteral("https://kvs.lumora.test/getall"));
    bag->set(QStringLiteral("kvs-putall"), QStringLiteral("https://kvs.lumora.test/putall"));
  }
  // A manager as the application makes it, on the bag as it stands.
  void makeManager() {
    manager = EDCloudSyncManager::create();
    manager->setDatabase(library->libraryDb());
    manager->setAnnotationProvider(provider);
    manager->setProcessorHelper(helper);
    manager->installCourseLibraryServices(*library);
  }
  bool controllerIdle() { return cloudSyncControllerIdle(manager->cloudSyncController()); }
  // Until the controller, the library's queue and the annotation queue have nothing left.
  void settleQueues() {
    for (int round = 0; round < 3; ++round) {
      if (manager) {
        EXPECT_TRUE(runUntil([&] { return controllerIdle(); }, 0));
      }
      EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
      drainSerialQueue(QVUbiquitousDataProvider::ubiquityQueue());
      waitForOtherThreads();
    }
  }
  size_t requestsTo(const char *path) const { return kvs->requestsTo(QLatin1String(path)).size(); }
  std::vector<lumora::test::KeyValueRequest> requestsOf(const char *path) const {
    return kvs->requestsTo(QLatin1String(path));
  }
  static QStringList keysOf(const lumora::test::KeyValueRequest &r) {
    QStringList keys;
    for (const QVariant &k : r.keys)
      keys << k.toMap().value(QStringLiteral("key")).toString();
    return keys;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  std::shared_ptr<EDLegacyCourse> addLegacy(const QString &feedURL, const QString &name, NSInteger hidden = 0,
                                            bool subscribed = true) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setLongName(name);
    course->setFeedURL(feedURL);
    course->setHidden(hidden);
    course->setSubscribed(subscribed);
    return course;
  }

  // Course c1 with materials m1 (asset A1) and m2 (no asset), post p1 and its assignment a1, all
  // clean, last changed now.
  void addCourseC1() {
    course = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(QStringLiteral("c1"));
    m1 = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName, main);
    m1->setMaterialID(QStringLiteral("m1"));
    m1->setAssetID(QStringLiteral("A1"));
    m1->setCourse(course);
    m2 = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName, main);
    m2->setMaterialID(QStringLiteral("m2"));
    m2->setCourse(course);
    p1 = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
    p1->setPostID(QStringLiteral("p1"));
    p1->setCourse(course);
    a1 = NSEntityDescription::insertNewObjectForEntityForName<EDAssignment>(EDAssignment::entityName, main);
    a1->setAssignmentID(QStringLiteral("a1"));
    a1->setPost(p1);
    for (EDCloudSyncedObject *o :
         {static_cast<EDCloudSyncedObject *>(m1.get()), static_cast<EDCloudSyncedObject *>(m2.get()),
          static_cast<EDCloudSyncedObject *>(p1.get()), static_cast<EDCloudSyncedObject *>(a1.get())}) {
      o->setCloudSyncModificationDate(NSDate::date());
      o->setCloudSyncDirty(false);
    }
    save();
  }
  static double nowSinceReference() { return NSDate::date().timeIntervalSinceReferenceDate(); }

  std::shared_ptr<EDEnhancedCourse> course;
  std::shared_ptr<EDMaterialDocument> m1, m2;
  std::shared_ptr<EDPost> p1;
  std::shared_ptr<EDAssignment> a1;
  std::shared_ptr<lumora::test::KeyValueFixture> kvs = std::make_shared<lumora::test::KeyValueFixture>();
  std::shared_ptr<CloudSyncAppTest_Bag> bag = std::make_shared<CloudSyncAppTest_Bag>();
  std::shared_ptr<CloudSyncAppTest_Helper> helper = std::make_shared<CloudSyncAppTest_Helper>();
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  AEAnnotationProviderPtr provider;
  std::shared_ptr<EDCloudSyncManager> manager;
};

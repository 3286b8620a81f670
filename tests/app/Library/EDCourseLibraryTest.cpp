#include "LumoraTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDEnhancedCourseSync.h"

using namespace lumora::test;

class EDCourseLibraryTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
  }
  void TearDown() override {
    library->syncQueue()->cancelAllOperations();
    runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 1.0);
    EDCourseLibrary::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    LumoraTest::TearDown();
  }
  std::shared_ptr<EDCourseLibrary> library;
};

// A course's cache folder is made inside Caches/courseCaches; an ID that cannot name a folder
// there gets none.
TEST_F(EDCourseLibraryTest, CacheFoldersStayInsideTheCourseCaches) {
  const QString root = QV::applicationCacheDirectory() + "/courseCaches";
  EXPECT_EQ(EDCourseLibrary::cacheDirectoryForCourseID("c1"), root + "/c1");
  bool isFolder = false;
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(root + "/c1", &isFolder) && isFolder);
  for (const QString id :
       {QString(), QString(""), QString("."), QString(".."), QString("a/b"), QString::fromLatin1("x\0y", 3)})
    EXPECT_TRUE(EDCourseLibrary::cacheDirectoryForCourseID(id).isNull()) << id.toStdString();
}

// Only saves of contexts on the library's own coordinator reach its main context and its observers.
TEST_F(EDCourseLibraryTest, SavesOfOtherStoresAreNotMerged) {
  int merges = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &) { ++merges; }, EDCourseLibaryManagedObjectContextDidMergeUpdateNotification);
  // The same file through a coordinator of its own.
  EDDatabase other(QStringLiteral("Lumora"));
  for (const auto &context : {library->libraryDb()->newManagedObjectContext(), other.newManagedObjectContext()}) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
    course->setCourseID("c1");
    const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, NSNotificationObject(context).unowned(), NSNotificationDelivery(),
        [&](const NSNotification &n) { library->mergeChangesFromContextDidSaveNotification(n); });
    NSErrorPtr error;
    EXPECT_TRUE(context->save(&error));
    NSNotificationCenter::defaultCenter()->removeObserver(token);
  }
  EXPECT_EQ(merges, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// A refresh queues a plain sync of the course; one that may ask for a sign-in notes the time.
TEST_F(EDCourseLibraryTest, RefreshQueuesAPlainSync) {
  library->syncQueue()->setSuspended(true);
  library->refreshEnhancedCourseWithID(QString());
  EXPECT_EQ(library->syncQueue()->operationCount(), 0u);
  library->refreshEnhancedCourseWithID("c1");
  const auto queued = library->syncQueue()->operations();
  ASSERT_EQ(queued.size(), 1u);
  auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(queued[0]);
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->courseID(), "c1");
  EXPECT_EQ(sync->queuePriority(), NSOperationQueuePriorityNormal);
  EXPECT_FALSE(sync->pushTriggered());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastAuthCourseUpdateTimeKey).isValid());

  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kEDLastAuthCourseUpdateTimeKey);
  auto quiet = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c2"));
  quiet->setFailOnNeedAuth(true);
  library->queueEnhancedCourseSyncOperation(quiet);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastAuthCourseUpdateTimeKey).isValid());
  library->syncQueue()->setSuspended(false);
  // Neither course is in the store: both end without a request.
  EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
}

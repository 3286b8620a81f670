#include "CourseLibraryFixture.h"
#include "FakeMediaLibrary.h"
#include "FakeStoreAccounts.h"
#include "ServiceRegistryScope.h"

#include "CoreData/NSEntityDescription.h"
#include "Database/QVLibraryPlist.h"
#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRTeacherSessionData.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Store/KSAccount.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDMediaLibrarySync.h"
#include "UIKit/UIApplication.h"

#include <QDir>
#include <QFile>

using namespace lumora::test;

class EDCourseLibraryTest : public CourseLibraryTest {};

// A course's cache folder is made inside Caches/courseCaches; an ID that cannot name a folder
// there gets none.
TEST_F(EDCourseLibraryTest, CacheFoldersStayInsideTheCourseCaches) {
  const QString root = QV::applicationCacheDirectory() + "/courseCaches";
  EXPECT_EQ(EDCourseLibrary::cacheDirectoryForCourseID("c1"), root + "/c1");
  bool isFolder = false;
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(root + "/c1", &isFolder) && isFolder);
  for (const QString &id :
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

// Work items run on syncQueue, one at a time with the course operations.
TEST_F(EDCourseLibraryTest, WorkItemsRunOnTheSyncQueue) {
  std::atomic<bool> onSyncQueue{false};
  library->performBlock([&] { onSyncQueue = NSOperationQueue::currentQueue() == library->syncQueue(); });
  EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  EXPECT_TRUE(onSyncQueue);
  EXPECT_EQ(library->enhancedFeedParseQueue()->maxConcurrentOperationCount(), 4);
  for (const auto &queue :
       {library->syncQueue(), library->serverCoursesSyncQueue(), library->serverCourseListSyncQueue()})
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
}

// A course joining the library goes 1000 above the largest saved key; unsaved courses do not count.
TEST_F(EDCourseLibraryTest, NextSortOrderNumberIsAThousandAboveTheSavedMaximum) {
  EXPECT_EQ(EDCourseLibrary::nextSortOrderNumber(), 1000u);
  auto first = addCourse("c1");
  EXPECT_EQ(first->sortOrder(), 1000u);
  first->setSortOrder(5000);
  EXPECT_EQ(EDCourseLibrary::nextSortOrderNumber(), 1000u);
  save();
  EXPECT_EQ(EDCourseLibrary::nextSortOrderNumber(), 6000u);
  EXPECT_EQ(addCourse("c2")->sortOrder(), 6000u);
  EXPECT_EQ(EDCourseLibrary::nextSortOrderNumberInStore(nullptr), 0u);
}

// Courses inserted before one save share a sort key (the key counts saved rows only). The shelf
// sorts by that key alone and leaves ties to the store, which keeps them in the order they were
// stored, the same after a relaunch.
TEST_F(EDCourseLibraryTest, CoursesSavedTogetherKeepTheirStoredOrderAcrossLaunches) {
  for (const char *courseID : {"c3", "c1", "c2"})
    EXPECT_EQ(addCourse(courseID)->sortOrder(), 1000u);
  save();
  auto shelfOrder = [&] {
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("EDBaseCourse"));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("sortOrder"), false)});
    NSErrorPtr error;
    QStringList order;
    for (const auto &course : library->libraryMoc()->executeFetchRequestOf<EDBaseCourse>(request, &error))
      order << course->courseID();
    return order;
  };
  const QStringList stored{"c3", "c1", "c2"};
  EXPECT_EQ(shelfOrder(), stored);
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  library = EDCourseLibrary::sharedInstance();
  main = library->libraryMoc();
  EXPECT_EQ(shelfOrder(), stored);
}

// The hidden count is right from construction on, and each change of it is posted once.
TEST_F(EDCourseLibraryTest, HiddenCoursesAreCountedFromConstruction) {
  addCourse("shown", 0);
  addCourse("shell", 2);
  addCourse("marked", 3);
  save();
  EXPECT_EQ(library->numHiddenCourses(), 2u);
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  library = EDCourseLibrary::sharedInstance();
  main = library->libraryMoc();
  EXPECT_EQ(library->numHiddenCourses(), 2u);

  record({kEDCourseLibraryHiddenCourseCountDidChange});
  auto setHidden = [&](const QString &courseID, NSInteger hidden) {
    library->fetchCourseForID(courseID)->setHidden(hidden);
    save();
  };
  setHidden("shell", 0);
  EXPECT_EQ(library->numHiddenCourses(), 1u);
  EXPECT_EQ(postsOf(kEDCourseLibraryHiddenCourseCountDidChange), 1);
  // Another hidden code is no change of the count.
  setHidden("marked", 1);
  EXPECT_EQ(library->numHiddenCourses(), 1u);
  EXPECT_EQ(postsOf(kEDCourseLibraryHiddenCourseCountDidChange), 1);
}

// The reader's books list appearing or being written syncs the books library; deleting it does not.
TEST_F(EDCourseLibraryTest, TheBooksListWatchSyncsTheBooksLibrary) {
  library->setCourseSyncingSuspended(true);
  auto booksSyncs = [&] {
    int n = 0;
    for (const auto &operation : library->syncQueue()->operations())
      n += std::dynamic_pointer_cast<EDBooksPListCoursesSync>(operation) && !operation->isCancelled();
    return n;
  };
  const QString list = QVLibraryPlist::booksPlistPath();
  // The watch follows the list through its folder while the list is missing.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(list).path()));
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  library = EDCourseLibrary::sharedInstance();
  library->setCourseSyncingSuspended(true);
  auto write = [&] {
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariantMap{{"Books", QVariantList{}}}, list,
                                                                     NSPropertyListBinaryFormat_v1_0, true));
  };
  write();
  EXPECT_TRUE(runUntil([&] { return booksSyncs() == 1; }, 0));
  write();
  EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 2; }, 0));
  // A newer sync replaces the one still waiting.
  EXPECT_EQ(booksSyncs(), 1);
  ASSERT_TRUE(QFile::remove(list));
  for (int i = 0; i < 20; ++i)
    waitForOtherThreads();
  EXPECT_EQ(library->syncQueue()->operationCount(), 2u);
}

// The end of a books sync from a computer queues a books-library sync five seconds later; its
// beginning cancels only the sync already waiting, not that delayed call.
TEST_F(EDCourseLibraryTest, BooksSyncAnnouncementsCancelAndDelay) {
  library->setCourseSyncingSuspended(true);
  library->syncWithBooksLibrary();
  const auto waiting = library->syncQueue()->operations().at(0);
  const auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName(platform::kBooksSyncFinishedNotification);
  center->postNotificationName(platform::kBooksSyncBeganNotification);
  EXPECT_TRUE(waiting->isCancelled());
  advance(4.9);
  EXPECT_EQ(library->syncQueue()->operationCount(), 1u);
  advance(0.2);
  const auto queued = library->syncQueue()->operations();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDBooksPListCoursesSync>(queued[1]));
  EXPECT_FALSE(queued[1]->isCancelled());
}

// A store account signing in drops everything waiting on syncQueue before the course list is
// synced again; signing out leaves the queue alone. A change of the teacher's course list syncs
// the course list too.
TEST_F(EDCourseLibraryTest, AccountAndCourseListChangesSyncTheCourseList) {
  ScopedFake<FakeStoreAccounts> accounts;
  // The account controller announces each change of the store's active account.
  ASSERT_TRUE(EDStoreAccountController::sharedInstance());
  library->setCourseSyncingSuspended(true);
  library->serverCoursesSyncQueue()->setSuspended(true);
  library->refreshEnhancedCourseWithID("c1");
  accounts->switchTo(std::make_shared<KSAccount>(42, QStringLiteral("student@example.com")));
  EXPECT_TRUE(library->syncQueue()->operations().at(0)->isCancelled());
  auto listSyncs = library->serverCoursesSyncQueue()->operations();
  ASSERT_EQ(listSyncs.size(), 1u);
  EXPECT_FALSE(listSyncs[0]->isCancelled());

  library->refreshEnhancedCourseWithID("c2");
  accounts->switchTo(nullptr);
  EXPECT_FALSE(library->syncQueue()->operations().back()->isCancelled());
  EXPECT_EQ(library->serverCoursesSyncQueue()->operationCount(), 1u);

  // Teacher features, and so the teacher's course list, exist on tablets only.
  const auto first = listSyncs[0];
  useDevice("phone");
  QV::testing::resetDeviceAnswers();
  NSNotificationCenter::defaultCenter()->postNotificationName(LMRCourseListChangedNotificationKey);
  EXPECT_FALSE(first->isCancelled());
  useDevice("tablet");
  QV::testing::resetDeviceAnswers();
  NSNotificationCenter::defaultCenter()->postNotificationName(LMRCourseListChangedNotificationKey);
  EXPECT_TRUE(first->isCancelled());
  listSyncs = library->serverCoursesSyncQueue()->operations();
  ASSERT_FALSE(listSyncs.empty());
  EXPECT_NE(listSyncs.back(), first);
  EXPECT_FALSE(listSyncs.back()->isCancelled());
  library->serverCoursesSyncQueue()->cancelAllOperations();
  library->serverCoursesSyncQueue()->setSuspended(false);
  QV::testing::resetDeviceAnswers();
}

// A change of the device media library queues its sync.
TEST_F(EDCourseLibraryTest, AMediaLibraryChangeQueuesItsSync) {
  library->setCourseSyncingSuspended(true);
  NSNotificationCenter::defaultCenter()->postNotificationName(MPMediaLibraryDidChangeNotification);
  const auto queued = library->syncQueue()->operations();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDMediaLibrarySync>(queued[0]));
}

// The library has the media library generate change notifications for as long as it lives;
// once it is gone, the syncs it queued are cancelled and none calls back into it.
TEST_F(EDCourseLibraryTest, ALibraryGoneLeavesNothingRunning) {
  ScopedFake<FakeMediaLibrary> media;
  auto other = std::make_shared<EDCourseLibrary>();
  EDCourseLibrary::setSharedInstance(other);
  EXPECT_EQ(media->generatingCount(), 1);
  other->setCourseSyncingSuspended(true);
  other->refreshEnhancedCourseWithID("c1");
  auto listSync = std::make_shared<NSBlockOperation>();
  other->serverCoursesSyncQueue()->setSuspended(true);
  other->serverCoursesSyncQueue()->addOperation(listSync);
  const auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(other->syncQueue()->operations().at(0));
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->delegate().lock(), other);
  EDCourseLibrary::setSharedInstance(library);
  other.reset();
  EXPECT_EQ(media->generatingCount(), 0);
  EXPECT_TRUE(sync->isCancelled());
  EXPECT_TRUE(listSync->isCancelled());
}

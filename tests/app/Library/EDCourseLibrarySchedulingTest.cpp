#include "CourseLibraryFixture.h"

#include "Foundation/NSError.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialLink.h"
#include "Network/EDCUPRequest.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDMaterialReporter.h"
#include "Sync/EDMediaLibrarySync.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <atomic>
#include <condition_variable>

using namespace lumora::test;

namespace {

// A course sync that runs until the test lets it go, so that one can be "running" on the queue.
class HeldSync : public EDEnhancedCourseSync {
public:
  using EDEnhancedCourseSync::EDEnhancedCourseSync;
  void main() override {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
  }
  void letGo() {
    std::lock_guard lock(mutex);
    release = true;
    released.notify_all();
  }
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
};

class RecordingReporter : public EDMaterialReporter {
public:
  void sendAddToBookshelfReportingForCourse(const QString &parameters) override { reports.push_back(parameters); }
  std::vector<QString> reports;
};

} // namespace

class EDCourseLibrarySchedulingTest : public CourseLibraryTest {
protected:
  void SetUp() override {
    CourseLibraryTest::SetUp();
    platform::setNetworkStatus(1);
  }
  void TearDown() override {
    if (held) held->letGo();
    CourseLibraryTest::TearDown();
  }
  // Starts a sync of the course that keeps running until TearDown or letGo.
  std::shared_ptr<HeldSync> startHeldSync(const QString &courseID) {
    held = std::make_shared<HeldSync>(courseID);
    library->queueEnhancedCourseSyncOperation(held);
    EXPECT_TRUE(runUntil([&] { return held->isExecuting(); }, 0));
    return held;
  }
  EDEnhancedCourseSyncPtr queued(const QString &courseID, NSInteger priority, bool failOnNeedAuth = true) {
    auto sync = std::make_shared<EDEnhancedCourseSync>(courseID);
    sync->setQueuePriority(priority);
    sync->setFailOnNeedAuth(failOnNeedAuth);
    library->queueEnhancedCourseSyncOperation(sync);
    return sync;
  }
  // Cancels what waits and leaves the queue empty and suspended.
  void emptySyncQueue() {
    library->syncQueue()->cancelAllOperations();
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    library->setCourseSyncingSuspended(true);
  }
  std::shared_ptr<HeldSync> held;
};

// A refresh pass: every subscribed course that is no cloud-only shell and not withdrawn, once, at
// low priority; with sign-in allowed only the first may ask for it. The pass ends with its last
// sync, also when that one is cancelled, and a second pass meanwhile does nothing.
TEST_F(EDCourseLibrarySchedulingTest, ARefreshPassQueuesEachSubscribedCourse) {
  for (const bool allowSignIn : {true, false}) {
    SCOPED_TRACE(allowSignIn ? "sign-in allowed" : "no sign-in");
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kEDLastAuthCourseUpdateTimeKey);
    posted.clear();
    library->setCourseSyncingSuspended(true);
    if (!library->fetchCourseForID("a")) {
      addCourse("a");
      addCourse("marked", 3);
      addCourse("shell", 2);
      addCourse("withdrawn", 0, -1);
      addCourse("unsubscribed", 0, 0, false);
      addCourse("taught", 0, 2);
      save();
    }
    record({kEDEnhancedCoursesDidStartRefresh, kEDEnhancedCoursesDidFinishRefresh});
    library->refreshEnhancedCoursesInDatabase(allowSignIn);
    const auto syncs = courseSyncs();
    QStringList ids;
    for (const auto &sync : syncs)
      ids << sync->courseID();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"a", "marked", "taught"}));
    int mayAsk = 0;
    for (const auto &sync : syncs) {
      EXPECT_EQ(sync->queuePriority(), NSOperationQueuePriorityLow);
      mayAsk += !sync->failOnNeedAuth();
    }
    EXPECT_EQ(mayAsk, allowSignIn ? 1 : 0);
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.front()->failOnNeedAuth(), !allowSignIn);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastAuthCourseUpdateTimeKey).isValid(),
              allowSignIn);
    EXPECT_TRUE(library->refreshingEnhancedCourses());
    EXPECT_EQ(postsOf(kEDEnhancedCoursesDidStartRefresh), 1);

    library->refreshEnhancedCoursesInDatabase(allowSignIn);
    EXPECT_EQ(courseSyncs().size(), 3u);
    EXPECT_EQ(postsOf(kEDEnhancedCoursesDidStartRefresh), 1);

    library->syncQueue()->cancelAllOperations();
    library->setCourseSyncingSuspended(false);
    // The last sync leaves the queue before its completion ends the pass; the flag drops on the
    // worker thread just before the notice goes out, so wait for the notice itself.
    EXPECT_TRUE(runUntil([&] {
      return library->syncQueue()->operationCount() == 0 && postsOf(kEDEnhancedCoursesDidFinishRefresh) == 1;
    }, 0));
    EXPECT_FALSE(library->refreshingEnhancedCourses());
    EXPECT_EQ(postsOf(kEDEnhancedCoursesDidFinishRefresh), 1);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
  }
}

// No pass starts while the network is unreachable, nor when every course already has a sync
// queued: nothing queued, nothing posted.
TEST_F(EDCourseLibrarySchedulingTest, ARefreshWithNothingToDoPostsNothing) {
  addCourse("a");
  addCourse("b");
  save();
  record({kEDEnhancedCoursesDidStartRefresh, kEDEnhancedCoursesDidFinishRefresh});
  library->setCourseSyncingSuspended(true);
  platform::setNetworkStatus(0);
  library->refreshEnhancedCoursesInDatabase(true);
  EXPECT_EQ(library->syncQueue()->operationCount(), 0u);
  platform::setNetworkStatus(1);
  library->refreshEnhancedCourseWithID("a");
  library->refreshEnhancedCourseWithID("b");
  library->refreshEnhancedCoursesInDatabase(true);
  EXPECT_EQ(library->syncQueue()->operationCount(), 2u);
  EXPECT_FALSE(library->refreshingEnhancedCourses());
  EXPECT_EQ(postsOf(kEDEnhancedCoursesDidStartRefresh), 0);
}

// One course by ID or by URL: priority, push flag and whether the sync may ask for a sign-in.
TEST_F(EDCourseLibrarySchedulingTest, OneCourseSyncsTakeTheirCallersOptions) {
  library->setCourseSyncingSuspended(true);
  library->refreshEnhancedCourseWithID("pushed", true);
  auto push = courseSyncs().at(0);
  EXPECT_EQ(push->queuePriority(), NSOperationQueuePriorityVeryHigh);
  EXPECT_TRUE(push->pushTriggered());
  EXPECT_EQ(push->delegate().lock(), library);

  struct Case {
    const char *name;
    QVariantMap options;
    bool subscribe, showDialogs, failOnNeedAuth, pending;
  } cases[] = {
      {"empty", {}, false, false, true, false},
      {"subscribe", {{"subscribe", true}}, true, true, false, false},
      {"subscribe quietly", {{"subscribe", true}, {"noDialogs", true}}, true, false, true, false},
      {"pending", {{"subscribe", true}, {"noDialogs", true}, {"pending", true}}, true, false, true, true},
      {"subscribe off", {{"subscribe", false}}, false, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    emptySyncQueue();
    library->addSyncOperationForCourseURL(NSURL::URLWithString("https://courses.lumora.test/course/c9"), c.options);
    const auto sync = courseSyncs().at(0);
    EXPECT_EQ(sync->queuePriority(), NSOperationQueuePriorityHigh);
    EXPECT_EQ(sync->shouldSubscribeToNewCourse(), c.subscribe);
    EXPECT_EQ(sync->showDialogs(), c.showDialogs);
    EXPECT_EQ(sync->failOnNeedAuth(), c.failOnNeedAuth);
    EXPECT_EQ(sync->coursePendingApproval(), c.pending);
  }
}

// Opening course A while syncs of A, B and C wait and one of D runs: B and C are parked and
// cancelled, A waits on, D runs on; the queue's suspension is as before (the shelf's drag
// included). Resuming queues B and C again with their old priorities.
TEST_F(EDCourseLibrarySchedulingTest, OpeningACourseHoldsBackTheOthers) {
  for (const bool shelfSuspended : {false, true}) {
    SCOPED_TRACE(shelfSuspended ? "shelf dragging" : "shelf still");
    const auto d = startHeldSync("D");
    const auto a = queued("A", NSOperationQueuePriorityNormal);
    const auto b = queued("B", NSOperationQueuePriorityLow);
    const auto c = queued("C", NSOperationQueuePriorityVeryHigh, false);
    auto byURL = std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString("https://courses.lumora.test/course/u"));
    library->queueEnhancedCourseSyncOperation(byURL);
    library->setCourseSyncingSuspended(shelfSuspended);

    library->suspendPendingCourseSyncExceptCourseID("A");
    EXPECT_EQ(library->isCourseSyncingSuspended(), shelfSuspended);
    EXPECT_FALSE(a->isCancelled());
    EXPECT_FALSE(d->isCancelled());
    EXPECT_TRUE(d->isExecuting());
    EXPECT_FALSE(byURL->isCancelled());
    EXPECT_TRUE(b->isCancelled());
    EXPECT_TRUE(c->isCancelled());
    const auto parked = library->pendingCourseSyncOperations();
    ASSERT_EQ(parked.size(), 2u);
    EXPECT_EQ(parked[0].value("courseID"), "B");

    library->setCourseSyncingSuspended(true);
    library->resumePendingCourseSync();
    EXPECT_TRUE(library->pendingCourseSyncOperations().empty());
    std::map<QString, EDEnhancedCourseSyncPtr> fresh;
    for (const auto &sync : courseSyncs())
      if (!sync->isCancelled() && sync != a && sync != d) fresh[sync->courseID()] = sync;
    ASSERT_TRUE(fresh.count("B") && fresh.count("C"));
    EXPECT_EQ(fresh["B"]->queuePriority(), NSOperationQueuePriorityLow);
    EXPECT_EQ(fresh["C"]->queuePriority(), NSOperationQueuePriorityVeryHigh);
    EXPECT_FALSE(fresh["C"]->failOnNeedAuth());

    library->syncQueue()->cancelAllOperations();
    d->letGo();
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  }
}

// Looking for a queued sync leaves the shelf's suspension as it found it.
TEST_F(EDCourseLibrarySchedulingTest, LookingForASyncKeepsTheQueuesSuspension) {
  library->setCourseSyncingSuspended(true);
  library->refreshEnhancedCourseWithID("c1");
  EXPECT_TRUE(library->hasQueuedCourseSyncOperationWithCourseID("c1"));
  EXPECT_FALSE(library->hasQueuedCourseSyncOperationWithCourseID("c2"));
  EXPECT_FALSE(library->hasQueuedCourseSyncOperationWithCourseID(QString()));
  EXPECT_TRUE(library->isCourseSyncingSuspended());
  library->setCourseSyncingSuspended(false);
  const auto running = startHeldSync("c3");
  EXPECT_TRUE(library->hasQueuedCourseSyncOperationWithCourseID("c3"));
  EXPECT_FALSE(library->isCourseSyncingSuspended());
}

// Deleting a course cancels its syncs, waiting or running, and no other course's.
TEST_F(EDCourseLibrarySchedulingTest, CancellingTheOperationsOfACourse) {
  const auto running = startHeldSync("c1");
  const auto waiting = queued("c1", NSOperationQueuePriorityNormal);
  const auto other = queued("c2", NSOperationQueuePriorityNormal);
  auto legacy = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
  legacy->setCourseID("c2");
  library->cancelOperationsForCourse(legacy);
  EXPECT_FALSE(other->isCancelled());
  library->cancelOperationsForCourse(addCourse("c1"));
  EXPECT_TRUE(running->isCancelled());
  EXPECT_TRUE(waiting->isCancelled());
  EXPECT_FALSE(other->isCancelled());
}

// After a shelf-only sync: the full course at once, or for a course pending approval the alert
// (with dialogs) or nothing.
TEST_F(EDCourseLibrarySchedulingTest, AShelfOnlySyncIsFollowedUp) {
  int alerts = 0;
  EDCourseLibraryServices services;
  services.showCoursePendingApprovalAlert = [&] { ++alerts; };
  library->setServices(services);
  struct Case {
    const char *name;
    bool pending, dialogs;
    int fullSyncs, alerts;
  } cases[] = {{"enrolled", false, true, 1, 0}, {"pending", true, true, 0, 1}, {"pending quietly", true, false, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    emptySyncQueue();
    alerts = 0;
    auto shelf = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1"));
    shelf->setSyncedShelfPayloadOnly(true);
    shelf->setCoursePendingApproval(c.pending);
    shelf->setShowDialogs(c.dialogs);
    library->enhancedCourseSyncDidSucceed(shelf);
    processEvents();
    const auto syncs = courseSyncs();
    ASSERT_EQ(int(syncs.size()), c.fullSyncs);
    if (c.fullSyncs) {
      EXPECT_EQ(syncs[0]->courseID(), "c1");
      EXPECT_EQ(syncs[0]->queuePriority(), NSOperationQueuePriorityVeryHigh);
    }
    EXPECT_EQ(alerts, c.alerts);
  }
}

// The add-to-bookshelf report of a course goes out after its first full sync only.
TEST_F(EDCourseLibrarySchedulingTest, TheAddToBookshelfReportGoesOutOnce) {
  auto reporter = std::make_shared<RecordingReporter>();
  EDMaterialReporter::setSharedInstance(reporter);
  addCourse("c1")->setReportingParameters("r=1");
  addCourse("c2");
  save();
  for (int i = 0; i < 2; ++i)
    for (const QString id : {"c1", "c2"})
      library->enhancedCourseSyncDidSucceed(std::make_shared<EDEnhancedCourseSync>(id));
  processEvents();
  EXPECT_EQ(reporter->reports, (std::vector<QString>{"r=1"}));
  EXPECT_EQ(EDMaterialReporter::enrollReportingHandledCourseIDs(), (QStringList{"c1"}));
  EDMaterialReporter::setSharedInstance(nullptr);
}

// New books and audio or video bring the device libraries' syncs; web links bring neither.
TEST_F(EDCourseLibrarySchedulingTest, NewMaterialsSyncTheDeviceLibraries) {
  library->setCourseSyncingSuspended(true);
  auto material = [&](const QString &type, const QString &uti) {
    const QString entity = type == "book"    ? EDMaterialBook::entityName
                           : type == "video" ? EDMaterialAV::entityName
                                             : EDMaterialLink::entityName;
    auto m = NSEntityDescription::insertNewObjectForEntityForName<EDMaterial>(entity, main);
    m->setMaterialType(type);
    m->setUti(uti);
    return m;
  };
  auto links = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1"));
  links->setSyncedShelfPayloadOnly(true);
  links->setCoursePendingApproval(true);
  links->newlyAddedMaterials() = {material("link", "public.url"), material("link", "public.url")};
  library->enhancedCourseSyncDidSucceed(links);
  EXPECT_EQ(library->syncQueue()->operationCount(), 0u);

  auto books = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1"));
  books->setSyncedShelfPayloadOnly(true);
  books->setCoursePendingApproval(true);
  books->newlyAddedMaterials() = {material("video", "public.mpeg-4"), material("link", "public.url"),
                                  material("book", "public.epub")};
  library->enhancedCourseSyncDidSucceed(books);
  const auto queue = library->syncQueue()->operations();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDBooksPListCoursesSync>(queue[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<EDMediaLibrarySync>(queue[1]));
}

// Failures for want of authorisation: the flag for the next course open only long after the last
// sync that could ask for a sign-in; the syncs that may not ask are dropped. Other errors: nothing.
TEST_F(EDCourseLibrarySchedulingTest, AuthorisationFailuresDropTheQuietSyncs) {
  struct Case {
    const char *name;
    QString domain;
    NSInteger code;
    std::optional<double> lastAuthAgo;
    bool needUpdate, cancels;
  } cases[] = {
      {"not authorised, ten minutes on", kEDCUPRequestErrorDomain, EDCUPRequestErrorNotAuthorized, 600, false, true},
      {"not authorised, forty minutes on", kEDCUPRequestErrorDomain, EDCUPRequestErrorNotAuthorized, 2400, true, true},
      {"not authorised, never asked", kEDCUPRequestErrorDomain, EDCUPRequestErrorNotAuthorized, std::nullopt, true,
       true},
      {"sign-in cancelled", kEDCUPRequestErrorDomain, EDCUPRequestErrorSignInCancelled, 2400, false, true},
      {"other code", kEDCUPRequestErrorDomain, -1000, 2400, false, false},
      {"other domain", "NSURLErrorDomain", EDCUPRequestErrorNotAuthorized, 2400, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    library->setNeedUpdateForNextCourseOpen(false);
    emptySyncQueue();
    const auto quiet = queued("q", NSOperationQueuePriorityNormal, true);
    const auto asking = queued("a", NSOperationQueuePriorityNormal, false);
    const auto defaults = NSUserDefaults::standardUserDefaults();
    if (c.lastAuthAgo)
      defaults->setObject(QVariant::fromValue(NSDate::dateWithTimeIntervalSinceNow(-*c.lastAuthAgo)),
                          kEDLastAuthCourseUpdateTimeKey);
    else
      defaults->removeObjectForKey(kEDLastAuthCourseUpdateTimeKey);
    library->didFailWithError(quiet, NSError::errorWithDomain(c.domain, c.code));
    EXPECT_EQ(library->needUpdateForNextCourseOpen(), c.needUpdate);
    EXPECT_EQ(quiet->isCancelled(), c.cancels);
    EXPECT_FALSE(asking->isCancelled());
  }
}

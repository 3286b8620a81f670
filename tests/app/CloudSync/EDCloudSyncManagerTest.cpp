#include "CloudSyncAppTest.h"

#include "CloudSync/EDAlertCloudSyncErrorHandle.h"
#include "CloudSync/EDCloudSyncNode.h"
#include "CloudSync/QVCloudSyncStoreAuthenticationController.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/_UIAlertWindow.h"

#include <atomic>

using namespace lumora::test;

namespace {
UIAlertViewPtr EDCloudSyncManagerTest_findAlert(const UIViewPtr &view) {
  if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view); alert && alert->isVisible()) return alert;
  for (const auto &subview : view->subviews())
    if (auto alert = EDCloudSyncManagerTest_findAlert(subview)) return alert;
  return nullptr;
}
} // namespace

class EDCloudSyncManagerTest : public CloudSyncAppTest {
protected:
  void TearDown() override {
    NSLocalizedStringSetMainTableForTesting({});
    CloudSyncAppTest::TearDown();
  }
  static UIAlertViewPtr shownAlert() {
    const auto window = _UIAlertWindow::current();
    return window ? EDCloudSyncManagerTest_findAlert(window) : nullptr;
  }
  void tap(NSInteger index) {
    const auto alert = shownAlert();
    ASSERT_TRUE(alert);
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(index));
    advance(1);
  }
};

TEST_F(EDCloudSyncManagerTest, FirstLaunchWithAnEmptyBagPushesNothingAndFetchesTheListOnceKnown) {
  addCourseC1();
  m1->setViewed(1);
  save();
  EDNimbralCourseList::sharedInstance()->updateCloudSyncModificationDate();
  makeManager();
  EXPECT_TRUE(manager->getCourseListPendingURLsLoaded());
  // Before the URLs: pushes are refused, fetches fail for the missing URL (and reload the bag).
  manager->setCourseList();
  manager->setForCourseID("c1");
  manager->getCourseList();
  settleQueues();
  EXPECT_TRUE(kvs->requests().empty());

  // One URL known: still waiting.
  bag->set("kvs-getall", "https://kvs.lumora.test/getall");
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDStoreBagURLDidChangeNotification);
  settleQueues();
  EXPECT_TRUE(kvs->requests().empty());
  EXPECT_TRUE(manager->getCourseListPendingURLsLoaded());
  // Both: one course-list GET, and only the first time.
  giveURLs();
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDStoreBagURLDidChangeNotification);
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDStoreBagURLDidChangeNotification);
  settleQueues();
  ASSERT_EQ(kvs->requests().size(), 1u);
  EXPECT_EQ(keysOf(kvs->requests()[0]), QStringList{"ED-CL-12192011-1-"});
  EXPECT_FALSE(manager->getCourseListPendingURLsLoaded());
  EXPECT_EQ(manager->cloudSyncController()->defaultDomain(), "com.zelvar.paginet");
  // Now pushes go: the course library's hook sends the dirty record.
  library->pushCloudCourseList();
  manager->setForCourseID("c1");
  settleQueues();
  EXPECT_EQ(requestsTo("/putall"), 2u);
  EXPECT_TRUE(kvs->entry(kStudent, kKeyValueDomain, "ED-CL-12192011-1-"));
  EXPECT_TRUE(kvs->entry(kStudent, kKeyValueDomain, "ED-MAT-12162011-2-m1"));
}

TEST_F(EDCloudSyncManagerTest, SyncSwitchedOffRefusesUserDataButTheCourseListStillRuns) {
  giveURLs();
  addCourseC1();
  makeManager();
  settleQueues();
  kvs->clearRequests();
  QVSyncUserDefaults::setAnnotationSyncEnabled(false);
  manager->getForCourseID("c1");
  settleQueues();
  EXPECT_TRUE(kvs->requests().empty());
  manager->getCourseList();
  settleQueues();
  EXPECT_EQ(requestsTo("/getall"), 1u);
  // The library's cloud hooks are the record's.
  library->services().addCloudAddBlacklistEntryWithID("feed-9");
  EXPECT_FALSE(EDNimbralCourseList::sharedInstance()->shouldAddCourseFromCloudWithID("feed-9"));
  library->stampCloudCourseList();
  EXPECT_TRUE(EDNimbralCourseList::sharedInstance()->cloudSyncDirty());
  // Switched on while in the background: the controller starts over at the next activation.
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification);
  EXPECT_FALSE(manager->previousCloudSyncEnabled());
  QVSyncUserDefaults::setAnnotationSyncEnabled(true);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification);
  manager->getForCourseID("c1");
  settleQueues();
  EXPECT_EQ(requestsTo("/getall"), 2u);
}

TEST_F(EDCloudSyncManagerTest, AnAccountChangeAsksAndTheAnswerDecides) {
  NSLocalizedStringSetMainTableForTesting({{"Bookmark_Sync_Dsid_Mismatch", "Now signed in as %@."},
                                           {"Dsid_Bookmark_Sync_Message", "Another account is signed in."},
                                           {"Bookmark_Sync_Button_Sync", "Sync"},
                                           {"Bookmark_Sync_Button_DontSync", "Don't Sync"}});
  giveURLs();
  addCourseC1();
  makeManager();
  settleQueues();
  const double local = nowSinceReference();
  kvs->putPayload(kStudent, "ED-MAT-12162011-2-m1",
                  QVariantMap{{"viewed", 2}, {"cloudSyncModificationDate", local + 100}});
  auto &auth = manager->cloudSyncController()->authenticationController();
  const auto second = secondStoreFixtureAccount();

  const struct {
    const char *name;
    NSInteger button;
    bool synced;
  } cases[] = {{"Sync", 1, true}, {"Don't Sync", 0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    advance(61);
    QVSyncUserDefaults::setAnnotationSyncEnabled(true);
    auth.setAcceptedDSID(QString::number(second.dsid));
    auth.setAcceptedDSIDText(second.name);
    accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, accounts->activeAccount(), "token-4242");
    const size_t before = requestsTo("/getall");
    manager->getForCourseID("c1");
    ASSERT_TRUE(runUntil([&] { return shownAlert() != nullptr; }, 0));
    // The error carries both names; the message names the account now signed in.
    EXPECT_EQ(shownAlert()->message(), "Now signed in as student@lumora.test.");
    EXPECT_EQ(shownAlert()->buttonTitleAtIndex(0), "Don't Sync");
    EXPECT_EQ(shownAlert()->buttonTitleAtIndex(1), "Sync");
    tap(c.button);
    settleQueues();
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(QVSyncUserDefaults::isAnnotationSyncEnabled(), c.synced);
    EXPECT_EQ(auth.acceptedDSID(), c.synced ? "4242" : "4343");
    // "Sync" fetched the new account's values; "Don't Sync" sent nothing.
    EXPECT_EQ(requestsTo("/getall") > before, c.synced);
    main->refreshObject(m1, false);
    EXPECT_EQ(m1->viewed(), 2);
  }

  // Without a current account the alternative message shows.
  const auto handle = EDCloudSyncManager::storeAccountMismatchHandle();
  handle->handleError(
      QVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText("a@lumora.test", QString(), nullptr),
      nullptr);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), "Another account is signed in.");
  tap(0);
  EXPECT_FALSE(shownAlert());
}

TEST_F(EDCloudSyncManagerTest, MergeBlocksRunOnTheQueueOfTheirNode) {
  std::atomic<int> onLibrary{0}, annotations{0};
  int other = 0;
  std::vector<std::function<void()>> performed;
  const auto perform = [&](std::function<void()> block) { performed.push_back(std::move(block)); };
  EXPECT_TRUE(EDCloudSyncManager::dispatchAsyncByNodeName(
      EDCloudSyncNodeName_EDAdditions_CourseList, [&] { ++onLibrary; }, perform));
  ASSERT_EQ(performed.size(), 1u);
  performed[0]();
  EXPECT_EQ(onLibrary, 1);
  EXPECT_TRUE(EDCloudSyncManager::dispatchAsyncByNodeName(
      AEAnnotationCloudSyncNodeName_Annotations,
      [&] {
        EXPECT_EQ(dispatch_get_current_queue(), QVUbiquitousDataProvider::ubiquityQueue());
        ++annotations;
      },
      perform));
  dispatch_sync(QVUbiquitousDataProvider::ubiquityQueue(), [] {});
  EXPECT_EQ(annotations, 1);
  EXPECT_FALSE(EDCloudSyncManager::dispatchAsyncByNodeName(
      "", [&] { ++other; }, perform));
  EXPECT_FALSE(EDCloudSyncManager::dispatchAsyncByNodeName(
      "ED-MAT", [&] { ++other; }, perform));
  EXPECT_EQ(other, 0);
  // A manager without a helper leaves the block to its caller.
  makeManager();
  manager->setProcessorHelper({});
  EXPECT_FALSE(manager->dispatchAsyncWithName(nullptr, AEAnnotationCloudSyncNodeName_Annotations, [] {}));
}

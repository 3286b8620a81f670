#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseAccessPingPersister.h"
#include "Library/EDCourseEnroller.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Network/EDEnrollPreviewData.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"
#include "Sync/EDCourseDeleteOperation.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDServerCoursesSync.h"
#include "Sync/EDServerSubscribedCourseSync.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/_UIAlertWindow.h"

#include <QJsonDocument>

#include <atomic>
#include <thread>

using namespace lumora::test;

namespace {

const QString kDirectoryHost = QString::fromLatin1(FixtureHost::kDirectory);
const QString kLockupPath = QStringLiteral("/Servalon/QXDirectory.svx/ra/directory/courses/%1/lockup");

QByteArray previewJSON(const QString &name) {
  return QJsonDocument::fromVariant(QVariantMap{{"name", name},
                                                {"institutionName", "State University"},
                                                {"ownerName", "Dr. Ames"},
                                                {"joinUrl", "https://www.lumora.test/enroll/bio"}})
      .toJson();
}

} // namespace

class EDCourseLibraryEnrollmentTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    students = std::make_shared<StudentFixture>();
    addStudentRoutes(*server, students);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    EDCourseLibraryServices hooks;
    hooks.presentEnrollConfirmWithPreviewData = [this](const std::shared_ptr<EDEnrollPreviewData> &preview) {
      confirmed.push_back(preview ? preview->courseTitle() : QString());
    };
    hooks.closeCourseWithObjectID = [this](const NSManagedObjectIDPtr &id) {
      EXPECT_TRUE(NSThread::isMainThread());
      closed.push_back(id);
    };
    hooks.addCloudAddBlacklistEntryWithID = [this](const QString &feedID) {
      std::lock_guard lock(mutex);
      blacklisted << feedID;
    };
    hooks.updateCloudSyncModificationDate = [this] { ++cloudStamps; };
    hooks.setCourseList = [this] { ++courseListPushes; };
    hooks.pushDeviceToken = [this] {
      std::lock_guard lock(mutex);
      return pushToken;
    };
    library->setServices(hooks);
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification &) { ++subscribed; }, EDCourseLibrary::EDCourseLibraryDidSubscribeToCourse);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    dismissAlerts();
    for (const auto &queue :
         {library->syncQueue(), library->serverCoursesSyncQueue(), library->serverCourseListSyncQueue()})
      drainQueue(*queue);
    waitForOtherThreads();
    main.reset();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }

  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  std::shared_ptr<UIAlertView> topAlert() const {
    return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  }
  void dismissAlerts() {
    processEvents();
    while (const auto alert = topAlert()) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
  }
  std::vector<EDEnhancedCourseSyncPtr> queuedCourseSyncs() const {
    std::vector<EDEnhancedCourseSyncPtr> syncs;
    for (const auto &op : library->syncQueue()->operations())
      if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(op); sync && !sync->isCancelled())
        syncs.push_back(sync);
    return syncs;
  }
  std::shared_ptr<EDEnhancedCourse> addEnhanced(const QString &id, quint32 flags = 0) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(id);
    course->setCourseURL("https://" + kDirectoryHost + "/c/" + id);
    course->setSubscribed(true);
    course->setMiscFlags(flags);
    return course;
  }
  std::shared_ptr<EDLegacyCourse> addCollection(const QString &id, bool subscribedCourse = false) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setCourseID(id);
    course->setFeedURLID("feed-" + id);
    course->setSubscribed(subscribedCourse);
    return course;
  }
  std::vector<std::shared_ptr<EDCourseDeleteOperation>> queuedDeletes() const {
    std::vector<std::shared_ptr<EDCourseDeleteOperation>> deletes;
    for (const auto &op : library->syncQueue()->operations())
      if (auto d = std::dynamic_pointer_cast<EDCourseDeleteOperation>(op)) deletes.push_back(d);
    return deletes;
  }

  std::shared_ptr<StudentFixture> students;
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::mutex mutex;
  QStringList confirmed;
  std::vector<NSManagedObjectIDPtr> closed;
  QStringList blacklisted;
  std::atomic<int> cloudStamps{0}, courseListPushes{0}, subscribed{0};
  QByteArray pushToken;
};

// Enrolment by code, by silent audit and by confirmed audit against the fixture: what the user
// sees (the confirmation screen, an alert, nothing), what is queued, and that the next enrolment
// can start at once.
TEST_F(EDCourseLibraryEnrollmentTest, EnrolmentByCodeAndByAudit) {
  server->route(kDirectoryHost, "GET", kLockupPath.arg("AB12"),
                HTTPScriptedResponse::text(200, previewJSON("Biology"), "application/json"));
  server->route(kDirectoryHost, "GET", kLockupPath.arg("JUNK"), HTTPScriptedResponse::text(200, "<html>", "text/html"));
  server->route(kDirectoryHost, "GET", kLockupPath.arg("NOPE"), HTTPScriptedResponse::text(404, "", "text/plain"));
  students->addAuditCourse("bio", {"Biology", "https://" + kDirectoryHost + "/c/c1", "c1"});

  enum class Start { Code, SilentAudit, ConfirmedAudit };
  struct Case {
    const char *name;
    Start start;
    QString what;             // code or audit token
    NSInteger answer;         // button tapped on the 17017 confirmation; -1: none shown
    QString confirmation;     // the preview title the study screen shows
    QString alertMessageKey;  // the alert that follows; null: none
    bool queuesSubscribeSync; // a sync by URL at priority 4 that subscribes
  };
  const Case cases[] = {
      {"code", Start::Code, "AB12", -1, "Biology", {}, false},
      {"unknown code", Start::Code, "NOPE", -1, {}, "InvalidEnrollCodeMessage", false},
      {"answer not JSON", Start::Code, "JUNK", -1, {}, "Enroll Fail Body", false},
      {"silent audit", Start::SilentAudit, "bio", -1, {}, {}, true},
      {"silent audit fails", Start::SilentAudit, "gone", -1, {}, {}, false},
      {"confirmed audit", Start::ConfirmedAudit, "bio", 1, {}, {}, true},
      {"audit declined", Start::ConfirmedAudit, "bio", 0, {}, {}, false},
      {"confirmed audit fails", Start::ConfirmedAudit, "gone", -1, {}, "Enroll Fail Body", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    confirmed.clear();
    server->clearRequests();
    library->syncQueue()->setSuspended(true);
    library->syncQueue()->cancelAllOperations();
    const int subscribedBefore = subscribed;
    // The first answer waits on the clock until the second call was made: that call meets the
    // first enrolment still running, however fast the loopback answers on its own thread.
    constexpr double kHeld = 1;
    const auto releaseFirstAnswer = [&] {
      ASSERT_TRUE(runUntil([&] { return server->pendingCount() > 0; }, 0));
      advance(kHeld);
    };
    if (c.start == Start::Code) {
      server->setFault(kDirectoryHost, "GET", kLockupPath.arg(c.what), FixtureFault::delay(kHeld).once());
      library->enrollCourseWithCode(c.what);
      EXPECT_TRUE(library->isInEnrollFlow());
      // Typed twice quickly: one preview.
      library->enrollCourseWithCode(c.what);
      releaseFirstAnswer();
      ASSERT_TRUE(runUntil([&] { return !library->isInEnrollFlow(); }, 0));
      EXPECT_EQ(server->requestsTo(kDirectoryHost).size(), 1u);
    } else {
      const NSURL audit = NSURL::URLWithString(auditFixtureURL(c.what));
      server->setFault(audit.host(), "GET", "/audit/*", FixtureFault::delay(kHeld).once());
      library->enrollCourseWithAuditURL(audit, c.start == Start::ConfirmedAudit);
      const auto enroller = library->courseEnroller();
      ASSERT_TRUE(enroller);
      library->enrollCourseWithAuditURL(audit, true);
      EXPECT_EQ(library->courseEnroller(), enroller) << "a second enrolment is dropped";
      releaseFirstAnswer();
      if (c.answer >= 0) {
        ASSERT_TRUE(runUntil(
            [&] {
              const auto alert = topAlert();
              return alert && alert->tag() == kEDCourseEnrollerAuditConfirmAlertTag;
            },
            0));
        UIEventGenerator(_UIAlertWindow::current()).tapView(topAlert()->buttonViewAtIndex(c.answer));
        // The tapped alert fades out.
        advance(_UIAlertWindow::kFadeDuration + 0.1);
      }
      ASSERT_TRUE(runUntil([&] { return !library->courseEnroller(); }, 0));
    }
    server->clearFaults();
    waitForOtherThreads();
    processEvents();

    EXPECT_EQ(confirmed, c.confirmation.isNull() ? QStringList() : QStringList{c.confirmation});
    const auto alert = topAlert();
    if (c.alertMessageKey.isNull()) {
      EXPECT_FALSE(alert && alert->tag() != kEDCourseEnrollerAuditConfirmAlertTag) << "no alert";
    } else {
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->message(), NSLocalizedString(c.alertMessageKey));
    }
    dismissAlerts();
    const auto syncs = queuedCourseSyncs();
    if (c.queuesSubscribeSync) {
      ASSERT_EQ(syncs.size(), 1u);
      EXPECT_EQ(syncs[0]->courseURL().absoluteString(), "https://" + kDirectoryHost + "/c/c1");
      EXPECT_EQ(syncs[0]->queuePriority(), NSOperationQueuePriorityHigh);
      EXPECT_TRUE(syncs[0]->shouldSubscribeToNewCourse());
      EXPECT_EQ(subscribed, subscribedBefore + 1);
    } else {
      EXPECT_TRUE(syncs.empty());
      EXPECT_EQ(subscribed, subscribedBefore);
    }
    EXPECT_FALSE(library->isInEnrollFlow());
    EXPECT_FALSE(library->courseEnroller());
  }
}

// A course feed found on the device enrols silently only in a course the store lacks, with an
// audit URL on a host the store trusts.
TEST_F(EDCourseLibraryEnrollmentTest, FeedsEnrolSilentlyOnlyInNewCoursesOfTrustedHosts) {
  students->addAuditCourse("bio", {"Biology", "https://" + kDirectoryHost + "/c/c1", "c1"});
  addEnhanced("known");
  save();
  const QString foreignAudit = "https://" + QString::fromLatin1(FixtureHost::kFeeds) + "/audit/bio";
  server->route(QString::fromLatin1(FixtureHost::kFeeds), "*", "/audit/*",
                HTTPScriptedResponse::text(200, ("https://" + kDirectoryHost + "/c/c1").toUtf8(), "text/plain"));
  struct Case {
    const char *name;
    StudentFixtureFeed feed;
    bool enrols;
  };
  int n = 0;
  for (const Case &c : {Case{"new course", {"c1", auditFixtureURL("bio"), {}}, true},
                        Case{"course in the store", {"known", auditFixtureURL("bio"), {}}, false},
                        Case{"no audit URL", {"c1", QString(), {}}, false},
                        Case{"no course ID", {QString(), auditFixtureURL("bio"), {}}, false},
                        Case{"audit URL on a foreign host", {"c1", foreignAudit, {}}, false}}) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    library->syncQueue()->setSuspended(true);
    library->syncQueue()->cancelAllOperations();
    // A feed of its own per case: the URL loading may keep an answer.
    const QString feedID = QString("f%1").arg(++n);
    students->setCourseFeed(feedID, c.feed);
    library->subscribeCourseWithFeedURL(NSURL::URLWithString(courseFeedFixtureURL(feedID)));
    ASSERT_TRUE(runUntil([&] { return library->enhancedFeedParseQueue()->operationCount() == 0; }, 0));
    ASSERT_TRUE(runUntil([&] { return !library->courseEnroller(); }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(studentRequests(*server, StudentRoute::CourseFeed).size(), 1u);
    EXPECT_EQ(studentRequests(*server, StudentRoute::AuditEnroll).size(), c.enrols ? 1u : 0u);
    EXPECT_TRUE(server->requestsTo(QString::fromLatin1(FixtureHost::kFeeds)).empty());
    EXPECT_EQ(queuedCourseSyncs().size(), c.enrols ? 1u : 0u);
    EXPECT_FALSE(topAlert()) << "silent";
  }
  library->subscribeCourseWithFeedURL(NSURL());
  EXPECT_EQ(library->enhancedFeedParseQueue()->operationCount(), 0u);
}

// What a delete marks and owes, by kind, user choice and options; every delete closes the course,
// saves the mark and queues its operation at priority 4.
TEST_F(EDCourseLibraryEnrollmentTest, DeleteMarksTheCourseByKindAndOptions) {
  library->syncQueue()->setSuspended(true);
  enum class Call { UserKeep, UserRemove, Delete };
  struct Case {
    const char *name;
    bool collection;
    quint32 flagsBefore;
    Call call;
    QVariantMap options;
    quint32 flagsAfter;
    bool blacklists, stampsCloud;
  };
  const QVariantMap skip{{"skipUnenroll", true}}, onlyHere{{"onlyThisDevice", true}};
  const Case cases[] = {
      {"enhanced, this device", false, 0, Call::UserKeep, {}, 0x40, false, false},
      {"enhanced, all devices", false, 0, Call::UserRemove, {}, 0x40, false, false},
      {"collection, this device", true, 0, Call::UserKeep, {}, 0x40, true, true},
      {"collection, all devices", true, 0, Call::UserRemove, {}, 0x20, true, true},
      {"skip unenrol", false, 0x04, Call::Delete, skip, 0x04, false, false},
      {"unenrol owed already", false, 0x20, Call::Delete, onlyHere, 0x60, false, false},
      {"plain delete", false, 0, Call::Delete, {}, 0x20, false, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QString("d%1").arg(++n);
    std::shared_ptr<EDBaseCourse> course;
    if (c.collection)
      course = addCollection(id);
    else
      course = addEnhanced(id, c.flagsBefore);
    save();
    closed.clear();
    blacklisted.clear();
    cloudStamps = 0;
    if (c.call == Call::Delete)
      library->deleteCourse(course, c.options);
    else
      library->handleUserCourseDelete(course, c.call == Call::UserRemove);
    EXPECT_FALSE(main->hasChanges()) << "saved";
    EXPECT_EQ(course->hidden(), 3);
    EXPECT_EQ(course->miscFlags(), c.flagsAfter);
    EXPECT_EQ(blacklisted, c.blacklists ? QStringList{"feed-" + id} : QStringList());
    EXPECT_EQ(cloudStamps, c.stampsCloud ? 1 : 0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(NSManagedObjectIDEqual(closed[0], course->objectID()));
    const auto deletes = queuedDeletes();
    ASSERT_FALSE(deletes.empty());
    EXPECT_TRUE(NSManagedObjectIDEqual(deletes.back()->courseObjectID(), course->objectID()));
    EXPECT_EQ(deletes.back()->queuePriority(), NSOperationQueuePriorityHigh);
  }
}

// A delete from another thread, with a row of that thread's context, closes the course on the
// main thread while it waits and saves the mark in its own context.
TEST_F(EDCourseLibraryEnrollmentTest, DeleteFromABackgroundContext) {
  library->syncQueue()->setSuspended(true);
  addEnhanced("bg");
  save();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    auto context = library->libraryDb()->newManagedObjectContext();
    const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, NSNotificationObject(context), NSNotificationDelivery(),
        [&](const NSNotification &n) { library->mergeChangesFromContextDidSaveNotification(n); });
    auto rows = ED::fetchRows<EDEnhancedCourse>(context, EDEnhancedCourse::entityName,
                                                NSPredicate::predicateWithFormat("courseID == %@", QString("bg")));
    if (!rows.empty()) library->deleteCourse(rows.front(), {});
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    done = true;
  });
  EXPECT_TRUE(runUntil([&] { return done.load(); }, 0));
  worker.join();
  processEvents();
  EXPECT_EQ(closed.size(), 1u);
  EXPECT_EQ(queuedDeletes().size(), 1u);
  auto rows = ED::fetchRows<EDEnhancedCourse>(main, EDEnhancedCourse::entityName,
                                              NSPredicate::predicateWithFormat("courseID == %@", QString("bg")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front()->hidden(), 3);
  EXPECT_EQ(rows.front()->miscFlags(), 0x20u);
}

// A course delete removes the course's content and its own folders and unenrols once; the
// folders of another course stay.
TEST_F(EDCourseLibraryEnrollmentTest, CourseDeleteRemovesContentAndFoldersAndUnenrolsOnce) {
  students->listCourse({"c1", "Biology", "https://" + kDirectoryHost + "/c/c1", "ENROLLED"});
  students->listCourse({"c2", "Chemistry", "https://" + kDirectoryHost + "/c/c2", "ENROLLED"});
  auto doomed = addEnhanced("c1");
  addEnhanced("c2");
  save();
  const QString documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).last();
  const auto files = NSFileManager::defaultManager();
  for (const QString id : {"c1", "c2"}) {
    ASSERT_TRUE(files->createDirectoryAtPath(documents + "/" + id, true));
    ASSERT_FALSE(EDCourseLibrary::cacheDirectoryForCourseID(id).isEmpty());
  }
  const QString cache1 = EDCourseLibrary::cacheDirectoryForCourseID("c2").replace("/c2", "/c1");

  library->deleteCourse(doomed, {});
  ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  waitForOtherThreads();
  processEvents();

  EXPECT_EQ(studentRequests(*server, StudentRoute::Unenroll).size(), 1u);
  EXPECT_FALSE(files->fileExistsAtPath(documents + "/c1"));
  EXPECT_FALSE(files->fileExistsAtPath(cache1));
  EXPECT_TRUE(files->fileExistsAtPath(documents + "/c2"));
  EXPECT_TRUE(files->fileExistsAtPath(EDCourseLibrary::cacheDirectoryForCourseID("c2")));
  const auto left = ED::fetchRows<EDEnhancedCourse>(main, EDEnhancedCourse::entityName, nullptr);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front()->courseID(), "c2");
}

// Collections that lost their last downloaded material go unless subscribed; enhanced courses,
// unknown IDs and collections with a downloaded material stay.
TEST_F(EDCourseLibraryEnrollmentTest, EmptyUnsubscribedCollectionsAreRemoved) {
  library->syncQueue()->setSuspended(true);
  auto keeping = addCollection("keeping");
  auto material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
  material->setMaterialID("m1");
  material->setCourse(keeping);
  material->setDownloadState(EDMaterialDownloaded);
  auto subscribedEmpty = addCollection("subscribed", true);
  auto enhanced = addEnhanced("enhanced");
  auto empty = addCollection("empty");
  save();
  auto gone = addCollection("gone");
  save();
  const auto goneID = gone->objectID();
  main->deleteObject(gone);
  save();

  library->autoRemoveEmptyCoursesInSet({keeping->objectID(), subscribedEmpty->objectID(), enhanced->objectID(),
                                        empty->objectID(), goneID, empty->objectID()});
  EXPECT_EQ(queuedDeletes().size(), 1u);
  EXPECT_EQ(empty->hidden(), 3);
  for (const auto &kept : std::vector<std::shared_ptr<EDBaseCourse>>{keeping, subscribedEmpty, enhanced})
    EXPECT_NE(kept->hidden(), 3) << kept->courseID().toStdString();

  material->setDownloadState(0);
  save();
  library->autoRemoveEmptyCoursesInSet({keeping->objectID()});
  EXPECT_EQ(keeping->hidden(), 3);
  EXPECT_EQ(queuedDeletes().size(), 2u);
}

// A change of cloud account forgets every course that is not shown, also when told off the main
// thread.
TEST_F(EDCourseLibraryEnrollmentTest, CloudAccountChangeForgetsHiddenCourses) {
  for (int hidden = 0; hidden <= 3; ++hidden)
    addCollection(QString("h%1").arg(hidden))->setHidden(hidden);
  save();
  std::thread([&] { library->handleCloudSyncDSIDChanged(); }).join();
  EXPECT_EQ(ED::fetchRows<EDBaseCourse>(main, EDBaseCourse::entityName, nullptr).size(), 4u) << "not yet";
  processEvents();
  const auto left =
      ED::fetchRows<EDBaseCourse>(library->libraryDb()->newManagedObjectContext(), EDBaseCourse::entityName, nullptr);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front()->courseID(), "h0");
}

// Pushing the course list writes it to the cloud and brings the push registrations in line,
// which needs a device token; the course-list syncs are single instances on their own queues.
TEST_F(EDCourseLibraryEnrollmentTest, CourseListSyncs) {
  const auto registrations = library->serverCourseListSyncQueue();
  registrations->setSuspended(true);
  library->pushCourseListToCloud();
  EXPECT_EQ(courseListPushes, 1);
  EXPECT_EQ(registrations->operationCount(), 0u) << "no token";
  pushToken = QByteArray::fromHex("abcd");
  library->pushCourseListToCloud();
  const auto first = library->serverSubscribedCourseSyncInstance();
  ASSERT_TRUE(first);
  library->syncServerSubscribedCourses();
  EXPECT_TRUE(first->isCancelled());
  EXPECT_NE(library->serverSubscribedCourseSyncInstance(), first);
  EXPECT_EQ(registrations->operationCount(), 2u);

  const auto lists = library->serverCoursesSyncQueue();
  lists->setSuspended(true);
  library->syncServerCourseList();
  const auto quiet = library->queuedServerCoursesSync();
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(quiet->shouldProcessAuth());
  library->syncServerCourseListSignInIfNeeded(true);
  EXPECT_TRUE(quiet->isCancelled());
  EXPECT_TRUE(library->queuedServerCoursesSync()->shouldProcessAuth());
}

// Pings go through the one persister the library makes on first use; a confirmed ping is not
// sent again.
TEST_F(EDCourseLibraryEnrollmentTest, LastAccessedPingsReachTheServerOnce) {
  // The bag as its first refresh leaves it, and the signed-in student read afresh.
  class LoadedBag final : public EDStoreBagController {
  public:
    QVariant cachedValueForKey(const QString &key) const override { return storeBagValues().value(key); }
  };
  EDStoreBagController::setSharedInstance(std::make_shared<LoadedBag>());
  EDStoreAccountController::setSharedInstance(nullptr);
  EDStoreAccountController::sharedInstance()->reloadAccounts();
  const auto persister = library->courseAccessPingPersister();
  ASSERT_TRUE(persister);
  EXPECT_EQ(library->courseAccessPingPersister(), persister);
  library->sendLastAccessedPingForCourseID("c1", kDirectoryHost);
  EXPECT_FALSE(persister->pendingPings().isEmpty());
  ASSERT_TRUE(runUntil([&] { return persister->pendingPings().isEmpty(); }, 0));
  library->processPendingPings();
  waitForOtherThreads();
  processEvents();
  const auto pings = studentRequests(*server, StudentRoute::Ping);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].courseID, "c1");
}

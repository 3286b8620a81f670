#include "StoreFixtureTest.h"
#include "TestImages.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDStudent.h"
#include "Network/EDStudentProfileGetRequest.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDLegacyRemoteSync.h"
#include "Sync/EDMediaLibrarySync.h"

#include <QJsonDocument>

#include <atomic>
#include <thread>

using namespace lumora::test;

namespace {

const QString kFeedHost = QString::fromLatin1(FixtureHost::kFeeds);
const QString kDirectoryHost = QString::fromLatin1(FixtureHost::kDirectory);
const QString kProfilePath = QStringLiteral("/Servalon/QXDirectory.svx/ra/studentAvatar");

QByteArray emptyFeed() {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Biology</title></channel></rss>";
}

} // namespace

class EDCourseLibrarySyncsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [this](const NSNotification &n) {
          EXPECT_EQ(n.object().identity(), static_cast<const void *>(library.get()));
          ++profileUpdates;
        },
        EDCourseLibrary::kEDCurrentStudentProfileDidUpdateNotification);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    drainQueue(*library->syncQueue());
    waitForOtherThreads();
    main.reset();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }

  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  int requestsTo(const QString &host, const QString &path) const {
    int n = 0;
    for (const auto &r : server->requestsTo(host))
      n += r.path == path;
    return n;
  }
  bool drain() {
    library->syncQueue()->setSuspended(false);
    const bool done = runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0);
    waitForOtherThreads();
    processEvents();
    return done;
  }

  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::atomic<int> profileUpdates{0};
};

// Bursts of media-library or books-library triggers, from two threads, collapse into the last
// sync; its end refreshes the feeds once, and not at all while the network is away.
TEST_F(EDCourseLibrarySyncsTest, DeviceLibrarySyncsCollapseAndRefreshTheFeedsOnce) {
  server->route(kFeedHost, "GET", "/bio.xml", HTTPScriptedResponse::text(200, emptyFeed(), "application/rss+xml"));
  auto course = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
  course->setFeedURL("http://" + kFeedHost + "/bio.xml");
  course->setSubscribed(true);
  save();

  struct Case {
    const char *name;
    void (EDCourseLibrary::*trigger)();
    std::function<NSOperationPtr(EDCourseLibrary &)> queued;
    bool reachable;
  };
  const auto media = [](EDCourseLibrary &l) -> NSOperationPtr { return l.queuedMediaLibrarySync(); };
  const auto books = [](EDCourseLibrary &l) -> NSOperationPtr { return l.queuedBooksLibrarySync(); };
  for (const Case &c : {Case{"media", &EDCourseLibrary::syncWithMediaLibrary, media, true},
                        Case{"books", &EDCourseLibrary::syncWithBooksLibrary, books, true},
                        Case{"media offline", &EDCourseLibrary::syncWithMediaLibrary, media, false},
                        Case{"books offline", &EDCourseLibrary::syncWithBooksLibrary, books, false}}) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    platform::setNetworkStatus(c.reachable ? 1 : 0);
    library->syncQueue()->setSuspended(true);
    std::thread other([&] { ((*library).*c.trigger)(); });
    ((*library).*c.trigger)();
    other.join();
    ((*library).*c.trigger)();
    const auto ops = library->syncQueue()->operations();
    ASSERT_EQ(ops.size(), 3u);
    const auto last = c.queued(*library);
    ASSERT_TRUE(last);
    int live = 0;
    for (const auto &op : ops)
      live += !op->isCancelled();
    EXPECT_EQ(live, 1);
    EXPECT_FALSE(last->isCancelled());
    EXPECT_EQ(last, ops.back());

    // The refresh is queued by the end of the sync, after the queue may have looked empty.
    library->syncQueue()->setSuspended(false);
    ASSERT_TRUE(runUntil(
        [&] {
          return !c.queued(*library) && !library->queuedLegacyRemoteSync() &&
                 library->syncQueue()->operationCount() == 0 &&
                 requestsTo(kFeedHost, "/bio.xml") == (c.reachable ? 1 : 0);
        },
        0));
    ASSERT_TRUE(drain());
    EXPECT_EQ(requestsTo(kFeedHost, "/bio.xml"), c.reachable ? 1 : 0);
    EXPECT_FALSE(library->queuedLegacyRemoteSync());
    // The next feed refresh of this course is an hour away.
    main->refreshObject(course, false);
    course->setLastRemoteUpdateTime(std::nullopt);
    save();
  }
}

// A cancelled older sync that ends after a newer one was stored leaves the field to the newer
// one, so the next request still cancels it.
TEST_F(EDCourseLibrarySyncsTest, ALateEndOfACancelledSyncKeepsTheNewerOne) {
  library->syncQueue()->setSuspended(true);
  library->syncWithLegacyCourseFeeds();
  const auto first = library->queuedLegacyRemoteSync();
  library->syncWithLegacyCourseFeeds();
  const auto second = library->queuedLegacyRemoteSync();
  ASSERT_TRUE(first && second && first != second);
  // The cancelled one ends on its own.
  first->start();
  EXPECT_TRUE(first->isFinished());
  EXPECT_EQ(library->queuedLegacyRemoteSync(), second);
  library->syncWithLegacyCourseFeeds();
  EXPECT_TRUE(second->isCancelled());
}

// The feed refresh variants: what they ignore and at which priority they wait.
TEST_F(EDCourseLibrarySyncsTest, FeedRefreshVariants) {
  struct Case {
    const char *name;
    std::function<void(EDCourseLibrary &)> call;
    bool ignore;
    NSInteger priority;
  };
  library->syncQueue()->setSuspended(true);
  for (const Case &c :
       {Case{"plain", [](EDCourseLibrary &l) { l.syncWithLegacyCourseFeeds(); }, false, 0},
        Case{"flag", [](EDCourseLibrary &l) { l.syncWithLegacyCourseFeeds(true); }, true, 0},
        Case{"ignore", [](EDCourseLibrary &l) { l.syncWithLegacyCourseFeedsIgnoreLastUpdateTime(); }, true, 0},
        Case{"urgent", [](EDCourseLibrary &l) { l.syncWithLegacyCourseFeedsUrgent(); }, false, 8}}) {
    SCOPED_TRACE(c.name);
    c.call(*library);
    const auto sync = library->queuedLegacyRemoteSync();
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->ignoreLastUpdateTime(), c.ignore);
    EXPECT_EQ(sync->queuePriority(), c.priority);
  }
}

// A delayed media-library sync replaces the one pending on this thread, and a direct one takes
// the pending one's place.
TEST_F(EDCourseLibrarySyncsTest, DelayedMediaLibrarySyncRunsOnceAfterTheLastSchedule) {
  library->syncQueue()->setSuspended(true);
  const auto queuedSyncs = [&] { return library->syncQueue()->operations().size(); };
  library->scheduleMediaLibrarySyncAfterTime(8.0);
  advance(5.0);
  library->scheduleMediaLibrarySyncAfterTime(8.0);
  advance(5.0);
  EXPECT_EQ(queuedSyncs(), 0u);
  advance(3.5);
  EXPECT_EQ(queuedSyncs(), 1u);
  EXPECT_TRUE(library->queuedMediaLibrarySync());

  library->scheduleMediaLibrarySyncAfterTime(8.0);
  library->syncWithMediaLibrary();
  EXPECT_EQ(queuedSyncs(), 2u);
  advance(10.0);
  EXPECT_EQ(queuedSyncs(), 2u);
}

// The profile answer is written into the student's row: a new person gets a row, an unchanged
// avatar address downloads nothing, a failed avatar download keeps the old picture and address,
// a missing address clears both, and a failed request leaves the row alone.
TEST_F(EDCourseLibrarySyncsTest, ProfileUpsert) {
  const QString personID = EDCourseLibrary::currentStudentPersonID();
  ASSERT_FALSE(personID.isEmpty());
  const QString oldAvatar = "http://" + kFeedHost + "/old.png";
  const QString newAvatar = "http://" + kFeedHost + "/new.png";
  const QByteArray oldImage = solidPNG(4, 4, Qt::red), newImage = solidPNG(4, 4, Qt::blue);
  server->route(kFeedHost, "GET", "/old.png", HTTPScriptedResponse::text(200, oldImage, "image/png"));
  server->route(kFeedHost, "GET", "/new.png", HTTPScriptedResponse::text(404, "gone", "text/plain"));
  struct Case {
    const char *name;
    int status;
    QString avatar; // null: none in the answer
    QString expectURL;
    QByteArray expectImage;
    int avatarRequests;
  };
  for (const Case &c : {Case{"first profile", 200, oldAvatar, oldAvatar, oldImage, 1},
                        Case{"same avatar", 200, oldAvatar, oldAvatar, oldImage, 0},
                        Case{"new avatar fails", 200, newAvatar, oldAvatar, oldImage, 1},
                        Case{"failed request", 500, QString(), oldAvatar, oldImage, 0},
                        Case{"no avatar", 200, QString(), QString(), QByteArray(), 0}}) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    QVariantMap json{{"firstName", QString("Ada")}, {"lastName", QString(c.name)}, {"emailAddress", "ada@x.test"}};
    if (!c.avatar.isNull()) json["avatarUrl"] = c.avatar;
    server->route(kDirectoryHost, "GET", kProfilePath + "*",
                  HTTPScriptedResponse::text(c.status, QJsonDocument::fromVariant(json).toJson(), "application/json"));
    const int before = profileUpdates;
    library->refreshActiveStudentProfile();
    const auto running = library->studentProfileGetRequest();
    library->refreshActiveStudentProfile();
    EXPECT_EQ(library->studentProfileGetRequest(), running);
    ASSERT_TRUE(runUntil([&] { return profileUpdates > before; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(profileUpdates, before + 1);
    EXPECT_FALSE(library->studentProfileGetRequest());
    EXPECT_EQ(requestsTo(kDirectoryHost, kProfilePath), 1);

    const auto rows = ED::fetchRows<EDStudent>(library->libraryDb()->newManagedObjectContext(), EDStudent::entityName,
                                               NSPredicate::predicateWithFormat("personID == %@", personID));
    ASSERT_EQ(rows.size(), 1u);
    const auto &student = rows.front();
    EXPECT_EQ(student->firstName(), "Ada");
    EXPECT_EQ(student->lastName(), c.status == 200 ? QString(c.name) : QString("new avatar fails"));
    EXPECT_EQ(student->email(), "ada@x.test");
    EXPECT_EQ(student->avatarURL(), c.expectURL);
    EXPECT_EQ(student->avatarImage(), c.expectImage);
    EXPECT_EQ(requestsTo(kFeedHost, "/old.png") + requestsTo(kFeedHost, "/new.png"), c.avatarRequests);
  }
}

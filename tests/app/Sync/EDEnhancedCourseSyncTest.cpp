#include "CourseDirectoryFixture.h"
#include "FakeRestrictions.h"
#include "FixtureCourse.h"
#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDProgressTracker.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"
#include "Sync/EDEnhancedCourseSync.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <atomic>
#include <mutex>
#include <set>

using namespace lumora::test;

namespace {

class RecordingSyncDelegate : public EDEnhancedCourseSyncDelegate {
public:
  void enhancedCourseSyncDidSucceed(const EDEnhancedCourseSyncPtr &) override { ++successes; }
  void didFailWithError(const EDEnhancedCourseSyncPtr &, const NSErrorPtr &error) override {
    std::lock_guard lock(mutex);
    errors.push_back(error);
  }
  std::vector<NSErrorPtr> failures() {
    std::lock_guard lock(mutex);
    return errors;
  }
  std::atomic<int> successes{0};
  std::mutex mutex;
  std::vector<NSErrorPtr> errors;
};

const QDateTime kCreated(QDate(2014, 2, 3), QTime(9, 15), QTimeZone(-8 * 3600));
const QDateTime kAdded(QDate(2014, 2, 4), QTime(10, 45), QTimeZone(3600));

// A small course: one topic with a post holding an assignment of an uploaded material, a teacher
// and the overview page.
void fillCourse(FixtureScenario::Course course) {
  const QString id = course.id();
  course.putRecord(CourseList::Topics, {{"externalId", id + "-t1"}, {"name", "Waves"}, {"rank", 1}});
  course.putRecord(CourseList::Materials, {{"externalId", "m1"},
                                           {"name", "Notes"},
                                           {"materialOrigin", "upload"},
                                           {"mediaType", "doc"},
                                           {"referenceLocation", "https://uploads.other.test/" + id + "/notes.pdf"},
                                           {"fileName", "notes.pdf"},
                                           {"fileSize", 1234},
                                           {"rank", 2},
                                           {"createDate", kCreated},
                                           {"addedDate", kAdded}});
  course.putRecord(CourseList::Posts, {{"externalId", "p1"},
                                       {"title", "Read this"},
                                       {"message", "<p>Chapter one</p>"},
                                       {"publishDate", kCreated},
                                       {"topic", id + "-t1"},
                                       {"rankForTopic", 1}});
  course.putRecord(
      CourseList::Activities,
      {{"externalId", id + "-a1"}, {"post", "p1"}, {"message", "Do it"}, {"materials", QVariantList{"m1"}}});
  course.putRecord(CourseList::CourseTeachers, {{"externalId", id + "-i2"},
                                                {"teacherDsId", "person-" + id + "-2"},
                                                {"role", "editor"},
                                                {"firstName", "Grace"},
                                                {"lastName", "Helper"}});
  course.putRecord(CourseList::Pages, {{"pageType", "desc"}, {"body", "<html><body><p>About</p></body></html>"}});
}

NSDate dateOf(const QDateTime &time) { return NSDate::fromQDateTime(time); }

// An uploaded document of the course.
QVariantMap upload(const QString &id, const QString &name) {
  return {{"externalId", id},
          {"name", name},
          {"materialOrigin", "upload"},
          {"mediaType", "doc"},
          {"referenceLocation", "https://uploads.other.test/" + id + ".pdf"},
          {"fileName", id + ".pdf"}};
}

} // namespace

class EDEnhancedCourseSyncTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addCourseDirectoryRoutes(*server);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    EDEnhancedCourseSync::setAlertPresenter([this](const QString &title, const QString &message, const QString &) {
      alerts.push_back(title + "|" + message);
    });
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this,
        [this](const NSNotification &n) {
          if (n.object().identity() != main.get()) ++backgroundSaves;
        },
        NSManagedObjectContextDidSaveNotification);
    center->addObserver(
        this,
        [this](const NSNotification &n) {
          for (const QString &key : {NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey})
            for (const auto &o : NSManagedObjectContext::objectsInUserInfo(n.userInfo(), key))
              changed.push_back({key, o->objectID()});
        },
        NSManagedObjectContextObjectsDidChangeNotification, NSNotificationObject(main).unowned());
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    drainQueue(*library->syncQueue());
    EDEnhancedCourseSync::setAlertPresenter({});
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }

  // Runs the sync on the library's queue to its end.
  std::shared_ptr<RecordingSyncDelegate> run(const EDEnhancedCourseSyncPtr &sync, double step = 0) {
    auto delegate = std::make_shared<RecordingSyncDelegate>();
    sync->setDelegate(delegate);
    library->syncQueue()->addOperation(sync); // the recorder stays its delegate
    EXPECT_TRUE(runUntil([&] { return sync->isFinished(); }, step));
    processEvents();
    return delegate;
  }
  std::shared_ptr<RecordingSyncDelegate> syncCourse(const QString &courseID) {
    return run(std::make_shared<EDEnhancedCourseSync>(courseID));
  }
  // Enrolment by URL (the shelf payload), then the full sync the library follows it with.
  void enrol(const QString &courseID) {
    auto shelf = std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(courseID)));
    EXPECT_EQ(run(shelf)->successes, 1);
    EXPECT_EQ(syncCourse(courseID)->successes, 1);
  }
  std::shared_ptr<EDEnhancedCourse> course(const QString &courseID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat("courseID == %@", courseID));
    NSErrorPtr error;
    auto rows = main->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
    return rows.empty() ? nullptr : rows.front();
  }
  template <class T> std::vector<std::shared_ptr<T>> rowsOf(const QString &courseID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(T::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat("course.courseID == %@", courseID));
    NSErrorPtr error;
    return main->executeFetchRequestOf<T>(request, &error);
  }
  // Every stored row of the course store as plain values, read through a fresh context.
  QVariantList storeSnapshot() {
    auto context = library->libraryDb()->newManagedObjectContext();
    QVariantList rows;
    for (const QString &entity :
         {EDEnhancedCourse::entityName, EDMaterial::entityName, EDPost::entityName, EDTopic::entityName,
          EDAssignment::entityName, EDInstructor::entityName, EDWebPage::entityName}) {
      auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
      request->setResultType(NSDictionaryResultType);
      NSErrorPtr error;
      for (const auto &row : context->executeFetchRequestForDictionaries(request, &error))
        rows.append(QVariantMap{{"entity", entity}, {"values", row}});
    }
    return rows;
  }
  void resetRecords() {
    backgroundSaves = 0;
    changed.clear();
    server->clearRequests();
  }
  FixtureScenario::Course fixture(const QString &courseID) { return server->scenario().course(courseID); }

  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::vector<QString> alerts;
  std::atomic<int> backgroundSaves{0};
  std::vector<std::pair<QString, NSManagedObjectIDPtr>> changed;
};

// Enrolment asks for the shelf payload, the full sync for the difference with every page, and
// the next one for the difference since the stored version; the records land as mapped, and an
// identical difference changes nothing: no save, no notification.
TEST_F(EDEnhancedCourseSyncTest, ShelfThenDifferenceFillTheStore) {
  fillCourse(fixture("c1"));
  const QString version = fixture("c1").versionName();

  auto shelf = std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL("c1")));
  EXPECT_EQ(run(shelf)->successes, 1);
  EXPECT_TRUE(shelf->syncedShelfPayloadOnly());
  EXPECT_EQ(shelf->courseID(), "c1");
  auto c1 = course("c1");
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1->longName(), "Course c1");
  EXPECT_EQ(c1->courseURL(), fixtureCourseURL("c1"));
  EXPECT_TRUE(c1->shelfSynced());
  EXPECT_TRUE(c1->subscribed());
  EXPECT_TRUE(c1->versionSynced().isEmpty());
  EXPECT_TRUE(rowsOf<EDMaterial>("c1").empty());
  ASSERT_TRUE(c1->student());
  EXPECT_EQ(c1->student()->dsid(), QString::number(defaultStoreFixtureAccount().dsid));

  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_EQ(c1->versionSynced(), version);
  const auto materials = rowsOf<EDMaterial>("c1");
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_EQ(materials[0]->title(), "Notes");
  EXPECT_EQ(materials[0]->dateAdded(), dateOf(kCreated));
  EXPECT_EQ(materials[0]->dateCreated(), dateOf(kAdded));
  const auto posts = rowsOf<EDPost>("c1");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]->title(), "Read this");
  ASSERT_TRUE(posts[0]->topic());
  EXPECT_EQ(posts[0]->topic()->topicID(), "c1-t1");
  ASSERT_EQ(posts[0]->assignments().size(), 1u);
  EXPECT_EQ(posts[0]->assignments()[0]->material(), materials[0]);
  EXPECT_EQ(c1->instructors().size(), 2u);
  EXPECT_TRUE(c1->hasNativeInfoPageData());
  // The plain texts of the pages are filled once.
  EXPECT_TRUE(c1->miscFlags() & 0x04);

  resetRecords();
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_EQ(backgroundSaves, 0);
  EXPECT_TRUE(changed.empty());

  const auto asked = courseRequests(*server);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].payloadType, "v");
  EXPECT_EQ(asked[0].version, version);
  EXPECT_TRUE(asked[0].reload.isEmpty());
}

// A change made on the server after a sync comes with the next difference only, and the merge
// applies exactly that change.
TEST_F(EDEnhancedCourseSyncTest, AChangeAppearsInTheNextDifferenceOnly) {
  fillCourse(fixture("c1"));
  enrol("c1");
  const auto before = storeSnapshot();
  const auto material = rowsOf<EDMaterial>("c1").at(0);

  fixture("c1").modifyRecord(CourseList::Materials, "m1", {{"name", "Notes, revised"}});
  resetRecords();
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_EQ(material->title(), "Notes, revised");
  EXPECT_EQ(course("c1")->versionSynced(), fixture("c1").versionName());
  std::set<QString> touched;
  for (const auto &[key, id] : changed)
    touched.insert(key + " " + id->entity()->name());
  EXPECT_EQ(touched, (std::set<QString>{"updated EDEnhancedCourse", "updated EDMaterialDocument"}));
  EXPECT_EQ(backgroundSaves, 1);
  EXPECT_EQ(storeSnapshot().size(), before.size());

  resetRecords();
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_EQ(backgroundSaves, 0);
  EXPECT_TRUE(changed.empty());
}

// A course record the client refuses leaves the store as it was, with the merge's reason and
// without a success callback.
TEST_F(EDEnhancedCourseSyncTest, RejectedPayloadsLeaveTheStoreAsItWas) {
  ScopedFake<FakeRestrictions> restrictions;
  restrictions->setValue(platform::kRestrictionExplicitContent, platform::kRestrictionRestricted);
  fillCourse(fixture("c1"));
  enrol("c1");
  struct Case {
    const char *name;
    RejectedPayload rejects;
    bool enrolling; // the explicit check applies to the shelf payload of an enrolment
    NSInteger error;
  } cases[] = {
      {"explicit course", RejectedPayload::Explicit, true, EDEnhancedCourseMergeExplicitRefused},
      {"another course's record", RejectedPayload::WrongCourseID, false, EDEnhancedCourseMergeWrongCourseID},
      {"no name", RejectedPayload::NoName, false, EDEnhancedCourseMergeNoName},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = c.enrolling ? "c2" : "c1";
    fillCourse(fixture(id));
    fixture(id).setRejectedPayload(c.rejects);
    fixture(id).putRecord(CourseList::Materials, upload("m-new", "New"));
    const auto before = storeSnapshot();
    resetRecords();
    alerts.clear();
    EDEnhancedCourseSyncPtr sync =
        c.enrolling ? std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(id)))
                    : std::make_shared<EDEnhancedCourseSync>(id);
    sync->setShowDialogs(true);
    auto delegate = run(sync);
    EXPECT_EQ(delegate->successes, 0);
    EXPECT_TRUE(delegate->failures().empty());
    EXPECT_TRUE(sync->isCancelled());
    ASSERT_TRUE(sync->mergeError());
    EXPECT_EQ(sync->mergeError()->domain(), kEDEnhancedCourseMergeErrorDomain);
    EXPECT_EQ(sync->mergeError()->code(), c.error);
    EXPECT_EQ(backgroundSaves, 0);
    EXPECT_EQ(storeSnapshot(), before);
    EXPECT_EQ(alerts.size(), c.enrolling ? 1u : 0u);
    fixture(id).setRejectedPayload(RejectedPayload::None);
  }
  EXPECT_FALSE(course("c2"));
}

// Two courses in one store, with the same material and post IDs: a difference of one deletes and
// changes only its own rows.
TEST_F(EDEnhancedCourseSyncTest, ADifferenceOfOneCourseNeverTouchesAnother) {
  fillCourse(fixture("c1"));
  fillCourse(fixture("c2"));
  enrol("c1");
  enrol("c2");
  auto c2 = course("c2");
  std::vector<NSManagedObjectIDPtr> c2Rows{c2->objectID()};
  for (const auto &m : rowsOf<EDMaterial>("c2"))
    c2Rows.push_back(m->objectID());
  for (const auto &p : rowsOf<EDPost>("c2"))
    c2Rows.push_back(p->objectID());
  for (const auto &t : rowsOf<EDTopic>("c2"))
    c2Rows.push_back(t->objectID());
  for (const auto &i : c2->instructors())
    c2Rows.push_back(i->objectID());

  fixture("c1").deleteRecord(CourseList::Materials, "m1");
  fixture("c1").deleteRecord(CourseList::Posts, "p1");
  fixture("c1").modifyRecord(CourseList::Topics, "c1-t1", {{"name", "Particles"}});
  resetRecords();
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_TRUE(rowsOf<EDMaterial>("c1").empty());
  EXPECT_TRUE(rowsOf<EDPost>("c1").empty());
  EXPECT_EQ(rowsOf<EDMaterial>("c2").size(), 1u);
  EXPECT_EQ(rowsOf<EDPost>("c2").size(), 1u);
  EXPECT_FALSE(changed.empty());
  for (const auto &[key, id] : changed)
    for (const auto &row : c2Rows)
      EXPECT_FALSE(NSManagedObjectIDEqual(row, id)) << key.toStdString() << " " << id->description().toStdString();
}

// A sync cancelled while it merges saves nothing: the store stays as before the merge.
TEST_F(EDEnhancedCourseSyncTest, CancelledMidMergeTheStoreStaysBefore) {
  fillCourse(fixture("c1"));
  enrol("c1");
  auto sync = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1"));
  // The owner's picture is fetched by the course record merge, before the lists are applied.
  std::atomic<int> pictureRequests{0};
  server->route(QString::fromLatin1(FixtureHost::kMedia), "GET", "/owner.png",
                [&, sync](const FixtureRequest &, FixtureScenario &) {
                  ++pictureRequests;
                  sync->cancel();
                  return HTTPScriptedResponse::text(404, "gone");
                });
  QVariantMap owner = FixtureCourse::defaultRecord("c1").value("owner").toMap();
  owner.insert("imageUrl", QStringLiteral("https://%1/owner.png").arg(FixtureHost::kMedia));
  fixture("c1").setCourseFields({{"owner", owner}, {"longName", "Renamed"}});
  fixture("c1").putRecord(CourseList::Materials, upload("m2", "More"));
  fixture("c1").deleteRecord(CourseList::Posts, "p1");
  const auto before = storeSnapshot();
  resetRecords();
  auto delegate = run(sync);
  EXPECT_EQ(pictureRequests, 1);
  EXPECT_EQ(delegate->successes, 0);
  EXPECT_EQ(backgroundSaves, 0);
  EXPECT_EQ(storeSnapshot(), before);

  // The next sync brings the whole change.
  server->route(QString::fromLatin1(FixtureHost::kMedia), "GET", "/owner.png", HTTPScriptedResponse::text(404, "gone"));
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_EQ(course("c1")->longName(), "Renamed");
  EXPECT_EQ(rowsOf<EDMaterial>("c1").size(), 2u);
  EXPECT_TRUE(rowsOf<EDPost>("c1").empty());
}

// Which payload a course is asked for, and when no request goes out at all.
TEST_F(EDEnhancedCourseSyncTest, TheRequestFollowsTheStoredCourse) {
  struct Case {
    const char *name;
    bool shelfSynced;
    NSInteger enrollState;
    bool subscribed;
    QString version;
    bool nativePages;
    bool push;
    QString payloadType; // empty: no request
    std::optional<QString> v;
    QString reload;
  } cases[] = {
      {"never shelf-synced", false, 0, true, "", false, false, "s", std::nullopt, ""},
      {"shelf-synced, no version", true, 0, true, "", false, false, "v", std::nullopt, "pages"},
      {"version and native pages", true, 0, true, "3", true, false, "v", "3", ""},
      {"pending approval", true, 1, true, "3", true, false, "s", "3", ""},
      {"push-triggered", true, 2, true, "3", true, true, "v", "3", ""},
      {"withdrawn", true, -1, true, "3", true, false, "", std::nullopt, ""},
      {"not subscribed", true, 0, false, "3", true, false, "", std::nullopt, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto row =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    row->setCourseID("c1");
    row->setCourseURL(fixtureCourseURL("c1"));
    row->setShelfSynced(c.shelfSynced);
    row->setEnrollState(c.enrollState);
    row->setSubscribed(c.subscribed);
    if (!c.version.isEmpty()) row->setVersionSynced(c.version);
    row->setMiscFlags(c.nativePages ? 0x10 | 0x04 : 0x04);
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
    resetRecords();
    auto sync = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1"));
    sync->setPushTriggered(c.push);
    run(sync);
    const auto asked = courseRequests(*server);
    if (c.payloadType.isEmpty()) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].payloadType, c.payloadType);
      EXPECT_EQ(asked[0].version, c.v);
      EXPECT_EQ(asked[0].reload, c.reload);
      EXPECT_EQ(asked[0].pushTriggered, c.push);
      EXPECT_FALSE(asked[0].request.header("X-Store-DSID").isEmpty());
    }
    main->deleteObject(row);
    ASSERT_TRUE(main->save(&error));
  }
}

// A failed, empty, unparsable, late or cancelled answer merges nothing; only a failed request is
// told to the delegate, and a server that does not answer fails after the time-out.
TEST_F(EDEnhancedCourseSyncTest, AnswersThatCannotBeMergedChangeNothing) {
  fillCourse(fixture("c1"));
  enrol("c1");
  fixture("c1").putRecord(CourseList::Materials, upload("m2", "More"));
  const QString host = QString::fromLatin1(FixtureHost::kDirectory);
  const QString path = "/Servalon/QXDirectory.svx/ra/courses/c1";
  enum class Way { Fault, Offline, Cancel };
  struct Case {
    const char *name;
    Way way;
    std::optional<FixtureFault> fault;
    std::optional<NSInteger> error; // told to the delegate
    double minSeconds;
  } cases[] = {
      {"server error", Way::Fault, FixtureFault::withStatus(500, "oops"), EDCUPRequestErrorFailed, 0},
      {"not JSON", Way::Fault, FixtureFault::garbage(), std::nullopt, 0},
      {"empty body", Way::Fault, FixtureFault::withStatus(200, ""), std::nullopt, 0},
      {"no answer", Way::Fault, FixtureFault::delay(120), NSURLErrorTimedOut, kEDSyncBlockingWaitTimeout},
      {"offline", Way::Offline, std::nullopt, std::nullopt, 0},
      {"cancelled while waiting", Way::Cancel, FixtureFault::delay(120), std::nullopt, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.fault) server->setFault(host, "GET", path, *c.fault);
    platform::setNetworkStatus(c.way == Way::Offline ? 0 : 1);
    const auto before = storeSnapshot();
    resetRecords();
    auto sync = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c1"));
    auto delegate = std::make_shared<RecordingSyncDelegate>();
    sync->setDelegate(delegate);
    const double start = NSClock::now();
    library->syncQueue()->addOperation(sync); // the recorder stays its delegate
    if (c.way == Way::Cancel) {
      ASSERT_TRUE(runUntil([&] { return sync->isDownloadingCourse(); }, 0));
      sync->cancel();
    }
    // Only the silent server needs the clock to move, and only once the request waits there (every
    // time-out has started by then), up to its timeout: past it the clock stands, so a sync thread
    // slowed by the machine's load can neither miss its time-out nor make the wait look longer.
    if (c.minSeconds > 0) {
      ASSERT_TRUE(runUntil([&] { return sync->isFinished() || server->pendingCount() > 0; }, 0));
      ASSERT_TRUE(runUntil([&] { return sync->isFinished() || NSClock::now() - start >= c.minSeconds; }, 0.5, 200));
    }
    ASSERT_TRUE(runUntil([&] { return sync->isFinished(); }, 0));
    processEvents();
    EXPECT_GE(NSClock::now() - start, c.minSeconds);
    EXPECT_LT(NSClock::now() - start, c.minSeconds + 2.0);
    EXPECT_EQ(delegate->successes, 0);
    const auto failures = delegate->failures();
    if (c.error) {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0]->code(), *c.error);
    } else {
      EXPECT_TRUE(failures.empty());
    }
    EXPECT_EQ(backgroundSaves, 0);
    EXPECT_EQ(storeSnapshot(), before);
    // A delayed answer is recorded once it goes out; the cancelled one never does.
    if (c.way != Way::Cancel) {
      EXPECT_EQ(courseRequests(*server).size(), c.way == Way::Offline ? 0u : 1u);
    }
  }
  platform::setNetworkStatus(1);
  server->clearFaults();
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_EQ(rowsOf<EDMaterial>("c1").size(), 2u);
}

// Enrolling in a course the library already shows merges nothing and says so once; enrolling in
// a course kept only as a placeholder replaces the placeholder with a fresh row.
TEST_F(EDEnhancedCourseSyncTest, EnrollingInAKnownCourse) {
  fillCourse(fixture("c1"));
  enrol("c1");
  fixture("c1").setCourseFields({{"longName", "Renamed"}});
  auto again = std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL("c1")));
  again->setShowDialogs(true);
  resetRecords();
  EXPECT_EQ(run(again)->successes, 0);
  EXPECT_FALSE(again->syncedShelfPayloadOnly());
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(course("c1")->longName(), "Course c1");
  EXPECT_EQ(backgroundSaves, 0);

  auto placeholder =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
  placeholder->setCourseID("c2");
  placeholder->setHidden(2);
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));
  const auto placeholderID = placeholder->objectID();
  fillCourse(fixture("c2"));
  auto fresh = std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL("c2")));
  fresh->setShouldSubscribeToNewCourse(false);
  EXPECT_EQ(run(fresh)->successes, 1);
  EXPECT_TRUE(fresh->addedNewCourse());
  auto c2 = course("c2");
  ASSERT_TRUE(c2);
  EXPECT_FALSE(NSManagedObjectIDEqual(c2->objectID(), placeholderID));
  EXPECT_EQ(c2->hidden(), 0);
  EXPECT_FALSE(c2->subscribed());
  EXPECT_EQ(c2->longName(), "Course c2");
}

// The course URL a difference names replaces the stored one without its "v"; a request to it
// carries the store identity only inside the credential scope (https on a store host). A payload
// type in upper case is taken as its lower-case form.
TEST_F(EDEnhancedCourseSyncTest, ALocationOutsideTheStoreGetsNoStoreIdentity) {
  fillCourse(fixture("c1"));
  enrol("c1");
  const QString moved = QStringLiteral("https://%1/courses/c1").arg(FixtureHost::kFeeds);
  auto answer = [](const QString &location) {
    return [location](const FixtureRequest &request, FixtureScenario &scenario) {
      const auto asked = courseRequestRecord(request);
      QVariantMap payload = scenario.course("c1").snapshot().differencePayload(
          asked && asked->version ? *asked->version : QString(), false, location);
      payload.insert("type", "V");
      return HTTPScriptedResponse::text(200, QJsonDocument::fromVariant(payload).toJson(), "application/json");
    };
  };
  server->route(QString::fromLatin1(FixtureHost::kDirectory), "GET", "/Servalon/QXDirectory.svx/ra/courses/c1",
                answer(moved + "?v=9&term=spring"));
  server->route(QString::fromLatin1(FixtureHost::kFeeds), "GET", "/courses/c1", answer(moved + "?v=9&term=spring"));
  fixture("c1").setCourseFields({{"longName", "Moved"}});
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  EXPECT_EQ(course("c1")->courseURL(), moved + "?term=spring");
  EXPECT_EQ(course("c1")->longName(), "Moved");

  resetRecords();
  fixture("c1").setCourseFields({{"longName", "Moved again"}});
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  const auto sent = server->requestsTo(QString::fromLatin1(FixtureHost::kFeeds));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].header("X-Store-DSID").isEmpty());
  EXPECT_TRUE(sent[0].header("X-Store-Token").isEmpty());
  EXPECT_EQ(course("c1")->longName(), "Moved again");
}

// A parked sync comes back with its course, flags and queue priority.
TEST(EDEnhancedCourseSyncSetupTest, AParkedSyncComesBackAsItWas) {
  auto byURL = std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL("c1")));
  byURL->setShowDialogs(true);
  byURL->setCoursePendingApproval(true);
  byURL->setQueuePriority(NSOperationQueuePriorityHigh);
  auto byID = std::make_shared<EDEnhancedCourseSync>(QStringLiteral("c2"));
  byID->setFailOnNeedAuth(true);
  byID->setPushTriggered(true);
  byID->setShouldSubscribeToNewCourse(false);
  byID->setQueuePriority(NSOperationQueuePriorityVeryHigh);
  const QVariantMap setup = byURL->setupDictionary();
  EXPECT_EQ(QStringList(setup.keys()), (QStringList{"coursePendingApproval", "courseURL", "failOnNeedAuth", "priority",
                                                    "pushTriggered", "shouldSubscribeToNewCourse", "showDialogs"}));
  EXPECT_FALSE(byID->setupDictionary().contains("courseURL"));
  for (const auto &sync : {byURL, byID}) {
    const auto again = EDEnhancedCourseSync::initWithSetupDictionary(sync->setupDictionary());
    EXPECT_EQ(again->setupDictionary(), sync->setupDictionary());
    EXPECT_EQ(again->courseID(), sync->courseID());
    EXPECT_EQ(again->courseURL(), sync->courseURL());
    EXPECT_EQ(again->queuePriority(), sync->queuePriority());
  }
}

// What follows a merge: the instructors alert of a private course for its students only, the
// live refresh time of a course in session, automatic downloads of new uploads and podcast
// episodes only, and the shelf's progress.
TEST_F(EDEnhancedCourseSyncTest, AfterTheMerge) {
  // Called on the sync's thread: only the IDs are kept.
  std::mutex downloadsMutex;
  std::vector<NSManagedObjectIDPtr> downloads;
  EDEnhancedCourseSync::setAutoDownloadHandler([&](const NSManagedObjectIDPtr &id) {
    std::lock_guard lock(downloadsMutex);
    downloads.push_back(id);
  });
  int liveRefreshes = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      &liveRefreshes, [&](const NSNotification &) { ++liveRefreshes; }, kEDLastLiveCourseRefreshTimeDidChange);
  auto progress = [] { return EDProgressTracker::defaultProgressTracker()->progressForDomain("course", "c1"); };

  fixture("c1").setCourseFields({{"publishState", "none"}, {"inSession", true}});
  fillCourse(fixture("c1"));
  auto shelf = std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL("c1")));
  run(shelf);
  processEvents();
  EXPECT_EQ(progress(), 0.0f); // the full sync follows
  EXPECT_EQ(liveRefreshes, 0);
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  processEvents();
  EXPECT_EQ(progress(), 1.0f);
  EXPECT_EQ(liveRefreshes, 1);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastLiveCourseRefreshTimeKey).isValid());
  EXPECT_TRUE(alerts.empty()); // the first full sync is no update

  course("c1")->setAutoDownload(true);
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));
  fixture("c1").putRecord(CourseList::CourseTeachers, {{"externalId", "c1-i3"},
                                                       {"teacherDsId", "person-c1-3"},
                                                       {"role", "editor"},
                                                       {"firstName", "Alan"},
                                                       {"lastName", "Tutor"}});
  fixture("c1").putRecord(CourseList::Materials, upload("m-up", "Slides"));
  fixture("c1").putRecord(CourseList::Materials, {{"externalId", "m-movie"},
                                                  {"name", "Film"},
                                                  {"materialOrigin", "store"},
                                                  {"mediaType", "movie"},
                                                  {"contentReference", "777"},
                                                  {"referenceLocation", "https://store.lumora.test/item/777"}});
  alerts.clear();
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  processEvents();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("New Instructors for \u201C")) &&
              alerts[0].contains(QStringLiteral("\u201D|The instructors of this course are now:\n")))
      << alerts[0].toStdString();
  for (const char *name : {"Ada Teacher", "Grace Helper", "Alan Tutor"})
    EXPECT_TRUE(alerts[0].contains(name)) << name;
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<EDMaterial>(main->objectWithID(downloads[0]))->materialID(), "m-up");

  // Losing an instructor tells nobody; neither does a new one when the user owns the course.
  alerts.clear();
  fixture("c1").deleteRecord(CourseList::CourseTeachers, "c1-i3");
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  QVariantMap owner = FixtureCourse::defaultRecord("c1").value("owner").toMap();
  owner.insert("personId", EDCourseLibrary::currentStudentPersonID());
  fixture("c1").setCourseFields({{"owner", owner}});
  fixture("c1").putRecord(
      CourseList::CourseTeachers,
      {{"externalId", "c1-i4"}, {"teacherDsId", "person-c1-4"}, {"role", "editor"}, {"firstName", "Edsger"}});
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  processEvents();
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(course("c1")->enrollState(), 2); // the owner teaches it

  EDEnhancedCourseSync::setAutoDownloadHandler({});
  NSNotificationCenter::defaultCenter()->removeObserver(&liveRefreshes);
}

// Rows the server dropped without telling (a lost delete) make the counts disagree; the refetch
// of the whole course then replaces the course's materials, posts and topics with the server's,
// keeps the client's announcements topic and leaves another course's rows of the same IDs alone.
TEST_F(EDEnhancedCourseSyncTest, TheRefetchAfterFailedCountsDropsWhatTheServerLacks) {
  fillCourse(fixture("c1"));
  fillCourse(fixture("c2"));
  enrol("c1");
  enrol("c2");
  const QString announcements = EDPost::announcementTopicIDForCourseID("c1");
  auto stale = [&](const QString &courseID) {
    const auto owner = course(courseID);
    auto material =
        NSEntityDescription::insertNewObjectForEntityForName<EDMaterial>(EDMaterialDocument::entityName, main);
    material->setMaterialID("m-gone");
    material->setTitle("Gone");
    material->setCourse(owner);
    auto topic = NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName, main);
    topic->setTopicID(courseID + "-t-gone");
    topic->setName("Gone");
    topic->setCourse(owner);
    auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
    post->setPostID("p-gone");
    post->setTitle("Gone");
    post->setCourse(owner);
    post->setTopic(topic);
  };
  stale("c1");
  stale("c2");
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));
  auto ids = [&](const QString &courseID) {
    std::set<QString> all;
    for (const auto &m : rowsOf<EDMaterial>(courseID))
      all.insert("material " + m->materialID());
    for (const auto &p : rowsOf<EDPost>(courseID))
      all.insert("post " + p->postID());
    for (const auto &t : rowsOf<EDTopic>(courseID))
      all.insert("topic " + t->topicID());
    return all;
  };
  const auto c2Before = ids("c2");
  ASSERT_TRUE(c2Before.contains("material m-gone"));

  fixture("c1").modifyRecord(CourseList::Materials, "m1", {{"name", "Notes, revised"}});
  resetRecords();
  EXPECT_EQ(syncCourse("c1")->successes, 1);
  // The refresh the failed check queued runs on the same queue.
  EXPECT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  processEvents();

  const auto asked = courseRequests(*server);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].version.value_or(QString()), QString());
  EXPECT_EQ(asked[1].version.value_or(QString()), QString());
  main->reset();
  EXPECT_EQ(ids("c1"), (std::set<QString>{"material m1", "post p1", "topic c1-t1", "topic " + announcements}));
  EXPECT_EQ(ids("c2"), c2Before);
  EXPECT_EQ(course("c1")->versionSynced(), fixture("c1").versionName());
  // The refetch landed on the failed version: it is not checked again, so no further refetch.
  EXPECT_EQ(course("c1")->checksumFailedVersion(), fixture("c1").versionName());
}

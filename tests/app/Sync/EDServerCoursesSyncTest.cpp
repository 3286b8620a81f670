#include "CourseDirectoryFixture.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSJSONSerialization.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDProgressTracker.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRLoginService.h"
#include "Sync/EDCourseDeleteOperation.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDServerCoursesSync.h"

using namespace lumora::test;

namespace {

const QString kDirectoryHost = QString::fromLatin1(FixtureHost::kDirectory);
const QString kCourseListPath = QStringLiteral("/Servalon/QXDirectory.svx/ra/students/courses");

struct LocalCourse {
  QString courseID;
  NSInteger enrollState = 0;
  NSInteger hidden = 0;
  quint32 flags = 0;
  bool fullySynced = true;
};

struct ListedCourse {
  QString courseID;
  QString state; // the server's text
  bool hasURL = true;
};

QVariantMap listEntry(const ListedCourse &listed) {
  QVariantMap entry{
      {"courseId", listed.courseID}, {"name", "Course " + listed.courseID}, {"enrollmentState", listed.state}};
  if (listed.hasURL) entry.insert("courseUrl", fixtureCourseURL(listed.courseID));
  return entry;
}

} // namespace

class EDServerCoursesSyncTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addStudentRoutes(*server, students);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    // What the run queues stays in the queue, to be read.
    library->syncQueue()->setSuspended(true);
    LMRLoginService::sharedInstance()->setLoggingIn(false);
  }
  void TearDown() override {
    LMRLoginService::sharedInstance()->setLoggingIn(false);
    drainQueue(*library->syncQueue());
    EDCourseLibrary::setSharedInstance(nullptr);
    // The teacher rules made it; it must not outlive the test's notification centre.
    EDStoreAccountController::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }

  void insert(const std::vector<LocalCourse> &courses) {
    for (const auto &local : courses) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
      course->setCourseID(local.courseID);
      course->setCourseURL(fixtureCourseURL(local.courseID));
      course->setEnrollState(local.enrollState);
      course->setHidden(local.hidden);
      course->setMiscFlags(local.flags);
      if (local.fullySynced) course->setVersionSynced("1");
    }
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  // The account's course list on the fixture.
  void serve(const std::vector<ListedCourse> &listed) {
    for (const auto &course : students->courseList())
      students->unlistCourse(course.courseID);
    for (const auto &course : listed)
      students->listCourse({course.courseID, "Course " + course.courseID,
                            course.hasURL ? fixtureCourseURL(course.courseID) : QString(), course.state});
  }
  // An answer the fixture's list cannot give, in its place.
  void serveRaw(const QVariantList &entries) {
    server->route(
        kDirectoryHost, "GET", kCourseListPath,
        HTTPScriptedResponse::text(200, NSJSONSerialization::dataWithJSONObject(entries), "application/json"));
  }
  std::shared_ptr<EDServerCoursesSync> runSync() {
    auto sync = std::make_shared<EDServerCoursesSync>();
    library->serverCoursesSyncQueue()->addOperation(sync);
    EXPECT_TRUE(runUntil([&] { return sync->isFinished(); }, 0));
    processEvents();
    return sync;
  }
  NSInteger enrollState(const QString &courseID) {
    auto context = library->libraryDb()->newManagedObjectContext();
    auto rows = ED::fetchRows<EDEnhancedCourse>(context, EDEnhancedCourse::entityName,
                                                NSPredicate::predicateWithFormat("courseID == %@", courseID));
    return rows.empty() ? -99 : rows.front()->enrollState();
  }
  // What the run left queued on the suspended course queue.
  std::vector<std::shared_ptr<EDEnhancedCourseSync>> queuedSyncs() const {
    std::vector<std::shared_ptr<EDEnhancedCourseSync>> syncs;
    for (const auto &operation : library->syncQueue()->operations())
      if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) syncs.push_back(sync);
    return syncs;
  }
  int queuedDeletions() const {
    int count = 0;
    for (const auto &operation : library->syncQueue()->operations())
      count += std::dynamic_pointer_cast<EDCourseDeleteOperation>(operation) != nullptr;
    return count;
  }
  void markSameTeacher(bool same) {
    LMRDefaultsTeacherStatus::setAccountID(same ? QVariant(EDCourseLibrary::currentStudentID())
                                                : QVariant(QStringLiteral("someone else")));
  }

  std::shared_ptr<StudentFixture> students = std::make_shared<StudentFixture>();
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
};

// Every row of the reconciliation's decision table in one run.
TEST_F(EDServerCoursesSyncTest, TheListIsReconciledWithTheLibrary) {
  insert({
      {.courseID = "taught-gone", .enrollState = 2},
      {.courseID = "enrolled-gone", .enrollState = 0},
      {.courseID = "deleted-owed", .enrollState = 0, .hidden = 3, .flags = 0x20},
      {.courseID = "deleted-shell", .enrollState = 0, .hidden = 3, .flags = 0x40},
      {.courseID = "cloud-shell", .enrollState = 1, .hidden = 2},
      {.courseID = "same", .enrollState = 0},
      {.courseID = "approved-never-synced", .enrollState = 1, .fullySynced = false},
      {.courseID = "approved-synced", .enrollState = 1},
      {.courseID = "not-shown-yet", .enrollState = 0, .hidden = 1},
  });
  serve(std::vector<ListedCourse>{
      {"new-enrolled", "ENROLLED"},
      {"new-taught", "TEACHES"},
      {"new-pending", "QUEUED"},
      {"new-blocked", "BLOCKED"},
      {"new-without-url", "ENROLLED", false},
      {"deleted-owed", "ENROLLED"},
      {"deleted-shell", "ENROLLED"},
      {"cloud-shell", "ENROLLED"},
      {"same", "ENROLLED"},
      {"approved-never-synced", "ENROLLED"},
      {"approved-synced", "ENROLLED"},
      {"not-shown-yet", "QUEUED"},
  });
  auto tracker = EDProgressTracker::defaultProgressTracker();
  runSync();

  struct Expected {
    QString courseID;
    NSInteger enrollState;
  } states[] = {{"taught-gone", -1},          {"enrolled-gone", 0},   {"deleted-owed", 0},
                {"deleted-shell", 0},         {"cloud-shell", 1},     {"same", 0},
                {"approved-never-synced", 0}, {"approved-synced", 0}, {"not-shown-yet", 0}};
  for (const auto &e : states)
    EXPECT_EQ(enrollState(e.courseID), e.enrollState) << e.courseID.toStdString();

  // New courses by URL with their options, queued in the list's order; refreshes by ID.
  std::map<QString, QString> added;
  QStringList addedOrder, refreshed;
  for (const auto &sync : queuedSyncs()) {
    if (sync->courseURL().isNil()) {
      refreshed << sync->courseID();
      continue;
    }
    addedOrder << sync->courseURL().absoluteString();
    added[sync->courseURL().absoluteString()] = QStringLiteral("subscribe=%1 dialogs=%2 pending=%3")
                                                    .arg(sync->shouldSubscribeToNewCourse())
                                                    .arg(sync->showDialogs())
                                                    .arg(sync->coursePendingApproval());
  }
  EXPECT_EQ(added, (std::map<QString, QString>{
                       {fixtureCourseURL("new-enrolled"), "subscribe=1 dialogs=0 pending=0"},
                       {fixtureCourseURL("new-taught"), "subscribe=1 dialogs=0 pending=0"},
                       {fixtureCourseURL("new-pending"), "subscribe=1 dialogs=0 pending=1"},
                   }));
  EXPECT_EQ(addedOrder, (QStringList{fixtureCourseURL("new-enrolled"), fixtureCourseURL("new-taught"),
                                      fixtureCourseURL("new-pending")}));
  EXPECT_EQ(refreshed, QStringList{"approved-never-synced"});
  EXPECT_EQ(tracker->progressForDomain(kEDCourseProgressDomain, "approved-never-synced"), 0.0f);
  EXPECT_EQ(tracker->progressForDomain(kEDCourseProgressDomain, "approved-synced"), 1.0f);
  // The owed unenrolment is queued again; the device-only deletion is left alone.
  EXPECT_EQ(queuedDeletions(), 1);
}

// Two entries of one course ID: the later one decides.
TEST_F(EDServerCoursesSyncTest, TheLaterOfTwoEntriesWins) {
  insert({{.courseID = "twice", .enrollState = 1}});
  serveRaw({listEntry({"twice", "WITHDRAWN"}), listEntry({"twice", "ENROLLED"})});
  runSync();
  EXPECT_EQ(enrollState("twice"), 0);
}

// The teacher flag: written from the list only as the account rules allow.
TEST_F(EDServerCoursesSyncTest, TheTeacherFlagFollowsTheAccountRules) {
  struct Case {
    const char *name;
    const char *device;
    bool sameAccount, wasTeacher, loggingIn, listsTaught;
    bool teacherAfter;
    int notifications;
  } cases[] = {
      {"same account, already a teacher, nothing taught: never cleared", "tablet", true, true, false, false, true, 0},
      {"same account, not yet a teacher, teaches", "tablet", true, false, false, true, true, 1},
      {"another account while a teacher login runs", "tablet", false, false, true, true, false, 0},
      {"another account, teaches, no teacher features", "phone", false, true, false, true, false, 1},
      {"another account, teaches", "tablet", false, false, false, true, true, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    useDevice(c.device);
    QV::testing::resetDeviceAnswers();
    markSameTeacher(c.sameAccount);
    LMRDefaultsTeacherStatus::setTeacher(c.wasTeacher);
    LMRLoginService::sharedInstance()->setLoggingIn(c.loggingIn);
    serve(std::vector<ListedCourse>{{"listed", c.listsTaught ? "TEACHES" : "ENROLLED"}});
    std::atomic<int> notifications{0};
    LMRDefaultsTeacherStatus::registerForIsTeacherUpdated(this, [&](const NSNotification &) { ++notifications; });
    runSync();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    EXPECT_EQ(LMRDefaultsTeacherStatus::isTeacher(), c.teacherAfter);
    EXPECT_EQ(notifications, c.notifications);
  }
}

// Without a list nothing is written, not even the teacher flag; an empty list is a list.
TEST_F(EDServerCoursesSyncTest, NoListChangesNothingAnEmptyListWithdrawsTaughtCourses) {
  insert({{.courseID = "taught", .enrollState = 2}, {.courseID = "enrolled", .enrollState = 0}});
  useDevice("tablet");
  QV::testing::resetDeviceAnswers();
  markSameTeacher(false);
  struct Case {
    const char *name;
    std::function<void()> arrange;
    NSInteger taughtAfter;
    bool teacherAfter;
  } cases[] = {
      {"server error", [&] { failStudentRoute(*server, StudentRoute::CourseList, FixtureFault::withStatus(500)); }, 2,
       true},
      {"not a list", [&] { failStudentRoute(*server, StudentRoute::CourseList, FixtureFault::withStatus(200, "{}")); },
       2, true},
      {"offline", [&] { platform::setNetworkStatus(0); }, 2, true},
      {"empty list", [] {}, -1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    serve(std::vector<ListedCourse>{});
    server->clearFaults();
    LMRDefaultsTeacherStatus::setTeacher(true);
    c.arrange();
    auto sync = runSync();
    platform::setNetworkStatus(1);
    EXPECT_EQ(enrollState("taught"), c.taughtAfter);
    EXPECT_EQ(enrollState("enrolled"), 0);
    EXPECT_EQ(LMRDefaultsTeacherStatus::isTeacher(), c.teacherAfter);
    EXPECT_EQ(sync->courseListRequest(), nullptr);
    EXPECT_TRUE(queuedSyncs().empty());
  }
}

// A listed course whose ID cannot name one folder is never fetched.
TEST_F(EDServerCoursesSyncTest, AnIDThatCannotNameAFolderIsNotFetched) {
  QVariantList entries;
  for (const QString id : {"..", "a/b", "ok"})
    entries.append(QVariantMap{
        {"courseId", id}, {"name", "N"}, {"courseUrl", fixtureCourseURL("u" + id)}, {"enrollmentState", "ENROLLED"}});
  serveRaw(entries);
  runSync();
  EXPECT_EQ(queuedSyncs().size(), 1u);
}

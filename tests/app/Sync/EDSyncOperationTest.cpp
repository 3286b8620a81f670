#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDCourseDeleteOperation.h"
#include "Sync/EDEnrollStatesSync.h"
#include "Sync/EDServerCoursesSync.h"
#include "Sync/EDServerSubscribedCourseSync.h"
#include "Sync/EDSyncOperation.h"

#include <atomic>

using namespace lumora::test;

namespace {

// A framed operation whose work the test gives.
class FramedProbe : public EDSyncOperation {
public:
  explicit FramedProbe(std::function<void(FramedProbe &)> body) : m_body(std::move(body)) {}
  void main() override {
    scheduleDummyTimer();
    if (createPrivateContext()) m_body(*this);
    invalidateDummyTimer();
    releasePrivateContext();
  }
  void managedObjectContextDidSave(const NSNotification &notification) override {
    ++didSaveCalls;
    EDSyncOperation::managedObjectContextDidSave(notification);
  }
  using EDSyncOperation::wakeWaitingThread;

  std::atomic<int> didSaveCalls{0};

private:
  std::function<void(FramedProbe &)> m_body;
};

// An operation whose run is the frame's own wrapper around the test's work; it notes whether the
// thread's run loop still holds queued input once the wrapper returned, also when the work threw.
class WrappedProbe : public EDSyncOperation {
public:
  explicit WrappedProbe(std::function<void(WrappedProbe &)> body) : m_body(std::move(body)) {}
  void main() override {
    try {
      runInFrame([this] { m_body(*this); });
    } catch (const std::runtime_error &) {
      threw = true;
    }
    // Other jobs of this pool thread may keep sources of their own attached; none of this run's
    // may be left.
    performsAfterRun = NSRunLoop::currentRunLoop()->hasPendingPerforms();
  }
  void managedObjectContextDidSave(const NSNotification &) override { ++didSaveCalls; }
  using EDSyncOperation::wakeWaitingThread;

  std::atomic<bool> threw{false}, performsAfterRun{true};
  std::atomic<int> didSaveCalls{0};

private:
  std::function<void(WrappedProbe &)> m_body;
};

std::shared_ptr<EDEnhancedCourse> insertCourse(const NSManagedObjectContextPtr &context, const QString &courseID) {
  auto course =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
  course->setCourseID(courseID);
  return course;
}

// What a save of the context announces (without saving: the context belongs to its thread).
void announceSave(const NSManagedObjectContextPtr &context) {
  NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextDidSaveNotification,
                                                              NSNotificationObject(context));
}

NSUInteger courseCount(const NSManagedObjectContextPtr &context) {
  NSErrorPtr error;
  return context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName),
                                       &error);
}

} // namespace

class EDSyncOperationTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
  }
  void TearDown() override {
    drainQueue(*library->syncQueue());
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreServerTest::TearDown();
  }
  std::shared_ptr<FramedProbe> run(std::function<void(FramedProbe &)> body) {
    auto probe = std::make_shared<FramedProbe>(std::move(body));
    library->syncQueue()->addOperation(probe);
    return probe;
  }

  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
};

// When the operation's save returns, the main context already holds the change: a main-thread
// read right after it sees the new value of an object it had loaded before.
TEST_F(EDSyncOperationTest, ASaveIsInTheMainContextWhenItReturns) {
  auto course = insertCourse(main, "c1");
  course->setLongName("Before");
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));
  int merges = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &) { ++merges; }, EDCourseLibaryManagedObjectContextDidMergeUpdateNotification);

  QString seenAfterSave;
  int otherContextSaves = 0;
  auto probe = run([&](FramedProbe &op) {
    // A save of another background context is not this operation's.
    auto other = EDCourseLibrary::sharedInstance()->libraryDb()->newManagedObjectContext();
    insertCourse(other, "c2");
    NSErrorPtr e;
    EXPECT_TRUE(other->save(&e));
    otherContextSaves = op.didSaveCalls;

    auto mine = op.moc();
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat("courseID == %@", QStringLiteral("c1")));
    auto rows = mine->executeFetchRequestOf<EDEnhancedCourse>(request, &e);
    ASSERT_EQ(rows.size(), 1u);
    rows[0]->setLongName("After");
    EXPECT_TRUE(op.saveContextIfNeeded());
    dispatch_sync(dispatch_get_main_queue(), [&] { seenAfterSave = course->longName(); });
    // Nothing left to save: no second save.
    EXPECT_FALSE(op.saveContextIfNeeded());
  });
  ASSERT_TRUE(runUntil([&] { return probe->isFinished(); }, 0));
  EXPECT_EQ(seenAfterSave, "After");
  EXPECT_EQ(otherContextSaves, 0);
  EXPECT_EQ(probe->didSaveCalls, 1);
  EXPECT_EQ(merges, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// The wait ends for the cleared marker at once, for cancellation within a second, and after the
// time-out on the one clock; what a cancelled operation changed is never saved.
TEST_F(EDSyncOperationTest, TheWaitEndsByMarkerCancellationOrTimeOut) {
  enum class End { Marker, Cancel, TimeOut };
  struct Case {
    const char *name;
    End end;
    bool answered;
    double minSeconds, maxSeconds;
  } cases[] = {
      {"marker cleared from another thread", End::Marker, true, 0.0, 0.0},
      {"cancelled while waiting", End::Cancel, false, 0.0, 1.0},
      {"no answer", End::TimeOut, false, kEDSyncBlockingWaitTimeout, kEDSyncBlockingWaitTimeout + 1.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> waiting{false}, marker{true};
    std::atomic<int> result{-1};
    double started = 0, ended = 0;
    bool saved = true;
    auto probe = run([&](FramedProbe &op) {
      insertCourse(op.moc(), "unsaved");
      started = NSClock::now();
      waiting = true;
      result = op.waitWhile([&] { return marker.load(); }, "-[Probe wait]") ? 1 : 0;
      ended = NSClock::now();
      saved = op.saveContextIfNeeded();
    });
    ASSERT_TRUE(runUntil([&] { return waiting.load(); }, 0));
    const double cancelledAt = NSClock::now();
    if (c.end == End::Marker) {
      marker = false;
      probe->wakeWaitingThread();
      ASSERT_TRUE(runUntil([&] { return probe->isFinished(); }, 0));
    } else {
      if (c.end == End::Cancel) probe->cancel();
      ASSERT_TRUE(runUntil([&] { return probe->isFinished(); }, 0.25, 200));
    }
    EXPECT_EQ(result, c.answered ? 1 : 0);
    const double from = c.end == End::Cancel ? cancelledAt : started;
    EXPECT_GE(ended - from, c.minSeconds);
    EXPECT_LE(ended - from, c.maxSeconds);
    // Only the undisturbed run stores its row.
    EXPECT_EQ(saved, c.end != End::Cancel);
  }
  EXPECT_EQ(courseCount(main), 2u);
}

// Rows an earlier step changed are dropped when a later step cancels the operation.
TEST_F(EDSyncOperationTest, ACancelledRunSavesNothing) {
  auto probe = run([&](FramedProbe &op) {
    insertCourse(op.moc(), "c1");
    op.cancel();
    EXPECT_FALSE(op.saveContextIfNeeded());
  });
  ASSERT_TRUE(runUntil([&] { return probe->isFinished(); }, 0));
  EXPECT_EQ(probe->didSaveCalls, 0);
  EXPECT_EQ(courseCount(main), 0u);
}

// The blocking fetch of the operation threads: the body of a 2xx answer; nothing for an error
// status or a server that does not answer within the time-out.
TEST_F(EDSyncOperationTest, BlockingFetchGivesUpAfterTheTimeOut) {
  const QString host = QString::fromLatin1(FixtureHost::kMedia);
  server->route(host, "GET", "/ok.png", HTTPScriptedResponse::text(200, "picture", "image/png"));
  server->route(host, "GET", "/slow.png", HTTPScriptedResponse::text(200, "late", "image/png"));
  server->setFault(host, "GET", "/slow.png", FixtureFault::delay(kEDSyncBlockingWaitTimeout + 30));
  server->setFault(host, "GET", "/missing.png", FixtureFault::withStatus(404, "no"));
  struct Case {
    const char *path;
    std::optional<QByteArray> body;
  } cases[] = {{"/ok.png", "picture"}, {"/missing.png", std::nullopt}, {"/slow.png", std::nullopt}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<QByteArray> body = "unset";
    double elapsed = 0;
    auto probe = run([&](FramedProbe &) {
      const double start = NSClock::now();
      body = EDSyncOperation::synchronousDataWithURL(
          NSURL::URLWithString(QStringLiteral("https://%1%2").arg(host, QString::fromLatin1(c.path))));
      elapsed = NSClock::now() - start;
    });
    ASSERT_TRUE(runUntil([&] { return probe->isFinished(); }, 0.5, 200));
    EXPECT_EQ(body, c.body);
    // Well before the slow answer would come.
    EXPECT_LT(elapsed, kEDSyncBlockingWaitTimeout + 5.0);
  }
}

// The run ends with nothing of the operation left on its thread's run loop (the timer is gone, a
// late wake has run) and no did-save registration left for its context, whether the work
// returned or threw.
TEST_F(EDSyncOperationTest, TheRunLeavesNoSourceAndNoObservation) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "work threw" : "work returned");
    NSManagedObjectContextPtr context;
    std::atomic<bool> sourcesDuringRun{false};
    auto probe = std::make_shared<WrappedProbe>([&](WrappedProbe &op) {
      sourcesDuringRun = NSRunLoop::currentRunLoop()->hasSources() && op.hasDummyTimer();
      ASSERT_TRUE(op.createPrivateContext());
      context = op.moc();
      announceSave(context);
      // An answer's wake that came after the last wait.
      op.wakeWaitingThread();
      if (throws) throw std::runtime_error("work failed");
    });
    library->syncQueue()->addOperation(probe);
    ASSERT_TRUE(runUntil([&] { return probe->isFinished(); }, 0));
    EXPECT_TRUE(sourcesDuringRun);
    EXPECT_EQ(probe->threw, throws);
    EXPECT_FALSE(probe->performsAfterRun);
    EXPECT_FALSE(probe->hasDummyTimer());
    EXPECT_EQ(probe->moc(), nullptr);
    // A save of the context it worked in reached it during the run, and no longer does.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(probe->didSaveCalls, 1);
    announceSave(context);
    EXPECT_EQ(probe->didSaveCalls, 1);
  }
}

// While the monitor says the network is not reachable, none of the library's operations sends a
// request: the server sees nothing and the store stays as it was.
TEST_F(EDSyncOperationTest, NoRequestWhileTheNetworkIsUnreachable) {
  auto course = insertCourse(main, "c1");
  course->setHidden(3);
  course->setMiscFlags(EDCourseMiscFlagUnenrollRequested);
  course->setCourseURL("https://directory.lumora.test/Servalon/QXDirectory.svx/ra/courses/c1");
  NSErrorPtr error;
  ASSERT_TRUE(main->save(&error));
  EDCourseLibraryServices services;
  services.pushDeviceToken = [] { return QByteArray("token"); };
  library->setServices(services);
  platform::setNetworkStatus(0);
  const std::vector<std::pair<const char *, std::function<std::shared_ptr<EDSyncOperation>()>>> operations = {
      {"course list", [] { return std::make_shared<EDServerCoursesSync>(); }},
      {"push registrations", [] { return std::make_shared<EDServerSubscribedCourseSync>(); }},
      {"enrolment states", [] { return std::make_shared<EDEnrollStatesSync>(); }},
      {"course delete", [&] { return std::make_shared<EDCourseDeleteOperation>(course->objectID()); }},
  };
  for (const auto &[name, make] : operations) {
    SCOPED_TRACE(name);
    server->clearRequests();
    auto operation = make();
    library->syncQueue()->addOperation(operation);
    ASSERT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    waitForOtherThreads();
    EXPECT_EQ(server->requestCount(), 0);
  }
  // The deletion waits for the network with its mark in place.
  main->refreshObject(course, false);
  EXPECT_EQ(course->hidden(), 3);
  EXPECT_EQ(course->miscFlags(), quint32(EDCourseMiscFlagUnenrollRequested));
}

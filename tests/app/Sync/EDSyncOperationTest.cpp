#include "StoreFixtureTest.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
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

std::shared_ptr<EDEnhancedCourse> insertCourse(const NSManagedObjectContextPtr &context, const QString &courseID) {
  auto course =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
  course->setCourseID(courseID);
  return course;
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
    library->syncQueue()->cancelAllOperations();
    runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 1.0);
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

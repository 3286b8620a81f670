#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "CoreData/NSEntityDescription.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDServerSubscribedCourseSync.h"

using namespace lumora::test;

namespace {

const QByteArray kToken = QByteArray::fromHex("0a1b2c");
const QString kHexToken = QStringLiteral("0a1b2c");

struct LocalCourse {
  QString courseID;
  bool subscribed = true;
  NSInteger hidden = 0;
};

} // namespace

class EDServerSubscribedCourseSyncTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    EDCourseLibraryServices services;
    services.pushDeviceToken = [this] { return token; };
    library->setServices(services);
    addStudentRoutes(*server, students);
  }
  void TearDown() override {
    EDCourseLibrary::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }
  void insert(const std::vector<LocalCourse> &courses) {
    auto main = library->libraryMoc();
    for (const auto &local : courses) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
      course->setCourseID(local.courseID);
      course->setSubscribed(local.subscribed);
      course->setHidden(local.hidden);
    }
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  // The registration list answered as this body, in place of the fixture's own.
  void serveRegistered(const QByteArray &body) {
    const auto route = studentRoutePattern(StudentRoute::TokenCourses);
    server->route(route.host, route.method, route.path, HTTPScriptedResponse::text(200, body, "application/json"));
  }
  std::shared_ptr<EDServerSubscribedCourseSync> start() {
    auto sync = std::make_shared<EDServerSubscribedCourseSync>();
    library->serverCourseListSyncQueue()->addOperation(sync);
    return sync;
  }
  std::shared_ptr<EDServerSubscribedCourseSync> runSync() {
    auto sync = start();
    EXPECT_TRUE(runUntil([&] { return sync->isFinished(); }, 0));
    waitForOtherThreads();
    return sync;
  }
  // "POST c1" / "DELETE c2", in the order sent; every one for this device's token.
  QStringList registrations() const {
    QStringList sent;
    for (const auto &request : server->requests()) {
      const auto record = studentRequestRecord(request);
      if (!record || (record->route != StudentRoute::PushRegister && record->route != StudentRoute::PushUnregister))
        continue;
      EXPECT_EQ(record->token, kHexToken);
      sent << QString::fromLatin1(request.method) + " " + record->courseID;
    }
    return sent;
  }

  std::shared_ptr<StudentFixture> students = std::make_shared<StudentFixture>();
  std::shared_ptr<EDCourseLibrary> library;
  QByteArray token = kToken;
};

// Registered but not followed (unsubscribed, hidden in any way, gone from the store) is
// unregistered, once per listing; followed but not registered is registered.
TEST_F(EDServerSubscribedCourseSyncTest, RegistrationsFollowTheSubscribedVisibleCourses) {
  insert({{"followed"},
          {"unsubscribed", false},
          {"not-shown-yet", true, 1},
          {"shell", true, 2},
          {"deleted", true, 3},
          {"missing-on-server"},
          {"shell-not-registered", true, 2}});
  serveRegistered(R"(["followed","unsubscribed","not-shown-yet","shell","deleted","unknown","twice","twice"])");
  const auto sync = runSync();
  EXPECT_EQ(sync->pushDeviceToken(), kToken);
  const auto lookups = studentRequests(*server, StudentRoute::TokenCourses);
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].token, kHexToken);
  EXPECT_EQ(registrations(),
            (QStringList{"DELETE unsubscribed", "DELETE not-shown-yet", "DELETE shell", "DELETE deleted",
                         "DELETE unknown", "DELETE twice", "DELETE twice", "POST missing-on-server"}));
}

// An answer that is no JSON array counts as an empty list: every followed course is registered.
TEST_F(EDServerSubscribedCourseSyncTest, AnAnswerThatIsNoListCountsAsEmpty) {
  insert({{"a"}, {"b"}, {"off", false}});
  for (const QByteArray body : {"[]", R"({"a":1})", "not json", R"("a")"}) {
    SCOPED_TRACE(body.constData());
    server->clearRequests();
    serveRegistered(body);
    runSync();
    QStringList sent = registrations();
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"POST a", "POST b"}));
  }
}

// Nothing is (un)registered without a list: offline, a failed lookup, no token.
TEST_F(EDServerSubscribedCourseSyncTest, WithoutAListNothingIsSent) {
  insert({{"a"}});
  serveRegistered(R"(["gone"])");
  struct Case {
    const char *name;
    std::function<void()> arrange;
    int lookups;
  } cases[] = {
      {"offline", [] { platform::setNetworkStatus(0); }, 0},
      {"lookup fails", [&] { failStudentRoute(*server, StudentRoute::TokenCourses, FixtureFault::withStatus(500)); },
       1},
      {"no device token", [&] { token.clear(); }, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    server->clearFaults();
    token = kToken;
    c.arrange();
    runSync();
    platform::setNetworkStatus(1);
    EXPECT_EQ(int(studentRequests(*server, StudentRoute::TokenCourses).size()), c.lookups);
    EXPECT_TRUE(registrations().isEmpty());
  }
}

// Cancelled during the unregister pass: the pass stops and the register pass never runs.
TEST_F(EDServerSubscribedCourseSyncTest, CancellingDuringUnregisteringSkipsRegistering) {
  insert({{"a"}, {"off", false}});
  serveRegistered(R"(["off","gone"])");
  failStudentRoute(*server, StudentRoute::PushUnregister, FixtureFault::delay(3600));
  auto sync = start();
  ASSERT_TRUE(runUntil([&] { return !registrations().isEmpty(); }, 0));
  sync->cancel();
  ASSERT_TRUE(runUntil([&] { return sync->isFinished(); }, 0));
  waitForOtherThreads();
  EXPECT_EQ(registrations(), QStringList{"DELETE off"});
  EXPECT_EQ(sync->unregisterRequest(), nullptr);
}

#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseAccessPingPersister.h"
#include "Library/EDUtil.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"
#include "UIKit/UIApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <barrier>
#include <thread>

using namespace lumora::test;

namespace {

const QString kHost = QString::fromLatin1(FixtureHost::kDirectory);
const char kChildDirectory[] = "LUMORA_PING_CHILD_DIR";

// The fixture's own bag, as the first refresh would leave it.
class FixtureBag final : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override { return storeBagValues().value(key); }
};

QString serverDate(const NSDate &date) { return EDUtil::QXServerDateFormatter()->stringFromDate(date); }

// Each ping as "course host time".
QStringList describe(const QVariantMap &pings) {
  QStringList out;
  for (auto it = pings.begin(); it != pings.end(); ++it) {
    const QVariantMap ping = it.value().toMap();
    out << it.key() + " " + ping.value("host").toString() + " " +
               QString::number(ping.value("time").value<NSDate>().timeIntervalSinceReferenceDate(), 'f', 0);
  }
  return out;
}

// What the file holds, in the same form.
QStringList fileContents() {
  return describe(NSPropertyListSerialization::propertyListWithContentsOfFile(
                      EDCourseAccessPingPersister::pendingPingAbsoluteFilePath())
                      .toMap());
}

QString at(double t) { return QString::number(t, 'f', 0); }

} // namespace

class EDCourseAccessPingPersisterTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<FixtureBag>());
    EDStoreAccountController::setSharedInstance(nullptr);
    EDStoreAccountController::sharedInstance()->reloadAccounts();
    ASSERT_EQ(EDStoreAccountController::sharedInstance()->studentID(), "4242");
    addStudentRoutes(*server, students);
  }
  void TearDown() override {
    persister.reset();
    EDStoreAccountController::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
  }
  std::vector<StudentRequestRecord> pings() const { return studentRequests(*server, StudentRoute::Ping); }
  // Runs until no ping is in flight.
  void settle() {
    EXPECT_TRUE(runUntil(
        [&] {
          for (const QString &id : {QStringLiteral("c1"), QStringLiteral("c2")})
            if (persister->hasOutstandingRequestForCourseID(id)) return false;
          return true;
        },
        0));
    waitForOtherThreads();
  }

  std::shared_ptr<StudentFixture> students = std::make_shared<StudentFixture>();
  std::shared_ptr<EDCourseAccessPingPersister> persister = EDCourseAccessPingPersister::create();
};

TEST_F(EDCourseAccessPingPersisterTest, APingIsPendingOnDiskUntilTheServerConfirmsIt) {
  const NSDate opened = NSDate::date();
  const auto route = studentRoutePattern(StudentRoute::Ping);
  server->setFault(route.host, route.method, route.path, FixtureFault::delay(5));
  persister->sendPingWithCourseID("c1", kHost);
  EXPECT_EQ(fileContents(), QStringList{"c1 " + kHost + " " + at(opened.timeIntervalSinceReferenceDate())})
      << "written at the change, not only on going to the background";
  EXPECT_FALSE(persister->isFileDirty());
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  advance(6);
  settle();
  ASSERT_EQ(pings().size(), 1u);
  EXPECT_EQ(pings()[0].courseID, "c1");
  EXPECT_EQ(pings()[0].studentID, "4242");
  EXPECT_EQ(pings()[0].date, serverDate(opened));
  EXPECT_TRUE(pings()[0].request.tls);
  EXPECT_TRUE(persister->pendingPings().isEmpty());
  EXPECT_TRUE(fileContents().isEmpty());
}

TEST_F(EDCourseAccessPingPersisterTest, OnePingPerCourseThroughFailuresAndOffline) {
  const double t0 = NSDate::date().timeIntervalSinceReferenceDate();
  const auto route = studentRoutePattern(StudentRoute::Ping);

  // Twice while the first is in flight: one ping, the second time not kept.
  server->setFault(route.host, route.method, route.path, FixtureFault::delay(5));
  persister->sendPingWithCourseID("c1", kHost);
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  advance(1);
  persister->sendPingWithCourseID("c1", "pod1.lumora.test");
  EXPECT_EQ(describe(persister->pendingPings()), QStringList{"c1 " + kHost + " " + at(t0)});
  advance(6);
  settle();
  EXPECT_EQ(pings().size(), 1u);
  EXPECT_TRUE(persister->pendingPings().isEmpty());

  // Twice offline: one entry with the later time and the first host; nothing sent.
  server->clearRequests();
  server->clearFaults();
  platform::setNetworkStatus(0);
  persister->sendPingWithCourseID("c2", kHost);
  advance(10);
  persister->sendPingWithCourseID("c2", "pod1.lumora.test");
  persister->attemptToSendPendingPings();
  EXPECT_EQ(describe(persister->pendingPings()), QStringList{"c2 " + kHost + " " + at(t0 + 17)});
  EXPECT_EQ(fileContents(), describe(persister->pendingPings()));
  EXPECT_TRUE(pings().empty());

  // Back online: a server error keeps the entry with its time; the next activation's success removes it.
  platform::setNetworkStatus(1);
  server->setFault(route.host, route.method, route.path, FixtureFault::withStatus(500).once());
  persister->attemptToSendPendingPings();
  settle();
  EXPECT_EQ(describe(persister->pendingPings()), QStringList{"c2 " + kHost + " " + at(t0 + 17)});
  persister->attemptToSendPendingPings();
  settle();
  ASSERT_EQ(pings().size(), 2u);
  EXPECT_EQ(pings()[1].date, serverDate(NSDate(t0 + 17)));
  EXPECT_TRUE(persister->pendingPings().isEmpty());
  EXPECT_TRUE(fileContents().isEmpty());
}

TEST_F(EDCourseAccessPingPersisterTest, UnsendablePingsAreDropped) {
  struct Case {
    const char *name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no signed-in student",
       [&] {
         accounts->switchTo(nullptr);
         EDStoreAccountController::sharedInstance()->reloadAccounts();
       }},
      {"no ping template", [] { EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>()); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    persister->sendPingWithCourseID("c1", kHost);
    EXPECT_TRUE(persister->pendingPings().isEmpty());
    EXPECT_TRUE(fileContents().isEmpty());
  }
  waitForOtherThreads();
  EXPECT_TRUE(pings().empty());
}

TEST_F(EDCourseAccessPingPersisterTest, AMissingCorruptOrUnwritableFileLosesNothingElse) {
  persister.reset();
  const QString path = EDCourseAccessPingPersister::pendingPingAbsoluteFilePath();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  for (const QByteArray &body : {QByteArray("not a property list"), QByteArray("<plist><array/></plist>")}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    EXPECT_TRUE(EDCourseAccessPingPersister().pendingPings().isEmpty()) << body.constData();
  }
  QFile::remove(path);
  persister = EDCourseAccessPingPersister::create();
  EXPECT_TRUE(persister->pendingPings().isEmpty());

  // A folder in the file's place: the change stays dirty and reaches the file once it can.
  ASSERT_TRUE(QDir().mkpath(path));
  platform::setNetworkStatus(0);
  persister->sendPingWithCourseID("c1", kHost);
  EXPECT_TRUE(persister->isFileDirty());
  ASSERT_TRUE(QDir(path).removeRecursively());
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidEnterBackgroundNotification);
  EXPECT_FALSE(persister->isFileDirty());
  EXPECT_EQ(fileContents().size(), 1);
}

TEST_F(EDCourseAccessPingPersisterTest, PingsFromManyThreadsAtOnceSendOne) {
  const auto route = studentRoutePattern(StudentRoute::Ping);
  server->setFault(route.host, route.method, route.path, FixtureFault::delay(5));
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      persister->sendPingWithCourseID("c1", kHost);
    });
  for (auto &t : threads)
    t.join();
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() >= 1; }, 0));
  waitForOtherThreads();
  advance(6);
  settle();
  EXPECT_EQ(pings().size(), 1u);
  EXPECT_TRUE(persister->pendingPings().isEmpty());
}

// The pending list is read on the main thread while another thread removes pings, as the store
// thread removes confirmed ones: every read is a whole list of its own.
TEST_F(EDCourseAccessPingPersisterTest, TheListReadWhileAnotherThreadRemovesPingsIsWhole) {
  platform::setNetworkStatus(0);
  constexpr int kCourses = 40;
  for (int i = 0; i < kCourses; ++i)
    persister->sendPingWithCourseID(QStringLiteral("c%1").arg(i), kHost);
  ASSERT_EQ(persister->pendingPings().size(), kCourses);
  std::atomic<bool> removed{false};
  std::thread confirmer([&] {
    for (int i = 0; i < kCourses; ++i)
      persister->removePendingPingWithCourseID(QStringLiteral("c%1").arg(i));
    removed = true;
  });
  qsizetype last = kCourses;
  while (!removed) {
    const QVariantMap pings = persister->pendingPings();
    EXPECT_LE(pings.size(), last);
    EXPECT_TRUE(pings.isEmpty() || pings.contains(QStringLiteral("c%1").arg(kCourses - 1)));
    last = pings.size();
  }
  confirmer.join();
  EXPECT_TRUE(persister->pendingPings().isEmpty());
  EXPECT_TRUE(fileContents().isEmpty());
}

// The child's side: only when the parent starts this binary with the environment set. Two
// accesses while offline, then it waits to be killed without ever going to the background.
class EDCourseAccessPingPersisterChild : public LumoraTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) GTEST_SKIP() << "runs only as the child of a kill test";
    LumoraTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kChildDirectory));
    platform::setNetworkStatus(0);
  }
  void TearDown() override {}
};

TEST_F(EDCourseAccessPingPersisterChild, RecordsUntilKilled) {
  auto persister = EDCourseAccessPingPersister::create();
  persister->sendPingWithCourseID("c1", kHost);
  advance(30);
  persister->sendPingWithCourseID("c2", "pod1.lumora.test");
  runUntil([] { return false; }, 0); // the parent kills this process long before
}

TEST_F(EDCourseAccessPingPersisterTest, PingsSurviveAKillBetweenTwoChanges) {
  persister.reset();
  QProcess child;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildDirectory), dataDir());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
              {QStringLiteral("--gtest_filter=EDCourseAccessPingPersisterChild.RecordsUntilKilled")});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(runUntil([&] { return fileContents().size() == 2; }, 0));
  child.kill();
  ASSERT_TRUE(child.waitForFinished());

  const QStringList expected{"c1 " + kHost + " " + at(kVirtualStart), "c2 pod1.lumora.test " + at(kVirtualStart + 30)};
  persister = EDCourseAccessPingPersister::create();
  EXPECT_EQ(describe(persister->pendingPings()), expected);
  persister->attemptToSendPendingPings();
  settle();
  const auto sent = pings();
  ASSERT_EQ(sent.size(), 2u);
  QStringList dates{sent[0].courseID + " " + sent[0].date, sent[1].courseID + " " + sent[1].date};
  dates.sort();
  EXPECT_EQ(dates,
            (QStringList{"c1 " + serverDate(NSDate(kVirtualStart)), "c2 " + serverDate(NSDate(kVirtualStart + 30))}));
  EXPECT_TRUE(persister->pendingPings().isEmpty());
}

// The thread-sanitizer run must see races on the platform's own threads (every one of them a
// QThread) through its suppressions: a child copy of this program races on purpose, and the
// sanitizer has to report it; a hand-off it cannot see by itself must not be reported. Built only
// with the thread sanitizer.

#include "Foundation/NSThread.h"

#if defined(__SANITIZE_THREAD__)
#define LUMORA_GATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMORA_GATE 1
#endif
#endif

#if LUMORA_GATE

#include "Foundation/dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace {

constexpr char kChildCase[] = "LUMORA_RACE_CHILD_CASE";

// The sanitizer now and then lets a single race between a worker and the main thread go by
// unreported on a loaded machine; each case races on three fresh ints, and one report is enough.
constexpr int kTries = 3;
int g_unguarded[kTries] = {};

// Two blocks on two workers meet, then both write one int with no lock between them.
void raceOnGlobalQueue() {
  for (int &unguarded : g_unguarded) {
    std::latch met(2);
    auto group = dispatch_group_create();
    for (int i = 0; i < 2; ++i)
      dispatch_group_async(group, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&met, &unguarded] {
        met.arrive_and_wait();
        ++unguarded;
      });
    dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  }
}

// A serial queue's worker and the main thread write one int; nothing orders the two.
void raceWithMainThread() {
  for (int &unguarded : g_unguarded) {
    std::latch met(2);
    auto group = dispatch_group_create();
    dispatch_group_async(group, dispatch_queue_create("com.zelvar.test.race"), [&met, &unguarded] {
      met.arrive_and_wait();
      ++unguarded;
    });
    met.arrive_and_wait();
    ++unguarded;
    dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  }
}

// Not a race: a worker writes, then posts to the main queue a block that reads, a burst of them.
// Qt's event queue, whose locks the sanitizer cannot see, carries only the wake-ups; the work is
// handed over under the run loop's own lock, which orders each read after its write.
void handOffToMainQueue() {
  constexpr int kPosts = 256;
  static int written[kPosts];
  std::atomic<int> read{0};
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&read] {
    for (int i = 0; i < kPosts; ++i) {
      written[i] = i + 1;
      dispatch_async(dispatch_get_main_queue(), [&read, i] { read += written[i] == i + 1 ? 1 : 0; });
    }
  });
  QElapsedTimer waited;
  waited.start();
  while (read < kPosts && waited.elapsed() < 60000)
    QCoreApplication::processEvents();
  EXPECT_EQ(read, kPosts);
}

struct RaceCase {
  const char *name;
  void (*run)();
  bool races;
} const kRaces[] = {{"global-queue", raceOnGlobalQueue, true},
                    {"main-thread", raceWithMainThread, true},
                    {"main-queue hand-off", handOffToMainQueue, false}};

} // namespace

// The child's side: only when the gate test starts this binary with the case named.
TEST(ThreadSanitizerGateChild, Races) {
  const QByteArray wanted = qgetenv(kChildCase);
  if (wanted.isEmpty()) GTEST_SKIP() << "runs only as the child of the gate test";
  for (const auto &c : kRaces)
    if (wanted == c.name) c.run();
}

TEST(ThreadSanitizerGate, ReportsRacesOnPlatformThreadsAndNotTheirHandOffs) {
  for (const auto &c : kRaces) {
    SCOPED_TRACE(c.name);
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildCase), QString::fromLatin1(c.name));
    child.setProcessEnvironment(environment);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=ThreadSanitizerGateChild.Races")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(errors.contains("WARNING: ThreadSanitizer:"), c.races) << errors.constData();
    EXPECT_EQ(child.exitCode() != 0, c.races);
  }
}

#endif

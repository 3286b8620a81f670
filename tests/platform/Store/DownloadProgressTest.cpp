// How often progress is kept and reported.

#include "DownloadManagerTestSupport.h"

using namespace lumora::test;

// With the clock still, progress is saved at each MiB; once two seconds have passed, the next
// chunk is saved whatever its size.
TEST_F(DownloadManagerTest, ProgressIsSavedEveryMebibyteOrTwoSeconds) {
  constexpr long long kHeld = 100 * 1024;
  MediaFixtureFile file = generatedFile(4 * 1024 * 1024);
  file.holdAt = kHeld;
  media->setFile(QStringLiteral("big.pdf"), file);
  auto manager = makeManager();
  auto job = documentJob(mediaFixtureURL(QStringLiteral("big.pdf")),
                         NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) +
                             QStringLiteral("/C1/big.pdf"));
  add(*manager, {job});
  ASSERT_TRUE(runUntil([&] { return job->bytesDownloaded() == kHeld; }, 0));
  EXPECT_EQ(manager->counters().progressSaves, 0) << "less than a MiB within two seconds";
  advance(2.5);
  server->releaseHeldBodies();
  ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));
  // One for the time at the first bytes after the wait, then one at the first write that completes
  // a further MiB. How the bytes are split into writes depends on the machine's speed, so the
  // rule is checked against the largest write: with small writes that is 3 saves of the remaining
  // 3.9 MiB, 4 in all.
  const auto counters = manager->counters();
  const auto &saves = counters.progressSaveOffsets;
  const qint64 chunk = counters.largestChunk;
  constexpr qint64 kMiB = 1024 * 1024;
  ASSERT_EQ(counters.progressSaves, qint64(saves.size()));
  ASSERT_GE(saves.size(), 1u);
  EXPECT_GT(saves[0], kHeld);
  EXPECT_LE(saves[0], kHeld + chunk) << "the first write after two seconds is saved";
  for (size_t i = 1; i < saves.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(saves[i] - saves[i - 1], kMiB) << "never more often than each MiB";
    EXPECT_LT(saves[i] - saves[i - 1] - chunk, kMiB) << "no MiB passes unsaved";
  }
  EXPECT_LT(4 * kMiB - saves.back(), kMiB) << "no MiB passes unsaved before the end";
  if (chunk <= 64 * 1024) {
    EXPECT_EQ(saves.size(), 4u);
  }
}

// However fast the bytes come, observers hear at most ten times a second (of the clock), and they
// hear the end.
TEST_F(DownloadManagerTest, ObserversHearAtMostTenTimesASecond) {
  MediaFixtureFile file = generatedFile(2 * 1024 * 1024);
  file.chunkSize = 16 * 1024;
  file.chunkIntervalMs = 2;
  file.generatedLength = -1;
  file.content = generatedBody(0, 2 * 1024 * 1024);
  media->setFile(QStringLiteral("chunked.pdf"), file);
  auto manager = makeManager();
  auto observer = std::make_shared<RecordingDownloadObserver>();
  manager->addObserver(observer);
  auto job = documentJob(mediaFixtureURL(QStringLiteral("chunked.pdf")),
                         NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) +
                             QStringLiteral("/C1/chunked.pdf"));
  add(*manager, {job});
  ASSERT_TRUE(runUntil([&] { return job->downloadPhaseIdentifier() == KSDownloadPhaseFinished; }, 0.01, 100000));
  ASSERT_TRUE(runUntil(
      [&] {
        std::lock_guard lock(observer->mutex);
        return !observer->bytesSeen.empty() && observer->bytesSeen.back() == 2 * 1024 * 1024;
      },
      0.01));
  // Counted over the whole transfer: the observer hears on its own queue, a little after each
  // report was sent, so single gaps may look shorter than they were (one report of slack).
  const auto times = observer->states();
  ASSERT_GE(times.size(), 3u) << "the transfer should span several reports";
  const double span = times.back() - times.front();
  EXPECT_LE(double(times.size()), 2.0 + 10.0 * span) << times.size() << " reports in " << span << " s";
}

// Adding, cancelling and finishing jobs, and what a new manager finds of them.

#include "DownloadManagerTestSupport.h"

#include <atomic>

using namespace lumora::test;

namespace {

QString documents(const QString &name) {
  return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) + QLatin1Char('/') +
         name;
}

} // namespace

// A job the manager cannot transfer is listed as Failed with the reason, so its caller treats it
// as any failure; an identifier in use refuses the whole call.
TEST_F(DownloadManagerTest, JobsItCannotTransferFailAndAnIdentifierInUseIsRefused) {
  auto manager = makeManager();
  media->setFile(QStringLiteral("a.pdf"), generatedFile(1000));
  auto kept = documentJob(mediaFixtureURL(QStringLiteral("a.pdf")), documents(QStringLiteral("a.pdf")), 77);
  add(*manager, {kept});
  ASSERT_TRUE(waitForPhase(kept, KSDownloadPhaseFinished));

  auto noKind = documentJob(mediaFixtureURL(QStringLiteral("a.pdf")), documents(QStringLiteral("b.pdf")));
  noKind->setValueForProperty({}, KSDownloadPropertyKind);
  auto unlisted = documentJob(mediaFixtureURL(QStringLiteral("a.pdf")), documents(QStringLiteral("b.pdf")));
  unlisted->setValueForProperty(QStringLiteral("ringtone"), KSDownloadPropertyKind);
  auto noMedia = std::make_shared<KSDownload>();
  noMedia->setValueForProperty(KSDownloadKindDocument, KSDownloadPropertyKind);
  auto fileURL = documentJob(QStringLiteral("file:///etc/passwd"), documents(QStringLiteral("d.pdf")));
  for (const auto &[name, job] : {std::pair{"no kind", noKind}, std::pair{"a kind not in the options", unlisted},
                                  std::pair{"no media asset", noMedia}, std::pair{"a file URL to fetch", fileURL}}) {
    SCOPED_TRACE(name);
    NSErrorPtr error;
    add(*manager, {job}, &error);
    EXPECT_TRUE(error);
    EXPECT_EQ(job->downloadPhaseIdentifier(), KSDownloadPhaseFailed);
    EXPECT_TRUE(job->failureError());
    EXPECT_TRUE(manager->canCancelDownload(job));
  }
  EXPECT_EQ(manager->downloads().size(), 5u);
  EXPECT_FALSE(QFileInfo::exists(documents(QStringLiteral("d.pdf"))));

  NSErrorPtr error;
  auto fresh = documentJob(mediaFixtureURL(QStringLiteral("a.pdf")), documents(QStringLiteral("e.pdf")));
  add(*manager, {fresh, documentJob(mediaFixtureURL(QStringLiteral("a.pdf")), documents(QStringLiteral("c.pdf")), 77)},
      &error);
  EXPECT_TRUE(error);
  EXPECT_EQ(manager->downloads().size(), 5u) << "nothing of the call is listed";
}

// Cancel stops the transfer and deletes the partial file; finish forgets the records and keeps
// the delivered file; what is not finished is listed again, under the same identifiers, by the
// next manager.
TEST_F(DownloadManagerTest, CancelDeletesThePartialFileAndFinishForgetsButKeepsDeliveredFiles) {
  MediaFixtureFile slow = generatedFile(2 * 1024 * 1024);
  slow.holdAt = 64 * 1024;
  media->setFile(QStringLiteral("slow.mp4"), slow);
  media->setFile(QStringLiteral("doc.pdf"), MediaFixtureFile{"kept"});
  const QString delivered = documents(QStringLiteral("C1/doc.pdf"));

  auto manager = makeManager();
  auto observer = std::make_shared<RecordingDownloadObserver>();
  manager->addObserver(observer);
  auto transferring =
      documentJob(mediaFixtureURL(QStringLiteral("slow.mp4")), documents(QStringLiteral("C1/slow.mp4")));
  auto done = documentJob(mediaFixtureURL(QStringLiteral("doc.pdf")), delivered);
  auto cancelled = documentJob(mediaFixtureURL(QStringLiteral("slow.mp4")), documents(QStringLiteral("C1/slow2.mp4")));
  add(*manager, {transferring, done, cancelled});
  ASSERT_TRUE(waitForPhase(done, KSDownloadPhaseFinished));
  ASSERT_TRUE(
      runUntil([&] { return QFileInfo(partialPath(cancelled->persistentIdentifier())).size() == 64 * 1024; }, 0));
  EXPECT_TRUE(manager->canCancelDownload(cancelled));
  EXPECT_FALSE(manager->canCancelDownload(done));

  auto result = std::make_shared<std::atomic<int>>(0);
  manager->cancelDownloads({cancelled}, [result](const NSErrorPtr &error) { *result = error ? 2 : 1; });
  ASSERT_TRUE(runUntil([&] { return *result != 0; }, 0));
  EXPECT_EQ(*result, 1);
  EXPECT_EQ(cancelled->downloadPhaseIdentifier(), KSDownloadPhaseCanceled);
  EXPECT_FALSE(QFileInfo::exists(partialPath(cancelled->persistentIdentifier())));
  *result = 0;
  manager->cancelDownloads({done}, [result](const NSErrorPtr &error) { *result = error ? 2 : 1; });
  ASSERT_TRUE(runUntil([&] { return *result != 0; }, 0));
  EXPECT_EQ(*result, 2) << "a delivered job cannot be cancelled";

  manager->finishDownloads({done, cancelled});
  ASSERT_TRUE(runUntil([&] { return manager->downloads().size() == 1; }, 0));
  EXPECT_EQ(readFile(delivered), QByteArray("kept"));
  ASSERT_TRUE(runUntil(
      [&] {
        std::lock_guard lock(observer->mutex);
        return !observer->listTimes.empty();
      },
      0.1));

  const qint64 id = transferring->persistentIdentifier();
  manager.reset();
  server->releaseHeldBodies();
  media->setFile(QStringLiteral("slow.mp4"), generatedFile(2 * 1024 * 1024));
  auto next = makeManager();
  // Asked at once, the new manager answers with the earlier launch's job already listed: its
  // identifier is in use.
  NSErrorPtr refused;
  add(*next, {documentJob(mediaFixtureURL(QStringLiteral("doc.pdf")), documents(QStringLiteral("C1/again.pdf")), id)},
      &refused);
  EXPECT_TRUE(refused);
  const auto listed = next->downloads();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]->persistentIdentifier(), id);
  EXPECT_EQ(listed[0]->valueForProperty(KSDownloadPropertyTitle).toString(), QStringLiteral("A title"));
  ASSERT_TRUE(waitForPhase(listed[0], KSDownloadPhaseFinished));
  EXPECT_EQ(readFile(documents(QStringLiteral("C1/slow.mp4"))), generatedBody(0, 2 * 1024 * 1024));

  KSDownloadManager::removePersistenceIdentifier(kTestPersistenceIdentifier);
  EXPECT_TRUE(next->downloads().empty());
  EXPECT_TRUE(QFileInfo::exists(documents(QStringLiteral("C1/slow.mp4"))));
}

// A full disk fails the job and removes what it had written.
TEST_F(DownloadManagerTest, AFullDiskFailsTheJobAndRemovesThePartialFile) {
  if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  media->setFile(QStringLiteral("big.mp4"), generatedFile(256 * 1024));
  auto manager = makeManager();
  auto job = documentJob(mediaFixtureURL(QStringLiteral("big.mp4")), documents(QStringLiteral("C1/big.mp4")), 31337);
  QDir().mkpath(partialDirectory());
  // Writes to the partial file land on a device that is always full.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), partialPath(31337)));
  add(*manager, {job});
  ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFailed));
  ASSERT_TRUE(job->failureError());
  EXPECT_EQ(job->failureError()->domain(), NSPOSIXErrorDomain);
  EXPECT_EQ(job->failureError()->code(), ENOSPC);
  EXPECT_FALSE(QFileInfo(partialPath(31337)).isSymLink() || QFileInfo::exists(partialPath(31337)));
  EXPECT_FALSE(QFileInfo::exists(documents(QStringLiteral("C1/big.mp4"))));
}

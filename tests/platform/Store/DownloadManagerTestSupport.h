#pragma once
// What the download manager's tests share: the store fixture with the media routes, a manager
// under the application's persistence identifier, and jobs as the material downloader builds them.

#include "MediaFixtureRoutes.h"
#include "StoreFixtureTest.h"

#include "Foundation/NSPathUtilities.h"
#include "Store/KSDownloadManager.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace lumora::test {

inline const QString kTestPersistenceIdentifier = QStringLiteral("com.zelvar.lumora");

// Records the callbacks with the virtual time of each.
class RecordingDownloadObserver : public KSDownloadManagerObserver {
public:
  void downloadManagerDownloadStatesDidChange(KSDownloadManager &, const std::vector<KSDownloadPtr> &d) override {
    std::lock_guard lock(mutex);
    stateTimes.push_back(NSClock::monotonicNow());
    for (const auto &download : d)
      bytesSeen.push_back(download->bytesDownloaded());
  }
  void downloadManagerDownloadsDidChange(KSDownloadManager &) override {
    std::lock_guard lock(mutex);
    listTimes.push_back(NSClock::monotonicNow());
  }
  std::vector<double> states() const {
    std::lock_guard lock(mutex);
    return stateTimes;
  }

  mutable std::mutex mutex;
  std::vector<double> stateTimes;
  std::vector<double> listTimes;
  std::vector<qint64> bytesSeen;
};

class DownloadManagerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    media = std::make_shared<MediaFixture>();
    addMediaRoutes(*server, media);
  }

  static KSDownloadManagerOptions options() {
    KSDownloadManagerOptions o;
    o.setDownloadKinds({KSDownloadKindAudiobook, KSDownloadKindDocument, KSDownloadKindEBook, KSDownloadKindMovie,
                        KSDownloadKindMusic, KSDownloadKindMusicVideo, KSDownloadKindPodcast,
                        KSDownloadKindSoftwareApplication, KSDownloadKindTelevisionEpisode,
                        KSDownloadKindVideoPodcast});
    o.setPersistenceIdentifier(kTestPersistenceIdentifier);
    o.setShouldFilterExternalOriginatedDownloads(false);
    return o;
  }
  static std::unique_ptr<KSDownloadManager> makeManager() { return std::make_unique<KSDownloadManager>(options()); }

  static MediaFixtureFile generatedFile(long long length, QByteArray etag = "\"v1\"") {
    MediaFixtureFile file;
    file.generatedLength = length;
    file.etag = std::move(etag);
    return file;
  }

  static KSDownloadAssetPtr assetFor(const QString &url) {
    KSMutableURLRequestProperties p(NSURL::URLWithString(url));
    p.setCorvaneStoreRequest(true);
    return std::make_shared<KSDownloadAsset>(p);
  }

  // A job of `kind` whose media assets are `urls`, in order; the destination (a path) on the first.
  static KSDownloadPtr jobWithAssets(const std::vector<QString> &urls, const QString &destination,
                                     const QString &kind = KSDownloadKindDocument, qint64 id = 0) {
    auto job = id ? std::make_shared<KSDownload>(id) : std::make_shared<KSDownload>();
    job->setValueForProperty(kind, KSDownloadPropertyKind);
    job->setValueForProperty(QStringLiteral("A title"), KSDownloadPropertyTitle);
    for (const auto &url : urls)
      job->addAssetForType(assetFor(url), KSDownloadAssetTypeMedia);
    if (!destination.isEmpty())
      job->assetsForType(KSDownloadAssetTypeMedia)[0]->setValueForProperty(
          NSURL::fileURLWithPath(destination).absoluteString(), KSDownloadAssetPropertyDestinationURL);
    return job;
  }
  static KSDownloadPtr documentJob(const QString &url, const QString &destination, qint64 id = 0) {
    return jobWithAssets({url}, destination, KSDownloadKindDocument, id);
  }

  // Adds and waits for the completion (which runs on the observers' queue).
  void add(KSDownloadManager &manager, const std::vector<KSDownloadPtr> &jobs, NSErrorPtr *error = nullptr) {
    auto done = std::make_shared<std::atomic<int>>(0);
    auto result = std::make_shared<NSErrorPtr>();
    manager.addDownloads(jobs, [done, result](const NSErrorPtr &e) {
      *result = e;
      ++*done;
    });
    EXPECT_TRUE(runUntil([&] { return *done > 0; }, 0));
    if (error) *error = *result;
  }

  bool waitForPhase(const KSDownloadPtr &job, const QString &phase) {
    const bool reached = runUntil(
        [&] {
          const QString now = job->downloadPhaseIdentifier();
          return now == phase || (now != KSDownloadPhaseDownloading && now != phase);
        },
        0);
    EXPECT_EQ(job->downloadPhaseIdentifier(), phase)
        << (job->failureError() ? job->failureError()->localizedDescription().toStdString() : "");
    return reached && job->downloadPhaseIdentifier() == phase;
  }

  // Lets the other threads finish what they were doing, without moving the clock.
  static void settle() {
    for (int i = 0; i < 5; ++i)
      waitForOtherThreads();
  }

  static QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static QString destinationOf(const KSDownloadPtr &job) {
    return job->assetsForType(KSDownloadAssetTypeMedia)[0]
        ->valueForProperty(KSDownloadAssetPropertyDestinationURL)
        .toString();
  }
  static QString downloadsDirectory() {
    return NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
           QStringLiteral("/Store/Downloads");
  }
  static QString partialDirectory() { return downloadsDirectory() + QLatin1Char('/') + kTestPersistenceIdentifier; }
  static QString partialPath(qint64 id, int position = 0) {
    return partialDirectory() + QStringLiteral("/%1-%2.part").arg(id).arg(position);
  }

  std::shared_ptr<MediaFixture> media;
};

} // namespace lumora::test

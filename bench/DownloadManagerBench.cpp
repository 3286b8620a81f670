// The store download manager against curl fetching the same 200 MiB file from the loopback
// fixture (through its proxy, over TLS) in the same run; and ten jobs whose bodies arrive in 100
// chunks a second each, with an observer that hands every report to the main thread as the
// material downloader does: main-thread time per second and progress saves per job.

#include "FixtureServer.h"
#include "MediaFixtureRoutes.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "Store/KSDownloadManager.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

using namespace lumora::test;
using Clock = std::chrono::steady_clock;

constexpr long long kBigLength = 200LL << 20;
constexpr int kJobs = 10;
constexpr int kChunksPerJob = 100;
constexpr int kChunkBytes = 16 * 1024;

KSDownloadManagerOptions options() {
  KSDownloadManagerOptions o;
  o.setDownloadKinds({KSDownloadKindDocument});
  o.setPersistenceIdentifier(QStringLiteral("com.zelvar.lumora"));
  o.setShouldFilterExternalOriginatedDownloads(false);
  return o;
}

QString documents(const QString &name) {
  return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) + QLatin1Char('/') +
         name;
}

KSDownloadPtr documentJob(const QString &url, const QString &destination) {
  auto job = std::make_shared<KSDownload>();
  job->setValueForProperty(KSDownloadKindDocument, KSDownloadPropertyKind);
  auto asset = std::make_shared<KSDownloadAsset>(KSURLRequestProperties(NSURL::URLWithString(url)));
  asset->setValueForProperty(NSURL::fileURLWithPath(destination).absoluteString(),
                             KSDownloadAssetPropertyDestinationURL);
  job->addAssetForType(asset, KSDownloadAssetTypeMedia);
  return job;
}

// Runs the main thread's events until every job has left Downloading.
void waitForJobs(const std::vector<KSDownloadPtr> &jobs) {
  for (;;) {
    bool running = false;
    for (const auto &job : jobs)
      running = running || job->downloadPhaseIdentifier() == KSDownloadPhaseDownloading;
    if (!running) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

struct Setup {
  QTemporaryDir dir;
  FixtureServer server;
  std::shared_ptr<MediaFixture> media = std::make_shared<MediaFixture>();
  Setup() {
    NSClock::useRealClock();
    platform::setDataDirectory(dir.path());
    platform::setNetworkStatus(1);
    server.useForURLLoading();
    addMediaRoutes(server, media);
  }
};

void BM_DownloadManagerAgainstCurl(benchmark::State &state) {
  Setup setup;
  MediaFixtureFile big;
  big.generatedLength = kBigLength;
  setup.media->setFile(QStringLiteral("big.bin"), big);
  const QString url = mediaFixtureURL(QStringLiteral("big.bin"));
  const QString curlOut = setup.dir.filePath(QStringLiteral("curl.bin"));
  auto curl = [&] {
    QProcess process;
    process.start(QStringLiteral("curl"),
                  {QStringLiteral("-sS"), QStringLiteral("-o"), curlOut, QStringLiteral("--proxy"),
                   QStringLiteral("http://127.0.0.1:%1").arg(setup.server.port()), QStringLiteral("--cacert"),
                   FixtureServer::certificateAuthorityPath(), url});
    process.waitForFinished(-1);
    return process.exitCode() == 0 && QFileInfo(curlOut).size() == kBigLength;
  };
  auto manager = std::make_unique<KSDownloadManager>(options());
  auto managed = [&] {
    const QString destination = documents(QStringLiteral("bench/big.bin"));
    auto job = documentJob(url, destination);
    manager->addDownloads({job});
    waitForJobs({job});
    const bool ok =
        job->downloadPhaseIdentifier() == KSDownloadPhaseFinished && QFileInfo(destination).size() == kBigLength;
    manager->finishDownloads({job});
    QFile::remove(destination);
    return ok;
  };
  double baseline = 0, measured = 0;
  int failures = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    failures += !curl();
    baseline = std::chrono::duration<double>(Clock::now() - t0).count();
    QFile::remove(curlOut);
    t0 = Clock::now();
    failures += !managed();
    measured = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["MiB"] = double(kBigLength >> 20);
  state.counters["curl_s"] = baseline;
  state.counters["manager_s"] = measured;
  state.counters["failures"] = failures;
  state.counters["ratio"] = measured / baseline;
}

// What the downloader does with each report: hand it to the main thread and look at every job.
class MainThreadObserver : public KSDownloadManagerObserver {
public:
  void downloadManagerDownloadStatesDidChange(KSDownloadManager &manager, const std::vector<KSDownloadPtr> &) override {
    ++calls;
    auto downloads = manager.downloads();
    dispatch_async(dispatch_get_main_queue(), [this, downloads] {
      const auto t0 = Clock::now();
      double sum = 0;
      for (const auto &job : downloads) {
        const auto s = job->state();
        sum += s.percentComplete + double(s.bytesDownloaded) + s.estimatedSecondsRemaining;
      }
      benchmark::DoNotOptimize(sum);
      mainSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    });
  }
  std::atomic<int> calls = 0;
  double mainSeconds = 0; // main thread only
};

void BM_TenJobsWithAHundredChunksASecond(benchmark::State &state) {
  Setup setup;
  MediaFixtureFile slow;
  slow.content = QByteArray(kChunksPerJob * kChunkBytes, 'x');
  slow.chunkSize = kChunkBytes;
  slow.chunkIntervalMs = 10;
  setup.media->setFile(QStringLiteral("slow.bin"), slow);
  auto manager = std::make_unique<KSDownloadManager>(options());
  auto observer = std::make_shared<MainThreadObserver>();
  manager->addObserver(observer);
  double seconds = 0;
  qint64 saves = 0;
  for (auto _ : state) {
    std::vector<KSDownloadPtr> jobs;
    for (int i = 0; i < kJobs; ++i)
      jobs.push_back(
          documentJob(mediaFixtureURL(QStringLiteral("slow.bin")), documents(QStringLiteral("slow/%1.bin").arg(i))));
    const qint64 savesBefore = manager->counters().progressSaves;
    const auto t0 = Clock::now();
    manager->addDownloads(jobs);
    waitForJobs(jobs);
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    saves = manager->counters().progressSaves - savesBefore;
    manager->finishDownloads(jobs);
    QDir(documents(QStringLiteral("slow"))).removeRecursively();
  }
  QCoreApplication::processEvents();
  state.counters["jobs"] = kJobs;
  state.counters["wall_s"] = seconds;
  state.counters["observer_calls_per_s"] = observer->calls / seconds / double(state.iterations());
  state.counters["main_ms_per_s"] = 1000.0 * observer->mainSeconds / seconds / double(state.iterations());
  state.counters["saves_per_job"] = double(saves) / kJobs;
}

} // namespace

BENCHMARK(BM_DownloadManagerAgainstCurl)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenJobsWithAHundredChunksASecond)->Iterations(1)->Unit(benchmark::kMillisecond);

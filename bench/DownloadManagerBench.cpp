// The store download manager against curl fetching the same 200 MiB file over TLS from a static
// server of its own process on loopback (nginx: the in-process fixture would be the slowest part
// of both transfers) in the same run; and ten jobs whose bodies arrive in 100 chunks a second
// each from the fixture, with an observer that hands every report to the main thread as the
// material downloader does: main-thread time per second and progress saves per job.

#include "FixtureServer.h"
#include "MediaFixtureRoutes.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/dispatch.h"
#include "Store/KSDownloadManager.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include <sys/resource.h>

namespace {

using namespace lumora::test;
using Clock = std::chrono::steady_clock;

// CPU seconds a thread has run, from its scheduler statistics.
double runSeconds(const QString &schedstat) {
  QFile file(schedstat);
  return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() / 1e9 : 0;
}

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

// Runs the main thread's events until every job has left Downloading, looking at least every
// 5 ms: a loop that polled without waiting would take a core from the transfer it measures.
void waitForJobs(const std::vector<KSDownloadPtr> &jobs) {
  QTimer look;
  look.start(5);
  for (;;) {
    bool running = false;
    for (const auto &job : jobs)
      running = running || job->downloadPhaseIdentifier() == KSDownloadPhaseDownloading;
    if (!running) return;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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

// A static file server in a process of its own, on loopback only, over TLS with a certificate for
// "localhost" from a throw-away authority (constrained to that name) the URL loading trusts.
class StaticServer {
public:
  // Serves `length` bytes as /big.bin; empty `failure()` when it answers.
  explicit StaticServer(qint64 length) {
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    if (nginx.isEmpty()) {
      m_failure = "nginx is not installed (scripts/install-deps)";
      return;
    }
    if (!makeCertificates()) {
      m_failure = "the certificates could not be made (openssl)";
      return;
    }
    if (!writeFile(length)) {
      m_failure = "the served file could not be written";
      return;
    }
    m_port = freePort();
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    QFile conf(path("nginx.conf"));
    if (!m_port || !conf.open(QIODevice::WriteOnly)) {
      m_failure = "no port or configuration for nginx";
      return;
    }
    const QString d = m_dir.path();
    conf.write(QStringLiteral("daemon off; master_process off; worker_processes 1;\n"
                              "pid %1/nginx.pid; error_log %1/error.log warn;\n"
                              "events { worker_connections 64; }\n"
                              "http {\n access_log off; sendfile on; default_type application/octet-stream;\n"
                              " client_body_temp_path %1/tmp; proxy_temp_path %1/tmp; fastcgi_temp_path %1/tmp;\n"
                              " uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
                              " server {\n  listen 127.0.0.1:%2 ssl; server_name localhost; root %1/www;\n"
                              "  ssl_certificate %1/leaf.pem; ssl_certificate_key %1/leaf.key;\n }\n}\n")
                   .arg(d)
                   .arg(m_port)
                   .toUtf8());
    conf.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(nginx, {QStringLiteral("-p"), d, QStringLiteral("-e"), path("error.log"), QStringLiteral("-c"),
                            path("nginx.conf")});
    if (!m_process.waitForStarted() || !waitForPort()) m_failure = "nginx did not start";
  }
  ~StaticServer() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished();
  }
  StaticServer(const StaticServer &) = delete;
  StaticServer &operator=(const StaticServer &) = delete;

  const char *failure() const { return m_failure; }
  // CPU seconds the server has run (one process, one thread).
  double cpuSeconds() const { return runSeconds(QStringLiteral("/proc/%1/schedstat").arg(m_process.processId())); }
  QString url() const { return QStringLiteral("https://localhost:%1/big.bin").arg(m_port); }
  QString authorityPath() const { return path("ca.pem"); }

private:
  QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

  bool openssl(const QStringList &arguments) {
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  bool makeCertificates() {
    QFile extensions(path("leaf.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) return false;
    extensions.write("subjectAltName=DNS:localhost\nbasicConstraints=critical,CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                               QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Lumora benchmark authority"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"),
                               QStringLiteral("-addext"),
                               QStringLiteral("nameConstraints=critical,permitted;DNS:localhost")}) &&
           openssl(QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("leaf.key"), QStringLiteral("-out"),
                               QStringLiteral("leaf.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("leaf.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("leaf.ext"), QStringLiteral("-out"),
                    QStringLiteral("leaf.pem")});
  }

  bool writeFile(qint64 length) {
    QDir(m_dir.path()).mkpath(QStringLiteral("www"));
    QFile file(m_dir.filePath(QStringLiteral("www/big.bin")));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 seed = 7;
    for (char &c : block) {
      seed = seed * 1664525u + 1013904223u;
      c = char(seed >> 24);
    }
    for (qint64 left = length; left > 0; left -= block.size())
      if (file.write(block.constData(), std::min<qint64>(left, block.size())) <= 0) return false;
    return true;
  }

  static quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
  }

  bool waitForPort() {
    for (int attempt = 0; attempt < 100 && m_process.state() == QProcess::Running; ++attempt) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, m_port);
      if (socket.waitForConnected(100)) return true;
      m_process.waitForFinished(50); // returns at once while it runs: a bounded wait for the listener
    }
    return false;
  }

  QTemporaryDir m_dir;
  QProcess m_process;
  quint16 m_port = 0;
  const char *m_failure = nullptr;
};

// CPU seconds the threads of this process named `name` have run.
double threadSeconds(const QString &name) {
  double seconds = 0;
  for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8())
      seconds += runSeconds(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
  }
  return seconds;
}

// CPU seconds of the children that have ended (curl).
double childSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DownloadManagerAgainstCurl(benchmark::State &state) {
  QTemporaryDir dir;
  NSClock::useRealClock();
  platform::setDataDirectory(dir.path());
  platform::setNetworkStatus(1);
  StaticServer server(kBigLength);
  if (server.failure()) return state.SkipWithError(server.failure());
  // Straight to loopback: no proxy between either client and the server.
  platform::setURLLoadingProxy(QString(), 0);
  const auto authorities = QSslCertificate::fromPath(server.authorityPath());
  if (authorities.isEmpty()) return state.SkipWithError("no benchmark authority");
  platform::addTrustedCertificateAuthority(authorities.front());
  const QString url = server.url();
  const QString curlOut = dir.filePath(QStringLiteral("curl.bin"));
  auto curl = [&] {
    QProcess process;
    process.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--http1.1"), QStringLiteral("-o"),
                                           curlOut, QStringLiteral("--cacert"), server.authorityPath(), url});
    process.waitForFinished(-1);
    return process.exitCode() == 0 && QFileInfo(curlOut).size() == kBigLength;
  };
  auto manager = std::make_unique<KSDownloadManager>(options());
  const QString destination = documents(QStringLiteral("bench/big.bin"));
  auto managed = [&] {
    auto job = documentJob(url, destination);
    manager->addDownloads({job});
    waitForJobs({job});
    const bool ok =
        job->downloadPhaseIdentifier() == KSDownloadPhaseFinished && QFileInfo(destination).size() == kBigLength;
    manager->finishDownloads({job});
    return ok;
  };
  // Besides the times, where the CPU went: curl's, the server's while serving each side (1.0
  // would be a server that limits the transfer), and the two threads the manager's bytes pass:
  // Qt's HTTP thread (TLS, HTTP) and the store thread (the file).
  const QString httpThread = QStringLiteral("QNetworkAccessM"), storeThread = QStringLiteral("store");
  double baseline = 0, measured = 0, curlCpu = 0, serverForCurl = 0, serverForManager = 0, httpCpu = 0, storeCpu = 0;
  int failures = 0;
  for (auto _ : state) {
    double server0 = server.cpuSeconds();
    const double child0 = childSeconds();
    auto t0 = Clock::now();
    failures += !curl();
    const double curlSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    curlCpu += childSeconds() - child0;
    double server1 = server.cpuSeconds();
    serverForCurl += (server1 - server0) / curlSeconds;
    QFile::remove(curlOut);
    const double http0 = threadSeconds(httpThread), store0 = threadSeconds(storeThread);
    server0 = server.cpuSeconds();
    t0 = Clock::now();
    failures += !managed();
    const double managerSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    server1 = server.cpuSeconds();
    serverForManager += (server1 - server0) / managerSeconds;
    httpCpu += threadSeconds(httpThread) - http0;
    storeCpu += threadSeconds(storeThread) - store0;
    // Outside the time, as curl's file is: dropping 200 MiB just written takes tens of ms.
    QFile::remove(destination);
    baseline += curlSeconds;
    measured += managerSeconds;
  }
  platform::removeTrustedCertificateAuthorities();
  const double n = double(state.iterations());
  state.counters["MiB"] = double(kBigLength >> 20);
  state.counters["curl_s"] = baseline / n;
  state.counters["manager_s"] = measured / n;
  state.counters["failures"] = failures;
  state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
  state.counters["curl_cpu_s"] = curlCpu / n;
  state.counters["http_thread_cpu_s"] = httpCpu / n;
  state.counters["store_thread_cpu_s"] = storeCpu / n;
  state.counters["server_load_curl"] = serverForCurl / n;
  state.counters["server_load_manager"] = serverForManager / n;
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

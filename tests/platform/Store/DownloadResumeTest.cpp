// A transfer whose process is killed mid-body (SIGKILL of a child process running the manager on
// the same data folder) resumes in the next manager from where the partial file ends.

#include "DownloadManagerTestSupport.h"

#include "Foundation/NSURLConnection.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>

using namespace lumora::test;

namespace {

constexpr qint64 kJobID = 4242;
constexpr long long kLength = 3 * 1024 * 1024;
constexpr long long kKilledAt = 1536 * 1024 + 17; // not on a save boundary
const char kChildDirectory[] = "LUMORA_DOWNLOAD_CHILD_DIR";
const char kChildPort[] = "LUMORA_DOWNLOAD_CHILD_PORT";

QString destinationPath() {
  return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) +
         QStringLiteral("/C1/Video.mp4");
}

} // namespace

// The child's side: only when the parent test starts this binary with the environment set. It
// starts the job and transfers until it is killed.
class DownloadManagerChild : public DownloadManagerTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) GTEST_SKIP() << "runs only as the child of a resume test";
    LumoraTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kChildDirectory));
    platform::setNetworkStatus(1);
    platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), quint16(qEnvironmentVariableIntValue(kChildPort)));
    platform::addTrustedCertificateAuthority(FixtureServer::certificateAuthority());
  }
  void TearDown() override {}
};

TEST_F(DownloadManagerChild, TransfersUntilKilled) {
  auto manager = makeManager();
  manager->addDownloads({documentJob(mediaFixtureURL(QStringLiteral("video.mp4")), destinationPath(), kJobID)});
  runUntil([] { return false; }, 0); // the parent kills this process long before
}

// Same ETag: the next launch asks for the rest with Range + If-Range and the file ends byte for
// byte the server's. Changed file (new ETag and bytes): the server answers 200 to the If-Range,
// the partial file is dropped and the transfer starts from zero.
TEST_F(DownloadManagerTest, AKilledTransferResumesByRangeAndIfRangeOrRestartsWhenTheFileChanged) {
  struct Case {
    const char *name;
    bool changed;
  } cases[] = {{"same file", false}, {"changed file", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MediaFixtureFile original = generatedFile(kLength);
    original.holdAt = kKilledAt;
    media->setFile(QStringLiteral("video.mp4"), original);
    server->clearRequests();

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildDirectory), dataDir());
    environment.insert(QString::fromLatin1(kChildPort), QString::number(server->port()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=DownloadManagerChild.TransfersUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    const QString partial = partialPath(kJobID);
    ASSERT_TRUE(runUntil([&] { return QFileInfo(partial).size() == kKilledAt; }, 0));
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    MediaFixtureFile now = generatedFile(kLength);
    if (c.changed) {
      now.generatedLength = -1;
      now.content = generatedBody(1000, kLength);
      now.etag = "\"v2\"";
    }
    media->setFile(QStringLiteral("video.mp4"), now);
    server->releaseHeldBodies();
    server->clearRequests();

    auto manager = makeManager();
    auto downloads = manager->downloads();
    ASSERT_EQ(downloads.size(), 1u);
    const auto job = downloads[0];
    EXPECT_EQ(job->persistentIdentifier(), kJobID);
    ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));
    EXPECT_TRUE(readFile(destinationPath()) == now.bytes()) << "the delivered file differs from the server's";

    const auto requests = server->requestsTo(QString::fromLatin1(FixtureHost::kMedia));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=" + QByteArray::number(kKilledAt) + "-");
    EXPECT_EQ(requests[0].header("If-Range"), "\"v1\"");
    manager->finishDownloads({job});
    runUntil([&] { return manager->downloads().empty(); }, 0);
    manager.reset();
    QFile::remove(destinationPath());
  }
}

// A partial file that already holds the whole file (stopped after its last byte, before the end
// was recorded) gets 416 for its range; the job fetches the file again instead of failing.
TEST_F(DownloadManagerTest, ARangePastTheEndFetchesTheFileAgain) {
  MediaFixtureFile file = generatedFile(256 * 1024);
  file.holdAt = 1000;
  media->setFile(QStringLiteral("whole.mp4"), file);
  auto manager = makeManager();
  add(*manager, {documentJob(mediaFixtureURL(QStringLiteral("whole.mp4")), destinationPath(), kJobID)});
  ASSERT_TRUE(runUntil([&] { return QFileInfo(partialPath(kJobID)).size() == 1000; }, 0));
  manager.reset();
  {
    QFile partial(partialPath(kJobID));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(partial.write(generatedBody(0, 256 * 1024)), 256 * 1024);
  }
  media->setFile(QStringLiteral("whole.mp4"), generatedFile(256 * 1024));
  server->releaseHeldBodies();
  server->clearRequests();

  auto next = makeManager();
  ASSERT_EQ(next->downloads().size(), 1u);
  ASSERT_TRUE(waitForPhase(next->downloads()[0], KSDownloadPhaseFinished));
  EXPECT_TRUE(readFile(destinationPath()) == generatedBody(0, 256 * 1024));
  const auto requests = server->requestsTo(QString::fromLatin1(FixtureHost::kMedia));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=262144-");
  EXPECT_TRUE(requests[1].header("Range").isEmpty());
}

// A stop between the transfer's end and the recorded delivery loses nothing: the next manager
// delivers the complete partial file, or takes the file already in place, without fetching again.
TEST_F(DownloadManagerTest, ADeliveryCutShortIsCompletedAtLaunch) {
  struct Case {
    const char *name;
    bool moved; // the file had reached its destination
  } cases[] = {{"file still in the partial folder", false}, {"file already at its destination", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MediaFixtureFile file = generatedFile(64 * 1024);
    file.holdAt = 100;
    media->setFile(QStringLiteral("cut.mp4"), file);
    auto manager = makeManager();
    add(*manager, {documentJob(mediaFixtureURL(QStringLiteral("cut.mp4")), destinationPath(), kJobID)});
    ASSERT_TRUE(runUntil([&] { return QFileInfo(partialPath(kJobID)).size() == 100; }, 0));
    manager.reset();
    server->releaseHeldBodies();
    // What a stop right after the last byte leaves: the whole file, its transfer recorded as done.
    const QString place = c.moved ? destinationPath() : partialPath(kJobID);
    QFile::remove(partialPath(kJobID));
    QDir().mkpath(QFileInfo(place).absolutePath());
    QFile out(place);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(generatedBody(0, 64 * 1024)), 64 * 1024);
    out.close();
    sqlite3 *db = nullptr;
    ASSERT_EQ(
        sqlite3_open(QFile::encodeName(downloadsDirectory() + QStringLiteral("/com.zelvar.lumora.sqlitedb")), &db),
        SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE jobs SET stage = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    server->clearRequests();

    auto next = makeManager();
    ASSERT_EQ(next->downloads().size(), 1u);
    const auto job = next->downloads()[0];
    ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));
    EXPECT_TRUE(readFile(destinationPath()) == generatedBody(0, 64 * 1024));
    EXPECT_TRUE(server->requestsTo(QString::fromLatin1(FixtureHost::kMedia)).empty());
    EXPECT_FALSE(QFileInfo::exists(partialPath(kJobID)));
    next->finishDownloads({job});
    ASSERT_TRUE(runUntil([&] { return next->downloads().empty(); }, 0));
    QFile::remove(destinationPath());
  }
}

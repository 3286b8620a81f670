// An upload killed mid-body (SIGKILL of a child process of this binary, sending a file to this
// process's upload host) leaves its source file as it was, nothing on the server, and nothing on
// the client that a relaunch would take up again: uploads are never resumed or retried.

#include "ChildTestRun.h"
#include "FixtureServer.h"
#include "LumoraTest.h"
#include "UploadFixtureRoutes.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"
#include "Teacher/LMRUploadManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>

using namespace lumora::test;

namespace {

const char kChildPort[] = "LUMORA_UPLOAD_KILL_CHILD_PORT";
const char kChildDirectory[] = "LUMORA_UPLOAD_KILL_CHILD_DIRECTORY";
const char kChildSource[] = "LUMORA_UPLOAD_KILL_CHILD_SOURCE";
const char kChildURL[] = "LUMORA_UPLOAD_KILL_CHILD_URL"; // none: the relaunch, which queues nothing

constexpr qint64 kSourceLength = 48LL << 20;

// A file's bytes as the part's body, read where the stream stands.
class LMRUploadKillTest_FileStream final : public EDUploadStream {
public:
  explicit LMRUploadKillTest_FileStream(const QString &path)
      : EDUploadStream(QFileInfo(path).fileName(), QStringLiteral("application/octet-stream"),
                       std::uint64_t(QFileInfo(path).size())),
        m_file(path) {
    m_file.open(QIODevice::ReadOnly);
  }

protected:
  NSInteger readBody(char *buffer, NSUInteger maxLength, NSErrorPtr *) override {
    if (!m_file.seek(qint64(currentPartOffset()))) return -1;
    return NSInteger(m_file.read(buffer, qint64(maxLength)));
  }

private:
  QFile m_file;
};

QByteArray LMRUploadKillTest_hash(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex();
}

QStringList LMRUploadKillTest_files(const QString &folder) {
  QStringList files;
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files.append(QDir(folder).relativeFilePath(it.next()));
  return files;
}

} // namespace

// The child's side: on its own data folder, through the parent's server, uploads the source and
// kills itself once a MiB of it has gone; relaunched, it starts the upload manager as a launch does.
class LMRUploadKillChild : public LumoraTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) GTEST_SKIP() << "runs only as the child of another test";
    LumoraTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kChildDirectory));
    platform::setURLLoadingProxy(QStringLiteral("127.0.0.1"), quint16(qEnvironmentVariableIntValue(kChildPort)));
    platform::addTrustedCertificateAuthority(FixtureServer::certificateAuthority());
  }
  void TearDown() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) return;
    platform::setURLLoadingProxy(QString(), 0);
    platform::removeTrustedCertificateAuthorities();
    LumoraTest::TearDown();
  }
};

TEST_F(LMRUploadKillChild, UploadsUntilKilled) {
  const auto manager = LMRUploadManager::sharedInstance();
  if (qEnvironmentVariableIsEmpty(kChildURL)) {
    // Nothing was kept of the killed upload, so nothing goes out again.
    EXPECT_TRUE(manager->allQueuedUploadsEver().isEmpty());
    EXPECT_EQ(manager->connectionQueue()->operationCount(), 0u);
    waitForOtherThreads();
    return;
  }
  auto job = std::make_shared<LMRUploadMaterialRequest>(
      std::make_shared<LMRUploadKillTest_FileStream>(qEnvironmentVariable(kChildSource)), false);
  job->setSignedUploadURL(NSURL::URLWithString(qEnvironmentVariable(kChildURL)));
  const auto task = manager->addUploadMaterialTask(job);
  ASSERT_TRUE(runUntil([&] { return task->totalBytesSent() > (1 << 20) || task->hasCalledBack(); }, 0));
  ASSERT_FALSE(task->hasCalledBack());
  std::raise(SIGKILL);
}

class LMRUploadKillTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    server = std::make_unique<FixtureServer>();
    uploads = std::make_shared<UploadFixture>();
    addUploadRoutes(*server, uploads);
  }
  void TearDown() override {
    server.reset();
    LumoraTest::TearDown();
  }
  bool runChild(const QString &url) {
    return runChildTest(QStringLiteral("LMRUploadKillChild.UploadsUntilKilled"),
                        {{kChildPort, QString::number(server->port())},
                         {kChildDirectory, childFolder},
                         {kChildSource, source},
                         {kChildURL, url}});
  }

  std::unique_ptr<FixtureServer> server;
  std::shared_ptr<UploadFixture> uploads;
  QString childFolder, source;
};

TEST_F(LMRUploadKillTest, AnUploadKilledMidBodyLeavesNothingAndIsNotTakenUpAgain) {
  childFolder = QDir(dataDir()).filePath(QStringLiteral("child"));
  ASSERT_TRUE(QDir().mkpath(childFolder));
  source = QDir(dataDir()).filePath(QStringLiteral("lecture.mov"));
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, '\0');
    for (qint64 at = 0; at < kSourceLength; at += block.size()) {
      for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((at + i) * 131 % 251);
      ASSERT_EQ(file.write(block), block.size());
    }
  }
  const QByteArray sourceHash = LMRUploadKillTest_hash(source);
  const QString token = uploads->issueToken(5150, QString());
  const QString url = QStringLiteral("https://%1/u/%2").arg(QLatin1String(FixtureHost::kUploads), token);

  ASSERT_TRUE(runChild(url)) << "the child was not killed";
  EXPECT_EQ(LMRUploadKillTest_hash(source), sourceHash);
  EXPECT_EQ(QFileInfo(source).size(), kSourceLength);
  EXPECT_EQ(LMRUploadKillTest_files(childFolder), QStringList());

  ASSERT_FALSE(runChild(QString()));
  // The cut body was dropped whole: no record, no material, the signed URL still unspent.
  EXPECT_TRUE(server->requestsTo(QLatin1String(FixtureHost::kUploads)).empty());
  EXPECT_TRUE(uploads->uploads().empty());
  EXPECT_TRUE(uploads->materials().isEmpty());
  EXPECT_EQ(uploads->liveTokenCount(), 1);
  EXPECT_EQ(LMRUploadKillTest_hash(source), sourceHash);
}

#include "DownloadManagerTestSupport.h"
#include "QtWarningRecorder.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSDataCompression.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/Applications/ApplicationRegistry.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Services/MediaLibrary/MPMediaQuery.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>

using namespace lumora::test;

namespace {

QString documents(const QString &name) {
  return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0) + QLatin1Char('/') +
         name;
}

QString caches(const QString &name) {
  return NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0) + QLatin1Char('/') +
         name;
}

} // namespace

// A document lands byte for byte at its destination, parents made, in phase Finished; a second
// job for a destination that is taken gets the next free name instead of replacing the file.
TEST_F(DownloadManagerTest, ADocumentIsDeliveredToItsDestinationAndNeverReplacesAFile) {
  media->setFile(QStringLiteral("lecture.pdf"), generatedFile(300 * 1024));
  auto manager = makeManager();
  const QString destination = documents(QStringLiteral("C1/Notes/Lecture.pdf"));
  auto first = documentJob(mediaFixtureURL(QStringLiteral("lecture.pdf")), destination);
  auto second = documentJob(mediaFixtureURL(QStringLiteral("lecture.pdf")), destination);
  add(*manager, {first});
  ASSERT_TRUE(waitForPhase(first, KSDownloadPhaseFinished));
  add(*manager, {second});
  ASSERT_TRUE(waitForPhase(second, KSDownloadPhaseFinished));

  EXPECT_EQ(readFile(destination), generatedBody(0, 300 * 1024));
  const QString renamed = documents(QStringLiteral("C1/Notes/Lecture-1.pdf"));
  EXPECT_EQ(destinationOf(second), NSURL::fileURLWithPath(renamed).absoluteString());
  EXPECT_EQ(readFile(renamed), generatedBody(0, 300 * 1024));
  EXPECT_EQ(first->bytesDownloaded(), 300 * 1024);
  EXPECT_EQ(first->bytesTotal(), 300 * 1024);
  EXPECT_DOUBLE_EQ(first->percentComplete(), 1.0);
  EXPECT_TRUE(QDir(partialDirectory()).entryList(QDir::Files).isEmpty());
}

// Destinations are confined under Documents and Caches; everything else fails the job and leaves
// no file behind.
TEST_F(DownloadManagerTest, DestinationsOutsideDocumentsAndCachesAreRefused) {
  media->setFile(QStringLiteral("a.pdf"), MediaFixtureFile{"document bytes"});
  const QString outside = QDir(dataDir()).filePath(QStringLiteral("Library/Preferences/evil.plist"));
  QDir().mkpath(documents(QString()));
  ASSERT_TRUE(QFile::link(QDir(dataDir()).filePath(QStringLiteral("Library")), documents(QStringLiteral("link"))));
  struct Case {
    const char *name;
    QString destination;
    bool delivered;
  } cases[] = {
      {"under Documents", NSURL::fileURLWithPath(documents(QStringLiteral("C1/a.pdf"))).absoluteString(), true},
      {"under Caches", NSURL::fileURLWithPath(caches(QStringLiteral("x/a.pdf"))).absoluteString(), true},
      {"elsewhere in the data folder", NSURL::fileURLWithPath(outside).absoluteString(), false},
      {"climbing out of Documents", QStringLiteral("file://") + documents(QStringLiteral("C1/../../Library/b.pdf")),
       false},
      {"through a link out of Documents",
       NSURL::fileURLWithPath(documents(QStringLiteral("link/Preferences/c.pdf"))).absoluteString(), false},
      {"not a file URL", QStringLiteral("https://cdn1.lumora-cdn.test/a.pdf"), false},
      {"none", QString(), false},
  };
  auto manager = makeManager();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto job = documentJob(mediaFixtureURL(QStringLiteral("a.pdf")), {});
    if (!c.destination.isEmpty())
      job->assetsForType(KSDownloadAssetTypeMedia)[0]->setValueForProperty(c.destination,
                                                                           KSDownloadAssetPropertyDestinationURL);
    add(*manager, {job});
    ASSERT_TRUE(waitForPhase(job, c.delivered ? KSDownloadPhaseFinished : KSDownloadPhaseFailed));
    if (!c.delivered) {
      EXPECT_TRUE(job->failureError());
      EXPECT_TRUE(QDir(partialDirectory()).entryList(QDir::Files).isEmpty());
    }
  }
  EXPECT_FALSE(QFileInfo::exists(outside));
  EXPECT_FALSE(QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("Library/b.pdf"))));
  EXPECT_FALSE(QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("Library/Preferences/c.pdf"))));
}

// An error page is never kept: a 404 moves on to the next media asset at once, and when the last
// asset fails the job fails with its status and no file. Stopping the error pages' transfers
// makes Qt report nothing twice.
TEST_F(DownloadManagerTest, ErrorPagesAreNeverDelivered) {
  QtWarningRecorder recorder;
  media->setFile(QStringLiteral("good.pdf"), MediaFixtureFile{"the real document"});
  struct Case {
    const char *name;
    std::vector<QString> assets;
    int failedStatus; // 0: delivered
  } cases[] = {
      {"404 then a good asset", {errorPageFixtureURL(404), mediaFixtureURL(QStringLiteral("good.pdf"))}, 0},
      {"only error pages", {errorPageFixtureURL(500), mediaFixtureURL(QStringLiteral("missing.pdf"))}, 404},
  };
  server->setFault(QString::fromLatin1(FixtureHost::kMedia), "GET", QStringLiteral("/errors/500"),
                   FixtureFault::withStatus(404, "<html>gone</html>"));
  auto manager = makeManager();
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString destination = documents(QStringLiteral("E/%1.pdf").arg(++n));
    auto job = jobWithAssets(c.assets, destination);
    add(*manager, {job});
    ASSERT_TRUE(waitForPhase(job, c.failedStatus ? KSDownloadPhaseFailed : KSDownloadPhaseFinished));
    if (c.failedStatus == 0) {
      EXPECT_EQ(readFile(destination), QByteArray("the real document"));
    } else {
      EXPECT_FALSE(QFileInfo::exists(destination));
      ASSERT_TRUE(job->failureError());
      EXPECT_EQ(job->failureError()->userInfo().value(KSErrorHTTPStatusCodeKey).toInt(), c.failedStatus);
    }
    EXPECT_TRUE(QDir(partialDirectory()).entryList(QDir::Files).isEmpty());
  }
  EXPECT_EQ(recorder.warnings(), QStringList());
}

// A transfer asks for the file as it is stored; an answer that is not the file (an encoded body,
// whole or cut short, or a web page in place of a document) fails the job and leaves no file.
TEST_F(DownloadManagerTest, AnswersThatAreNotTheFileAreNeverFinished) {
  const QByteArray content = generatedBody(0, 256 * 1024);
  const QByteArray gzipped = NSDataCompression::gzip(content).value_or(QByteArray());
  ASSERT_FALSE(gzipped.isEmpty());
  HTTPScriptedResponse cut = HTTPScriptedResponse::text(200, gzipped.left(gzipped.size() / 2), "application/pdf");
  cut.withHeader("Content-Encoding", "gzip").closeDelimited = true;
  struct Case {
    const char *name;
    HTTPScriptedResponse answer;
    const char *destination;
    bool delivered;
  } cases[] = {
      {"gzip cut short", cut, "a.pdf", false},
      {"gzip whole", HTTPScriptedResponse::text(200, gzipped, "application/pdf").withHeader("Content-Encoding", "gzip"),
       "b.pdf", false},
      {"a web page by its type", HTTPScriptedResponse::text(200, "Sign in to use the Wi-Fi", "text/html"), "c.pdf",
       false},
      {"a web page by its first bytes",
       HTTPScriptedResponse::text(200, "\n  <!-- portal -->\n<!DOCTYPE HTML><html><body>Sign in</body></html>",
                                  "application/pdf"),
       "d.pdf", false},
      {"a web page that is the material", HTTPScriptedResponse::text(200, "<html>notes</html>", "text/html"), "e.html",
       true},
      {"the document", HTTPScriptedResponse::text(200, "%PDF-1.4 <html>", "application/pdf"), "f.pdf", true},
  };
  auto manager = makeManager();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    const QString path = QStringLiteral("/odd/") + QString::fromLatin1(c.destination);
    server->route(QString::fromLatin1(FixtureHost::kMedia), "GET", path, c.answer);
    const QString destination = documents(QStringLiteral("W/") + QString::fromLatin1(c.destination));
    auto job = documentJob(QStringLiteral("https://cdn1.lumora-cdn.test") + path, destination);
    add(*manager, {job});
    ASSERT_TRUE(waitForPhase(job, c.delivered ? KSDownloadPhaseFinished : KSDownloadPhaseFailed));
    EXPECT_EQ(QFileInfo::exists(destination), c.delivered);
    if (c.delivered) {
      EXPECT_EQ(readFile(destination), c.answer.body);
    }
    EXPECT_TRUE(QDir(partialDirectory()).entryList(QDir::Files).isEmpty());
    const auto requests = server->requestsTo(QString::fromLatin1(FixtureHost::kMedia));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
  }
}

// A 500 is retried 5, 20 and 60 s after each failure on the one clock, then the next media asset
// is tried; its error page never becomes content.
TEST_F(DownloadManagerTest, TransientFailuresAreRetriedAtFiveTwentySixtySecondsThenTheNextAsset) {
  media->setFile(QStringLiteral("good.pdf"), MediaFixtureFile{"the real document"});
  const QString cdn = QString::fromLatin1(FixtureHost::kMedia);
  server->route(cdn, "GET", QStringLiteral("/flaky/*"), MediaFixture::errorPage(500));
  const auto flakyRequests = [&] {
    int count = 0;
    for (const auto &r : server->requestsTo(cdn))
      if (r.path.startsWith(QStringLiteral("/flaky/"))) ++count;
    return count;
  };
  auto manager = makeManager();
  const QString destination = documents(QStringLiteral("R/a.pdf"));
  auto job = jobWithAssets(
      {QStringLiteral("https://cdn1.lumora-cdn.test/flaky/a.pdf"), mediaFixtureURL(QStringLiteral("good.pdf"))},
      destination);
  add(*manager, {job});
  ASSERT_TRUE(runUntil([&] { return flakyRequests() == 1 && server->pendingCount() == 0; }, 0));
  qint64 retries = 0;
  for (const double delay : {5.0, 20.0, 60.0}) {
    SCOPED_TRACE(delay);
    const int before = flakyRequests();
    // The clock moves only once the manager has taken the failure in and set its retry: the
    // delay runs from then.
    ASSERT_TRUE(runUntil([&] { return manager->counters().retriesScheduled == retries + 1; }, 0));
    ++retries;
    advance(delay - 0.5);
    settle();
    EXPECT_EQ(flakyRequests(), before) << "retried early";
    advance(0.5);
    ASSERT_TRUE(runUntil([&] { return flakyRequests() == before + 1 && server->pendingCount() == 0; }, 0));
  }
  settle();
  ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));
  EXPECT_EQ(flakyRequests(), 4);
  EXPECT_EQ(readFile(destination), QByteArray("the real document"));
}

// The store identity goes with each hop only inside the credential scope: the upload address on
// the teacher pod gets it, the content host it redirects to does not.
TEST_F(DownloadManagerTest, IdentityFollowsTheCredentialScopeAtEveryRedirectHop) {
  media->setFile(QStringLiteral("upload.pdf"), MediaFixtureFile{"uploaded"});
  media->setUpload(QStringLiteral("t1"), mediaFixtureURL(QStringLiteral("upload.pdf")));
  auto manager = makeManager();
  const QString destination = documents(QStringLiteral("C1/upload.pdf"));
  auto job = documentJob(uploadFixtureURL(QStringLiteral("t1")), destination);
  add(*manager, {job});
  ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));
  EXPECT_EQ(readFile(destination), QByteArray("uploaded"));
  const auto pod = server->requestsTo(QString::fromLatin1(FixtureHost::kTeacherPod));
  const auto cdn = server->requestsTo(QString::fromLatin1(FixtureHost::kMedia));
  ASSERT_EQ(pod.size(), 1u);
  ASSERT_EQ(cdn.size(), 1u);
  EXPECT_EQ(pod[0].header("X-Store-DSID"), "4242");
  EXPECT_TRUE(cdn[0].header("X-Store-DSID").isEmpty());
  EXPECT_TRUE(cdn[0].header("X-Store-Token").isEmpty());
}

namespace {

// Removes itself (and so the manager's hold on it) inside its first call.
class LeavingObserver : public KSDownloadManagerObserver {
public:
  void downloadManagerDownloadStatesDidChange(KSDownloadManager &manager, const std::vector<KSDownloadPtr> &) override {
    ++calls;
    manager.removeObserver(this);
  }
  std::atomic<int> calls = 0;
};

} // namespace

// Observers are called from a snapshot: one that leaves inside its call does not cost the others
// theirs, and hears nothing more.
TEST_F(DownloadManagerTest, AnObserverLeavingInsideItsCallDoesNotCostTheOthersTheirs) {
  media->setFile(QStringLiteral("a.pdf"), MediaFixtureFile{"a"});
  media->setFile(QStringLiteral("b.pdf"), MediaFixtureFile{"bb"});
  auto manager = makeManager();
  auto leaving = std::make_shared<LeavingObserver>();
  auto staying = std::make_shared<RecordingDownloadObserver>();
  manager->addObserver(leaving);
  manager->addObserver(staying);
  const auto stayingSaw = [&](qint64 bytes) {
    std::lock_guard lock(staying->mutex);
    return std::find(staying->bytesSeen.begin(), staying->bytesSeen.end(), bytes) != staying->bytesSeen.end();
  };
  for (const auto &[name, bytes] : {std::pair{QStringLiteral("a.pdf"), 1}, std::pair{QStringLiteral("b.pdf"), 2}}) {
    SCOPED_TRACE(name.toStdString());
    auto job = documentJob(mediaFixtureURL(name), documents(QStringLiteral("C1/") + name));
    add(*manager, {job});
    ASSERT_TRUE(waitForPhase(job, KSDownloadPhaseFinished));
    ASSERT_TRUE(runUntil([&, bytes = bytes] { return stayingSaw(bytes); }, 0.1));
  }
  EXPECT_EQ(leaving->calls, 1);
}

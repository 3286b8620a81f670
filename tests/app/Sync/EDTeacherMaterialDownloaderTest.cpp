#include "Sync/EDTeacherMaterialDownloader.h"

#include "../Network/TeacherServerTest.h"

#include "Foundation/NSURLError.h"
#include "Teacher/LMRMaterial.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>

namespace {

using namespace lumora::test;

// Every answer of a download or a stream lookup.
struct Outcome {
  void record(const NSURL &u, const NSErrorPtr &e) {
    std::lock_guard lock(mutex);
    ++calls;
    url = u;
    error = e;
    onMainThread = NSThread::isMainThread();
  }
  int count() const {
    std::lock_guard lock(mutex);
    return calls;
  }

  mutable std::mutex mutex;
  int calls = 0;
  NSURL url;
  NSErrorPtr error;
  bool onMainThread = false;
};

const QString kMaterials = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/materials/");
const QByteArray kBody = "%PDF-1.4 lecture notes";

class EDTeacherMaterialDownloaderTest : public TeacherServerTest {
protected:
  void SetUp() override {
    TeacherServerTest::SetUp();
    startSession();
    teachers->putMaterial(QStringLiteral("m1"), {teacher.store.dsid, kBody});
    downloader = std::make_shared<EDTeacherMaterialDownloader>();
  }

  static LMRMaterialPtr material(const QString &externalId, const QString &contentReference, const QString &downloadUrl,
                                 const QString &name = QStringLiteral("Lecture")) {
    auto m = std::make_shared<LMRMaterial>();
    m->setExternalId(externalId);
    m->setContentReference(contentReference);
    m->setDownloadUrl(downloadUrl);
    m->setName(name);
    return m;
  }
  // The file's address on the pod, under any file name.
  static QString fileURL(const QString &externalId, const QString &fileName = QStringLiteral("content")) {
    return teacherPodFixtureURL(1, QStringLiteral("/materials/%1/%2").arg(externalId, fileName));
  }
  static QString downloads() { return EDTeacherMaterialDownloader::downloadsDirectory(); }
  static QStringList copies() { return QDir(downloads()).entryList(QDir::Files); }
  int materialRequests() const {
    int n = 0;
    for (const auto &r : server->requestsTo(QString::fromLatin1(FixtureHost::kTeacherPod)))
      n += r.path.startsWith(kMaterials);
    return n;
  }

  std::shared_ptr<Outcome> download(const LMRMaterialPtr &m) {
    auto outcome = std::make_shared<Outcome>();
    downloader->downoloadMaterial(m, [outcome](const NSURL &u, const NSErrorPtr &e) { outcome->record(u, e); });
    EXPECT_TRUE(runUntil([&] { return outcome->count() > 0; }, 0));
    waitForOtherThreads();
    EXPECT_EQ(outcome->count(), 1);
    return outcome;
  }
  // Runs until the first answer, then long enough for a followed redirect to reach `host`.
  std::shared_ptr<Outcome> stream(const LMRMaterialPtr &m, const QString &host) {
    auto outcome = std::make_shared<Outcome>();
    downloader->streamAudioVideoMaterial(m, [outcome](const NSURL &u, const NSErrorPtr &e) { outcome->record(u, e); });
    EXPECT_TRUE(runUntil([&] { return outcome->count() > 0; }, 0));
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300 && outcome->count() == 1 && server->requestsTo(host).empty())
      waitForOtherThreads();
    EXPECT_EQ(outcome->count(), 1);
    return outcome;
  }

  EDTeacherMaterialDownloaderPtr downloader;
};

QByteArray contents(const NSURL &url) {
  QFile file(url.path());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(EDTeacherMaterialDownloaderTest, TheCopyIsMadeOnceWithTheSessionAndReusedByLaterDownloaders) {
  const auto m = material(QStringLiteral("m1"), QStringLiteral("notes.pdf"), fileURL(QStringLiteral("m1")));
  const auto first = download(m);
  ASSERT_FALSE(first->error);
  EXPECT_FALSE(first->onMainThread);
  EXPECT_EQ(first->url.path(), downloads() + QStringLiteral("/m1.pdf"));
  EXPECT_EQ(contents(first->url), kBody);
  EXPECT_EQ(materialRequests(), 1);
  EXPECT_TRUE(downloader->tmpFilePath().isEmpty());

  // A new downloader answers at once from the copy.
  auto again = std::make_shared<EDTeacherMaterialDownloader>();
  int calls = 0;
  NSURL reused;
  again->downoloadMaterial(m, [&](const NSURL &u, const NSErrorPtr &e) {
    ++calls;
    reused = u;
    EXPECT_FALSE(e);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reused.path(), first->url.path());
  NSURL found;
  again->checkIfMaterialIsInCache(m, [&](const NSURL &u) { found = u; });
  EXPECT_EQ(found.path(), first->url.path());
  EXPECT_EQ(materialRequests(), 1);
}

TEST_F(EDTeacherMaterialDownloaderTest, TheCopysExtensionComesFromTheAnswerOrTheContentReference) {
  struct Case {
    const char *id;
    const char *contentReference; // null: a very long one
    const char *fileName;         // last component of the download address
    const char *copy;
    bool reused; // the cache check finds the copy afterwards
  } cases[] = {
      {"tgz", "lecture.tar.gz", "content", "tgz.tar.gz", true},
      {"answer", "notes.pdf", "slides.key", "answer.key", false},
      {"plain", "notes", "content", "plain", true},
      {"dotted", "notes.", "content", "dotted", true},
      {"folder", "v2.1/notes.pdf", "content", "folder", true},
      {"long", nullptr, "content", "long", true}, // an extension too long for a file name
  };
  const QString longReference = QStringLiteral("a.") + QString(250, QLatin1Char('x'));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    const QString id = QString::fromLatin1(c.id);
    teachers->putMaterial(id, {teacher.store.dsid, kBody});
    const QString reference = c.contentReference ? QString::fromLatin1(c.contentReference) : longReference;
    const auto m = material(id, reference, fileURL(id, QString::fromLatin1(c.fileName)));
    const auto outcome = download(m);
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->url.lastPathComponent(), QString::fromLatin1(c.copy));
    NSURL found;
    downloader->checkIfMaterialIsInCache(m, [&](const NSURL &u) { found = u; });
    EXPECT_EQ(!found.isNil(), c.reused);
  }
  for (const auto &name : copies())
    EXPECT_FALSE(name.contains(QStringLiteral("null"))) << name.toStdString();

  const struct {
    const char *text, *extension;
  } parts[] = {{"a.tar.gz", "tar.gz"}, {"a.pdf", "pdf"}, {".profile", "profile"},
               {"a", nullptr},         {"a.", nullptr},  {"", nullptr}};
  for (const auto &p : parts)
    EXPECT_EQ(EDTeacherMaterialDownloader::pathMultiExtensionWithString(QString::fromLatin1(p.text)),
              p.extension ? QString::fromLatin1(p.extension) : QString())
        << p.text;
}

TEST_F(EDTeacherMaterialDownloaderTest, ErrorAnswersFailTheDownloadAndLeaveNoCopy) {
  teachers->putMaterial(QStringLiteral("theirs"), {teacher.store.dsid + 1, kBody});
  const QString pod = QString::fromLatin1(FixtureHost::kTeacherPod);
  struct Case {
    const char *name;
    const char *id;
    std::optional<FixtureFault> fault;
    NSInteger code;
  } cases[] = {
      {"404 page", "m1", teacherFault(TeacherErrorScenario::NotFound), 404},
      {"500 page", "m1", teacherFault(TeacherErrorScenario::ServerError), 500},
      {"unknown material", "gone", std::nullopt, 404},
      {"another teacher's", "theirs", std::nullopt, 403},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.fault) server->setFault(pod, "GET", kMaterials + "*", *c.fault);
    const QString id = QString::fromLatin1(c.id);
    const auto outcome = download(material(id, QStringLiteral("notes.pdf"), fileURL(id)));
    EXPECT_TRUE(outcome->url.isNil());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), QStringLiteral("com.zelvar.lumora"));
    EXPECT_EQ(outcome->error->code(), c.code);
    EXPECT_TRUE(copies().isEmpty());
  }

  // Once the server answers, the material comes down after all.
  server->clearFaults();
  const auto outcome = download(material(QStringLiteral("m1"), QStringLiteral("notes.pdf"), fileURL("m1")));
  EXPECT_FALSE(outcome->error);
  EXPECT_EQ(contents(outcome->url), kBody);
}

TEST_F(EDTeacherMaterialDownloaderTest, ARedirectedDownloadIsNamedByItsTargetAndTheCookiesStayHome) {
  const QString media = QString::fromLatin1(FixtureHost::kMedia);
  server->route(media, "GET", "/files/lecture.mp4", HTTPScriptedResponse::text(200, "video bytes", "video/mp4"));
  server->route(
      QString::fromLatin1(FixtureHost::kTeacherPod), "GET", kMaterials + "v1/content",
      HTTPScriptedResponse::text(302, "").withHeader("Location", "https://cdn1.lumora-cdn.test/files/lecture.mp4"));
  const auto outcome = download(material(QStringLiteral("v1"), QStringLiteral("lecture"), fileURL("v1")));
  ASSERT_FALSE(outcome->error);
  EXPECT_EQ(outcome->url.lastPathComponent(), QStringLiteral("v1.mp4"));
  EXPECT_EQ(contents(outcome->url), "video bytes");
  const auto toMedia = server->requestsTo(media);
  ASSERT_EQ(toMedia.size(), 1u);
  EXPECT_TRUE(toMedia[0].cookie("qxauth").isEmpty());
  EXPECT_TRUE(toMedia[0].cookie("X-Dsid").isEmpty());
}

// The session's login goes to the teacher service's own https hosts only, checked at every hop.
TEST_F(EDTeacherMaterialDownloaderTest, TheSessionsLoginGoesOnlyToTheTeacherServiceOverHTTPS) {
  const QString files = QString::fromLatin1(FixtureHost::kFiles), pod = QString::fromLatin1(FixtureHost::kTeacherPod);
  server->route(files, "GET", "/notes.pdf", HTTPScriptedResponse::text(200, kBody, "application/pdf"));
  server->route(files, "GET", "/to-pod",
                HTTPScriptedResponse::text(302, "").withHeader("Location", fileURL("m1").toUtf8()));
  server->route(pod, "GET", "/plain/notes.pdf", HTTPScriptedResponse::text(200, kBody, "application/pdf"));
  struct Case {
    const char *id;
    QString url;
    QStringList loggedIn; // per request reached, in order: the host, with "+" when the login came
  } cases[] = {
      {"foreign", "https://files.other.test/notes.pdf", {files}},
      {"plain", "http://pod1.lumora.test/plain/notes.pdf", {pod}},
      {"into", "https://files.other.test/to-pod", {files, pod + '+'}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    server->clearRequests();
    const auto outcome = download(material(QString::fromLatin1(c.id), QStringLiteral("notes.pdf"), c.url));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(contents(outcome->url), kBody);
    QStringList seen;
    for (const auto &r : server->requests())
      seen.append(r.host + (r.cookie("qxauth").isEmpty() && r.cookie("X-Dsid").isEmpty() ? "" : "+"));
    EXPECT_EQ(seen, c.loggedIn);
  }
}

TEST_F(EDTeacherMaterialDownloaderTest, NamesFromTheServerStayInsideTheDownloadsFolder) {
  for (const char *id : {"", "..", "../escape", "a/b", "."}) {
    SCOPED_TRACE(id);
    const auto m = material(QString::fromLatin1(id), QStringLiteral("notes.pdf"), fileURL("m1"));
    int calls = 0;
    NSErrorPtr error;
    downloader->downoloadMaterial(m, [&](const NSURL &u, const NSErrorPtr &e) {
      ++calls;
      error = e;
      EXPECT_TRUE(u.isNil());
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(error);
    NSURL found;
    downloader->checkIfMaterialIsInCache(m, [&](const NSURL &u) { found = u; });
    EXPECT_TRUE(found.isNil());
  }
  EXPECT_EQ(materialRequests(), 0);

  // The temporary name comes from the material's name: one that climbs out is never removed.
  const QString outside = QDir(downloads()).absoluteFilePath(QStringLiteral("../victim.tmp"));
  QFile planted(outside);
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  planted.close();
  const auto outcome =
      download(material(QStringLiteral("m1"), QStringLiteral("notes.pdf"), fileURL("m1"), QStringLiteral("../victim")));
  EXPECT_FALSE(outcome->error);
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_EQ(copies(), QStringList{QStringLiteral("m1.pdf")});
}

TEST_F(EDTeacherMaterialDownloaderTest, ACancelledDownloadReportsTheCancelAndLeavesNoCopy) {
  HTTPScriptedResponse slow = HTTPScriptedResponse::text(200, "");
  slow.generatedLength = 4096;
  slow.holdBodyAt = 100;
  server->route(QString::fromLatin1(FixtureHost::kTeacherPod), "GET", kMaterials + "big/content", slow);
  auto outcome = std::make_shared<Outcome>();
  downloader->downoloadMaterial(material(QStringLiteral("big"), QStringLiteral("big.bin"), fileURL("big")),
                                [outcome](const NSURL &u, const NSErrorPtr &e) { outcome->record(u, e); });
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() > 0; }, 0));
  downloader->cancelDownload();
  ASSERT_TRUE(runUntil([&] { return outcome->count() > 0; }, 0));
  EXPECT_TRUE(outcome->url.isNil());
  ASSERT_TRUE(outcome->error);
  EXPECT_EQ(outcome->error->code(), NSURLErrorCancelled);
  EXPECT_TRUE(copies().isEmpty());
}

TEST_F(EDTeacherMaterialDownloaderTest, AServerThatIsNotTrustedFailsTheDownload) {
  platform::removeTrustedCertificateAuthorities();
  const auto outcome = download(material(QStringLiteral("m1"), QStringLiteral("notes.pdf"), fileURL("m1")));
  EXPECT_TRUE(outcome->url.isNil());
  EXPECT_TRUE(outcome->error);
  EXPECT_TRUE(copies().isEmpty());
}

TEST_F(EDTeacherMaterialDownloaderTest, AStreamLookupAnswersOnceAndLoadsNoBody) {
  const QString media = QString::fromLatin1(FixtureHost::kMedia);
  server->route(
      media, "GET", "/streams/hop1.m3u8",
      HTTPScriptedResponse::text(302, "").withHeader("Location", "https://cdn1.lumora-cdn.test/streams/hop2.m3u8"));
  server->route(media, "GET", "/streams/hop2.m3u8", HTTPScriptedResponse::text(200, "#EXTM3U", "audio/mpegurl"));
  teachers->putMaterial(QStringLiteral("a1"), {teacher.store.dsid, kBody, "audio/mp4",
                                               QStringLiteral("https://cdn1.lumora-cdn.test/streams/hop1.m3u8")});
  teachers->putMaterial(QStringLiteral("a2"), {teacher.store.dsid, kBody});
  const QString pod = QString::fromLatin1(FixtureHost::kTeacherPod);
  const auto streamURL = [](const char *id) {
    return teacherPodFixtureURL(1, QStringLiteral("/streams/%1").arg(QLatin1String(id)));
  };
  struct Case {
    const char *name;
    QString downloadUrl;
    bool drop;
    QString url;    // reported, or empty for an error
    NSInteger code; // of the error
  } cases[] = {
      {"redirects twice", streamURL("a1"), false, QStringLiteral("https://cdn1.lumora-cdn.test/streams/hop1.m3u8"), 0},
      {"no stream", streamURL("a2"), false, {}, 404},
      {"answers without a redirect", fileURL("a2"), false, {}, -1},
      {"connection lost", streamURL("a1"), true, {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    server->clearRequests();
    if (c.drop)
      server->setFault(pod, "GET", QLatin1String(TeacherFixturePath::kBase) + "/streams/*", FixtureFault::drop());
    const auto outcome = stream(material(QStringLiteral("a1"), QStringLiteral("a.m4a"), c.downloadUrl), media);
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_EQ(outcome->url.absoluteString(), c.url);
    EXPECT_EQ(bool(outcome->error), c.url.isEmpty());
    if (outcome->error && c.code) {
      EXPECT_EQ(outcome->error->code(), c.code);
    }
    EXPECT_TRUE(server->requestsTo(media).empty());
  }
}

} // namespace

// Uploads through the manager against the fixture's teacher pod and upload host over TLS: one
// outcome per task, the queue's three places, the notifications, and what reaches the upload host.

#include "TeacherCourseTest.h"

#include "UploadFixtureRoutes.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURLError.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRUploadManager.h"

#include <cstring>

using namespace lumora::test;

namespace {

class LMRUploadManagerTest_Stream final : public EDUploadStream {
public:
  LMRUploadManagerTest_Stream(const QString &name, QByteArray bytes)
      : EDUploadStream(name, QStringLiteral("application/octet-stream"), std::uint64_t(bytes.size())),
        m_bytes(std::move(bytes)) {}

protected:
  NSInteger readBody(char *buffer, NSUInteger maxLength, NSErrorPtr *) override {
    const qsizetype at = qsizetype(currentPartOffset());
    const qsizetype n = std::min<qsizetype>(m_bytes.size() - at, qsizetype(maxLength));
    std::memcpy(buffer, m_bytes.constData() + at, size_t(n));
    return n;
  }

private:
  QByteArray m_bytes;
};

struct LMRUploadManagerTest_Delegate final : LMRUploadManagerDelegate {
  void didUploadMaterial(const LMRMaterialPtr &m, const LMRUploadMaterialRequestPtr &) override {
    ++uploaded;
    material = m;
  }
  void didErrorWhileUploadingMaterial(const NSErrorPtr &e, const LMRUploadMaterialRequestPtr &) override {
    ++failed;
    error = e;
  }
  int uploaded = 0, failed = 0;
  LMRMaterialPtr material;
  NSErrorPtr error;
};

} // namespace

class LMRUploadManagerTest : public TeacherCourseTest {
protected:
  void SetUp() override {
    TeacherCourseTest::SetUp();
    uploads = std::make_shared<UploadFixture>();
    addUploadRoutes(*server, uploads, teachers);
    manager = std::make_shared<LMRUploadManager>();
    delegate = std::make_shared<LMRUploadManagerTest_Delegate>();
    manager->setDelegate(delegate);
    for (const QString &name : {kLMRDidAddMaterialNotification, kLMRMaterialUpdateDidErrorNotification})
      observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
          name, {}, NSNotificationDelivery{}, [this, name](const NSNotification &) { posted.append(name); }));
  }
  void TearDown() override {
    manager->resetUploadManager();
    for (const auto &o : observers)
      NSNotificationCenter::defaultCenter()->removeObserver(o);
    TeacherCourseTest::TearDown();
  }
  // A streamed job for the course C1.
  LMRUploadMaterialRequestPtr streamedJob(const QString &name = QStringLiteral("notes \"v2\".pdf")) {
    auto job = std::make_shared<LMRUploadMaterialRequest>(
        std::make_shared<LMRUploadManagerTest_Stream>(name, QByteArray(70000, 'x')), true);
    job->setServiceUrl(course->serviceUrl());
    return job;
  }
  int outcomes() const { return delegate->uploaded + delegate->failed; }
  // Runs until `n` outcomes came, then a little longer to see another.
  void waitForOutcomes(int n) {
    EXPECT_TRUE(runUntil([&] { return outcomes() >= n; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(outcomes(), n);
  }

  std::shared_ptr<UploadFixture> uploads;
  std::shared_ptr<LMRUploadManager> manager;
  std::shared_ptr<LMRUploadManagerTest_Delegate> delegate;
  std::vector<NSNotificationObserverToken> observers;
  QStringList posted;
};

// A streamed course upload: provisioned for the course, sent whole without the session's cookies,
// answered as the material, told once and announced once.
TEST_F(LMRUploadManagerTest, AStreamedUploadBecomesOneMaterialAndIsAnnouncedOnce) {
  const auto task = manager->addUploadMaterialTask(streamedJob());
  waitForOutcomes(1);
  ASSERT_EQ(delegate->uploaded, 1) << (delegate->error ? delegate->error->localizedDescription().toStdString() : "");
  EXPECT_EQ(delegate->material->name(), QStringLiteral("notes \"v2\".pdf"));
  EXPECT_EQ(posted, QStringList{kLMRDidAddMaterialNotification});
  EXPECT_TRUE(task->hasCalledBack());
  EXPECT_FLOAT_EQ(task->percentComplete(), 100.0f);
  const auto received = uploads->uploads();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].courseId, "C1");
  EXPECT_TRUE(received[0].cookies.isEmpty());
  EXPECT_TRUE(received[0].authorization.isEmpty());
  EXPECT_EQ(manager->allQueuedUploadsEver().size(), 1);
}

// Handed over by another application: the form still hears of it, nothing is announced.
TEST_F(LMRUploadManagerTest, AnOpenInUploadIsNeverAnnounced) {
  auto job = streamedJob();
  job->setIsOpenInRequest(true);
  manager->addUploadMaterialTask(job);
  waitForOutcomes(1);
  EXPECT_EQ(delegate->uploaded, 1);
  EXPECT_TRUE(posted.isEmpty());
}

// Three run at once; the fourth is not even provisioned until one of them has called back.
TEST_F(LMRUploadManagerTest, AFourthUploadWaitsForAPlace) {
  server->setFault(QLatin1String(FixtureHost::kUploads), "POST", QStringLiteral("/u/*"), FixtureFault::delay(30));
  for (int i = 0; i < 4; ++i)
    manager->addUploadMaterialTask(streamedJob(QStringLiteral("f%1.pdf").arg(i)));
  const auto provisioned = [&] {
    int n = 0;
    for (const auto &r : podRequests())
      n += r.path.endsWith(QLatin1String("/uploads"));
    return n;
  };
  EXPECT_TRUE(runUntil([&] { return server->pendingCount() == 3; }, 0));
  processEvents();
  EXPECT_EQ(provisioned(), 3);
  EXPECT_EQ(outcomes(), 0);
  server->clearFaults();
  advance(31);
  waitForOutcomes(4);
  EXPECT_EQ(delegate->uploaded, 4);
  EXPECT_EQ(provisioned(), 4);
}

// Each failure ends its task with one report, announces nothing and leaves no material.
TEST_F(LMRUploadManagerTest, EveryFailureEndsTheTaskOnce) {
  const QString pod = QLatin1String(FixtureHost::kTeacherPod);
  const QString host = QLatin1String(FixtureHost::kUploads);
  struct Case {
    const char *name;
    std::function<void(FixtureServer &, LMRUploadMaterialRequest &)> arrange;
    NSInteger code; // 0: any
    QString description;
  } cases[] = {
      {"500", [&](FixtureServer &s, LMRUploadMaterialRequest &) { s.setFault(host, "POST", "/u/*", FixtureFault::withStatus(500)); }, 500, {}},
      {"a list answer",
       [&](FixtureServer &s, LMRUploadMaterialRequest &) {
         s.route(host, "POST", "/u/*", HTTPScriptedResponse::text(200, R"([{"externalId":"M1"}])", "application/json"));
       },
       200, QStringLiteral("Unable to add new material.")},
      {"out of upload space",
       [&](FixtureServer &s, LMRUploadMaterialRequest &) {
         s.setFault(pod, "POST", podPath(QStringLiteral("/courses/C1/uploads")), FixtureFault::withStatus(403, "OUT_OF_UPLOAD_SPACE"));
       },
       403, {}},
      {"a certificate for another host",
       [&](FixtureServer &, LMRUploadMaterialRequest &job) {
         job.setServiceUrl(QString());
         job.setIsCourseMaterial(false);
         job.setSignedUploadURL(NSURL::URLWithString(QStringLiteral("https://control.fixture.test/u/x")));
       },
       0, {}},
      {"a drop", [&](FixtureServer &s, LMRUploadMaterialRequest &) { s.setFault(host, "POST", "/u/*", FixtureFault::drop()); }, 0, {}},
  };
  int seen = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto job = streamedJob();
    c.arrange(*server, *job);
    const auto task = manager->addUploadMaterialTask(job);
    waitForOutcomes(++seen);
    EXPECT_EQ(delegate->failed, seen);
    ASSERT_TRUE(delegate->error);
    if (c.code) {
      EXPECT_EQ(delegate->error->code(), c.code);
    }
    if (!c.description.isEmpty()) {
      EXPECT_EQ(delegate->error->localizedDescription(), c.description);
    }
    EXPECT_TRUE(task->hasCalledBack());
    server->clearFaults();
    addUploadRoutes(*server, uploads, teachers);
  }
  EXPECT_EQ(delegate->uploaded, 0);
  EXPECT_TRUE(posted.isEmpty());
  EXPECT_TRUE(uploads->materials().isEmpty());
}

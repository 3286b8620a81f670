#pragma once
// The upload screens' tests share: the import screens' scenario with the upload routes, each
// uploaded file kept by the server as a library material (and a course material when sent to a
// course, logged for the students), the network up, and the shared upload manager emptied.

#include "ImportScreensTest.h"
#include "UploadFixtureRoutes.h"

#include "Teacher/LMRUploadManager.h"

#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIApplicationIdleTimer.h"

namespace lumora::test {

class UploadScreensTest : public ImportScreensTest {
protected:
  void SetUp() override {
    ImportScreensTest::SetUp();
    platform::setNetworkStatus(2);
    uploads->setMaterialSink([this, scenario = &server->scenario()](const QVariantMap &material, std::uint64_t teacher,
                                                                    const QString &course) {
      putUploadedTeacherMaterial(*scenario, *teachers, *materials, teacher, course, material);
    });
    addUploadRoutes(*server, uploads, teachers);
    LMRUploadManager::sharedInstance()->resetUploadManager();
  }
  void TearDown() override {
    // Every queued upload has told its outcome before the scenario goes.
    runUntil([] { return LMRUploadManager::sharedInstance()->connectionQueue()->operationCount() == 0; }, 0.1);
    LMRUploadManager::sharedInstance()->resetUploadManager();
    platform::setNetworkStatus(2);
    UIApplicationIdleTimer::setIdleTimerDisabled(false);
    ImportScreensTest::TearDown();
  }

  static bool idleTimerDisabled() { return UIApplicationIdleTimer::isIdleTimerDisabled(); }
  // The uploads that reached the upload host whole.
  std::vector<UploadFixtureUpload> finishedUploads() const {
    std::vector<UploadFixtureUpload> done;
    for (const auto &u : uploads->uploads())
      if (u.complete) done.push_back(u);
    return done;
  }
  bool loggedForStudents(const QString &course, const QString &name) const {
    if (!server->scenario().hasCourse(course)) return false;
    for (const auto &change : server->scenario().course(course).changeLog()) {
      const auto c = change.toMap();
      if (c.value(QStringLiteral("put")) == "materials" &&
          c.value(QStringLiteral("record")).toMap().value(QStringLiteral("name")) == name)
        return true;
    }
    return false;
  }

  std::shared_ptr<UploadFixture> uploads = std::make_shared<UploadFixture>();
};

} // namespace lumora::test

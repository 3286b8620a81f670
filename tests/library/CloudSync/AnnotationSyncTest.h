#pragma once
// Annotation sync against the fixture's key/value service over TLS: the fixture's student signed
// in and accepted for sync, an annotation store in the data folder, a sync controller on the
// service's URLs.

#include "KeyValueFixture.h"
#include "StoreFixtureTest.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/QVCloudSyncController.h"
#include "Foundation/NSUserDefaults.h"

class AnnotationSyncTest : public lumora::test::StoreTest {
protected:
  static constexpr std::uint64_t kStudent = 4242;

  void SetUp() override {
    StoreTest::SetUp();
    lumora::test::addKeyValueRoutes(*server, kvs);
    const auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(QStringLiteral("4242"), QStringLiteral("QVCloudSync.LastDsid"));
    defaults->setObject(QStringLiteral("student@lumora.test"), QStringLiteral("QVCloudSync.LastDsidText"));
    provider = std::make_shared<AEAnnotationProvider>(false);
    provider->loadCoreData();
    controller = QVCloudSyncController::create();
    controller->setDefaultDomain(lumora::test::kKeyValueDomain);
    controller->setDefaultGetURL(NSURL::URLWithString(QStringLiteral("https://kvs.lumora.test/getall")));
    controller->setDefaultSetURL(NSURL::URLWithString(QStringLiteral("https://kvs.lumora.test/putall")));
  }
  void TearDown() override {
    ASSERT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
    controller.reset();
    StoreTest::TearDown();
  }
  // Until the controller is idle and the threads it woke have answered.
  void settle() {
    EXPECT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
    waitForOtherThreads();
  }
  size_t requestsTo(const char *path) const { return kvs->requestsTo(QLatin1String(path)).size(); }

  std::shared_ptr<lumora::test::KeyValueFixture> kvs = std::make_shared<lumora::test::KeyValueFixture>();
  AEAnnotationProviderPtr provider;
  QVCloudSyncControllerPtr controller;
};

#include "FakeApplicationRegistry.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialApp.h"
#include "Sync/EDMaterialManager.h"

#include <atomic>

using namespace lumora::test;

namespace {

struct AppCase {
  const char *name;
  const char *bundleID;         // nullptr: none
  NSInteger state;              // stored download state
  const char *version;          // stored version; nullptr: none
  const char *installedVersion; // nullptr: not on the device
  NSInteger expectedState;
  const char *expectedVersion; // nullptr: none
};

QString text(const char *value) { return value ? QString::fromUtf8(value) : QString(); }

} // namespace

class EDDownloadedAppsSyncTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.systemVersion = QString::fromLatin1(GetParam());
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    main = EDCourseLibrary::sharedInstance()->libraryMoc();
    course = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(QStringLiteral("C1"));
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification &) { ++saves; }, NSManagedObjectContextDidSaveNotification);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    EDCourseLibrary::setSharedInstance(nullptr);
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }

  std::shared_ptr<EDMaterialApp> app(const AppCase &c) {
    auto m = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialApp>(EDMaterialApp::entityName, main);
    m->setMaterialType(QStringLiteral("app"));
    m->setMaterialID(QString::fromUtf8(c.name));
    m->setCourse(course);
    if (c.bundleID) m->setBundleID(text(c.bundleID));
    m->setDownloadState(c.state);
    if (c.state == EDMaterialDownloaded) m->setAssetLocalURL(QStringLiteral("https://apps.other.test/app"));
    if (c.version) m->setVersion(text(c.version));
    if (c.installedVersion) apps->install(text(c.bundleID), text(c.installedVersion));
    return m;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  void sync() {
    saves = 0;
    manager->refreshDownloadStatesForApps();
    ASSERT_TRUE(runUntil([&] { return manager->checkDownloadedMaterialsQueue()->operationCount() == 0; }));
    processEvents();
  }

  ScopedFake<FakeApplicationRegistry> apps;
  // The manager queues the sync on its queue of device checks.
  std::shared_ptr<EDMaterialManager> manager = std::make_shared<EDMaterialManager>();
  NSManagedObjectContextPtr main;
  std::shared_ptr<EDEnhancedCourse> course;
  std::atomic<int> saves{0};
};

// The device decides an application material's download state and version, on either path to the
// installed state (the workspace from 8.0, the home screen before).
TEST_P(EDDownloadedAppsSyncTest, ApplicationMaterialsFollowTheInstalledApplications) {
  const AppCase cases[] = {
      {"no bundle, downloaded", nullptr, EDMaterialDownloaded, "1.0", nullptr, EDMaterialDownloaded, "1.0"},
      {"no bundle, not downloaded", nullptr, EDMaterialNotDownloaded, nullptr, nullptr, EDMaterialNotDownloaded,
       nullptr},
      {"removed from the device", "test.gone", EDMaterialDownloaded, "1.0", nullptr, EDMaterialNotDownloaded, nullptr},
      {"updated on the device", "test.newer", EDMaterialDownloaded, "1.0", "1.1", EDMaterialDownloaded, "1.1"},
      {"installed outside the client", "test.found", EDMaterialNotDownloaded, nullptr, "3.0", EDMaterialDownloaded,
       "3.0"},
      {"installed while downloading", "test.busy", EDMaterialDownloading, "2.0", "2.0", EDMaterialDownloaded, "2.0"},
      {"never installed", "test.never", EDMaterialNotDownloaded, nullptr, nullptr, EDMaterialNotDownloaded, nullptr},
      {"in step", "test.same", EDMaterialDownloaded, "2.0", "2.0", EDMaterialDownloaded, "2.0"},
  };
  std::vector<std::shared_ptr<EDMaterialApp>> materials;
  for (const auto &c : cases)
    materials.push_back(app(c));
  save();
  sync();
  EXPECT_EQ(saves, 1) << "one save of the private context";

  main->reset();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(c.name);
    NSErrorPtr error;
    const auto m =
        std::dynamic_pointer_cast<EDMaterialApp>(main->existingObjectWithID(materials[i]->objectID(), &error));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->downloadState(), c.expectedState);
    EXPECT_EQ(m->version(), text(c.expectedVersion));
    EXPECT_EQ(m->version().isNull(), c.expectedVersion == nullptr);
    if (c.state == EDMaterialDownloaded && c.expectedState == EDMaterialNotDownloaded) {
      EXPECT_TRUE(m->assetLocalURL().isEmpty()) << "a removed application keeps no local reference";
    }
  }
}

// Materials already in step with the device are not written: the run saves nothing.
TEST_P(EDDownloadedAppsSyncTest, MaterialsInStepAreNotWritten) {
  app({"in step", "test.same", EDMaterialDownloaded, "2.0", "2.0", EDMaterialDownloaded, "2.0"});
  app({"never installed", "test.never", EDMaterialNotDownloaded, nullptr, nullptr, EDMaterialNotDownloaded, nullptr});
  app({"no bundle", nullptr, EDMaterialDownloaded, "1.0", nullptr, EDMaterialDownloaded, "1.0"});
  save();
  sync();
  EXPECT_EQ(saves, 0);
}

INSTANTIATE_TEST_SUITE_P(OSVersions, EDDownloadedAppsSyncTest, ::testing::Values("8.4", "7.1"),
                         [](const auto &info) { return info.param[0] == '8' ? "Workspace" : "HomeScreen"; });

#pragma once
// The library scenario's student for the screens a course opens into: the landed library syncs
// the courses (and, asked, the two feed collections) over TLS, the real root and study screen show
// them, and every shared instance and sync queue is put back after the test.

#include "../../CloudSync/CloudSyncCallRecorder.h"
#include "../LaunchedScreens.h"
#include "../Library/LibraryShelfOrder.h"
#include "CourseDirectoryFixture.h"
#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Network/EDStoreAccountController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDEnrollStatesSync.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <memory>

namespace lumora::test {

class NotebookScenarioTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::resetTouches();
    NSUserDefaults::resetStandardUserDefaults();
    // The welcome page has been seen.
    NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
    QString error;
    ASSERT_TRUE(server->loadScenario(fixturesDirectory() + QStringLiteral("/scenarios/library"), &error))
        << error.toStdString();
    addCourseDirectoryRoutes(*server);
    addScenarioContentRoutes(*server);
    EDRootViewController::setSharedInstance(nullptr);
  }
  void TearDown() override {
    while (const auto alert = topAlert()) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (window) window->setRootViewController(nullptr);
    window.reset();
    cloud.reset();
    EDRootViewController::setSharedInstance(nullptr);
    EDMaterialManager::setSharedInstance(nullptr);
    EDMaterialReporter::setSharedInstance(nullptr);
    if (const auto shared = EDCourseLibrary::sharedInstance()) {
      shared->syncQueue()->setSuspended(false);
      shared->setCourseSyncingSuspended(false);
      // Every queue the library's syncs run on: none may run past the test.
      for (const auto &queue : {shared->syncQueue(), shared->serverCoursesSyncQueue(),
                                shared->serverCourseListSyncQueue(), shared->enhancedFeedParseQueue()})
        drainQueue(*queue);
    }
    library.reset();
    EDCourseCoverCache::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    platform::resetTouches();
    StoreTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }

  void useScenarioDevice(const char *device) {
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
  }

  struct Sync {
    // c11 is asked for, then refused by its teacher.
    bool refusedCourse = false;
    // The two feed collections, subscribed on another device.
    bool feeds = false;
  };
  // The student's courses (the course list, then each course's sync), covers cached. The covers
  // are composed at the size of the device in use, so the device is chosen first.
  void syncTheLibrary(const char *device, Sync what) {
    useScenarioDevice(device);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    EDCourseCoverCache::startUp(dataDir());
    const auto students = server->scenario().students();
    if (what.refusedCourse) students->listCourse({"c11", "Marine Biology", fixtureCourseURL("c11"), "QUEUED"});
    library->syncServerCourseList();
    ASSERT_TRUE(runUntil([&] { return library->serverCoursesSyncQueue()->operationCount() == 0; }, 0));
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    if (what.refusedCourse) {
      students->setEnrollState("c11", "BLOCKED");
      library->syncQueue()->addOperation(std::make_shared<EDEnrollStatesSync>());
      ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    }
    if (what.feeds) {
      // The feed sync fills the collections in.
      for (const char *feed : {"/physics-lectures.xml", "/poetry-hour.xml"}) {
        auto collection = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(
            EDLegacyCourse::entityName, library->libraryMoc());
        collection->setFeedURL(scenarioFeedURL(QString::fromLatin1(feed)));
        collection->setSubscribed(true);
        collection->setHidden(0);
      }
      NSErrorPtr error;
      ASSERT_TRUE(library->libraryMoc()->save(&error));
      library->syncWithLegacyCourseFeedsIgnoreLastUpdateTime();
      ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    }
    ASSERT_TRUE(fixShelfOrder(library->libraryMoc()));
    // c1's art and cover held, in memory or, once written, in the file, as pictures expect.
    ASSERT_TRUE(
        runUntil([] { return EDCourseCoverCache::sharedInstance()->hasCachedCovers(QStringLiteral("c1")); }, 0));
    processEvents();
  }

  // A course the sync stored, by its identifier; null when there is none.
  std::shared_ptr<EDEnhancedCourse> course(const QString &id) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), id));
    NSErrorPtr error;
    const auto found = library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
    return found.empty() ? nullptr : found.front();
  }

  // The application's shared root in a key window of the device's screen.
  EDRootViewControllerPtr showRoot(const char *device) {
    useScenarioDevice(device);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    const auto root = EDRootViewController::sharedInstance();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    return root;
  }

  QImage picture() { return screenPicture(*window); }

  static std::shared_ptr<UIAlertView> topAlert() {
    return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  }

  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
  std::shared_ptr<EDCourseLibrary> library;
  UIWindowPtr window;
  // Set by the tests that record the cloud sync's transactions.
  std::unique_ptr<CloudSyncCallRecorder> cloud;
};

} // namespace lumora::test

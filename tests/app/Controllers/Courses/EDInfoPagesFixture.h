#pragma once
// The library scenario's student, synced by the landed library over TLS, for the info page and
// settings tests: the courses' pages, topics, owners and pictures as the sync stored them.

#include "../LaunchedScreens.h"
#include "CourseDirectoryFixture.h"
#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureTest.h"
#include "StudentFixtureRoutes.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDWebPage.h"
#include "Network/EDStoreAccountController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDWebViewCache.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSSortDescriptor.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/_UIAlertWindow.h"

namespace lumora::test {

class InfoPagesTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    QString error;
    ASSERT_TRUE(server->loadScenario(fixturesDirectory() + QStringLiteral("/scenarios/library"), &error))
        << error.toStdString();
    addCourseDirectoryRoutes(*server);
    addScenarioContentRoutes(*server);
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (library) {
      for (const auto &queue : {library->syncQueue(), library->serverCoursesSyncQueue()})
        drainQueue(*queue);
      library->setCourseSyncingSuspended(false);
      runUntil([] { return EDWebViewCache::pendingRefreshCount() == 0; }, 0);
    }
    library.reset();
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    StoreTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }

  void useInfoDevice(const QString &name) {
    useDevice(name);
    QV::testing::resetDeviceAnswers();
  }

  // The student's courses through the course list, then each course's sync; the pictures of the
  // pages copied into the courses' caches.
  void syncTheLibrary() {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    cache = EDCourseCoverCache::startUp(dataDir());
    library->syncServerCourseList();
    ASSERT_TRUE(runUntil([&] { return library->serverCoursesSyncQueue()->operationCount() == 0; }, 0));
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    ASSERT_TRUE(runUntil([] { return EDWebViewCache::pendingRefreshCount() == 0; }, 0));
    // c1's art and cover held, in memory or, once written, in the file, as pictures expect.
    ASSERT_TRUE(runUntil([&] { return cache->hasCachedCovers(QStringLiteral("c1")); }, 0));
    processEvents();
  }

  NSManagedObjectContextPtr moc() const { return library->libraryMoc(); }

  std::shared_ptr<EDEnhancedCourse> course(const QString &courseID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
    NSErrorPtr error;
    const auto found = moc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
    return found.empty() ? nullptr : found.front();
  }

  // The page list's order: "order", then the oldest first.
  QStringList pageIDs(const QString &courseID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDWebPage::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == %@"), courseID));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("order"), true),
                                 NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("dateCreated"), true)});
    NSErrorPtr error;
    QStringList ids;
    for (const auto &page : moc()->executeFetchRequestOf<EDWebPage>(request, &error))
      ids.append(page->pageID());
    return ids;
  }

  static std::shared_ptr<UIAlertView> topAlert() {
    return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  }

  std::shared_ptr<EDCourseLibrary> library;
  EDCourseCoverCachePtr cache;
  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
};

} // namespace lumora::test

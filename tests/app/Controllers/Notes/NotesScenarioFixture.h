#pragma once
// The notes scenario's student: the course list and c1's sync over TLS, the e-book reader's book
// list and sidecar merged from the device's books folder, and another device's course and
// audio/video notes fetched from the key/value service (with the thumbnails of the video notes,
// one of them no picture), all through the landed library, engine and cloud sync; then the
// notebook's Notes tab as the student opens it on a phone or a tablet.

#include "../../CloudSync/CloudSyncAppTest.h"
#include "../LaunchedScreens.h"
#include "CourseDirectoryFixture.h"
#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StudentFixtureRoutes.h"

#include "AssetsEngine/AEAnnotationSidecar.h"
#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"
#include "Controllers/Notebook/EDEnhancedNotebookViewController_Phone.h"
#include "Controllers/Notes/EDNotesBrowseViewController.h"
#include "Controllers/Notes/EDNotesDetailListViewController.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"
#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Device/QVDevice.h"
#include "Model/EDMaterialBook.h"
#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSDataCompression.h"
#include "Services/Books/BooksLibrary.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFile>

#include <tuple>

namespace lumora::test {

class NotesScenarioTest : public CloudSyncWaitingTest {
protected:
  void SetUp() override {
    CloudSyncWaitingTest::SetUp();
    platform::resetTouches();
    NSUserDefaults::resetStandardUserDefaults();
    const auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
    defaults->setObject(QStringLiteral("4242"), QStringLiteral("QVCloudSync.LastDsid"));
    defaults->setObject(QStringLiteral("student@lumora.test"), QStringLiteral("QVCloudSync.LastDsidText"));
    addKeyValueRoutes(*server, kvs);
    QString error;
    ASSERT_TRUE(server->loadScenario(scenarioFolder(), &error)) << error.toStdString();
    addCourseDirectoryRoutes(*server);
    addScenarioContentRoutes(*server);
    EDRootViewController::setSharedInstance(nullptr);
    provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    navigation.reset();
    if (manager) {
      EXPECT_TRUE(runUntil([&] { return controllerIdle(); }, 0));
    }
    if (library) {
      library->setCourseSyncingSuspended(false);
      for (const auto &queue : {library->syncQueue(), library->serverCoursesSyncQueue()})
        drainQueue(*queue);
    }
    drainSerialQueue(QVUbiquitousDataProvider::ubiquityQueue());
    waitForOtherThreads();
    EXPECT_TRUE(runUntil([] { return platform::activeBackgroundTaskCount() == 0; }, 0));
    EDCloudSyncManager::setSharedInstance(nullptr);
    manager.reset();
    EDRootViewController::setSharedInstance(nullptr);
    // A tapped Get Book made the shared downloader over this test's data folder.
    EDMaterialDownloader::setSharedInstance(nullptr);
    EDMaterialManager::setSharedInstance(nullptr);
    EDMaterialReporter::setSharedInstance(nullptr);
    library.reset();
    EDCourseCoverCache::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreAccountController::setSharedInstance(nullptr);
    provider.reset();
    AEAnnotationProvider::resetSharedInstanceForTesting();
    NSUserDefaults::resetStandardUserDefaults();
    platform::resetTouches();
    CloudSyncWaitingTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }

  static QString scenarioFolder() { return fixturesDirectory() + QStringLiteral("/scenarios/notes"); }
  static QString deviceFile(const QString &name) {
    return scenarioFolder() + QStringLiteral("/device/Books/") + name;
  }

  void useScenarioDevice(const char *device) {
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
  }

  // Everything the student's device receives, in the order the application meets it: the
  // courses, the reader's book list (Coral Atlas listed, then removed from the reader), the
  // reader's sidecar, then the course's values from the cloud.
  void fillTheStores(const char *device) {
    useScenarioDevice(device);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    EDCourseCoverCache::startUp(dataDir());
    library->syncServerCourseList();
    ASSERT_TRUE(runUntil([&] { return library->serverCoursesSyncQueue()->operationCount() == 0; }, 0));
    library->setCourseSyncingSuspended(false);
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));

    const QDir books(platform::booksDirectory());
    ASSERT_TRUE(books.mkpath(QStringLiteral(".")));
    for (const char *name : {"the-tides.epub", "coral-atlas.epub"})
      ASSERT_TRUE(QFile::copy(deviceFile(QLatin1String(name)), books.filePath(QLatin1String(name))));
    ASSERT_TRUE(QFile::copy(deviceFile(QStringLiteral("Books-before.plist")), books.filePath(QStringLiteral("Books.plist"))));
    ASSERT_NO_FATAL_FAILURE(syncTheBooksLibrary());
    ASSERT_TRUE(QFile::remove(books.filePath(QStringLiteral("Books.plist"))));
    ASSERT_TRUE(QFile::remove(books.filePath(QStringLiteral("coral-atlas.epub"))));
    ASSERT_TRUE(QFile::copy(deviceFile(QStringLiteral("Books.plist")), books.filePath(QStringLiteral("Books.plist"))));
    ASSERT_NO_FATAL_FAILURE(syncTheBooksLibrary());

    ASSERT_TRUE(QFile::copy(deviceFile(QStringLiteral("com.zelvar.paginet-sync.plist")), platform::readerSidecarPath()));
    auto merged = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(QVUbiquitousDataProvider::ubiquityQueue(), [merged, p = provider] {
      AEAnnotationSidecarConsumer::makeConsumer(QFileInfo(platform::readerSidecarPath()).fileName())
          ->mergeIntoAnnotationProvider(p, [merged] { *merged = true; });
    });
    ASSERT_TRUE(runUntil([&] { return merged->load(); }, 0));

    // The activation reads the bag, which holds the service's addresses.
    const auto bag = EDStoreBagController::sharedInstance();
    bag->loadAllValuesToCache();
    ASSERT_TRUE(runUntil([&] { return !bag->cachedURLForKey(QStringLiteral("kvs-getall")).isNil(); }, 0));
    manager = EDCloudSyncManager::create();
    manager->setDatabase(library->libraryDb());
    manager->setAnnotationProvider(provider);
    manager->setProcessorHelper(helper);
    manager->installCourseLibraryServices(*library);
    EDCloudSyncManager::setSharedInstance(manager);
    ASSERT_TRUE(runUntil([&] { return controllerIdle(); }, 0));
    manager->getForCourseID(QStringLiteral("c1"));
    ASSERT_TRUE(runUntil([&] { return controllerIdle(); }, 0));
    drainSerialQueue(QVUbiquitousDataProvider::ubiquityQueue());
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    processEvents();
    ASSERT_TRUE(c1()) << "c1 synced";
    // The other device uploaded its video notes' thumbnails: one picture, one value that is none
    // (put once the service has seeded itself from the scenario, which drops what came before).
    for (const auto &[uuid, start, file] : {std::tuple{"pool-1", 12.5, "pool-1.png"}, {"pool-2", 61.0, "pool-2.txt"}}) {
      QFile thumb(scenarioFolder() + QStringLiteral("/thumbs/") + QLatin1String(file));
      ASSERT_TRUE(thumb.open(QIODevice::ReadOnly)) << file;
      kvs->put(defaultStoreFixtureAccount().dsid, kAEAnnotationThumbnailDomain,
               AEAnnotation::attachmentKeyForUuid(QLatin1String(uuid), start),
               NSDataCompression::deflateRaw(thumb.readAll()).value_or(QByteArray()));
    }
  }
  void syncTheBooksLibrary() {
    library->syncWithBooksLibrary();
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  }

  std::shared_ptr<EDEnhancedCourse> c1() {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), QStringLiteral("c1")));
    NSErrorPtr error;
    const auto found = library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
    return found.empty() ? nullptr : found.front();
  }
  std::shared_ptr<EDMaterial> materialNamed(const QString &title) {
    const auto course = c1();
    if (course)
      for (const auto &m : course->materials())
        if (m && m->title() == title) return m;
    return nullptr;
  }

  // The notebook of c1 on its Notes tab, as the study screen pushes it.
  void showNotesTab(const char *device, bool landscape = false) {
    useScenarioDevice(device);
    const bool phone = QVDeviceIsPhoneIdiom();
    const auto notebook = EDNotebookViewController::make(
        phone ? EDNotebookViewController::Kind::EnhancedPhone : EDNotebookViewController::Kind::Enhanced, c1());
    ASSERT_TRUE(notebook);
    notebook->setTabIndex(2);
    if (underTheRoot) {
      // The application's root, which pushes what it presents (the player) over the notebook.
      const auto root = EDRootViewController::sharedInstance();
      root->setViewControllers({std::make_shared<UIViewController>()});
      navigation = root;
    } else {
      navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    }
    navigation->setNavigationBarHidden(true);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    if (landscape) window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
    advance(1);
    navigation->pushViewControllerAnimated(notebook, false);
    window->layoutIfNeeded();
    settle();
    if (phone) {
      const auto tabs = std::dynamic_pointer_cast<EDEnhancedNotebookViewController_Phone>(notebook);
      ASSERT_TRUE(tabs);
      notesStack = std::dynamic_pointer_cast<UINavigationController>(tabs->tabBarController()->selectedViewController());
      ASSERT_TRUE(notesStack);
      browse = std::dynamic_pointer_cast<EDNotesBrowseViewController>(notesStack->viewControllers().front());
    } else {
      const auto tabs = std::dynamic_pointer_cast<EDEnhancedNotebookViewController>(notebook);
      ASSERT_TRUE(tabs);
      page = std::dynamic_pointer_cast<EDNotesPageViewController>(tabs->pageControllerForTabIndex(2));
      ASSERT_TRUE(page);
      browse = page->notesBrowseViewController();
    }
    ASSERT_TRUE(browse);
    notes = browse->notesDetailViewController();
    ASSERT_TRUE(notes);
    ASSERT_NO_FATAL_FAILURE(waitForTheCovers());
  }
  // Each book's cover fetched from the media host and in the materials' image cache.
  void waitForTheCovers() {
    const auto materials = EDMaterialManager::sharedInstance();
    ASSERT_TRUE(materials);
    ASSERT_TRUE(runUntil([&] {
      for (const char *title : {"The Tides", "Salt Marshes", "Coral Atlas"}) {
        const auto book = materialNamed(QLatin1String(title));
        if (!book || !materials->imageCache()->imageForKey(EDMaterialManager::imageKeyForMaterialObjectID(book->objectID())))
          return false;
      }
      return materials->outstandingImageFetchRequests().isEmpty();
    }, 0));
    settle();
  }
  void settle() {
    advance(1);
    processEvents();
    window->layoutIfNeeded();
  }
  // A tap in the middle of the row, as a finger gives it.
  void tapRow(const UITableViewPtr &table, NSInteger row) {
    window->layoutIfNeeded();
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(row, 0),
                                                          UITableViewScrollPositionNone, false);
    window->layoutIfNeeded();
    const auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    ASSERT_TRUE(cell);
    const CGRect r = cell->convertRectToView(cell->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    settle();
  }
  const EDNotesDetailListViewControllerPtr &list() { return notes->notesTableViewController(); }
  // The listed notes' identifiers, in order.
  QStringList listed() {
    QStringList uuids;
    const NSUInteger n = list()->numberOfRows();
    for (NSUInteger r = 0; r < n; ++r)
      uuids << list()->noteAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), 0))->annotationUuid();
    return uuids;
  }
  QImage picture() { return screenPicture(*window); }

  bool controllerIdle() { return cloudSyncControllerIdle(manager->cloudSyncController()); }

  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
  // showNotesTab pushes the notebook onto the application's root instead of a bare stack.
  bool underTheRoot = false;
  std::shared_ptr<KeyValueFixture> kvs = std::make_shared<KeyValueFixture>();
  std::shared_ptr<CloudSyncAppTest_Helper> helper = std::make_shared<CloudSyncAppTest_Helper>();
  std::shared_ptr<EDCourseLibrary> library;
  AEAnnotationProviderPtr provider;
  std::shared_ptr<EDCloudSyncManager> manager;
  UINavigationControllerPtr navigation, notesStack;
  UIWindowPtr window;
  std::shared_ptr<EDNotesPageViewController> page;
  EDNotesBrowseViewControllerPtr browse;
  EDNotesDetailViewControllerPtr notes;
};

} // namespace lumora::test

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Controllers/LaunchedScreens.h"
#include "../../Controllers/Player/PlayerEngineScope.h"
#include "../../Library/CourseLibraryFixture.h"
#include "FakeApplicationRegistry.h"
#include "FakeRestrictions.h"
#include "FixtureServer.h"
#include "ServiceRegistryScope.h"
#include "StoreFixtureRoutes.h"
#include "StorePageFixtureRoutes.h"
#include "TestImages.h"

#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Controllers/Courses/EDMaterialCellData.h"
#include "Controllers/Courses/EDMaterialsPageViewController.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Courses/EDQuickLookItem.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Device/QVDevice.h"
#include "Controllers/Player/EDAECommunicator.h"
#include "Controllers/Store/EDStoreController.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialLink.h"
#include "Network/EDStoreBagController.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Services/Restrictions/RestrictionsService.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"
#include "ViewControllers/QVSplitPopViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

namespace {

class TestBag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override { return values.value(key); }
  QVariantMap values;
};

class RootFacadeTest : public CourseLibraryTest {
protected:
  void SetUp() override {
    CourseLibraryTest::SetUp();
    EDRootViewController::setSharedInstance(nullptr);
    // Past the first run: no welcome page over the root.
    NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
    // Audio and video open in the player screens on a fake media backend.
    player = std::make_unique<ScopedPlayerEngine>();
    registerPlayerPlugin();
    platform::setDesktopURLOpener([this](const NSURL &url) {
      openedOutside << url.absoluteString();
      return true;
    });
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(0, false);
      advance(1);
    }
    if (window) window->setRootViewController(nullptr);
    window.reset();
    EDRootViewController::setSharedInstance(nullptr);
    server.reset();
    player.reset();
    KUClientController::setSharedController(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    // The shared services the screens made go with the test, not at the process's end.
    EDMaterialManager::setSharedInstance(nullptr);
    EDMaterialReporter::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    platform::resetURLOpenHandlers();
    CourseLibraryTest::TearDown();
  }
  EDRootViewControllerPtr showRoot(const char *device) {
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    const auto root = EDRootViewController::sharedInstance();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    return root;
  }
  template <class T> std::shared_ptr<T> addMaterial(const QString &type, const std::shared_ptr<EDBaseCourse> &course) {
    auto material = NSEntityDescription::insertNewObjectForEntityForName<T>(T::entityName, main);
    material->setMaterialType(type);
    material->setTitle(type);
    material->setCourse(course);
    return material;
  }
  std::shared_ptr<UIAlertView> topAlert() const { return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top()); }

  UIWindowPtr window;
  std::unique_ptr<FixtureServer> server;
  std::unique_ptr<ScopedPlayerEngine> player;
  QStringList openedOutside;
  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
};

} // namespace

// One dispatcher by type: explicit items refused while restricted; everything but audio and video
// marked seen first; marks read as seconds (blank or digit-less marks are no time); the player
// screen gets the times and is pushed; links open outside, applications launch, books need a
// download.
TEST_F(RootFacadeTest, MaterialsOpenByTheirKind) {
  ScopedFake<FakeRestrictions> restrictions;
  ScopedFake<FakeApplicationRegistry> applications;
  applications->install("com.example.tool", "1.0");
  const auto root = showRoot("tablet");
  const auto course = addCourse("c1");
  save();

  struct Case {
    const char *name;
    std::shared_ptr<EDMaterial> material;
    QString start, end;
    bool restricted;
    bool answer;
    NSInteger viewed;
    QVariantMap options;
    QStringList outside;
  };
  auto explicitVideo = addMaterial<EDMaterialAV>("video", course);
  explicitVideo->setIsExplicit(true);
  explicitVideo->setStreamURL("https://cdn1.lumora-cdn.test/media/c1-video.m4v");
  auto audio = addMaterial<EDMaterialAV>("audio", course);
  audio->setStreamURL("https://cdn1.lumora-cdn.test/media/c1-tone.m4a");
  player->fake().addMedia(NSURL::URLWithString(explicitVideo->streamURL()),
                       FakeMediaBackend::video(60, CGSizeMake(640, 360), Qt::darkBlue));
  player->fake().addMedia(NSURL::URLWithString(audio->streamURL()), FakeMediaBackend::audio(60));
  auto document = addMaterial<EDMaterialDocument>("document", course);
  auto link = addMaterial<EDMaterialLink>("link", course);
  link->setLinkURL("https://www.lumora.test/reading#part2");
  auto emptyLink = addMaterial<EDMaterialLink>("link", course);
  auto app = addMaterial<EDMaterialApp>("app", course);
  app->setBundleID("com.example.tool");
  auto book = addMaterial<EDMaterialBook>("book", course);
  save();
  // The player's time options only.
  const auto times = [](const QVariantMap &options) {
    QVariantMap kept;
    for (const char *key : {"restart", "start", "end"})
      if (options.contains(key)) kept.insert(key, options.value(key));
    return kept;
  };
  Case cases[] = {
      {"explicit while restricted", explicitVideo, {}, {}, true, false, 0, {}, {}},
      {"explicit while allowed", explicitVideo, {}, {}, false, true, 0, {}, {}},
      // Audio starts playing at once, which marks it begun.
      {"start mark only", audio, "12.5", {}, false, true, 1, {{"restart", true}, {"start", 12.5}}, {}},
      {"both marks", audio, " 3 ", "40.25", false, true, 1, {{"restart", true}, {"start", 3.0}, {"end", 40.25}}, {}},
      {"a mark without digits", audio, "soon", "9", false, true, 1, {}, {}},
      {"document not downloaded", document, {}, {}, false, false, 2, {}, {}},
      {"link", link, {}, {}, false, true, 2, {}, {"https://www.lumora.test/reading#part2"}},
      {"link without a URL", emptyLink, {}, {}, false, false, 2, {}, {}},
      {"application", app, {}, {}, false, true, 2, {}, {}},
      {"book not downloaded", book, "epubcfi(/6/4)", {}, false, false, 2, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    restrictions->setValue(platform::kRestrictionExplicitContent,
                           c.restricted ? platform::kRestrictionRestricted : platform::kRestrictionAllowed);
    openedOutside.clear();
    // Each case from the material's start: no resume position from the case before.
    if (const auto av = std::dynamic_pointer_cast<EDMaterialAV>(c.material)) av->setBookmarkTime(0);
    const auto before = root->topViewController();
    EXPECT_EQ(root->presentMaterialWithStartMarkWithEndMark(c.material, c.start, c.end), c.answer);
    advance(1);
    EXPECT_EQ(c.material->viewed(), c.viewed);
    EXPECT_EQ(openedOutside, c.outside);
    const bool audioVideo = c.material->materialType() == "audio" || c.material->materialType() == "video";
    if (audioVideo && c.answer) {
      EXPECT_TRUE(root->assetViewControllerOpened());
      EXPECT_TRUE(root->isPlayingMaterial(c.material));
      const auto viewer = std::dynamic_pointer_cast<EDAVViewController>(root->topViewController());
      ASSERT_TRUE(viewer) << "the player screen is pushed";
      EXPECT_EQ(times(viewer->options()), c.options);
      EXPECT_EQ(viewer->asset()->url(), c.material->preferredURL());
      EXPECT_EQ(player->engine->assetURL(), c.material->preferredURL()) << "the engine holds the material";
      root->assetViewControllerRequestClose(viewer);
      advance(1);
      EXPECT_FALSE(root->assetViewControllerOpened());
      EXPECT_TRUE(root->showingLibrary());
    } else {
      EXPECT_EQ(root->topViewController(), before) << "no player screen";
    }
  }
}

// A student walks to a course's audio on the Materials page and taps it: the player screen opens
// over the page with the course's name and its cover for artwork, plays the material, and its
// back button returns to the page.
TEST_F(RootFacadeTest, ACoursesAudioOpensInThePlayerFromTheMaterialsPage) {
  const auto root = showRoot("tablet");
  const auto course = addCourse("c1");
  course->setLongName("Ocean Science");
  course->setSubscribed(true);
  auto audio = addMaterial<EDMaterialAV>("audio", course);
  audio->setTitle("Tides and the Moon");
  audio->setStreamURL("https://cdn1.lumora-cdn.test/media/c1-tides.m4a");
  save();
  player->fake().addMedia(NSURL::URLWithString(audio->streamURL()), FakeMediaBackend::audio(120));
  const auto library = EDLibraryViewController::sharedInstance();
  ASSERT_TRUE(library);
  library->addToImageCache(UIImage::imageWithData(solidPNG(40, 40, Qt::darkCyan)), "c1");

  // In landscape, where the page shows its list of kinds beside the materials.
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  const auto page = EDNotebookPageViewController::make<EDMaterialsPageViewController>(course);
  root->pushViewControllerAnimated(page, false);
  advance(1);
  const auto tap = [&](const UIViewPtr &view) {
    ASSERT_TRUE(view);
    window->layoutIfNeeded();
    const CGRect r = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
  };
  const auto browser = page->materialsBrowser();
  window->layoutIfNeeded();
  NSInteger audioRow = -1;
  for (NSInteger i = 0; i < NSInteger(browser->cellData().size()); ++i)
    if (browser->cellData()[size_t(i)]->title().startsWith("Audio")) audioRow = i;
  ASSERT_GE(audioRow, 0);
  ASSERT_NO_FATAL_FAILURE(tap(browser->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(audioRow, 0))));
  window->layoutIfNeeded();
  ASSERT_NO_FATAL_FAILURE(
      tap(page->materialsDetail()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))));
  advance(1);

  const auto screen = std::dynamic_pointer_cast<EDAVViewController>(root->topViewController());
  ASSERT_TRUE(screen) << "the player screen opened";
  EXPECT_EQ(screen->options().value("title").toString(), QStringLiteral("Tides and the Moon"));
  EXPECT_EQ(screen->options().value("album").toString(), QStringLiteral("Ocean Science"));
  const auto artwork = screen->options().value("artwork").value<UIImagePtr>();
  ASSERT_TRUE(artwork);
  EXPECT_EQ(artwork->uprightImage().pixelColor(5, 5), QColor(Qt::darkCyan)) << "the course's cover";
  EXPECT_EQ(player->engine->assetURL(), NSURL::URLWithString(audio->streamURL()));
  EXPECT_TRUE(root->isPlayingMaterial(audio));
  EXPECT_EQ(player->engine->state(), QVAVPlayer::Playing);

  ASSERT_NO_FATAL_FAILURE(tap(screen->backButton()));
  advance(1);
  EXPECT_EQ(root->topViewController(), page) << "back on the Materials page";
  EXPECT_FALSE(root->assetViewControllerOpened());
}

// A downloaded document opens in the preview as an item of the material's title and its file;
// the preview's dismissal lets the item go.
TEST_F(RootFacadeTest, ADownloadedDocumentOpensInThePreviewAsItsItem) {
  const auto root = showRoot("tablet");
  const auto course = addCourse("c1");
  auto document = addMaterial<EDMaterialDocument>("document", course);
  document->setTitle("Week 1 notes");
  document->setAssetLocalURL("c1/notes.txt");
  document->setDownloadState(EDMaterialDownloaded);
  save();
  const QString path = document->URLForLocalAsset().path();
  ASSERT_TRUE(path.startsWith(dataDir())) << path.toStdString();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Light travels in straight lines.\n");
  file.close();

  EXPECT_TRUE(root->presentMaterial(document));
  advance(1);
  const auto item = std::dynamic_pointer_cast<EDQuickLookItem>(root->curQLItem());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->previewItemTitle(), QStringLiteral("Week 1 notes"));
  EXPECT_EQ(item->previewItemURL().path(), path);
  EXPECT_TRUE(item->description().endsWith(QStringLiteral(" Title: Week 1 notes URL: ") + item->url().description()))
      << item->description().toStdString();
  const auto preview = std::dynamic_pointer_cast<QLPreviewController>(root->presentedViewController());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->currentPreviewItem(), item);
  EXPECT_EQ(preview->currentContentKind(), QLPreviewContentKind::Text);
  root->previewControllerDidDismiss(preview.get());
  EXPECT_FALSE(root->curQLItem());
}

// The store sheet by item identifier, else by the link's parameters; nothing without either.
TEST_F(RootFacadeTest, TheStoreSheetIsByItemThenByLink) {
  // The sheet looks its item up in the fixture's catalogue.
  server = std::make_unique<FixtureServer>();
  server->useForURLLoading();
  addStoreRoutes(*server);
  const auto root = showRoot("phone");
  const auto course = addCourse("c1");
  auto byID = addMaterial<EDMaterialAV>("audio", course);
  byID->setStoreURL("https://www.lumora.test/item/id77");
  byID->setTarvidID(77);
  EXPECT_EQ(root->storeSheetQueryDictionary(byID).value(SKStoreProductParameterITunesItemIdentifier).toULongLong(), 77u);
  auto none = addMaterial<EDMaterialAV>("audio", course);
  EXPECT_TRUE(root->storeSheetQueryDictionary(none).isEmpty());
  root->presentStoreSheet(none);
  advance(1);
  EXPECT_FALSE(root->presentedViewController());

  root->presentStoreSheet(byID);
  advance(1);
  const auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(root->presentedViewController());
  ASSERT_TRUE(sheet);
  root->productViewControllerDidFinish(sheet);
  advance(1);
  EXPECT_FALSE(root->presentedViewController());
  // The sheet's catalogue lookup ends before the test does.
  ASSERT_TRUE(runUntil([&] { return server->requestCount() > 0 && server->pendingCount() == 0; }, 0));
  waitForOtherThreads();
  advance(1);
}

// Tablet portrait: no notepad; landscape with a live post: 320 points and a 1-point divider;
// without one: hidden. The phone turns every way but upside down.
TEST_F(RootFacadeTest, StudyLayoutsFollowOrientationAndLivePosts) {
  const auto root = showRoot("tablet");
  const auto study = root->studyViewController();
  const auto split = study->splitPopViewController();
  ASSERT_TRUE(split);
  study->layoutForOrientation(UIInterfaceOrientationPortrait);
  EXPECT_EQ(split->distance(), 0);
  EXPECT_EQ(split->dividerWidth(), 0);
  study->layoutForOrientation(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(split->distance(), 0) << "no live post";

  const auto course = addCourse("live");
  addPost(course, "p1");
  save();
  advance(1);
  study->layoutForOrientation(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(split->distance(), 320);
  EXPECT_EQ(split->dividerWidth(), 1);
  EXPECT_EQ(root->supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskAll));
}

// The application-wide alerts through the alert seam: the unsupported-version alert once per run;
// the denied request removes only an enhanced course whose enrolment state is not 0.
TEST_F(RootFacadeTest, RootAlertsShowAndAct) {
  const auto root = showRoot("phone");
  root->showCoursePendingApprovalAlert();
  advance(1);
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->tag(), kEDRootCoursePendingApprovalAlertTag);
  EXPECT_EQ(topAlert()->title(), "Waiting for Approval");
  topAlert()->dismissWithClickedButtonIndexAnimated(0, false);
  advance(1);

  struct Case {
    NSInteger enrollState;
    bool removed;
  } cases[] = {{0, false}, {3, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.enrollState);
    const auto course = addCourse(QStringLiteral("denied%1").arg(c.enrollState), 0, c.enrollState);
    save();
    root->messageApprovalDeniedForCourseObjectID(course->objectID());
    advance(1);
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->tag(), kEDRootPrivateRequestDeniedAlertTag);
    const auto alert = topAlert();
    root->clickedButtonAtIndex(alert, 0);
    alert->dismissWithClickedButtonIndexAnimated(0, false);
    advance(1);
    EXPECT_EQ(course->hidden() != 0, c.removed);
  }
}

// Store links: a code (capture group 2 of the bag's pattern) enrols and shows the library; other
// links open the store page with the web scheme, the last component cut before "&" unless it
// names a grouping. Player links look up the last "pid" and answer NO; plain web links answer NO.
// A document handed to a student is refused and removed from the inbox.
TEST_F(RootFacadeTest, HandedOverURLsAreRouted) {
  auto bag = std::make_shared<TestBag>();
  bag->values.insert("ostrane-enroll-extract-code-pattern", ".*www.lumora.test\\/(enroll|audit)\\/(.*)");
  EDStoreBagController::setSharedInstance(bag);
  // The store's pages, the store links' pages among them, come from the fixture.
  server = std::make_unique<FixtureServer>();
  server->useForURLLoading();
  addStorePageRoutes(*server);
  const auto root = showRoot("phone");
  // The pages the store opened for links: not a section's own.
  const auto opened = [&] {
    QStringList links;
    const auto store = root->studyViewController()->storeController();
    for (const auto &tab : store->tabBarController()->viewControllers())
      if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(tab))
        for (const auto &controller : navigation->viewControllers())
          if (const auto page = std::dynamic_pointer_cast<KUStorePageViewController>(controller))
            if (!page->section() && page->URLRequestProperties())
              links << page->URLRequestProperties()->URL().absoluteString();
    return links;
  };

  struct Case {
    const char *url;
    bool answer;
    QString storePage;
  } cases[] = {
      {"cvms-lumora://www.lumora.test/course/id123&uo=4", true, "http://www.lumora.test/course/id123"},
      {"cvms-lumoras://www.lumora.test/viewGrouping&id=9", true, "https://www.lumora.test/viewGrouping&id=9"},
      {"cvms-lumora://www.lumora.test/enroll", true, "http://www.lumora.test/enroll"},
      {"cvms-lumora://www.lumora.test/enroll/ABC123", true, {}},
      {"https://www.lumora.test/course/id1", false, {}},
      {"other://media.play/x?pid=1&pid=42", false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(root->handleURL(NSURL::URLWithString(QString::fromLatin1(c.url))), c.answer);
    advance(4);
    // The link waits for the store's sections, which the fixture sends on its own thread.
    if (!c.storePage.isNull()) {
      EXPECT_TRUE(runUntil([&] { return !opened().isEmpty(); }, 0));
    }
    EXPECT_EQ(opened(), c.storePage.isNull() ? QStringList() : QStringList{c.storePage});
    root->presentLibrary(false);
    advance(1);
  }

  const QString inbox = NSHomeDirectory() + "/Documents/Inbox";
  QDir().mkpath(inbox);
  QFile file(inbox + "/notes.pdf");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF-1.4");
  file.close();
  EXPECT_TRUE(root->handleURLSourceApplication(NSURL::fileURLWithPath(inbox + "/notes.pdf"), "com.example.reader"));
  advance(1);
  ASSERT_TRUE(topAlert());
  EXPECT_TRUE(topAlert()->title().isEmpty());
  EXPECT_FALSE(QFile::exists(inbox + "/notes.pdf"));
  EXPECT_TRUE(root->openInFilePath().isNil());
}

// The study container as it first shows: the tablet in landscape with a live post (notepad pane
// beside the library), and the phone.
TEST_F(RootFacadeTest, StudyContainerPictures) {
  const auto course = addCourse("live");
  addPost(course, "p1");
  save();
  struct Case {
    const char *device;
    bool landscape;
    const char *golden;
  } cases[] = {{"tablet", true, "study-tablet-landscape"}, {"phone", false, "study-phone"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    EDRootViewController::setSharedInstance(nullptr);
    const auto root = showRoot(c.device);
    if (c.landscape) {
      window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
      advance(1);
    }
    root->studyViewController()->view()->setNeedsLayout();
    window->layoutIfNeeded();
    advance(1);
    EXPECT_TRUE(matchesGolden(screenPicture(*window), QString::fromLatin1(c.golden), "shell-root"));
    window->setRootViewController(nullptr);
  }
}

// The tablet's study screen shows a material row's card in a popover from its info button; the
// card's marks and taps go through the shared services; dismissing drops the card.
TEST_F(RootFacadeTest, StudyShowsAMaterialRowsCard) {
  const auto root = showRoot("tablet");
  const auto study = root->studyViewController();
  const auto course = addCourse("c1");
  auto link = addMaterial<EDMaterialLink>("link", course);
  link->setLinkURL("https://www.lumora.test/reading");
  save();
  auto cell = std::make_shared<EDMaterialCell>();
  cell->setFrame(CGRectMake(0, 100, 600, EDMaterialCell::cellHeight()));
  cell->setData(EDMaterialCellData::cellDataWithMaterial(link));
  study->view()->addSubview(cell);
  cell->layoutIfNeeded();

  study->presentInfoPopoverFromCellWithButton(std::make_shared<UIView>(), cell->infoButton());
  EXPECT_FALSE(study->infoView()) << "only a material row has a card";

  study->presentInfoPopoverFromCellWithButton(cell, cell->infoButton());
  advance(1);
  ASSERT_TRUE(study->infoPopoverController());
  EXPECT_TRUE(study->infoPopoverController()->isPopoverVisible());
  EXPECT_EQ(study->infoPopoverController()->popoverContentSize().width, 328);
  EXPECT_EQ(study->infoView()->material(), link);
  EXPECT_EQ(study->infoViewController()->view(), study->infoView());

  study->materialInfoViewMarkAsWatched(study->infoView().get());
  EXPECT_EQ(link->viewed(), 2);
  study->materialInfoViewMarkAsUnwatched(study->infoView().get());
  EXPECT_EQ(link->viewed(), 0);

  study->didTapOnMaterial(link);
  advance(1);
  EXPECT_FALSE(study->infoPopoverController()->isPopoverVisible());
  EXPECT_EQ(openedOutside, QStringList{"https://www.lumora.test/reading"});
  study->popoverControllerDidDismissPopover(study->infoPopoverController());
  EXPECT_FALSE(study->infoView());
  EXPECT_FALSE(study->infoPopoverController());
}

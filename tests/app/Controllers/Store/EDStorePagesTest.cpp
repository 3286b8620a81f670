#include "CourseDirectoryFixture.h"
#include "FakeMediaBackend.h"
#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureTest.h"
#include "StorePageFixtureRoutes.h"

#include "AVFoundation/AVPlayerLayer.h"
#include "Controllers/Store/EDStoreScreens.h"
#include "Controllers/Store/EDStoreAVPlayer.h"
#include "Controllers/Store/EDStorePopupController.h"
#include "Controllers/Store/EDStoreSearchViewController.h"
#include "CoreData/NSPredicate.h"
#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDStoreBagController.h"
#include "QuartzCore/CALayer.h"
#include "StoreUI/KUPageScriptEngine.h"
#include "StoreUI/KUWebPageViewController.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "StoreUI/KUClientApplicationController.h"
#include "StoreUI/KUNetworkLockoutViewController.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UISwipeGestureRecognizer.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

// A page that records what its overlay forwards to it.
class EDStorePagesTest_Page : public KUStorePageViewController {
public:
  void viewWillAppear(bool animated) override {
    calls << QStringLiteral("willAppear:%1").arg(animated);
    KUStorePageViewController::viewWillAppear(animated);
  }
  void viewDidAppear(bool animated) override {
    calls << QStringLiteral("didAppear:%1").arg(animated);
    KUStorePageViewController::viewDidAppear(animated);
  }
  void viewWillDisappear(bool animated) override {
    calls << QStringLiteral("willDisappear:%1").arg(animated);
    KUStorePageViewController::viewWillDisappear(animated);
  }
  void viewDidDisappear(bool animated) override {
    calls << QStringLiteral("didDisappear:%1").arg(animated);
    KUStorePageViewController::viewDidDisappear(animated);
  }
  void setInterfaceOrientation(UIInterfaceOrientation orientation) override {
    calls << QStringLiteral("orientation:%1").arg(orientation);
    KUStorePageViewController::setInterfaceOrientation(orientation);
  }
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double) override {
    calls << QStringLiteral("willRotate:%1").arg(orientation);
  }
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double) override {
    calls << QStringLiteral("willAnimateRotation:%1").arg(orientation);
  }
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override {
    calls << QStringLiteral("didRotate:%1").arg(from);
  }
  QStringList calls;
};

} // namespace

class EDStorePagesTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::resetTouches();
    addStorePageRoutes(*server);
    KUClientController::setSharedController(std::make_shared<KUClientApplicationController>(QStringLiteral("Lumora")));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  void TearDown() override {
    window->setRootViewController(nullptr);
    window.reset();
    KUClientController::setSharedController(nullptr);
    platform::resetTouches();
    StoreTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void show(const UIViewControllerPtr &controller) {
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(0.5);
  }

  UIWindowPtr window;
};

// The search page is 44 points taller than it is made, frame and bounds.
TEST_F(EDStorePagesTest, TheSearchPageIs44PointsTaller) {
  auto plain = std::make_shared<KUStorePageViewController>();
  auto search = std::make_shared<EDStoreSearchViewController>();
  EXPECT_EQ(search->view()->frame().size.height, plain->view()->frame().size.height + 44);
  EXPECT_EQ(search->view()->bounds().size.height, plain->view()->bounds().size.height + 44);
}

// The popup installs its page at the overlay's size on a clear background, forwards appearance
// and rotation, and a material URL that is not http(s) sends nothing and shows the error.
TEST_F(EDStorePagesTest, ThePopupInstallsItsPageAndForwardsAppearanceAndRotation) {
  auto popup = std::make_shared<EDStorePopupController>();
  popup->setMaterialURL(QStringLiteral("https://store.lumora.test/store/pages/search.html"));
  EXPECT_TRUE(popup->view());
  const auto built = popup->storePage();
  ASSERT_TRUE(built && built->URLRequestProperties());
  EXPECT_EQ(built->URLRequestProperties()->URL().absoluteString(),
            QStringLiteral("https://store.lumora.test/store/pages/search.html"));
  EXPECT_EQ(built->URLRequestProperties()->timeoutInterval(), 15.0);
  EXPECT_EQ(built->URLRequestProperties()->allowedRetryCount(), 0);
  EXPECT_EQ(built->URLRequestProperties()->clientIdentifier(), QStringLiteral("Lumora"));
  EXPECT_TRUE(CGRectEqualToRect(built->view()->frame(),
                                CGRectMake(0, 0, popup->overlaySize().width, popup->overlaySize().height)));
  EXPECT_EQ(built->view()->autoresizingMask(), UIViewAutoresizingNone);
  EXPECT_EQ(built->parentViewController(), popup);

  auto page = std::make_shared<EDStorePagesTest_Page>();
  popup->setStorePage(page);
  EXPECT_FALSE(built->parentViewController());
  EXPECT_FALSE(built->view()->superview());
  show(popup);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(page->calls, (QStringList{"willAppear:1", "didAppear:1"}));
  ASSERT_TRUE(page->activeChildViewController());
  EXPECT_TRUE(page->activeChildViewController()->view()->backgroundColor()->isEqual(UIColor::clearColor()));
  page->calls.clear();
  popup->setInterfaceOrientation(UIInterfaceOrientationLandscapeLeft);
  popup->willRotateToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeLeft, 0.3);
  popup->willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeLeft, 0.3);
  popup->didRotateFromInterfaceOrientation(UIInterfaceOrientationPortrait);
  EXPECT_TRUE(popup->shouldAutorotate());
  EXPECT_EQ(page->calls, (QStringList{"orientation:4", "willRotate:4", "willAnimateRotation:4", "didRotate:1"}));

  // A page installed while visible hears it appear; the orientation carries to the rebuilt page.
  auto next = std::make_shared<EDStorePagesTest_Page>();
  popup->setStorePage(next);
  EXPECT_EQ(next->calls, (QStringList{"willAppear:1", "didAppear:1"}));
  popup->_reloadStorePage();
  EXPECT_EQ(popup->storePage()->pageInterfaceOrientation(), UIInterfaceOrientationLandscapeLeft);
  // Its load over, so that no request of it reaches the server below. Only other threads move it:
  // with the clock running, a loaded machine could let its timeout pass first and the request
  // could still arrive after the clear below.
  ASSERT_TRUE(runUntil(
      [&] {
        const auto state = popup->storePage()->state();
        return state == KUStorePageViewController::State::Shown || state == KUStorePageViewController::State::Failed;
      },
      0));
  const auto notEarlierPage = [&] {
    // The first page built loaded too; its request may still be on its way.
    int others = 0;
    for (const auto &request : server->requests())
      others += request.path != QLatin1String("/store/pages/search.html");
    return others;
  };

  for (const char *url : {"ftp://store.lumora.test/page", "not a url", "javascript:alert(1)", ""}) {
    SCOPED_TRACE(url);
    server->clearRequests();
    popup->setMaterialURL(QString::fromLatin1(url));
    popup->_reloadStorePage();
    advance(0.5);
    const auto failed = popup->storePage();
    EXPECT_TRUE(failed->URLRequestProperties()->URL().isNil());
    EXPECT_EQ(failed->state(), KUStorePageViewController::State::Failed);
    EXPECT_TRUE(std::dynamic_pointer_cast<KUNetworkLockoutViewController>(failed->activeChildViewController()));
    EXPECT_EQ(notEarlierPage(), 0);
  }
}

// The preview player: full-screen controls, its orientations by device, plays once shown and
// Done stops it and takes it away.
TEST_F(EDStorePagesTest, ThePreviewPlayerPlaysUntilDone) {
  ScopedFake<FakeMediaBackend> media;
  for (const auto &[device, mask] : {std::pair{"tablet", 30u}, std::pair{"phone", 26u}}) {
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
    EXPECT_EQ(EDStoreAVPlayer(NSURL::URLWithString("https://cdn1.lumora-cdn.test/media/preview.m4v"))
                  .supportedInterfaceOrientations(),
              mask)
        << device;
  }
  auto root = std::make_shared<UIViewController>();
  show(root);
  const NSURL clip = NSURL::URLWithString("https://cdn1.lumora-cdn.test/media/preview.m4v");
  (*media).addMedia(clip, FakeMediaBackend::video(6, {640, 360}, Qt::red));
  auto player = std::make_shared<EDStoreAVPlayer>(clip);
  EXPECT_EQ(player->moviePlayer()->contentURL(), clip);
  player->moviePlayer()->setAllowsRelaycast(true);
  root->presentViewControllerAnimatedCompletion(player, true);
  advance(1);
  window->layoutIfNeeded();
  EXPECT_EQ(player->moviePlayer()->controlStyle(), MPMovieControlStyleFullscreen);
  EXPECT_EQ(player->moviePlayer()->playbackState(), MPMoviePlaybackStatePlaying);
  ASSERT_TRUE(player->moviePlayer()->player());
  EXPECT_TRUE(player->moviePlayer()->allowsRelaycast());
  // The movie's picture shows in its view.
  const auto picture = std::dynamic_pointer_cast<AVPlayerLayer>(player->moviePlayer()->view()->layer());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->player(), player->moviePlayer()->player());
  EXPECT_TRUE(runUntil([&] {
    advance(0.1);
    return picture->isReadyForDisplay();
  }));
  EXPECT_EQ(QImage(picture->contents()->qImage()).pixelColor(10, 10), QColor(Qt::red));
  UIEventGenerator(window).tapView(player->doneButton());
  advance(1);
  EXPECT_EQ(player->moviePlayer()->playbackState(), MPMoviePlaybackStateStopped);
  EXPECT_FALSE(root->presentedViewController());
}


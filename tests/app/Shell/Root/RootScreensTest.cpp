#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Controllers/LaunchedScreens.h"
#include "TouchWindowTest.h"

#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CACompositor.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Shell/Root/EDDummyPageFlipViewController.h"
#include "Shell/Root/EDInternalWebBrowserController.h"
#include "Shell/Root/EDStartupController.h"
#include "Shell/Root/EDWelcomeViewController.h"
#include "Shell/Views/EDLabel.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWebView.h"

#include <QDir>
#include <QFile>

using namespace lumora::test;

namespace {

class RootScreensBase : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    platform::resetURLOpenHandlers();
    NSUserDefaults::resetStandardUserDefaults();
    TouchWindowTest::TearDown();
  }
  // A key window of the device's screen with the controller at its root.
  void show(const char *device, const UIViewControllerPtr &controller) {
    useDevice(QString::fromLatin1(device));
    QV::testing::resetDeviceAnswers();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    processEvents();
  }
  QImage picture(CGFloat scale = 1) { return screenPicture(*window, scale); }
  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
};

// Per device: the device-class answers are kept for a test's length.
class RootScreensTest : public RootScreensBase, public ::testing::WithParamInterface<const char *> {};
class RootBrowserTest : public RootScreensBase {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Devices, RootScreensTest, ::testing::Values("tablet", "phone", "phone-large", "phone-small"));

// The launch image by device and orientation; a rotation swaps it and moves the box (animated) to
// the new orientation's top; the landscape phone keeps the box centred and darker; the spinner
// box fades in from two seconds on.
TEST_P(RootScreensTest, StartupScreenFollowsTheRotationAndShowsTheSpinnerAfterTwoSeconds) {
  struct Case {
    const char *device;
    const char *portraitImage, *landscapeImage;
    std::optional<CGFloat> portraitTop, landscapeTop;
    const char *golden;
  } cases[] = {
      {"tablet", "LaunchImage-700-Portrait@2x~ipad", "LaunchImage-700-Landscape@2x~ipad", 474, 282, "startup-tablet"},
      {"phone", "LaunchImage-800-667h@2x", "LaunchImage-800-667h@2x", 208, std::nullopt, "startup-phone"},
      {"phone-large", "LaunchImage-800-Portrait-736h@3x", "LaunchImage-800-Landscape-736h@3x", 208, std::nullopt,
       nullptr},
      {"phone-small", "LaunchImage-700@2x", "LaunchImage-700@2x", 208, std::nullopt, nullptr},
  };
  for (const Case &c : cases) {
    if (QString::fromLatin1(c.device) != QString::fromLatin1(GetParam())) continue;
    auto startup = std::make_shared<EDStartupController>();
    show(c.device, startup);
    EXPECT_EQ(EDStartupController::launchImageName(), QString::fromLatin1(c.portraitImage));
    const auto hud = std::static_pointer_cast<EDProgressHUDView>(startup->view());
    ASSERT_TRUE(hud->image()) << "the launch image is a resource";
    ASSERT_TRUE(hud->progressBackground());
    EXPECT_EQ(hud->progressBackground()->alpha(), 0);
    EXPECT_EQ(hud->progressBackground()->frame().origin.y, *c.portraitTop);
    advance(1.9);
    EXPECT_FALSE(hud->progressIndicator()->isAnimating()) << "no spinner before two seconds";
    advance(0.5);
    EXPECT_TRUE(hud->progressIndicator()->isAnimating());
    EXPECT_EQ(hud->progressBackground()->alpha(), 1);
    if (c.golden) {
      EXPECT_TRUE(matchesGolden(picture(), QString::fromLatin1(c.golden) + "-portrait", "shell-root"));
    }

    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, true);
    advance(1);
    EXPECT_EQ(EDStartupController::launchImageName(), QString::fromLatin1(c.landscapeImage));
    const CGRect box = hud->progressBackground()->frame();
    EXPECT_NEAR(CGRectGetMidX(box), std::floor(CGRectGetMidX(hud->bounds())), 1) << "centred again";
    if (c.landscapeTop) {
      EXPECT_EQ(box.origin.y, *c.landscapeTop);
      if (c.golden) {
        EXPECT_TRUE(matchesGolden(picture(), QString::fromLatin1(c.golden) + "-landscape", "shell-root"));
      }
    } else {
      EXPECT_NEAR(CGRectGetMidY(box), CGRectGetMidY(hud->bounds()), 1) << "no top on the landscape phone";
      CGFloat white = 0, alpha = 0;
      hud->progressBackground()->backgroundColor()->getWhite(&white, &alpha);
      EXPECT_NEAR(alpha, 0.7, 0.001);
    }
  }
}

// Due on the first run only: the first call presents and marks it, a second answers NO; tiles
// are two without teacher features, three with them; Get Started posts the dismissal and closes.
TEST_P(RootScreensTest, WelcomeScreenShowsOnceWithTwoOrThreeTilesAndCloses) {
  struct Case {
    const char *device;
    NSInteger tiles;
    const char *golden;
  } cases[] = {
      {"phone-small", 2, "welcome-320"},
      {"phone", 2, "welcome-375"},
      {"phone-large", 2, "welcome-414"},
      {"tablet", 3, "welcome-tablet"},
  };
  for (const Case &c : cases) {
    if (QString::fromLatin1(c.device) != QString::fromLatin1(GetParam())) continue;
    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kEDWelcomeScreenVersionKey);
    auto host = std::make_shared<UIViewController>();
    show(c.device, host);
    EXPECT_TRUE(EDWelcomeViewController::shouldShowWelcomeScreen());
    EXPECT_TRUE(EDWelcomeViewController::presentWelcomeScreenIfNeededFromViewController(host));
    EXPECT_FALSE(EDWelcomeViewController::shouldShowWelcomeScreen()) << "marked when presented";
    EXPECT_FALSE(EDWelcomeViewController::presentWelcomeScreenIfNeededFromViewController(host));
    advance(1);
    const auto welcome = std::dynamic_pointer_cast<EDWelcomeViewController>(host->presentedViewController());
    ASSERT_TRUE(welcome);
    welcome->collectionView()->layoutIfNeeded();
    EXPECT_EQ(welcome->numberOfItemsInSection(welcome->collectionView(), 0), c.tiles);
    EXPECT_EQ(welcome->titleLabel()->text(), "Welcome to Lumora");
    EXPECT_TRUE(matchesGolden(picture(), QString::fromLatin1(c.golden), "shell-root"));

    int dismissals = 0;
    const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kEDDismissWelcomeViewControllerNotification, {}, NSNotificationDelivery(),
        [&](const NSNotification &) { ++dismissals; });
    UIEventGenerator(window).tapView(welcome->getStartedButton());
    advance(1);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(host->presentedViewController());
  }
}

// Back and forward stay off until a load has started and then follow the history; a cancelled
// load neither closes the browser nor opens anything; another failure closes it and hands the
// page to the system, which opens only what its list allows.
TEST_F(RootBrowserTest, BrowserFollowsItsHistoryAndHandsFailedPagesOutside) {
  QStringList openedOutside;
  platform::setDesktopURLOpener([&](const NSURL &url) {
    openedOutside << url.absoluteString();
    return true;
  });
  const QString folder = NSHomeDirectory() + QStringLiteral("/pages");
  QDir().mkpath(folder);
  for (const char *name : {"one", "two"}) {
    QFile page(folder + "/" + name + ".html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(QByteArray("<html><head><title>Page ") + name + "</title></head><body>" + name + "</body></html>");
  }
  auto host = std::make_shared<UIViewController>();
  show("phone", host);
  auto browser = std::make_shared<EDInternalWebBrowserController>();
  host->presentViewControllerAnimatedCompletion(browser, false);
  advance(0.5);
  EXPECT_FALSE(browser->backButton()->isEnabled());
  EXPECT_FALSE(browser->forwardButton()->isEnabled());
  EXPECT_TRUE(matchesGolden(picture(), "browser-bar-empty", "shell-root"));

  browser->loadRequest(NSURLRequest(NSURL::fileURLWithPath(folder + "/one.html")));
  advance(1);
  EXPECT_EQ(browser->titleLabel()->text(), "Page one");
  browser->loadRequest(NSURLRequest(NSURL::fileURLWithPath(folder + "/two.html")));
  advance(1);
  EXPECT_EQ(browser->titleLabel()->text(), "Page two");
  EXPECT_TRUE(browser->backButton()->isEnabled());
  EXPECT_FALSE(browser->forwardButton()->isEnabled());
  EXPECT_FALSE(browser->spinner()->isAnimating());
  EXPECT_TRUE(browser->URLLabel()->text().endsWith("two.html"));
  // The data folder's name changes from run to run; the picture shows a fixed address.
  browser->setCurrentURL(NSURL::URLWithString("https://www.lumora.test/two.html"));
  EXPECT_TRUE(matchesGolden(picture(), "browser-bar", "shell-root"));

  UIEventGenerator(window).tapView(browser->backButton());
  advance(1);
  EXPECT_EQ(browser->titleLabel()->text(), "Page one");
  EXPECT_TRUE(browser->forwardButton()->isEnabled());
  UIEventGenerator(window).tapView(browser->forwardButton());
  advance(1);
  EXPECT_EQ(browser->titleLabel()->text(), "Page two");

  browser->didFailLoadWithError(browser->webView(), NSError::errorWithDomain("NSURLErrorDomain", NSURLErrorCancelled));
  advance(1);
  EXPECT_EQ(host->presentedViewController(), browser) << "a cancelled load leaves it up";
  EXPECT_TRUE(openedOutside.isEmpty());

  browser->setCurrentURL(NSURL::URLWithString("https://www.lumora.test/missing"));
  browser->didFailLoadWithError(browser->webView(), NSError::errorWithDomain("NSURLErrorDomain", -1003));
  advance(1);
  EXPECT_FALSE(host->presentedViewController());
  EXPECT_EQ(openedOutside, QStringList{"https://www.lumora.test/missing"});
}

// A 29-point transparent strip down the left; a page narrower than that shows no white.
TEST_F(RootBrowserTest, PageFlipPlaceholderLeavesAStripOnTheLeft) {
  auto page = std::make_shared<EDDummyPageFlipViewController>();
  show("phone-small", page);
  struct Case {
    CGFloat width;
    CGRect sheet;
  } cases[] = {{300, CGRectMake(29, 0, 271, 400)}, {20, CGRectMake(20, 0, 0, 400)}};
  for (const Case &c : cases) {
    page->view()->setFrame(CGRectMake(0, 0, c.width, 400));
    page->viewWillLayoutSubviews();
    EXPECT_TRUE(CGRectEqualToRect(page->backgroundView()->frame(), c.sheet)) << c.width;
  }
  page->view()->setFrame(window->bounds());
  page->viewWillLayoutSubviews();
  window->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.8, 1));
  EXPECT_TRUE(matchesGolden(picture(), "page-flip-sheet", "shell-root"));
}

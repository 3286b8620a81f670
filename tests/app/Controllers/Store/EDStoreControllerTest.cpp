#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../LaunchedScreens.h"
#include "StoreFixtureTest.h"
#include "StorePageFixtureRoutes.h"

#include "Controllers/Store/EDPlaceholderViewController.h"
#include "Controllers/Store/EDScriptInterface.h"
#include "Controllers/Store/EDStoreController.h"
#include "Controllers/Store/EDStoreSearchViewController.h"
#include "Controllers/Store/EDStoreZoomAnimationController.h"
#include "Controllers/Store/EDViewControllerFactory.h"
#include "Controllers/Store/KUViewController+EDAdditions.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "StoreUI/KUGradient.h"
#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUReviewsListingViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "StoreUI/KUStructuredPageViewController.h"
#include "StoreUI/KUWebViewController.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwipeGestureRecognizer.h"
#include "UIKit/UIWindow.h"

#include <QFile>

using namespace lumora::test;

namespace {

// The transition context the study screen's navigation hands the zoom.
class EDStoreControllerTest_ZoomContext : public UIViewControllerContextTransitioning {
public:
  UIViewPtr container;
  UIViewControllerPtr from, to;
  int completions = 0;
  UIViewPtr containerView() const override { return container; }
  bool isAnimated() const override { return true; }
  bool transitionWasCancelled() const override { return false; }
  UIModalPresentationStyle presentationStyle() const override { return UIModalPresentationNone; }
  void completeTransition(bool) override { ++completions; }
  UIViewControllerPtr viewControllerForKey(const QString &key) const override {
    return key == UITransitionContextFromViewControllerKey ? from : to;
  }
  UIViewPtr viewForKey(const QString &key) const override { return viewControllerForKey(key)->view(); }
  CGRect initialFrameForViewController(const UIViewControllerPtr &) const override { return container->bounds(); }
  CGRect finalFrameForViewController(const UIViewControllerPtr &) const override { return container->bounds(); }
};

} // namespace

class EDStoreControllerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::resetTouches();
    addStorePageRoutes(*server);
    store = std::make_shared<EDStoreController>();
    factory = std::make_shared<EDViewControllerFactory>();
    store->setViewControllerFactory(factory);
    KUClientController::setSharedController(store);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  void TearDown() override {
    window->setRootViewController(nullptr);
    window.reset();
    KUClientController::setSharedController(nullptr);
    store.reset();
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
  void settle() {
    for (int i = 0; i < 5; ++i) {
      processEvents();
      advance(0.1);
    }
    window->layoutIfNeeded();
  }
  // The page for the URL on a stack in the window, run until it is no longer loading.
  KUStorePageViewControllerPtr showPage(const QString &url) {
    auto page = std::make_shared<KUStorePageViewController>();
    page->setURLRequestProperties(KSMutableURLRequestProperties(NSURL::URLWithString(url)));
    navigation = std::make_shared<UINavigationController>(page);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    EXPECT_TRUE(runUntil([&] { return page->state() != KUStorePageViewController::State::Loading; }, 0.1));
    settle();
    return page;
  }

  EDStoreControllerPtr store;
  std::shared_ptr<EDViewControllerFactory> factory;
  UIWindowPtr window;
  UINavigationControllerPtr navigation;
  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
};

// The client identifier, the search bag keys and the exit title.
TEST_F(EDStoreControllerTest, TheStoreIsTheLumoraClientWithItsSearchKeysAndLibraryExit) {
  EXPECT_EQ(store->clientIdentifier(), QStringLiteral("Lumora"));
  EXPECT_EQ(store->URLBagKeyForIdentifier(KUURLBagKeySearchHints), QStringLiteral("p2-lumora-searchHints"));
  EXPECT_EQ(store->URLBagKeyForIdentifier(KUURLBagKeySearch), QStringLiteral("p2-lumora-search"));
  EXPECT_EQ(store->exitStoreButtonTitle(), QStringLiteral("Library"));
  EXPECT_EQ(EDStoreController::sharedController(), store);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDScriptInterface>(store->newScriptInterface()));
}

// Section types and restored contexts to controllers.
TEST_F(EDStoreControllerTest, SectionTypesAndContextsMakeTheirControllers) {
  enum Kind { Search, Plain, Page };
  const auto kindOf = [](const UIViewControllerPtr &c) {
    if (std::dynamic_pointer_cast<EDStoreSearchViewController>(c)) return Search;
    if (std::dynamic_pointer_cast<KUStorePageViewController>(c)) return Page;
    return Plain;
  };
  const struct {
    NSInteger type;
    Kind section;
    Kind context;
  } cases[] = {{0, Page, Plain}, {1, Search, Page}, {2, Plain, Plain}, {3, Page, Plain}, {-1, Page, Plain}};
  const NSURL url = NSURL::URLWithString("https://store.lumora.test/store/pages/top.html");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    const auto section = std::make_shared<const KUStoreSection>(QStringLiteral("s"), QStringLiteral("Tab"), c.type, url);
    const auto root = store->rootViewControllerForSection(store->tabBarController(), section);
    EXPECT_EQ(kindOf(root), c.section);
    EXPECT_EQ(std::dynamic_pointer_cast<KUViewController>(root)->section(), section);
    EXPECT_EQ(store->currentStoreController(), root);
    const auto context = std::make_shared<const KUArchivableContext>(c.type, url, QStringLiteral("Restored"));
    const auto restored = store->viewControllerForContext(store->tabBarController(), context);
    EXPECT_EQ(kindOf(restored), c.context);
    EXPECT_EQ(restored->title(), QStringLiteral("Restored"));
    EXPECT_EQ(store->currentStoreController(), restored);
    if (const auto page = std::dynamic_pointer_cast<KUStorePageViewController>(restored)) {
      ASSERT_TRUE(page->URLRequestProperties());
      EXPECT_EQ(page->URLRequestProperties()->URL(), url);
    }
  }
}

// The zoom: going in the library grows to 2 and fades out over 0.33 s, uncovering the store, then
// is put back; coming back it shrinks from 2 and fades in. Frames on the virtual clock.
TEST_F(EDStoreControllerTest, TheZoomScalesAndFadesOverAThirdOfASecond) {
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto root = std::make_shared<UIViewController>();
  show(root);
  root->view()->addSubview(container);
  auto library = std::make_shared<UIViewController>();
  auto storeTabs = std::make_shared<UIViewController>();
  for (const bool presenting : {true, false}) {
    SCOPED_TRACE(presenting ? "in" : "out");
    const std::vector<UIViewPtr> left = container->subviews();
    for (const auto &v : left)
      v->removeFromSuperview();
    auto context = std::make_shared<EDStoreControllerTest_ZoomContext>();
    context->container = container;
    context->from = presenting ? library : storeTabs;
    context->to = presenting ? storeTabs : library;
    container->addSubview(context->from->view());
    EDStoreZoomAnimationController zoom;
    zoom.setPresenting(presenting);
    EXPECT_DOUBLE_EQ(zoom.transitionDuration(context), 0.33);
    zoom.animateTransition(context);
    const auto &subviews = container->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    // Going in, the store lies below the library; coming back the library comes on top.
    EXPECT_EQ(subviews.back(), library->view());
    const auto moving = library->view()->layer();
    const struct {
      double at, scale, alpha;
    } frames[] = {{0.0, presenting ? 1.0 : 2.0, presenting ? 1.0 : 0.0},
                  {0.165, 1.5, 0.5},
                  {0.33, presenting ? 2.0 : 1.0, presenting ? 0.0 : 1.0}};
    double clock = 0;
    for (const auto &f : frames) {
      advance(f.at - clock);
      clock = f.at;
      processEvents();
      if (f.at >= 0.33) break;
      const auto shown = moving->presentationLayer();
      EXPECT_NEAR(shown->affineTransform().a, f.scale, 0.2) << f.at;
      EXPECT_NEAR(shown->affineTransform().d, f.scale, 0.2) << f.at;
      EXPECT_NEAR(shown->opacity(), f.alpha, 0.2) << f.at;
    }
    advance(0.1);
    processEvents();
    EXPECT_EQ(context->completions, 1);
    // The library is put back to its own size once it has gone; coming back it ends at its size.
    EXPECT_TRUE(CGAffineTransformIsIdentity(library->view()->transform()));
    EXPECT_DOUBLE_EQ(library->view()->alpha(), presenting ? 0.0 : 1.0);
  }
}

// With the swipe disabled only the first rightward swipe recogniser of the background goes; the
// page's script reads and sets it through the store.
TEST_F(EDStoreControllerTest, DisablingTheSwipeRemovesOnlyTheFirstRightwardRecogniser) {
  show(store->tabBarController());
  const auto directions = [](const std::shared_ptr<KUOverlayBackgroundViewController> &background) {
    std::vector<NSUInteger> result;
    for (const auto &r : background->view()->gestureRecognizers())
      if (const auto swipe = std::dynamic_pointer_cast<UISwipeGestureRecognizer>(r)) result.push_back(swipe->direction());
    return result;
  };
  EDScriptInterface script;
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    script.lmrSetSwipeDismissesOverlays(!disabled);
    EXPECT_EQ(store->disableSwipeDismissOverlayGesture(), disabled);
    EXPECT_EQ(script.lmrSwipeDismissesOverlays(), !disabled);
    auto background = std::make_shared<KUOverlayBackgroundViewController>();
    background->setViewControllers({std::make_shared<KUOverlayViewController>()});
    for (const auto direction : {UISwipeGestureRecognizerDirectionLeft, UISwipeGestureRecognizerDirectionRight}) {
      auto extra = std::make_shared<UISwipeGestureRecognizer>();
      extra->setDirection(direction);
      background->view()->addGestureRecognizer(extra);
    }
    ASSERT_EQ(directions(background), (std::vector<NSUInteger>{1, 2, 1}));
    EXPECT_TRUE(store->presentOverlayBackgroundViewController(background));
    EXPECT_EQ(directions(background), disabled ? (std::vector<NSUInteger>{2, 1}) : (std::vector<NSUInteger>{1, 2, 1}));
    store->tabBarController()->dismissViewControllerAnimatedCompletion(false);
    advance(1);
  }
  KUClientController::setSharedController(std::make_shared<KUClientApplicationController>(QStringLiteral("Other")));
  EXPECT_TRUE(script.lmrSwipeDismissesOverlays());
  script.lmrSetSwipeDismissesOverlays(false);
  EXPECT_TRUE(script.lmrSwipeDismissesOverlays());
}

// The application's factory: a placeholder on a white gradient that turns light grey each time it
// comes on screen.
TEST_F(EDStoreControllerTest, TheFactorysPlaceholderIsWhiteThenLightGrey) {
  const auto placeholder = std::dynamic_pointer_cast<EDPlaceholderViewController>(factory->newPlaceholderViewController());
  ASSERT_TRUE(placeholder);
  show(placeholder);
  ASSERT_TRUE(placeholder->gradient());
  EXPECT_TRUE(placeholder->gradient()->topColor()->isEqual(UIColor::whiteColor()));
  EXPECT_TRUE(placeholder->gradient()->bottomColor()->isEqual(UIColor::whiteColor()));
  EXPECT_TRUE(placeholder->view()->backgroundColor()->isEqual(UIColor::colorWithWhite(0.92, 1)));
  placeholder->view()->setBackgroundColor(UIColor::redColor());
  placeholder->viewWillAppear(false);
  EXPECT_TRUE(placeholder->view()->backgroundColor()->isEqual(UIColor::colorWithWhite(0.92, 1)));
}

// Page types and page object types to the controllers the application's factory makes; whatever
// is a structured page gets the grouped table's data source.
TEST_F(EDStoreControllerTest, PageTypesMakeTheirControllers) {
  const NSURL url = NSURL::URLWithString("https://store.lumora.test/store/pages/browse.json");
  const auto structured = [&](NSInteger type) {
    return KUStorePage::structuredPageFromDocument(QStringLiteral(R"({"type":%1})").arg(type).toUtf8(), url);
  };
  const struct {
    NSInteger pageType;
    KUStorePagePtr page;
    const char *made; // empty: nothing
  } cases[] = {
      {0, structured(2), "KUReviewsListingViewController"},
      {0, structured(1), "KUStructuredPageViewController"},
      {0, structured(0), "KUStructuredPageViewController"},
      {0, structured(7), "KUStructuredPageViewController"},
      {0, nullptr, "KUStructuredPageViewController"},
      {1, KUStorePage::webPage("<p>x</p>", url), "KUWebViewController"},
      {1, structured(2), "KUWebViewController"},
      {2, structured(2), ""},
      {-1, structured(1), ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pageType << " " << (c.page ? c.page->type() : -100));
    const auto made = factory->newViewControllerForPage(c.page, c.pageType);
    EXPECT_EQ(made ? made->className() : QString(), QString::fromLatin1(c.made));
    if (const auto page = std::dynamic_pointer_cast<KUStructuredPageViewController>(made)) {
      EXPECT_EQ(page->dataSourceClass().name, QStringLiteral("KUStructuredPageGroupedTableDataSource"));
      EXPECT_EQ(page->dataSourceClass().tableViewStyle, UITableViewStyleGrouped);
    }
    // A web page's script talks to the application's interface.
    if (const auto web = std::dynamic_pointer_cast<KUWebViewController>(made)) {
      EXPECT_TRUE(std::dynamic_pointer_cast<EDScriptInterface>(web->scriptEngine().scriptInterface()));
    }
  }
  const auto section = std::make_shared<const KUStoreSection>(QStringLiteral("s"), QStringLiteral("Tab"), 0, url);
  const auto page = factory->newStorePageViewControllerWithSection(section);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->section(), section);
}

// The lockout speaks with the application's own strings, from its bundle's table; drawn on the
// phone and the tablet.
TEST_F(EDStoreControllerTest, TheLockoutSpeaksWithTheApplicationsStrings) {
  QFile file(NSBundle::mainBundle()->pathForResource(KUNetworkLockoutStringsTable, QStringLiteral("strings"),
                                                     QStringLiteral("en.lproj")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto table = NSStringsTableFromData(file.readAll());
  ASSERT_TRUE(table);
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline);
    const auto lockout = factory->newNetworkLockoutViewControllerWithSection(nullptr);
    EXPECT_EQ(lockout->localizationBundle(), NSBundle::mainBundle());
    lockout->setOffline(offline);
    const QString key = offline ? KUNetworkLockoutOfflineTitleKey : KUNetworkLockoutFailedTitleKey;
    ASSERT_TRUE(table->contains(key));
    EXPECT_EQ(lockout->lockoutTitle(), table->value(key));
  }

  // A store page without a network shows it.
  platform::setNetworkStatus(0);
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    useDevice(QString::fromLatin1(device));
    window->setRootViewController(nullptr);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    const auto page = showPage(QStringLiteral("https://store.lumora.test/store/pages/featured.html"));
    const auto lockout = std::dynamic_pointer_cast<KUNetworkLockoutViewController>(page->activeChildViewController());
    ASSERT_TRUE(lockout);
    EXPECT_TRUE(lockout->isOffline());
    EXPECT_EQ(lockout->localizationBundle(), NSBundle::mainBundle());
    EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("lockout-") + QLatin1String(device),
                              QStringLiteral("store")));
  }
  platform::setNetworkStatus(1);
}

// From the store's pages through the real loading: the browse page in a grouped table, and its
// reviews row opening the reviews listing on the stack, each review with its stars, byline and
// whole text.
TEST_F(EDStoreControllerTest, StructuredAndReviewsPagesFromTheStore) {
  const auto browse = showPage(QStringLiteral("https://store.lumora.test/store/pages/browse.json"));
  ASSERT_EQ(browse->state(), KUStorePageViewController::State::Shown);
  const auto structured = std::dynamic_pointer_cast<KUStructuredPageViewController>(browse->activeChildViewController());
  ASSERT_TRUE(structured);
  const auto table = structured->tableView();
  EXPECT_EQ(table->style(), UITableViewStyleGrouped);
  EXPECT_TRUE(std::dynamic_pointer_cast<KUStructuredPageGroupedTableDataSource>(structured->dataSource()));
  ASSERT_EQ(table->numberOfSections(), 3);
  const auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("Introduction to Optics"));
  EXPECT_EQ(cell->detailTextLabel()->text(), QStringLiteral("Free"));

  const CGRect row = table->convertRectToView(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)), nullptr);
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(row), CGRectGetMidY(row)));
  settle();
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  const auto reviewsPage = std::dynamic_pointer_cast<KUStorePageViewController>(navigation->topViewController());
  ASSERT_TRUE(reviewsPage);
  EXPECT_TRUE(runUntil([&] { return reviewsPage->state() != KUStorePageViewController::State::Loading; }, 0.1));
  settle();
  const auto reviews = std::dynamic_pointer_cast<KUReviewsListingViewController>(reviewsPage->activeChildViewController());
  ASSERT_TRUE(reviews);
  EXPECT_EQ(reviewsPage->title(), QStringLiteral("Reviews"));
  const auto list = reviews->tableView();
  ASSERT_EQ(list->numberOfRowsInSection(0), 4);
  const struct {
    const char *heading, *byline;
  } expected[] = {{"★★★★★  Clear and patient", "Mira · 12 May 2014"},
                  {"★★★★☆  Good, but fast", "Tobin"},
                  {"☆☆☆☆☆", "Anon"},
                  {"★★★★★  Over the top", "1 June 2014"}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const KUStoreReview &review = reviews->page()->reviews()[std::size_t(i)];
    EXPECT_EQ(KUReviewsListingViewController::headingOfReview(review), QString::fromUtf8(expected[i].heading));
    EXPECT_EQ(KUReviewsListingViewController::bylineOfReview(review), QString::fromUtf8(expected[i].byline));
  }
  // The long review wraps and its row grows to hold it.
  EXPECT_GT(list->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height,
            list->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).size.height + 20);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("reviews-phone"), QStringLiteral("store")));
}

// The application's store controllers leave appearance and rotation to the pages that hold
// others: a store page still tells its placeholder that it comes and goes.
TEST_F(EDStoreControllerTest, StoreControllersDoNotForwardByThemselves) {
  ED::installStoreViewControllerAdditions();
  const auto page = std::make_shared<KUStorePageViewController>();
  EXPECT_FALSE(page->automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers());
  EXPECT_FALSE(std::make_shared<KUReviewsListingViewController>()->shouldAutomaticallyForwardAppearanceMethods());
  EXPECT_TRUE(std::make_shared<UIViewController>()->automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers());

  KSMutableURLRequestProperties properties(NSURL::URLWithString("https://store.lumora.test/store/pages/slow.html"));
  page->setURLRequestProperties(properties);
  window->setRootViewController(page);
  window->makeKeyAndVisible();
  settle();
  const auto placeholder = std::dynamic_pointer_cast<EDPlaceholderViewController>(page->activeChildViewController());
  ASSERT_TRUE(placeholder);
  EXPECT_TRUE(placeholder->isAppeared());
  EXPECT_TRUE(placeholder->view()->backgroundColor()->isEqual(UIColor::colorWithWhite(0.92, 1)));
  window->setRootViewController(nullptr);
  settle();
  EXPECT_FALSE(placeholder->isAppeared());
  page->cancelLoad();
}

// closeOverlays: on a navigation stack with overlays over the store: YES dismisses every overlay,
// the selected one too, and the background goes; NO keeps the selected one. Off a navigation
// stack nothing is dismissed.
TEST_F(EDStoreControllerTest, CloseOverlaysDismissesAllOrAllButTheSelected) {
  const auto overlays = [] {
    return std::vector<std::shared_ptr<KUOverlayViewController>>{std::make_shared<KUOverlayViewController>(),
                                                                 std::make_shared<KUOverlayViewController>(),
                                                                 std::make_shared<KUOverlayViewController>()};
  };
  const struct {
    const char *name;
    bool onStack, all;
    int left; // overlays left; -1: all three
  } cases[] = {{"all", true, true, 0}, {"secondary", true, false, 1}, {"off a stack", false, true, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = std::make_shared<KUViewController>();
    const auto background = std::make_shared<KUOverlayBackgroundViewController>();
    const auto made = overlays();
    background->setViewControllers(made);
    UIViewControllerPtr root = page;
    if (c.onStack) root = std::make_shared<UINavigationController>(page);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    settle();
    root->presentViewControllerAnimatedCompletion(background, false);
    settle();
    ASSERT_EQ(page->overlayBackgroundViewController(), background);
    if (c.all)
      ED::closeOverlays(page, true);
    else
      ED::closeSecondaryOverlays(page);
    settle();
    if (c.left < 0) {
      EXPECT_EQ(background->viewControllers(), made);
      EXPECT_EQ(root->presentedViewController(), background);
    } else {
      EXPECT_EQ(int(background->viewControllers().size()), c.left);
      if (c.left == 1) {
        EXPECT_EQ(background->viewControllers().front(), made.back());
      }
      EXPECT_EQ(root->presentedViewController() == background, c.left > 0);
    }
    if (root->presentedViewController()) root->dismissViewControllerAnimatedCompletion(false);
    settle();
  }
  // No background over it: nothing to do.
  const auto alone = std::make_shared<KUViewController>();
  window->setRootViewController(std::make_shared<UINavigationController>(alone));
  settle();
  EXPECT_FALSE(alone->overlayBackgroundViewController());
  ED::closeOverlays(alone, true);
}

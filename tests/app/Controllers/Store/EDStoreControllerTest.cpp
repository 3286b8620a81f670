#include "StoreFixtureTest.h"
#include "StorePageFixtureRoutes.h"

#include "Controllers/Store/EDPlaceholderViewController.h"
#include "Controllers/Store/EDScriptInterface.h"
#include "Controllers/Store/EDStoreController.h"
#include "Controllers/Store/EDStoreSearchViewController.h"
#include "Controllers/Store/EDStoreZoomAnimationController.h"
#include "Controllers/Store/EDViewControllerFactory.h"
#include "Device/QVDevice.h"
#include "QuartzCore/CALayer.h"
#include "StoreUI/KUGradient.h"
#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UIColor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UISwipeGestureRecognizer.h"
#include "UIKit/UIWindow.h"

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

  EDStoreControllerPtr store;
  UIWindowPtr window;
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
// comes on screen; the page host and the lockout as the store makes them.
TEST_F(EDStoreControllerTest, TheFactorysPlaceholderIsWhiteThenLightGrey) {
  EDViewControllerFactory factory;
  const auto placeholder = std::dynamic_pointer_cast<EDPlaceholderViewController>(factory.newPlaceholderViewController());
  ASSERT_TRUE(placeholder);
  show(placeholder);
  ASSERT_TRUE(placeholder->gradient());
  EXPECT_TRUE(placeholder->gradient()->topColor()->isEqual(UIColor::whiteColor()));
  EXPECT_TRUE(placeholder->gradient()->bottomColor()->isEqual(UIColor::whiteColor()));
  EXPECT_TRUE(placeholder->view()->backgroundColor()->isEqual(UIColor::colorWithWhite(0.92, 1)));
  placeholder->view()->setBackgroundColor(UIColor::redColor());
  placeholder->viewWillAppear(false);
  EXPECT_TRUE(placeholder->view()->backgroundColor()->isEqual(UIColor::colorWithWhite(0.92, 1)));
  EXPECT_TRUE(std::dynamic_pointer_cast<KUNetworkLockoutViewController>(factory.newNetworkLockoutViewController(true, "x")));
}

#include "StoreFixtureTest.h"
#include "StorePageFixtureRoutes.h"

#include "StoreUI/KUClientApplicationController.h"
#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUOverlayBackgroundViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {
class ClientApplicationControllerTest_Client : public KUClientApplicationController {
public:
  ClientApplicationControllerTest_Client() : KUClientApplicationController(QStringLiteral("Lumora")) {}
  void exitStoreWithReason(NSInteger reason) override { exits.push_back(reason); }
  std::vector<NSInteger> exits;
};
} // namespace

class ClientApplicationControllerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::resetTouches();
    addStorePageRoutes(*server);
    client = std::make_shared<ClientApplicationControllerTest_Client>();
    client->setExitStoreButtonTitle(QStringLiteral("Library"));
    KUClientController::setSharedController(client);
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    KUClientController::setSharedController(nullptr);
    client.reset();
    platform::resetTouches();
    StoreTest::TearDown();
  }
  bool activate() {
    client->becomeActive();
    return runUntil([&] { return !client->tabBarController()->viewControllers().empty(); }, 0);
  }

  std::shared_ptr<ClientApplicationControllerTest_Client> client;
  UIWindowPtr window;
};

// The sections document becomes the tabs, in its order (entries without an identifier or with a
// URL that is not http(s) left out); each tab is a stack whose root carries the exit button.
TEST_F(ClientApplicationControllerTest, TheStoreSectionsBecomeTabsWithTheExitButton) {
  EXPECT_FALSE(client->isActive());
  ASSERT_TRUE(activate());
  EXPECT_TRUE(client->isActive());
  const auto tabs = client->tabBarController();
  const auto &sections = tabs->sections();
  ASSERT_EQ(sections.size(), 4u);
  const char *identifiers[] = {"featured", "search", "account", "top"};
  const NSInteger types[] = {0, 1, 2, 3};
  ASSERT_EQ(tabs->viewControllers().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(identifiers[i]);
    EXPECT_EQ(sections[i]->identifier(), QLatin1String(identifiers[i]));
    EXPECT_EQ(sections[i]->type(), types[i]);
    const auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs->viewControllers()[i]);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->tabBarItem()->title(), sections[i]->title());
    const auto root = std::dynamic_pointer_cast<KUStorePageViewController>(stack->viewControllers().front());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->section(), sections[i]);
    const auto exit = root->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->title(), QStringLiteral("Library"));
  }
  EXPECT_EQ(tabs->viewControllerForSectionIdentifier(QStringLiteral("top")), tabs->viewControllers()[3]);
  EXPECT_EQ(client->URLBagKeyForIdentifier(KUURLBagKeySearch), KUURLBagKeySearch);
  client->setURLBagKeyForIdentifier(QStringLiteral("p2-search"), KUURLBagKeySearch);
  EXPECT_EQ(client->URLBagKeyForIdentifier(KUURLBagKeySearch), QStringLiteral("p2-search"));

  // The first tab's page loads once shown; the exit button's tap exits with reason 0.
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  window->setRootViewController(tabs);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  const auto featured = std::dynamic_pointer_cast<KUStorePageViewController>(
      std::dynamic_pointer_cast<UINavigationController>(tabs->viewControllers()[0])->viewControllers().front());
  EXPECT_TRUE(runUntil([&] { return featured->state() == KUStorePageViewController::State::Shown; }, 0));
  const auto exit = featured->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(exit && exit->view());
  UIEventGenerator(window).tapView(exit->view());
  advance(0.5);
  EXPECT_EQ(client->exits, std::vector<NSInteger>{0});

  // A store URL opens on the selected tab's stack; another URL is not the store's.
  EXPECT_TRUE(client->openClientURL(NSURL::URLWithString("https://store.lumora.test/store/items/5.html")));
  EXPECT_EQ(std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController())->viewControllers().size(),
            2u);
  EXPECT_FALSE(client->openClientURL(NSURL::URLWithString("https://www.example.test/")));

  // Tearing the UI down lets the tab bar go; the next one is made from the sections again.
  client->tearDownUI();
  window->setRootViewController(nullptr);
  EXPECT_NE(client->tabBarController(), tabs);
  EXPECT_TRUE(runUntil([&] { return client->tabBarController()->viewControllers().size() == 4u; }, 0));
  client->resignActive();
  EXPECT_FALSE(client->isActive());
}

// Sections that do not come give one tab saying so.
TEST_F(ClientApplicationControllerTest, SectionsThatDoNotComeGiveTheLockoutTab) {
  server->setFault(QString::fromLatin1(FixtureHost::kStore), "GET", QStringLiteral("/store/sections.json"),
                   FixtureFault::withStatus(500));
  ASSERT_TRUE(activate());
  const auto tabs = client->tabBarController()->viewControllers();
  ASSERT_EQ(tabs.size(), 1u);
  const auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs[0]);
  ASSERT_TRUE(stack);
  EXPECT_TRUE(std::dynamic_pointer_cast<KUNetworkLockoutViewController>(stack->viewControllers().front()));
}

// The overlay background dismisses its overlay on a rightward swipe.
TEST_F(ClientApplicationControllerTest, ARightwardSwipeDismissesTheOverlay) {
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  window->setRootViewController(client->tabBarController());
  window->makeKeyAndVisible();
  auto background = std::make_shared<KUOverlayBackgroundViewController>();
  auto first = std::make_shared<KUOverlayViewController>();
  auto second = std::make_shared<KUOverlayViewController>();
  background->setViewControllers({first, second});
  ASSERT_TRUE(client->presentOverlayBackgroundViewController(background));
  advance(1);
  window->layoutIfNeeded();
  EXPECT_EQ(background->selectedViewController(), second);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(second->view()->frame().size.width, second->overlaySize().width);
  UIEventGenerator(window).swipe(CGPointMake(60, 240), CGPointMake(260, 240));
  advance(1);
  EXPECT_EQ(background->viewControllers().size(), 1u);
  EXPECT_EQ(background->selectedViewController(), first);
  EXPECT_FALSE(second->isVisible());
  UIEventGenerator(window).swipe(CGPointMake(60, 240), CGPointMake(260, 240));
  advance(1);
  EXPECT_TRUE(background->viewControllers().empty());
  EXPECT_FALSE(client->tabBarController()->presentedViewController());
}

// A link opened while the sections are on their way waits for them and then opens on the first
// tab's stack, so that the tabs do not replace it; a tear-down forgets it.
TEST_F(ClientApplicationControllerTest, ALinkBeforeTheSectionsOpensOnceTheyHaveCome) {
  const NSURL item = NSURL::URLWithString("https://store.lumora.test/store/items/5.html");
  // The sections come back on the main queue, after this.
  client->becomeActive();
  EXPECT_TRUE(client->openClientURL(item));
  EXPECT_TRUE(client->tabBarController()->viewControllers().empty());
  ASSERT_TRUE(runUntil([&] { return client->tabBarController()->viewControllers().size() == 4u; }, 0));
  const auto first =
      std::dynamic_pointer_cast<UINavigationController>(client->tabBarController()->viewControllers()[0]);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->viewControllers().size(), 2u);
  const auto page = std::dynamic_pointer_cast<KUStorePageViewController>(first->viewControllers().back());
  ASSERT_TRUE(page && page->URLRequestProperties());
  EXPECT_EQ(page->URLRequestProperties()->URL(), item);

  // Torn down while active: the sections are fetched again, and the link waits for them.
  client->tearDownUI();
  EXPECT_TRUE(client->openClientURL(item));
  client->tearDownUI();
  ASSERT_TRUE(runUntil([&] { return client->tabBarController()->viewControllers().size() == 4u; }, 0));
  for (const auto &tab : client->tabBarController()->viewControllers())
    EXPECT_EQ(std::dynamic_pointer_cast<UINavigationController>(tab)->viewControllers().size(), 1u);
  client->resignActive();
}

#include "LumoraTest.h"
#include "UINavigationControllerTestTrace.h"

#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

// Answers as told and notes what it was asked: "may B", "did B".
class TabDelegate : public UITabBarControllerDelegate {
public:
  explicit TabDelegate(Trace trace) : m_trace(std::move(trace)) {}
  bool shouldSelectViewController(const UITabBarControllerPtr &, const UIViewControllerPtr &c) override {
    m_trace->append(QStringLiteral("may ") + TracedNavigationDelegate::nameOf(c));
    return allow;
  }
  void didSelectViewController(const UITabBarControllerPtr &, const UIViewControllerPtr &c) override {
    m_trace->append(QStringLiteral("did ") + TracedNavigationDelegate::nameOf(c));
  }
  bool allow = true;

private:
  Trace m_trace;
};

class UITabBarControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    for (const char *name : {"A", "B", "C", "D", "E"}) {
      auto c = std::make_shared<TracedController>(QString::fromLatin1(name), trace);
      c->setTitle(QString::fromLatin1(name));
      tabs.push_back(c);
    }
    controller->setDelegate(delegate);
  }
  void TearDown() override {
    if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
    LumoraTest::TearDown();
  }

public:
  void show() {
    controller->setViewControllers({tabs.begin(), tabs.end()});
    window->addSubview(controller->view());
    window->layoutIfNeeded();
    trace->clear();
  }
  void tap(int i) { controller->tabBar()->tapItem(tabs[std::size_t(i)]->tabBarItem()); }

  Trace trace = std::make_shared<QStringList>();
  std::shared_ptr<TabDelegate> delegate = std::make_shared<TabDelegate>(trace);
  std::vector<UIViewControllerPtr> tabs;
  UITabBarControllerPtr controller = std::make_shared<UITabBarController>();
  UIWindowPtr window;
};

TEST_F(UITabBarControllerTest, FiveTabsOnTheBarTheFirstSelected) {
  controller->setViewControllers({tabs.begin(), tabs.end()});
  EXPECT_EQ(controller->selectedIndex(), 0u);
  EXPECT_EQ(controller->selectedViewController(), tabs[0]);
  window->addSubview(controller->view());
  EXPECT_EQ(joined(*trace), "A move>, B move>, C move>, D move>, E move>, A moved>, B moved>, C moved>, D moved>, "
                            "E moved>, A load, A wA, A dA");
  const auto bar = controller->tabBar();
  ASSERT_EQ(bar->items().size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(bar->items()[std::size_t(i)], tabs[std::size_t(i)]->tabBarItem());
  EXPECT_EQ(bar->selectedItem(), tabs[0]->tabBarItem());
  const CGRect screen = UIScreen::mainScreen()->bounds();
  EXPECT_EQ(bar->frame(), CGRectMake(0, screen.size.height - 49, screen.size.width, 49));
  // The selected view runs under the translucent bar; its guides say what the bars cover.
  EXPECT_EQ(tabs[0]->view()->frame(), screen);
  EXPECT_EQ(tabs[0]->bottomLayoutGuide().length(), 49);
  EXPECT_EQ(tabs[0]->topLayoutGuide().length(), 20);
  EXPECT_EQ(tabs[1]->tabBarController(), controller);
  EXPECT_FALSE(tabs[1]->isViewLoaded());
}

// Which calls a change of tab makes (the trace starts with A shown).
struct SwitchCase {
  const char *name;
  std::function<void(UITabBarControllerTest &)> act;
  bool allow;
  NSUInteger selectedAfter;
  QStringList expected;
};

class UITabBarControllerSwitch : public UITabBarControllerTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(UITabBarControllerSwitch, CallsMatchTheTable) {
  const SwitchCase &sc = GetParam();
  delegate->allow = sc.allow;
  show();
  sc.act(*this);
  EXPECT_EQ(joined(*trace), joined(sc.expected));
  EXPECT_TRUE(balanced(*trace));
  EXPECT_EQ(controller->selectedIndex(), sc.selectedAfter);
  const UIViewControllerPtr selected = controller->selectedViewController();
  EXPECT_EQ(controller->tabBar()->selectedItem(), selected->tabBarItem());
  for (const UIViewControllerPtr &tab : tabs)
    EXPECT_EQ(tab->isViewLoaded() && tab->view()->window() == window, tab == selected);
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, UITabBarControllerSwitch,
    ::testing::Values(
        SwitchCase{"TapAsksSelectsAndTells",
                   [](auto &t) { t.tap(2); },
                   true,
                   2,
                   {"may C", "C load", "A wD", "C wA", "A dD", "C dA", "did C"}},
        SwitchCase{"AVetoLeavesTheSelection", [](auto &t) { t.tap(2); }, false, 0, {"may C"}},
        SwitchCase{"SelectingInCodeAsksNobody",
                   [](auto &t) { t.controller->setSelectedIndex(1); },
                   true,
                   1,
                   {"B load", "A wD", "B wA", "A dD", "B dA"}},
        SwitchCase{"SelectingTheSelectedDoesNothing",
                   [](auto &t) { t.controller->setSelectedViewController(t.tabs[0]); },
                   true,
                   0,
                   {}},
        SwitchCase{"AnIndexPastTheTabsIsIgnored", [](auto &t) { t.controller->setSelectedIndex(7); }, true, 0, {}},
        SwitchCase{"TappingTheSelectedTabTellsAgain", [](auto &t) { t.tap(0); }, true, 0, {"may A", "did A"}},
        SwitchCase{"NewTabsKeepTheSelectedController",
                   [](auto &t) {
                     t.controller->setSelectedIndex(3);
                     t.trace->clear();
                     t.controller->setViewControllers({t.tabs[3], t.tabs[4]});
                   },
                   true,
                   0,
                   {"A move<", "B move<", "C move<", "A moved<", "B moved<", "C moved<"}},
        SwitchCase{"NewTabsWithoutTheSelectedKeepItsIndex",
                   [](auto &t) {
                     t.controller->setSelectedIndex(1);
                     t.trace->clear();
                     t.controller->setViewControllers({t.tabs[0], t.tabs[3], t.tabs[4]});
                   },
                   true,
                   1,
                   {"B move<", "C move<", "D load", "B wD", "D wA", "B dD", "D dA", "B moved<", "C moved<"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UITabBarControllerTest, TappingTheSelectedStackPopsItToItsRoot) {
  auto root = std::make_shared<TracedController>(QStringLiteral("R"), trace);
  auto deeper = std::make_shared<TracedController>(QStringLiteral("S"), trace);
  auto stack = std::make_shared<UINavigationController>(root);
  tabs[0] = stack;
  show();
  stack->pushViewControllerAnimated(deeper, false);
  trace->clear();
  tap(0);
  advance(1);
  EXPECT_EQ(stack->viewControllers(), std::vector<UIViewControllerPtr>{root});
  EXPECT_TRUE(trace->contains(QStringLiteral("R dA~")));
  EXPECT_TRUE(trace->contains(QStringLiteral("did ?")));
  EXPECT_TRUE(balanced(*trace));
  // The stack's toolbar stands on the tab bar.
  stack->setToolbarHidden(false);
  const CGRect screen = UIScreen::mainScreen()->bounds();
  EXPECT_EQ(stack->toolbar()->frame().origin.y, screen.size.height - 49 - 44);
  EXPECT_EQ(root->bottomLayoutGuide().length(), 49 + 44);
  // Without the tab bar the toolbar comes down to the bottom.
  controller->setTabBarHiddenAnimated(true, true);
  advance(0.5);
  EXPECT_EQ(stack->toolbar()->frame().origin.y, screen.size.height - 44);
  EXPECT_EQ(root->bottomLayoutGuide().length(), 44);
}

TEST_F(UITabBarControllerTest, HidingTheBarSlidesItAwayAndTheTabReachesTheBottom) {
  tabs[1]->setEdgesForExtendedLayout(UIRectEdgeNone);
  show();
  controller->setSelectedIndex(1);
  const CGRect screen = UIScreen::mainScreen()->bounds();
  EXPECT_EQ(tabs[1]->view()->frame().size.height, screen.size.height - 49);
  controller->setTabBarHiddenAnimated(true, true);
  EXPECT_FALSE(controller->tabBar()->isHidden());
  advance(0.5);
  EXPECT_TRUE(controller->isTabBarHidden());
  EXPECT_TRUE(controller->tabBar()->isHidden());
  EXPECT_EQ(controller->tabBar()->frame().origin.y, screen.size.height);
  EXPECT_EQ(tabs[1]->view()->frame().size.height, screen.size.height);
  EXPECT_EQ(tabs[1]->bottomLayoutGuide().length(), 0);
  controller->setTabBarHiddenAnimated(false, false);
  EXPECT_FALSE(controller->tabBar()->isHidden());
  EXPECT_EQ(tabs[1]->view()->frame().size.height, screen.size.height - 49);
}

TEST_F(UITabBarControllerTest, TheStackOfTheSelectedTabAppearsWithTheTabs) {
  auto root = std::make_shared<TracedController>(QStringLiteral("R"), trace);
  auto stack = std::make_shared<UINavigationController>(root);
  auto stackDelegate = std::make_shared<TracedNavigationDelegate>(trace);
  stack->setDelegate(stackDelegate);
  tabs[1] = stack;
  show();
  tap(1);
  EXPECT_EQ(joined(*trace), "may ?, R move>, R load, R moved>, A wD, show R, R wA, A dD, R dA, shown R, did ?");
  trace->clear();
  controller->view()->removeFromSuperview();
  EXPECT_EQ(joined(*trace), "R wD, R dD");
}

} // namespace

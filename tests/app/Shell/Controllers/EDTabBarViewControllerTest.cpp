#include "LumoraTest.h"

#include <algorithm>
#include <cmath>

#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "Shell/Controllers/EDTabBarViewController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDTabBarViewControllerTest : public LumoraTest {
protected:
  void TearDown() override {
    if (window) (void)window->endEditing(true);
    advance(1);
    window.reset();
    UIKeyboard::reset();
    LumoraTest::TearDown();
  }
  void show(const char *device, UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait) {
    useDevice(QString::fromLatin1(device));
    UIDeviceProfile p = UIDeviceProfile::current();
    p.statusBarOrientation = orientation;
    useProfile(p);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    controller = std::make_shared<EDTabBarViewController>();
    controller->setViewControllers({std::make_shared<UIViewController>(), std::make_shared<UIViewController>()});
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    advance(1);
    window->layoutIfNeeded();
  }
  CGRect wrapper() const { return controller->searchBarWrapper()->frame(); }

  UIWindowPtr window;
  EDTabBarViewControllerPtr controller;
};

struct RideCase {
  const char *device;
  UIInterfaceOrientation orientation;
  CGFloat x, width; // of the wrapper above the keyboard
};

class SearchBarRide : public EDTabBarViewControllerTest, public ::testing::WithParamInterface<RideCase> {};

// Idle, the search bar sits 120 wide at the tab bar's right end; while the keyboard shows it
// rides just above it, white, as tall as the tab bar; once the keyboard goes it rests at the
// bottom, clear. The move takes the keyboard's curve.
TEST_P(SearchBarRide, RidesAboveTheKeyboard) {
  const RideCase c = GetParam();
  show(c.device, c.orientation);
  const CGRect b = controller->view()->bounds();
  const CGRect bar = controller->tabBar()->frame();
  const CGFloat h = controller->searchBar()->frame().size.height;
  EXPECT_EQ(controller->state(), EDTabBarViewController::StateIdle);
  EXPECT_EQ(wrapper(), CGRectMake(b.size.width - 140, bar.origin.y + std::round((bar.size.height - h) / 2), 120, h));
  EXPECT_EQ(controller->view()->subviews().back(), controller->searchBarWrapper());

  const auto field = std::make_shared<UITextField>(CGRectMake(10, 100, 200, 30));
  controller->selectedViewController()->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  const CGFloat keyboard = UIKeyboard::height();
  EXPECT_EQ(controller->state(), EDTabBarViewController::StateKeyboardShown);
  EXPECT_EQ(controller->keyboardHeight(), keyboard);
  const CGRect shown = CGRectMake(c.x, b.size.height - keyboard - h, c.width, bar.size.height);
  EXPECT_EQ(wrapper(), shown);
  const CAAnimationPtr move = controller->searchBarWrapper()->layer()->animationForKey(QStringLiteral("position"));
  ASSERT_TRUE(move) << "the move animates";
  const auto keyboardCurve = CAMediaTimingFunction::functionWithControlPoints(0.38f, 0.7f, 0.125f, 1.0f);
  ASSERT_TRUE(move->timingFunction());
  EXPECT_NEAR(move->timingFunction()->evaluate(0.3), keyboardCurve->evaluate(0.3), 1e-6) << "the keyboard's curve";
  EXPECT_EQ(move->duration(), UIKeyboardAnimationDuration);
  advance(1);
  EXPECT_EQ(wrapper(), shown);
  CGFloat white = 0, alpha = 0;
  ASSERT_TRUE(controller->searchBarWrapper()->backgroundColor()->getWhite(&white, &alpha));
  EXPECT_EQ(std::make_pair(white, alpha), std::make_pair(CGFloat(1), CGFloat(1)));

  ASSERT_TRUE(field->resignFirstResponder());
  advance(1);
  EXPECT_EQ(controller->state(), EDTabBarViewController::StateKeyboardHidden);
  EXPECT_EQ(wrapper(), CGRectMake(c.x, b.size.height - bar.size.height, c.width, bar.size.height));
  ASSERT_TRUE(controller->searchBarWrapper()->backgroundColor()->getWhite(&white, &alpha));
  EXPECT_EQ(alpha, 0) << "clear";

  // Cancelling returns it to the tab bar.
  controller->cancelSearch();
  advance(1);
  EXPECT_EQ(controller->state(), EDTabBarViewController::StateIdle);
  EXPECT_EQ(wrapper(),
            CGRectMake(b.size.width - 140, bar.origin.y + std::round((bar.size.height - bar.size.height) / 2), 120,
                       bar.size.height));
}

INSTANTIATE_TEST_SUITE_P(Devices, SearchBarRide,
                         ::testing::Values(RideCase{"phone", UIInterfaceOrientationPortrait, 0, 375},
                                           RideCase{"tablet", UIInterfaceOrientationLandscapeRight, 100, 824}),
                         [](const auto &info) { return std::string(info.param.device); });

// The search area: a dimmed background behind the tab bar, a white overlay over it, the search
// navigation controller below the status bar; hidden while idle, gone after a cancel.
TEST_F(EDTabBarViewControllerTest, SearchAreaCoversTheTabsAndGoesOnCancel) {
  show("tablet", UIInterfaceOrientationLandscapeRight);
  const auto search = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  controller->setSearchNavigationController(search);
  controller->addSearchView();
  window->layoutIfNeeded();
  const UIViewPtr &root = controller->view();
  const auto &subviews = root->subviews();
  const auto at = [&](const UIViewPtr &v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
  const auto bar = controller->tabBar();
  EXPECT_LT(at(controller->searchBackgroundView()), at(bar));
  EXPECT_GT(at(controller->tabOverlayView()), at(bar));
  EXPECT_EQ(search->view()->superview(), controller->searchBackgroundView());
  EXPECT_EQ(controller->searchBackgroundView()->frame(), root->bounds());
  EXPECT_EQ(controller->searchBackgroundView()->alpha(), 0) << "idle";
  EXPECT_EQ(controller->tabOverlayView()->frame(), CGRectOffset(bar->frame(), 0, bar->frame().size.height));
  const CGFloat top = UIApplication::sharedApplication()->statusBarFrame().size.height + 20;
  EXPECT_EQ(search->view()->frame(), CGRectMake(100, top, 1024 - 200, 768 - top));

  const auto field = std::make_shared<UITextField>(CGRectMake(10, 100, 200, 30));
  controller->selectedViewController()->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  advance(1);
  window->layoutIfNeeded();
  EXPECT_EQ(controller->searchBackgroundView()->alpha(), 1);
  EXPECT_EQ(controller->tabOverlayView()->frame(), bar->frame());
  (void)field->resignFirstResponder();
  advance(1);

  controller->cancelSearch();
  advance(1);
  EXPECT_EQ(controller->searchBackgroundView()->superview(), nullptr);
  EXPECT_EQ(controller->tabOverlayView()->superview(), nullptr);
  EXPECT_EQ(search->view()->superview(), nullptr);
}

} // namespace

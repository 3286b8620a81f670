#include "UIViewControllerTestTrace.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScrollView.h"

#include <cmath>

using namespace lumora::test;

namespace {

class UIViewControllerRotationTest : public ControllerTest {
protected:
  // Turns the device so that the interface becomes landscape right (3).
  static void turnToLandscape() { UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft); }
  static UIInterfaceOrientation interface() { return UIDeviceProfile::current().statusBarOrientation; }
};

struct RotationCase {
  const char *os;
  const char *atOnce; // before the animation has run
  const char *after;
  CGSize screen;
  CGRect rootBounds;
  bool turned; // the root view carries a quarter turn
};

class Rotation : public UIViewControllerRotationTest, public ::testing::WithParamInterface<RotationCase> {};

// Before OS 8 the screen and window stay portrait and the root view turns; from 8 the window's
// bounds turn. Either way the children hear the older callbacks, and from 8 the size transition
// first.
TEST_P(Rotation, TurnsTheInterfaceWithTheCallbacksOfTheSystem) {
  const RotationCase c = GetParam();
  useSystem(QString::fromLatin1(c.os));
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  auto root = showRoot();
  auto child = make("child");
  root->addChildViewController(child);
  root->view()->addSubview(child->view());
  child->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  take();

  turnToLandscape();
  EXPECT_EQ(take(), c.atOnce);
  advance(1);
  EXPECT_EQ(take(), c.after);
  EXPECT_EQ(interface(), UIInterfaceOrientationLandscapeRight);
  EXPECT_EQ(root->interfaceOrientation(), UIInterfaceOrientationLandscapeRight);
  EXPECT_EQ(UIScreen::mainScreen()->bounds().size, c.screen);
  EXPECT_EQ(window->bounds().size, c.screen);
  EXPECT_EQ(root->view()->bounds(), c.rootBounds);
  EXPECT_EQ(child->view()->frame(), c.rootBounds);
  EXPECT_EQ(root->view()->frame(), window->bounds()) << "the root covers the window either way";
  const CGAffineTransform t = root->view()->transform();
  EXPECT_NEAR(std::atan2(t.b, t.a), c.turned ? M_PI_2 : 0, 1e-9);

  // And back, with the orientation it came from.
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
  advance(1);
  EXPECT_EQ(root->view()->bounds(), CGRectMake(0, 0, 768, 1024));
  EXPECT_TRUE(take().find("root:didRotate 3") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, Rotation,
    ::testing::Values(
        RotationCase{"7.1",
                     "root:willRotate 3 0.4, child:willRotate 3 0.4, root:willAnimate 3, child:willAnimate 3",
                     "root:didRotate 1, child:didRotate 1",
                     {768, 1024},
                     {{0, 0}, {1024, 768}},
                     true},
        RotationCase{"8.1",
                     "root:toSize 1024x768, root:willRotate 3 0.4, child:toSize 1024x768, child:willRotate "
                     "3 0.4, root:willAnimate 3, child:willAnimate 3",
                     "root:didRotate 1, child:didRotate 1",
                     {1024, 768},
                     {{0, 0}, {1024, 768}},
                     false}));

// The root and the top presented controller are asked; attemptRotation asks again.
TEST_F(UIViewControllerRotationTest, OnlyWhatTheTopControllersAllowTurns) {
  auto root = showRoot();
  root->mask = UIInterfaceOrientationMaskPortrait;
  turnToLandscape();
  EXPECT_EQ(interface(), UIInterfaceOrientationPortrait);
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(take(), "");
  root->mask = UIInterfaceOrientationMaskAll;
  root->autorotates = false;
  UIViewController::attemptRotationToDeviceOrientation();
  EXPECT_EQ(interface(), UIInterfaceOrientationPortrait);
  root->autorotates = true;
  UIViewController::attemptRotationToDeviceOrientation();
  EXPECT_EQ(interface(), UIInterfaceOrientationLandscapeRight);
  advance(1);

  // A full-screen controller on top that allows only landscape keeps the interface there.
  auto top = make("top");
  top->mask = UIInterfaceOrientationMaskLandscape;
  root->presentViewControllerAnimatedCompletion(top, false);
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
  EXPECT_EQ(interface(), UIInterfaceOrientationLandscapeRight);
  top->mask = UIInterfaceOrientationMaskAll;
  UIViewController::attemptRotationToDeviceOrientation();
  EXPECT_EQ(interface(), UIInterfaceOrientationPortrait);
}

// A form sheet turns with the interface and stays centred; its controller hears the rotation.
TEST_F(UIViewControllerRotationTest, AFormSheetStaysCentredThroughARotation) {
  for (const char *os : {"7.1", "8.1"}) {
    SCOPED_TRACE(os);
    useDevice(QStringLiteral("tablet"));
    useSystem(QString::fromLatin1(os));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto root = showRoot();
    auto sheet = make("sheet");
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    root->presentViewControllerAnimatedCompletion(sheet, true);
    advance(0.1);
    turnToLandscape(); // while the sheet is still coming up
    advance(1);
    EXPECT_EQ(sheet->view()->superview()->frame(), CGRectMake(242, 74, 540, 620));
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(0, 0, 540, 620));
    EXPECT_TRUE(sheet->isAppeared());
    const std::string trace = take();
    EXPECT_TRUE(trace.find("sheet:willRotate 3") != std::string::npos) << trace;
    EXPECT_TRUE(trace.find("sheet:didRotate 1") != std::string::npos) << trace;
    // The sheet's top left corner, on the screen: at the portrait screen's right edge before 8.
    const CGPoint corner = sheet->view()->convertPointToView({0, 0}, nullptr);
    const CGPoint expected = std::string(os) == "7.1" ? CGPoint{768 - 74, 242} : CGPoint{242, 74};
    EXPECT_NEAR(corner.x, expected.x, 1e-9);
    EXPECT_NEAR(corner.y, expected.y, 1e-9);
    sheet->dismissViewControllerAnimatedCompletion(false);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    advance(1);
  }
}

// A rotation in the middle of a child swap: the swap finishes, both sides balanced, and the new
// child takes the turned bounds.
TEST_F(UIViewControllerRotationTest, ARotationDuringAChildTransitionLeavesBothSidesConsistent) {
  auto root = showRoot();
  auto a = make("a"), b = make("b");
  root->addChildViewController(a);
  root->view()->addSubview(a->view());
  a->didMoveToParentViewController(root);
  root->addChildViewController(b);
  b->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  take();
  bool finished = false;
  root->transitionFromViewControllerToViewControllerDurationOptionsAnimationsCompletion(
      a, b, 0.3, 0, [&] { a->view()->setAlpha(0); }, [&](bool) { finished = true; });
  EXPECT_EQ(take(), "a:willDisappear, b:willAppear");
  advance(0.1);
  turnToLandscape();
  advance(1);
  EXPECT_TRUE(finished);
  const std::string trace = take();
  EXPECT_TRUE(trace.find("a:didDisappear") != std::string::npos) << trace;
  EXPECT_TRUE(trace.find("b:didAppear") != std::string::npos) << trace;
  EXPECT_TRUE(trace.find("b:didRotate 1") != std::string::npos) << trace;
  EXPECT_EQ(a->view()->superview(), nullptr);
  EXPECT_EQ(b->view()->superview(), root->view());
  EXPECT_EQ(b->view()->frame(), root->view()->bounds());
  EXPECT_FALSE(a->isAppeared());
  EXPECT_TRUE(b->isAppeared());
}

// Before OS 8, under the root's turn, a keyboard frame in screen coordinates converts into
// nested scroll views and back through the turn and both offsets.
TEST_F(UIViewControllerRotationTest, KeyboardFramesConvertThroughTheTurnedRootAndNestedScrollViews) {
  useSystem(QStringLiteral("7.1"));
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  auto root = showRoot();
  turnToLandscape();
  advance(1);
  EXPECT_EQ(UIApplication::sharedApplication()->statusBarFrame(), CGRectMake(748, 0, 20, 1024))
      << "along the right edge of the portrait screen";
  auto outer = std::make_shared<UIScrollView>(root->view()->bounds());
  outer->setContentSize({1024, 2000});
  root->view()->addSubview(outer);
  outer->setContentOffset({0, 100});
  auto inner = std::make_shared<UIScrollView>(CGRectMake(0, 200, 1024, 400));
  inner->setContentSize({1024, 1000});
  outer->addSubview(inner);
  inner->setContentOffset({0, 50});
  // The landscape keyboard along the interface's bottom: the portrait screen's left edge.
  const CGRect keyboard = CGRectMake(0, 0, 352, 1024);
  const CGRect inInner = inner->convertRectFromView(keyboard, nullptr);
  EXPECT_NEAR(inInner.origin.x, 0, 1e-9);
  EXPECT_NEAR(inInner.origin.y, 768 - 352 + 100 - 200 + 50, 1e-9);
  EXPECT_NEAR(inInner.size.width, 1024, 1e-9);
  EXPECT_NEAR(inInner.size.height, 352, 1e-9);
  const CGRect back = inner->convertRectToView(inInner, nullptr);
  EXPECT_NEAR(back.origin.x, keyboard.origin.x, 1e-9);
  EXPECT_NEAR(back.origin.y, keyboard.origin.y, 1e-9);
  EXPECT_NEAR(back.size.width, keyboard.size.width, 1e-9);
}

// The layout guides follow the status bar; a scroll view as root view gets them as insets; the
// status bar follows the controller that decides it.
TEST_F(UIViewControllerRotationTest, LayoutGuidesScrollInsetsAndTheStatusBarFollowTheDecidingController) {
  class Table : public Traced {
  public:
    using Traced::Traced;
    void loadView() override {
      auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 768, 1024));
      scroll->setContentInset({5, 0, 0, 0});
      setView(scroll);
    }
  };
  auto root = std::make_shared<Table>(QStringLiteral("root"), log);
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto *scroll = static_cast<UIScrollView *>(root->view().get());
  EXPECT_EQ(root->topLayoutGuide().length(), 20);
  EXPECT_EQ(root->bottomLayoutGuide().length(), 0);
  EXPECT_EQ(scroll->contentInset().top, 25) << "the guide adds to the screen's own inset";
  root->setLayoutGuideLengths(64, 49);
  EXPECT_EQ(scroll->contentInset(), (UIEdgeInsets{69, 0, 49, 0}));
  EXPECT_EQ(scroll->scrollIndicatorInsets(), (UIEdgeInsets{64, 0, 49, 0}));
  root->setAutomaticallyAdjustsScrollViewInsets(false);
  EXPECT_EQ(scroll->contentInset(), (UIEdgeInsets{5, 0, 0, 0}));

  // A child the root names decides whether the bar hides.
  auto child = make("child");
  root->addChildViewController(child);
  root->statusBarChild = child;
  child->hidesStatusBar = true;
  root->setNeedsStatusBarAppearanceUpdate();
  EXPECT_TRUE(UIDeviceProfile::current().statusBarHidden);
  child->hidesStatusBar = false;
  root->setNeedsStatusBarAppearanceUpdate();
  EXPECT_FALSE(UIDeviceProfile::current().statusBarHidden);

  // A form sheet does not decide; a full-screen controller does, until it is dismissed.
  auto sheet = make("sheet");
  sheet->hidesStatusBar = true;
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  root->presentViewControllerAnimatedCompletion(sheet, false);
  EXPECT_FALSE(UIDeviceProfile::current().statusBarHidden);
  sheet->dismissViewControllerAnimatedCompletion(false);
  sheet->setModalPresentationStyle(UIModalPresentationFullScreen);
  root->presentViewControllerAnimatedCompletion(sheet, false);
  EXPECT_TRUE(UIDeviceProfile::current().statusBarHidden);
  EXPECT_EQ(sheet->topLayoutGuide().length(), 0);
  sheet->dismissViewControllerAnimatedCompletion(false);
  EXPECT_FALSE(UIDeviceProfile::current().statusBarHidden);
  EXPECT_EQ(root->topLayoutGuide().length(), 20);
}

} // namespace

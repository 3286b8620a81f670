#include "LumoraTest.h"

#include "Transitions/QVCrossfadeTransition.h"
#include "Transitions/QVViewControllerTransition.h"
#include "ViewControllers/QVViewController.h"
#include "ViewControllers/UIApplication+QVViewControllerAdditions.h"
#include "ViewControllers/UIViewController+QVAdditions.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "Foundation/NSException.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

#include <string>

using namespace lumora::test;

namespace {

// A transition that animates nothing of its own: the UIView block alone ends it.
class BlockOnlyTransition : public QVViewControllerTransition {
public:
  BlockOnlyTransition() { setAnimated(true); }
  static std::shared_ptr<BlockOnlyTransition> transition() { return std::make_shared<BlockOnlyTransition>(); }

protected:
  QVTransitionPtr newInstance() const override { return std::make_shared<BlockOnlyTransition>(); }
};

// A container that logs the parent hooks and refuses the transitions to the controllers named.
class Container : public QVViewController {
public:
  using QVViewController::QVViewController;
  std::string log;
  std::vector<UIViewControllerPtr> refused;
  std::string nameOf(const QVTransitionPtr &t) const {
    const auto v = std::dynamic_pointer_cast<QVViewControllerTransition>(t);
    return v && v->toViewController() ? v->toViewController()->title().toStdString() : "?";
  }
  void note(const std::string &line) { log += (log.empty() ? "" : ", ") + line; }
  bool shouldPerformChildTransition(const QVTransitionPtr &t) override {
    const auto v = std::dynamic_pointer_cast<QVViewControllerTransition>(t);
    const bool refuse = std::find(refused.begin(), refused.end(), v->toViewController()) != refused.end();
    note((refuse ? "refuse " : "perform ") + nameOf(t));
    return !refuse;
  }
  void childTransitionWillStart(const QVTransitionPtr &t) override { note("start " + nameOf(t)); }
  void childTransitionDidComplete(const QVTransitionPtr &t, bool finished) override {
    note("end " + nameOf(t) + (finished ? " YES" : " NO"));
    QVViewController::childTransitionDidComplete(t, finished);
  }
};

UIViewControllerPtr named(const char *title) {
  auto c = std::make_shared<UIViewController>();
  c->setTitle(QString::fromLatin1(title));
  return c;
}

class QVViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  }
  void TearDown() override {
    advance(5);
    window.reset();
    LumoraTest::TearDown();
  }
  // A container on screen as the window's root, showing `first`.
  std::shared_ptr<Container> showContainer(const UIViewControllerPtr &first) {
    auto container = QVViewController::make<Container>();
    window->setRootViewController(container);
    window->makeKeyAndVisible();
    QV::qv_addChildViewController(*container, first);
    container->view()->addSubview(first->view());
    first->didMoveToParentViewController(container);
    return container;
  }
  std::shared_ptr<UIWindow> window;
};

TEST_F(QVViewControllerTest, QueuedTransitionsRunOneAfterAnotherOnCopies) {
  const auto a = named("A"), b = named("B"), c = named("C"), d = named("D");
  const auto container = showContainer(a);
  const auto item = BlockOnlyTransition::transition();
  const auto first = container->transitionFromViewControllerToViewControllerTransitionReverse(a, b, item, false);
  const auto second = container->transitionFromViewControllerToViewControllerTransitionReverse(b, c, item, false);
  const auto third = container->transitionFromViewControllerToViewControllerTransitionReverse(c, d, item, true);

  // Each call ran a copy; the template keeps no controllers.
  EXPECT_NE(first, item);
  EXPECT_NE(first, second);
  EXPECT_FALSE(item->fromViewController());
  EXPECT_FALSE(item->toViewController());
  EXPECT_TRUE(third->reverse());
  EXPECT_EQ(container->currentTransition(), first);
  EXPECT_EQ(container->pendingTransitions().size(), 3u);
  EXPECT_FALSE(container->view()->isUserInteractionEnabled());
  EXPECT_EQ(container->log, "") << "the first begins on a later turn, never inside the call";

  for (int i = 0; i < 30 && container->currentTransition(); ++i)
    advance(0.05);
  EXPECT_EQ(container->log, "perform B, start B, end B YES, perform C, start C, end C YES, perform D, start D, "
                            "end D YES");
  EXPECT_FALSE(container->currentTransition());
  EXPECT_TRUE(container->pendingTransitions().empty());
  EXPECT_TRUE(container->view()->isUserInteractionEnabled());
  EXPECT_EQ(d->view()->superview(), container->view());
  EXPECT_FALSE(a->view()->superview());
  // The base leaves removing the old children to each container.
  EXPECT_EQ(container->childViewControllers().size(), 4u);
  EXPECT_FALSE(first->parentViewController()) << "an ended transition lets go of its parent";
}

TEST_F(QVViewControllerTest, ARefusedTransitionLeavesTheQueueAndTheNextRuns) {
  const auto a = named("A"), b = named("B"), c = named("C");
  const auto container = showContainer(a);
  container->refused = {b};
  container->transitionFromViewControllerToViewControllerTransitionReverse(a, b, BlockOnlyTransition::transition(),
                                                                           false);
  container->transitionFromViewControllerToViewControllerTransitionReverse(a, c, QVCrossfadeTransition::transition(),
                                                                           false);
  advance(0.01);
  EXPECT_EQ(container->log, "refuse B, perform C, start C");
  EXPECT_FALSE(b->parentViewController()) << "the refused one's controller does not stay a child";
  EXPECT_FALSE(container->view()->isUserInteractionEnabled());
  advance(1);
  EXPECT_EQ(container->log, "refuse B, perform C, start C, end C YES");
  EXPECT_TRUE(container->view()->isUserInteractionEnabled());
  EXPECT_EQ(c->view()->superview(), container->view());

  // A lone refused transition gives interaction back at once.
  container->log.clear();
  container->refused = {a};
  container->transitionFromViewControllerToViewControllerTransitionReverse(c, a, BlockOnlyTransition::transition(),
                                                                           false);
  EXPECT_FALSE(container->view()->isUserInteractionEnabled());
  advance(0.01);
  EXPECT_EQ(container->log, "refuse A");
  EXPECT_TRUE(container->view()->isUserInteractionEnabled());
  EXPECT_FALSE(container->currentTransition());
}

TEST_F(QVViewControllerTest, RotationRefusedDuringATransitionHappensWhenTheQueueEmpties) {
  const auto a = named("A"), b = named("B");
  const auto container = showContainer(a);
  auto slow = QVCrossfadeTransition::transition();
  slow->setDuration(1.0);
  container->transitionFromViewControllerToViewControllerTransitionReverse(a, b, slow, false);
  advance(0.1);
  ASSERT_TRUE(container->currentTransition());
  EXPECT_FALSE(container->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight));

  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  advance(0.1);
  EXPECT_EQ(UIDeviceProfile::current().statusBarOrientation, UIInterfaceOrientationPortrait);
  for (int i = 0; i < 20 && container->currentTransition(); ++i)
    advance(0.1);
  EXPECT_FALSE(container->currentTransition());
  advance(1);
  EXPECT_EQ(UIDeviceProfile::current().statusBarOrientation, UIInterfaceOrientationLandscapeRight);
  EXPECT_TRUE(container->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
}

TEST_F(QVViewControllerTest, AllowedRotationTurnsDuringTheTransition) {
  const auto a = named("A"), b = named("B");
  const auto container = showContainer(a);
  auto slow = QVCrossfadeTransition::transition();
  slow->setDuration(2.0);
  slow->setShouldAllowInterfaceRotation(true);
  container->transitionFromViewControllerToViewControllerTransitionReverse(a, b, slow, false);
  advance(0.1);
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  advance(0.5);
  EXPECT_TRUE(container->currentTransition());
  EXPECT_EQ(UIDeviceProfile::current().statusBarOrientation, UIInterfaceOrientationLandscapeRight);
  EXPECT_FALSE(container->isRotating());
}

TEST_F(QVViewControllerTest, VisibleFollowsTheAppearanceAndAPlainSwapRunsAtOnce) {
  const auto a = named("A"), b = named("B");
  auto container = QVViewController::make<Container>();
  EXPECT_FALSE(container->isVisible());
  window->setRootViewController(container);
  window->makeKeyAndVisible();
  EXPECT_TRUE(container->isVisible());

  QV::qv_addChildViewController(*container, a);
  container->view()->addSubview(a->view());
  const auto plain = container->transitionFromViewControllerToViewControllerTransitionReverse(a, b, nullptr, false);
  EXPECT_FALSE(plain->animated());
  advance(0.01);
  EXPECT_EQ(container->log, "perform B, end B NO");
  EXPECT_EQ(b->view()->superview(), container->view());
  EXPECT_TRUE(b->isAppeared());
  EXPECT_FALSE(a->isAppeared());

  // The same controller on both sides is not queued.
  const auto same = QVViewController::make<Container>();
  EXPECT_THROW(same->transitionFromViewControllerToViewControllerTransitionReverse(a, a, nullptr, false), NSException);
  EXPECT_THROW(same->transitionFromViewControllerToViewControllerTransitionReverse(a, nullptr, nullptr, false),
               NSException);

  window->setRootViewController(nullptr);
  EXPECT_FALSE(container->isVisible());
}

class Landscape : public UIViewController {
public:
  NSUInteger mask = UIInterfaceOrientationMaskLandscapeRight;
  NSUInteger supportedInterfaceOrientations() const override { return mask; }
};

struct PreferredCase {
  NSUInteger supported;
  UIDeviceOrientation device;
  UIInterfaceOrientation asked;
  UIInterfaceOrientation expected;
};

class PreferredOrientation : public QVViewControllerTest, public ::testing::WithParamInterface<PreferredCase> {};

TEST_P(PreferredOrientation, FallsBackThroughTheDeviceAndTheFixedOrder) {
  const PreferredCase c = GetParam();
  UIDeviceProfile p = UIDeviceProfile::current();
  p.deviceOrientation = c.device;
  useProfile(p);
  auto controller = std::make_shared<Landscape>();
  controller->mask = c.supported;
  EXPECT_EQ(QV::preferredInterfaceOrientationGivenOrientation(*controller, c.asked), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferredOrientation,
    ::testing::Values(
        // Only landscape right, asked for portrait with the device upright: landscape right.
        PreferredCase{UIInterfaceOrientationMaskLandscapeRight, UIDeviceOrientationPortrait,
                      UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeRight},
        PreferredCase{UIInterfaceOrientationMaskAll, UIDeviceOrientationPortrait,
                      UIInterfaceOrientationPortraitUpsideDown, UIInterfaceOrientationPortraitUpsideDown},
        // The device's orientation before the fixed order.
        PreferredCase{UIInterfaceOrientationMaskLandscape, UIDeviceOrientationLandscapeRight,
                      UIInterfaceOrientationPortrait, UIInterfaceOrientation(4)},
        // A face-up device falls to the interface's orientation, then the order 1, 3, 4, 2.
        PreferredCase{UIInterfaceOrientationMaskLandscape, UIDeviceOrientationFaceUp, UIInterfaceOrientationPortrait,
                      UIInterfaceOrientation(3)},
        PreferredCase{UIInterfaceOrientationMaskPortraitUpsideDown, UIDeviceOrientationLandscapeLeft,
                      UIInterfaceOrientationPortrait, UIInterfaceOrientationPortraitUpsideDown},
        PreferredCase{0, UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeLeft,
                      UIInterfaceOrientationPortrait}));

TEST_F(QVViewControllerTest, RecursiveDescriptionIndentsATabPerLevel) {
  const auto root = std::make_shared<UINavigationController>();
  const auto left = std::make_shared<UIViewController>();
  const auto right = QVViewController::make();
  const auto grandchild = std::make_shared<UIViewController>();
  QV::qv_addChildViewController(*root, left);
  QV::qv_addChildViewController(*root, right);
  QV::qv_addChildViewController(*right, grandchild);
  const QString expected = QV::description(*root) + QStringLiteral("\n\t") + QV::description(*left) +
                           QStringLiteral("\n\t") + QV::description(*right) + QStringLiteral("\n\t\t") +
                           QV::description(*grandchild);
  EXPECT_EQ(QV::recursiveDescription(*root), expected);
  EXPECT_TRUE(QV::description(*right).startsWith(QStringLiteral("<QVViewController: 0x")));
  EXPECT_EQ(QV::recursiveDescription(*grandchild), QV::description(*grandchild));

  window->setRootViewController(root);
  window->makeKeyAndVisible();
  EXPECT_EQ(QV::debugVCHierarchyDescription(), expected);
}

// A controller that logs its moves between parents.
class Moving : public UIViewController {
public:
  std::string log;
  void willMoveToParentViewController(const UIViewControllerPtr &parent) override {
    log += std::string(log.empty() ? "" : ", ") + "will " + (parent ? parent->title().toStdString() : "nil");
  }
  void didMoveToParentViewController(const UIViewControllerPtr &parent) override {
    log += std::string(log.empty() ? "" : ", ") + "did " + (parent ? parent->title().toStdString() : "nil");
  }
};

TEST_F(QVViewControllerTest, ContainmentGoesOverThePlatformsOwn) {
  const auto navigation = std::make_shared<UINavigationController>();
  navigation->setTitle(QStringLiteral("nav"));
  const auto other = QVViewController::make();
  other->setTitle(QStringLiteral("other"));
  const auto child = std::make_shared<Moving>();

  // On a navigation controller as the platform's own call, capability flag or not.
  QV::qv_addChildViewController(*navigation, child);
  EXPECT_EQ(QV::qv_parentViewController(*child), navigation);
  EXPECT_EQ(QV::qv_childViewControllers(*navigation), navigation->childViewControllers());
  // Twice: one entry and no events.
  QV::qv_addChildViewController(*navigation, child);
  EXPECT_EQ(navigation->childViewControllers().size(), 1u);
  EXPECT_EQ(child->log, "will nav");
  // A child of another parent leaves it first.
  QV::qv_addChildViewController(*other, child);
  EXPECT_EQ(child->log, "will nav, did nil, will other");
  EXPECT_TRUE(navigation->childViewControllers().empty());
  QV::qv_removeFromParentViewController(*child);
  EXPECT_FALSE(QV::qv_parentViewController(*child));
  EXPECT_THROW(QV::qv_removeChildViewController(*other, child), NSException);

  EXPECT_FALSE(QV::canHostChildViewControllers(*navigation));
  EXPECT_FALSE(QV::canHostChildViewControllers(UITabBarController()));
  EXPECT_TRUE(QV::canHostChildViewControllers(*other));
  EXPECT_TRUE(QV::canHostChildViewControllers(UIViewController()));
}

TEST_F(QVViewControllerTest, ModalPresentationGoesFromTheTop) {
  const auto root = QVViewController::make();
  const auto child = QVViewController::make();
  const auto grandchild = std::make_shared<UIViewController>();
  QV::qv_addChildViewController(*root, child);
  QV::qv_addChildViewController(*child, grandchild);
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  root->view()->addSubview(child->view());
  child->view()->addSubview(grandchild->view());

  const auto modal = std::make_shared<UIViewController>();
  QV::qv_presentModalViewControllerAnimated(*grandchild, modal, false);
  advance(1);
  EXPECT_EQ(modal->presentingViewController(), root);
  EXPECT_EQ(root->presentedViewController(), modal);
  QV::qv_dismissModalViewControllerAnimated(*grandchild, false);
  advance(1);
  EXPECT_FALSE(root->presentedViewController());
}

} // namespace

#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Transitions/QVCrossfadeTransition.h"
#include "Transitions/QVFadeInTransition.h"
#include "Transitions/QVFlipTransition.h"
#include "Transitions/QVSlideTransition.h"
#include "Transitions/QVStoreFlipTransition.h"
#include "Transitions/QVTransitionController.h"
#include "Transitions/UIViewController+QVTransition.h"
#include "ViewControllers/QVViewController.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <cmath>
#include <string>

using namespace lumora::test;

namespace {

void append(std::string &log, const std::string &line) { log += (log.empty() ? "" : ", ") + line; }

// A parent that logs the notices and may refuse.
class Parent : public UIViewController, public QVTransitionParent {
public:
  std::string log;
  bool refuse = false;
  bool shouldPerformChildTransition(const QVTransitionPtr &) override { return !refuse; }
  void childTransitionWillStart(const QVTransitionPtr &) override { append(log, "parent willStart"); }
  void childTransitionDidStart(const QVTransitionPtr &) override { append(log, "parent didStart"); }
  void childTransitionDidComplete(const QVTransitionPtr &, bool finished) override {
    append(log, std::string("parent complete ") + (finished ? "YES" : "NO"));
  }
};

class Delegate : public QVTransitionDelegate {
public:
  explicit Delegate(std::string &log) : log(log) {}
  std::string &log;
  void transitionWillStart(const QVTransitionPtr &) override { append(log, "delegate willStart"); }
  void transitionDidStart(const QVTransitionPtr &) override { append(log, "delegate didStart"); }
  void transitionDidComplete(const QVTransitionPtr &, bool finished) override {
    append(log, std::string("delegate complete ") + (finished ? "YES" : "NO"));
  }
};

// A screen of one colour with a white bar near its top-left corner, so that movement shows.
UIViewControllerPtr screen(const UIColorPtr &color) {
  auto c = std::make_shared<UIViewController>();
  c->view()->setBackgroundColor(color);
  auto bar = std::make_shared<UIView>(CGRectMake(40, 80, 300, 60));
  bar->setBackgroundColor(UIColor::whiteColor());
  c->view()->addSubview(bar);
  return c;
}

class TransitionTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::blackColor());
  }
  void TearDown() override {
    advance(5);
    window.reset();
    qunsetenv("TRANSITION_DURATION_MULTIPLIER");
    LumoraTest::TearDown();
  }
  // A kit container on screen showing a blue screen; `to` is orange.
  void showContainer() {
    container = QVViewController::make();
    window->setRootViewController(container);
    window->makeKeyAndVisible();
    from = screen(UIColor::colorWithRed(0.15, 0.35, 0.75, 1));
    to = screen(UIColor::colorWithRed(0.95, 0.55, 0.15, 1));
    QV::qv_addChildViewController(*container, from);
    container->view()->addSubview(from->view());
    from->didMoveToParentViewController(container);
  }
  QVViewControllerTransitionPtr run(const QVTransitionPtr &transition, bool reverse = false) {
    transition->setCompletion([this](bool finished) { append(completions, finished ? "YES" : "NO"); });
    auto t = container->transitionFromViewControllerToViewControllerTransitionReverse(from, to, transition, reverse);
    processEvents(); // the begin is deferred to a later turn
    return t;
  }
  QImage picture() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  }
  CGRect shown(const UIViewControllerPtr &c) const { return c->view()->layer()->presentationLayer()->frame(); }

  std::shared_ptr<UIWindow> window;
  QVViewControllerPtr container;
  UIViewControllerPtr from, to;
  std::string completions;
};

struct NoticeCase {
  const char *name;
  double duration;
  bool onScreen;
  bool refuse;
  const char *log;
  const char *completion;
};

class Notices : public TransitionTest, public ::testing::WithParamInterface<NoticeCase> {};

// The base transition with an animations block: the UIView block alone ends it, once, finished YES.
TEST_P(Notices, ReachParentThenDelegateAndTheCompletionOnce) {
  const NoticeCase c = GetParam();
  auto parent = std::make_shared<Parent>();
  parent->refuse = c.refuse;
  if (c.onScreen) {
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
  }
  (void)parent->view();
  auto moving = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  parent->view()->addSubview(moving);
  std::string completion;
  auto transition = QVTransition::transitionWithAnimationsCompletion(
      [moving] { moving->setAlpha(0.5); },
      [&completion](bool finished) { append(completion, finished ? "YES" : "NO"); });
  Delegate delegate(parent->log);
  auto weakDelegate = std::shared_ptr<Delegate>(&delegate, [](Delegate *) {});
  transition->setDelegate(weakDelegate);
  transition->setDuration(c.duration);
  transition->setParentViewController(parent);
  transition->beginTransition();
  EXPECT_EQ(parent->log, "") << "begins on a later turn";
  processEvents();
  advance(0.2);
  if (c.duration > 0 && c.onScreen && !c.refuse) {
    EXPECT_EQ(completion, "") << "the block runs for its duration";
  }
  advance(0.2);
  EXPECT_EQ(parent->log, c.log);
  EXPECT_EQ(completion, c.completion);
  EXPECT_FALSE(transition->view()) << "no transition view is left";
  EXPECT_FALSE(transition->started());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Notices,
    ::testing::Values(NoticeCase{"Animated", 0.3, true, false,
                                 "parent willStart, delegate willStart, parent didStart, delegate didStart, parent "
                                 "complete YES, delegate complete YES",
                                 "YES"},
                      NoticeCase{"ZeroDuration", 0, true, false, "parent complete NO, delegate complete NO", "NO"},
                      NoticeCase{"OffWindow", 0.3, false, false, "parent complete NO, delegate complete NO", "NO"},
                      NoticeCase{"DecliningParent", 0.3, true, true, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransitionTest, BeginWaitsForALaterTurnOnlyWhenTheParentViewIsLoaded) {
  auto parent = std::make_shared<Parent>();
  bool ended = false;
  auto t = QVTransition::transitionWithAnimationsCompletion({}, [&](bool) { ended = true; });
  t->setParentViewController(parent);
  t->beginTransition();
  EXPECT_TRUE(ended) << "without a loaded view the non-animated transition is over on return";
  EXPECT_FALSE(parent->isViewLoaded());

  ended = false;
  auto later = QVTransition::transitionWithAnimationsCompletion({}, [&](bool) { ended = true; });
  (void)parent->view();
  later->setParentViewController(parent);
  later->beginTransition();
  EXPECT_FALSE(ended);
  processEvents();
  EXPECT_TRUE(ended);
}

struct MultiplierCase {
  const char *value;
  double duration;
};

class Multiplier : public TransitionTest, public ::testing::WithParamInterface<MultiplierCase> {};

TEST_P(Multiplier, ScalesEveryDuration) {
  qputenv("TRANSITION_DURATION_MULTIPLIER", GetParam().value);
  EXPECT_NEAR(QVTransition::transition()->duration(), GetParam().duration, 1e-6);
  EXPECT_NEAR(QVStoreFlipTransition::transition()->duration(), GetParam().duration / 0.3, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Values, Multiplier,
                         ::testing::Values(MultiplierCase{"2", 0.6}, MultiplierCase{"0.5", 0.15},
                                           MultiplierCase{"0", 0.3}, MultiplierCase{"", 0.3},
                                           MultiplierCase{"fast", 0.3}));

TEST_F(TransitionTest, ACopyKeepsTheSettingsAndSharesTheUserInfo) {
  auto slide = QVSlideTransition::transition();
  slide->setType(QVSlideTransitionTypeUp);
  slide->setDelay(0.25);
  slide->setUseSnapshots(true);
  slide->setReverse(true);
  slide->setShouldAllowInterfaceRotation(true);
  slide->setUserInfoObjectForKey(1, QStringLiteral("a"));
  const auto copy = std::dynamic_pointer_cast<QVSlideTransition>(slide->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->type(), QVSlideTransitionTypeUp);
  EXPECT_EQ(copy->delay(), 0.25);
  EXPECT_TRUE(copy->useSnapshots());
  EXPECT_TRUE(copy->shouldAllowInterfaceRotation());
  EXPECT_TRUE(copy->animated() == slide->animated());
  EXPECT_FALSE(copy->reverse()) << "the direction is the runner's to set";
  copy->setUserInfoObjectForKey(2, QStringLiteral("b"));
  EXPECT_EQ(slide->userInfo().value(QStringLiteral("b")).toInt(), 2);
  EXPECT_TRUE(QVTransition::transition()->userInfo().isEmpty());
  EXPECT_FALSE(QVTransition::transition()->mutableUserInfoCreateIfNeeded(false));
  EXPECT_EQ(QVTransition::transition()->identifier(), QStringLiteral("QVTransition"));
  EXPECT_EQ(copy->identifier(), QStringLiteral("QVSlideTransition"));

  auto flip = QVStoreFlipTransition::transition();
  flip->setFlipSide(1);
  EXPECT_EQ(std::dynamic_pointer_cast<QVStoreFlipTransition>(flip->copy())->flipSide(), 1);
}

TEST_F(TransitionTest, RolesFollowTheContainmentTree) {
  const auto parent = std::make_shared<UIViewController>();
  const auto a = std::make_shared<UIViewController>(), b = std::make_shared<UIViewController>();
  const auto aChild = std::make_shared<UIViewController>(), bChild = std::make_shared<UIViewController>();
  const auto other = std::make_shared<UIViewController>(), grandchild = std::make_shared<UIViewController>();
  for (const auto &[p, c] :
       {std::pair{parent, a}, {parent, b}, {a, aChild}, {b, bChild}, {parent, other}, {other, grandchild}})
    QV::qv_addChildViewController(*p, c);
  auto base = QVTransition::transition();
  base->setParentViewController(parent);
  EXPECT_EQ(base->roleForViewController(grandchild), QVTransitionRoleParent);
  EXPECT_EQ(base->roleForViewController(aChild), QVTransitionRoleParent);
  EXPECT_EQ(base->roleForViewController(std::make_shared<UIViewController>()), QVTransitionRoleNone);
  EXPECT_EQ(base->roleForViewController(nullptr), QVTransitionRoleNone);
  auto vc = QVViewControllerTransition::transition();
  vc->setParentViewController(parent);
  vc->setFromViewController(a);
  vc->setToViewController(b);
  EXPECT_EQ(vc->roleForViewController(aChild), QVTransitionRoleDisappearing);
  EXPECT_EQ(vc->roleForViewController(bChild), QVTransitionRoleAppearing);
  EXPECT_EQ(vc->roleForViewController(grandchild), QVTransitionRoleParent);
}

// A controller that hears the preparation and cleanup notices of the child tree.
class Preparing : public UIViewController, public QVTransitionPreparing {
public:
  std::string log;
  void prepareForTransition(const QVTransitionPtr &t) override {
    append(log, "prepare");
    QV::prepareChildrenForTransition(*this, t);
  }
  void cleanupAfterTransition(const QVTransitionPtr &t) override {
    append(log, "cleanup");
    QV::cleanupChildrenAfterTransition(*this, t);
  }
};

TEST_F(TransitionTest, APlainSwapTakesTheOldPlaceAtOnceAndFinishesNo) {
  showContainer();
  auto below = std::make_shared<UIView>(), above = std::make_shared<UIView>();
  container->view()->insertSubviewBelowSubview(below, from->view());
  container->view()->addSubview(above);
  from->view()->setFrame(CGRectMake(10, 20, 300, 400));
  run(QVViewControllerTransition::transition());
  EXPECT_EQ(completions, "NO");
  EXPECT_EQ(to->view()->frame(), CGRectMake(10, 20, 300, 400));
  const auto &subviews = container->view()->subviews();
  ASSERT_EQ(subviews.size(), 3u);
  EXPECT_EQ(subviews[1], to->view()) << "in the old view's place among its siblings";
  EXPECT_FALSE(from->view()->superview());
  EXPECT_TRUE(to->isAppeared());

  // An old view deeper down than the container's own subviews: the new one goes on top.
  std::swap(from, to);
  auto holder = std::make_shared<UIView>();
  container->view()->insertSubviewAtIndex(holder, 0);
  holder->addSubview(from->view());
  run(QVViewControllerTransition::transition());
  EXPECT_EQ(container->view()->subviews().back(), to->view());
  EXPECT_FALSE(from->view()->superview());
}

TEST_F(TransitionTest, ASlideOfTypeOneMovesLeftAndRestoresTheOldViewsAlpha) {
  showContainer();
  auto grandchild = std::make_shared<Preparing>();
  QV::qv_addChildViewController(*from, grandchild);
  run(QVSlideTransition::transition()->copy());
  auto slide = QVSlideTransition::transition();
  slide->setType(QVSlideTransitionTypeLeft);
  // The first run above used type 0 and swapped in `to`; slide back from it with type 1.
  advance(1);
  EXPECT_EQ(grandchild->log, "prepare, cleanup");
  EXPECT_EQ(completions, "YES");
  std::swap(from, to);
  completions.clear();
  run(slide);
  advance(0.15);
  EXPECT_NEAR(shown(to).origin.x, 384, 1) << "half way in from the right";
  EXPECT_NEAR(shown(from).origin.x, -384, 1) << "half way out to the left";
  EXPECT_NEAR(from->view()->layer()->presentationLayer()->opacity(), 0.5, 0.01);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("slide-left-half"), QStringLiteral("transitions")));
  advance(0.2);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(to->view()->frame(), window->bounds());
  EXPECT_EQ(to->view()->superview(), container->view());
  EXPECT_EQ(from->view()->alpha(), 1);
  EXPECT_FALSE(from->view()->superview());

  // Reversed, the new view comes from the left.
  std::swap(from, to);
  run(slide, true);
  advance(0.15);
  EXPECT_NEAR(shown(to).origin.x, -384, 1);
  EXPECT_NEAR(shown(from).origin.x, 384, 1);
}

TEST_F(TransitionTest, SnapshotsStandInForTheViewsAndFollowTheDirection) {
  showContainer();
  auto probe = QVViewControllerTransition::transition();
  probe->setUseSnapshots(true);
  probe->setFromViewController(from);
  const auto first = probe->fromViewSnapshot();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frame(), from->view()->frame());
  EXPECT_EQ(probe->fromView(), first);
  probe->setReverse(false);
  EXPECT_EQ(probe->fromViewSnapshot(), first) << "the same direction keeps it";
  probe->setReverse(true);
  EXPECT_NE(probe->fromViewSnapshot(), first) << "made again for the new direction";
  auto empty = std::make_shared<UIViewController>();
  empty->view()->setFrame(CGRectZero);
  probe->setToViewController(empty);
  EXPECT_FALSE(probe->toView()) << "no picture of a view without size";

  auto slide = QVSlideTransition::transition();
  slide->setType(QVSlideTransitionTypeLeft);
  slide->setUseSnapshots(true);
  run(slide);
  advance(0.1);
  EXPECT_FALSE(from->view()->superview()) << "the pictures move, not the views";
  EXPECT_FALSE(to->view()->superview());
  advance(0.3);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(to->view()->superview(), container->view());
  EXPECT_EQ(container->view()->subviews().size(), 1u) << "no picture is left behind";
}

TEST_F(TransitionTest, ASlideOfAnUnknownTypeOnlyFadesAndStillTakesItsDuration) {
  showContainer();
  auto slide = QVSlideTransition::transition();
  slide->setType(5);
  run(slide);
  advance(0.15);
  EXPECT_EQ(shown(to).origin, CGPointZero);
  EXPECT_EQ(shown(from).origin, CGPointZero);
  EXPECT_NEAR(from->view()->layer()->presentationLayer()->opacity(), 0.5, 0.01);
  EXPECT_EQ(completions, "");
  advance(0.2);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(from->view()->alpha(), 1);
}

TEST_F(TransitionTest, ACrossfadeAtHalfWayShowsBothScreens) {
  showContainer();
  run(QVCrossfadeTransition::transition());
  advance(0.15);
  EXPECT_NEAR(to->view()->layer()->presentationLayer()->opacity(), 0.5, 0.01);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("crossfade-half"), QStringLiteral("transitions")));
  advance(0.2);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(from->view()->alpha(), 1);
  EXPECT_EQ(to->view()->alpha(), 1);
}

TEST_F(TransitionTest, AFadeInRasterizesTheNewViewOnlyWhileItFades) {
  showContainer();
  run(QVFadeInTransition::transition());
  advance(0.1);
  EXPECT_TRUE(to->view()->layer()->shouldRasterize());
  EXPECT_EQ(to->view()->layer()->rasterizationScale(), 2);
  EXPECT_EQ(from->view()->alpha(), 1) << "the old view stays as it is";
  advance(0.3);
  EXPECT_EQ(completions, "YES");
  EXPECT_FALSE(to->view()->layer()->shouldRasterize());
}

TEST_F(TransitionTest, AFlipTakesTwoHalvesAndAnInterruptedHalfFinishesNo) {
  showContainer();
  run(QVFlipTransition::transition());
  EXPECT_TRUE(to->view()->isHidden());
  advance(0.45);
  // The new screen half way through its half turn, reading the right way round.
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("flip-second-half"), QStringLiteral("transitions")));
  advance(0.1);
  EXPECT_EQ(completions, "") << "two halves of 0.3 s";
  EXPECT_FALSE(to->view()->isHidden());
  EXPECT_TRUE(from->view()->isHidden());
  advance(0.1);
  EXPECT_EQ(completions, "YES");

  // The first half removed midway: the second still runs, and the end says NO.
  std::swap(from, to);
  completions.clear();
  from->view()->setHidden(false);
  run(QVFlipTransition::transition());
  advance(0.1);
  from->view()->layer()->removeAnimationForKey(QStringLiteral("transform"));
  advance(0.01);
  EXPECT_FALSE(to->view()->isHidden()) << "the second half began";
  EXPECT_EQ(completions, "");
  advance(0.35);
  EXPECT_EQ(completions, "NO");
  EXPECT_EQ(to->view()->superview(), container->view());
}

TEST_F(TransitionTest, AStoreFlipCountsEightLayerAnimations) {
  showContainer();
  const auto t = std::dynamic_pointer_cast<QVStoreFlipTransition>(run(QVStoreFlipTransition::transition()));
  advance(0.01);
  // Four layers turn and sink; the UIView block's own changes were all replaced by them.
  EXPECT_EQ(t->runningAnimationCount(), 8u);
  ASSERT_TRUE(t->fromViewContainer());
  ASSERT_TRUE(t->leftSide());
  EXPECT_TRUE(t->leftSide()->backgroundColor()) << "the walls are lined with the wood tile";
  advance(0.24);
  // A quarter of the way: the box has turned in perspective and begun to sink.
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("store-flip-quarter"), QStringLiteral("transitions")));
  // Half way the front face has turned a quarter, to the right for side 0.
  advance(0.25);
  const CATransform3D front = t->fromViewContainer()->layer()->presentationLayer()->transform();
  EXPECT_NEAR(std::fabs(front.m13), 1, 0.01);
  const double side0 = front.m13;
  advance(0.25);
  // Three quarters: the back face, the right way round.
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("store-flip-three-quarters"), QStringLiteral("transitions")));
  advance(0.2);
  EXPECT_EQ(completions, "");
  advance(0.1);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(to->view()->superview(), container->view());
  EXPECT_EQ(to->view()->frame(), window->bounds());

  std::swap(from, to);
  auto other = QVStoreFlipTransition::transition();
  other->setFlipSide(1);
  const auto t1 = std::dynamic_pointer_cast<QVStoreFlipTransition>(run(other));
  advance(0.5);
  EXPECT_NEAR(t1->fromViewContainer()->layer()->presentationLayer()->transform().m13, -side0, 0.01)
      << "side 1 turns the other way";
}

TEST_F(TransitionTest, TheDurationMultiplierSlowsARunningSlide) {
  qputenv("TRANSITION_DURATION_MULTIPLIER", "2");
  showContainer();
  auto slide = QVSlideTransition::transition();
  slide->setType(QVSlideTransitionTypeLeft);
  run(slide);
  advance(0.3);
  EXPECT_NEAR(shown(to).origin.x, 384, 1) << "half way at 0.3 s of 0.6 s";
  advance(0.35);
  EXPECT_EQ(completions, "YES");
}

// Presented with the custom style through a transition controller.
TEST_F(TransitionTest, TheTransitionControllerSlidesAModalScreenUp) {
  showContainer();
  auto controller = std::make_shared<QVTransitionController>();
  std::string handlers;
  controller->setWillOpenHandler([&] { append(handlers, "willOpen"); });
  controller->setDidOpenHandler([&] { append(handlers, "didOpen"); });
  controller->setWillCloseHandler([&] { append(handlers, "willClose"); });
  controller->setDidCloseHandler([&] { append(handlers, "didClose"); });
  EXPECT_FALSE(controller->animationControllerForDismissedController(to)) << "nothing presented yet";

  to->setModalPresentationStyle(UIModalPresentationCustom);
  to->setTransitioningDelegate(controller);
  container->presentViewControllerAnimatedCompletion(to, true);
  processEvents();
  EXPECT_EQ(handlers, "willOpen");
  EXPECT_EQ(controller->animator()->transitionDuration(nullptr), 0.4);
  advance(0.2);
  EXPECT_NEAR(to->view()->layer()->presentationLayer()->frame().origin.y, 512, 2);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("slide-up-modal-half"), QStringLiteral("transitions")));
  advance(0.3);
  EXPECT_EQ(handlers, "willOpen, didOpen");
  const auto first = controller->animator();

  container->dismissViewControllerAnimatedCompletion(true);
  advance(0.2);
  EXPECT_FALSE(first->isAppearing());
  advance(0.3);
  EXPECT_EQ(handlers, "willOpen, didOpen, willClose, didClose");
  EXPECT_EQ(to->view()->transform(), CGAffineTransformIdentity);

  // A second presentation replaces the kept animator.
  container->presentViewControllerAnimatedCompletion(to, false);
  advance(0.1);
  EXPECT_NE(controller->animator(), first);
  EXPECT_EQ(handlers, "willOpen, didOpen, willClose, didClose, willOpen, didOpen");
  container->dismissViewControllerAnimatedCompletion(false);
  advance(0.1);
}

} // namespace

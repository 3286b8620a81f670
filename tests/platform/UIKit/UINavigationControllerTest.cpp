#include "LumoraTest.h"
#include "UINavigationControllerTestTrace.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIViewControllerTransitioning.h"
#include "UIKit/UIWindow.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <typeinfo>

using namespace lumora::test;

namespace {

QString classNameOf(const UIView &view) {
  int status = 0;
  char *demangled = abi::__cxa_demangle(typeid(view).name(), nullptr, nullptr, &status);
  const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(view).name());
  std::free(demangled);
  return name;
}

class UINavigationControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    for (const char *name : {"A", "B", "C", "D"})
      controllers.push_back(std::make_shared<TracedController>(QString::fromLatin1(name), trace));
  }
  void TearDown() override {
    if (navigation && navigation->isViewLoaded()) navigation->view()->removeFromSuperview();
    LumoraTest::TearDown();
  }

  // A stack of the first `depth` controllers on screen, the trace cleared.
  void showStack(std::size_t depth) {
    navigation = std::make_shared<UINavigationController>(controllers[0]);
    navigation->setDelegate(delegate);
    std::vector<UIViewControllerPtr> stack(controllers.begin(), controllers.begin() + std::ptrdiff_t(depth));
    navigation->setViewControllers(stack);
    window->addSubview(navigation->view());
    window->layoutIfNeeded();
    trace->clear();
  }
  TracedControllerPtr c(int i) const { return controllers[std::size_t(i)]; }
  bool inContainer(int i) const { return c(i)->isViewLoaded() && c(i)->view()->window() == window; }

  Trace trace = std::make_shared<QStringList>();
  std::shared_ptr<TracedNavigationDelegate> delegate = std::make_shared<TracedNavigationDelegate>(trace);
  std::vector<TracedControllerPtr> controllers;
  UIWindowPtr window;
  UINavigationControllerPtr navigation;
};

// What each change of the stack says, in order, on screen (A, B, C, D are the controllers).
struct TraceCase {
  const char *name;
  std::size_t depth; // the stack before
  std::function<void(UINavigationController &, const std::vector<TracedControllerPtr> &)> change;
  QStringList expected;
};

class UINavigationControllerTraceTest : public UINavigationControllerTest,
                                        public ::testing::WithParamInterface<TraceCase> {};

TEST_P(UINavigationControllerTraceTest, AppearanceMatchesTheTable) {
  const TraceCase &tc = GetParam();
  showStack(tc.depth);
  tc.change(*navigation, controllers);
  advance(1);
  EXPECT_EQ(joined(*trace), joined(tc.expected));
  EXPECT_TRUE(balanced(*trace));
  EXPECT_FALSE(navigation->isTransitioning());
  // Only the top's view is on screen, in the content area.
  const UIViewControllerPtr top = navigation->topViewController();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(inContainer(i), c(i) == top) << i;
  for (const UIViewControllerPtr &child : navigation->childViewControllers())
    EXPECT_EQ(child->parentViewController(), navigation);
  EXPECT_EQ(navigation->childViewControllers().size(), navigation->viewControllers().size());
}

INSTANTIATE_TEST_SUITE_P(
    Stack, UINavigationControllerTraceTest,
    ::testing::Values(
        TraceCase{"PushAnimated", 1, [](auto &n, auto &c) { n.pushViewControllerAnimated(c[1], true); },
                  {"B move>", "B load", "show B~", "A wD~", "B wA~", "A dD~", "B dA~", "B moved>", "shown B~"}},
        TraceCase{"PushInstant", 1, [](auto &n, auto &c) { n.pushViewControllerAnimated(c[1], false); },
                  {"B move>", "B load", "show B", "A wD", "B wA", "A dD", "B dA", "B moved>", "shown B"}},
        TraceCase{"PopAnimated", 2, [](auto &n, auto &) { n.popViewControllerAnimated(true); },
                  {"B move<", "A load", "show A~", "B wD~", "A wA~", "B dD~", "A dA~", "B moved<", "shown A~"}},
        TraceCase{"PopAtTheRootDoesNothing", 1, [](auto &n, auto &) { EXPECT_EQ(n.popViewControllerAnimated(true), nullptr); },
                  {}},
        TraceCase{"PopToRoot", 4, [](auto &n, auto &) { EXPECT_EQ(n.popToRootViewControllerAnimated(true).size(), 3u); },
                  {"B move<", "C move<", "D move<", "A load", "show A~", "D wD~", "A wA~", "D dD~", "A dA~", "B moved<",
                   "C moved<", "D moved<", "shown A~"}},
        TraceCase{"PopToController", 4,
                  [](auto &n, auto &c) { EXPECT_EQ(n.popToViewControllerAnimated(c[1], false).size(), 2u); },
                  {"C move<", "D move<", "B load", "show B", "D wD", "B wA", "D dD", "B dA", "C moved<", "D moved<", "shown B"}},
        TraceCase{"NewStackWithANewTopPushes", 2,
                  [](auto &n, auto &c) { n.setViewControllersAnimated({c[0], c[2]}, true); },
                  {"B move<", "C move>", "C load", "show C~", "B wD~", "C wA~", "B dD~", "C dA~", "B moved<",
                   "C moved>", "shown C~"}},
        TraceCase{"PushDuringAPushFinishesItFirst", 1,
                  [](auto &n, auto &c) {
                    n.pushViewControllerAnimated(c[1], true);
                    n.pushViewControllerAnimated(c[2], true);
                  },
                  {"B move>", "B load", "show B~", "A wD~", "B wA~", "A dD~", "B dA~", "B moved>", "shown B~",
                   "C move>", "C load", "show C~", "B wD~", "C wA~", "B dD~", "C dA~", "C moved>", "shown C~"}},
        TraceCase{"PopDuringAPushFinishesItFirst", 1,
                  [](auto &n, auto &c) {
                    n.pushViewControllerAnimated(c[1], true);
                    EXPECT_EQ(n.popViewControllerAnimated(true), c[1]);
                  },
                  {"B move>", "B load", "show B~", "A wD~", "B wA~", "A dD~", "B dA~", "B moved>", "shown B~",
                   "B move<", "show A~", "B wD~", "A wA~", "B dD~", "A dA~", "B moved<", "shown A~"}},
        TraceCase{"PushingTheSameControllerAgainIsRefused", 2,
                  [](auto &n, auto &c) { n.pushViewControllerAnimated(c[1], true); }, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A container on the stack swaps its children; a push over it and the pop back reach the child
// it shows through the container.
TEST_F(UINavigationControllerTest, AContainerOnTheStackSwapsChildrenAndForwardsToThem) {
  const auto p = std::make_shared<TracedController>(QStringLiteral("P"), trace);
  const auto x = std::make_shared<TracedController>(QStringLiteral("X"), trace);
  const auto y = std::make_shared<TracedController>(QStringLiteral("Y"), trace);
  p->addChildViewController(x);
  p->view()->addSubview(x->view());
  x->didMoveToParentViewController(p);
  showStack(1);
  navigation->pushViewControllerAnimated(p, false);
  trace->clear();

  p->addChildViewController(y);
  x->willMoveToParentViewController(nullptr);
  p->transitionFromViewControllerToViewControllerDurationOptionsAnimationsCompletion(x, y, 0.3, 0, {}, [&](bool) {
    x->removeFromParentViewController();
    y->didMoveToParentViewController(p);
  });
  advance(1);
  EXPECT_EQ(joined(*trace), "Y move>, X move<, Y load, X wD~, Y wA~, X dD~, Y dA~, X moved<, Y moved>");
  trace->clear();

  navigation->pushViewControllerAnimated(c(1), true);
  advance(1);
  navigation->popViewControllerAnimated(true);
  advance(1);
  EXPECT_EQ(joined(*trace), "B move>, B load, show B~, P wD~, Y wD~, B wA~, P dD~, Y dD~, B dA~, B moved>, shown B~, "
                            "B move<, show P~, B wD~, P wA~, Y wA~, B dD~, P dA~, Y dA~, B moved<, shown P~");
  EXPECT_TRUE(balanced(*trace));
}

TEST_F(UINavigationControllerTest, OffScreenChangesAreQuietUntilTheStackAppears) {
  navigation = std::make_shared<UINavigationController>(c(0));
  navigation->setDelegate(delegate);
  navigation->pushViewControllerAnimated(c(1), true);
  navigation->pushViewControllerAnimated(c(2), true);
  navigation->popViewControllerAnimated(true);
  // No view yet: nothing loads, only the containment moves are sent.
  EXPECT_EQ(joined(*trace), "A move>, A moved>, B move>, B moved>, C move>, C moved>, C move<, C moved<");
  trace->clear();
  window->addSubview(navigation->view());
  EXPECT_EQ(joined(*trace), "B load, show B, B wA, B dA, shown B");
  trace->clear();
  navigation->view()->removeFromSuperview();
  EXPECT_EQ(joined(*trace), "B wD, B dD");
  EXPECT_TRUE(balanced(*trace));
}

TEST_F(UINavigationControllerTest, APushFromTheArrivingControllersWillAppearFinishesTheFirstPush) {
  showStack(1);
  c(1)->onWillAppear = [this] { navigation->pushViewControllerAnimated(c(2), true); };
  navigation->pushViewControllerAnimated(c(1), true);
  advance(1);
  EXPECT_EQ(joined(*trace),
            "B move>, B load, show B~, A wD~, B wA~, A dD~, B dA~, B moved>, shown B~, C move>, C load, "
            "show C~, B wD~, C wA~, B dD~, C dA~, C moved>, shown C~");
  EXPECT_TRUE(balanced(*trace));
  EXPECT_EQ(navigation->viewControllers().size(), 3u);
  EXPECT_EQ(navigation->navigationBar()->topItem(), c(2)->navigationItem());
  EXPECT_TRUE(inContainer(2));
  EXPECT_FALSE(inContainer(1));
  EXPECT_FALSE(inContainer(0));
}

TEST_F(UINavigationControllerTest, TheStandardSlideBringsTheNewViewInFromTheRight) {
  showStack(1);
  const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
  navigation->pushViewControllerAnimated(c(1), true);
  advance(0.15);
  const CGFloat arriving = c(1)->view()->layer()->presentationLayer()->frame().origin.x;
  const CGFloat leaving = c(0)->view()->layer()->presentationLayer()->frame().origin.x;
  EXPECT_GT(arriving, 0);
  EXPECT_LT(arriving, width);
  EXPECT_LT(leaving, 0);
  EXPECT_GT(leaving, -width / 3 - 1);
  advance(0.3);
  EXPECT_FALSE(navigation->isTransitioning());
  EXPECT_EQ(c(1)->view()->frame().origin.x, 0);
  // Back: the old view comes from the left, under the one leaving to the right.
  navigation->popViewControllerAnimated(true);
  advance(0.15);
  EXPECT_LT(c(0)->view()->layer()->presentationLayer()->frame().origin.x, 0);
  EXPECT_GT(c(1)->view()->layer()->presentationLayer()->frame().origin.x, 0);
  EXPECT_EQ(c(0)->view()->superview()->subviews().front(), c(0)->view()) << "the arriving view is underneath";
  advance(0.3);
  EXPECT_EQ(c(0)->view()->frame().origin.x, 0);
}

// Between its ends a slide keeps both pages on whole device pixels (their pictures go down as they
// are, not resampled); its first and last frames are the still pictures of the stack before and
// after.
TEST_F(UINavigationControllerTest, TheSlideMovesByWholeDevicePixelsAndEndsOnTheStillPictures) {
  showStack(1);
  navigation->setNavigationBarHidden(true);
  for (int i : {0, 1}) {
    c(i)->view()->setBackgroundColor(i ? UIColor::blueColor() : UIColor::redColor());
    auto mark = std::make_shared<UIView>(CGRectMake(10, 20, 33, 17));
    mark->setBackgroundColor(UIColor::whiteColor());
    c(i)->view()->addSubview(mark);
  }
  window->layoutIfNeeded();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  ASSERT_GT(scale, 1) << "a screen whose points are fractions of a pixel";
  const CGSize size = window->bounds().size;
  const auto render = [&] {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), size, scale);
  };
  const QImage before = render();
  navigation->pushViewControllerAnimated(c(1), true);
  ASSERT_TRUE(navigation->isTransitioning());
  EXPECT_EQ(render(), before) << "the first frame shows the page underneath alone";
  CGFloat arriving = size.width * scale;
  int between = 0;
  for (int step = 0; step < 40 && navigation->isTransitioning(); ++step) {
    advance(0.01);
    const CGFloat x = c(1)->view()->layer()->presentationLayer()->frame().origin.x * scale;
    const CGFloat under = c(0)->view()->layer()->presentationLayer()->frame().origin.x * scale;
    EXPECT_EQ(x, std::round(x)) << "the arriving page at step " << step;
    EXPECT_EQ(under, std::round(under)) << "the page underneath at step " << step;
    EXPECT_LE(x, arriving) << "the arriving page never moves back";
    arriving = x;
    between += x > 0 && x < size.width * scale;
  }
  EXPECT_GT(between, 20) << "the slide was sampled on its way";
  advance(0.1);
  ASSERT_FALSE(navigation->isTransitioning());
  const QImage after = render();
  // The same stack without a slide.
  navigation->popViewControllerAnimated(false);
  navigation->pushViewControllerAnimated(c(1), false);
  EXPECT_EQ(render(), after);
  EXPECT_NE(after, before);
}

TEST_F(UINavigationControllerTest, TheVisibleControllerIsWhatTheTopPresents) {
  showStack(2);
  EXPECT_EQ(navigation->visibleViewController(), c(1));
  const auto sheet = std::make_shared<UIViewController>();
  c(1)->presentViewControllerAnimatedCompletion(sheet, false);
  advance(1);
  EXPECT_EQ(navigation->visibleViewController(), sheet);
  EXPECT_EQ(navigation->topViewController(), c(1));
  sheet->dismissViewControllerAnimatedCompletion(false);
  advance(1);
  EXPECT_EQ(navigation->visibleViewController(), c(1));
}

TEST_F(UINavigationControllerTest, LeavingTheWindowMidPushFinishesThePushFirst) {
  showStack(1);
  navigation->pushViewControllerAnimated(c(1), true);
  advance(0.1);
  navigation->view()->removeFromSuperview();
  EXPECT_EQ(joined(*trace), "B move>, B load, show B~, A wD~, B wA~, A dD~, B dA~, B moved>, shown B~, B wD, B dD");
  EXPECT_FALSE(navigation->isTransitioning());
  advance(1);
  EXPECT_TRUE(balanced(*trace));
  EXPECT_EQ(c(1)->view()->superview(), navigation->view()->subviews().front());
  EXPECT_EQ(c(1)->view()->frame(), UIScreen::mainScreen()->bounds());
}

TEST_F(UINavigationControllerTest, AStackAndItsControllersGoWhenReleased) {
  const std::size_t before = UIViewController::liveInstances();
  {
    auto root = std::make_shared<UIViewController>();
    auto stack = std::make_shared<UINavigationController>(root);
    window->addSubview(stack->view());
    stack->pushViewControllerAnimated(std::make_shared<UIViewController>(), true);
    stack->setToolbarHiddenAnimated(false, true);
    advance(0.1);
    stack->view()->removeFromSuperview();
    // Made and never used: the root it holds goes with it.
    auto unused = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  }
  advance(1);
  EXPECT_EQ(UIViewController::liveInstances(), before);
}

TEST_F(UINavigationControllerTest, TheRootFindsItsStackAndTheRootViewIsALayoutContainer) {
  navigation = std::make_shared<UINavigationController>(c(0));
  EXPECT_EQ(c(0)->navigationController(), navigation);
  EXPECT_EQ(c(0)->parentViewController(), navigation);
  EXPECT_EQ(navigation->viewControllers(), std::vector<UIViewControllerPtr>{c(0)});
  const auto container = std::dynamic_pointer_cast<UILayoutContainerView>(navigation->view());
  ASSERT_TRUE(container);
  EXPECT_EQ(classNameOf(*container), QStringLiteral("UILayoutContainerView"));
  EXPECT_EQ(container->delegate(), navigation);
  EXPECT_EQ(c(1)->navigationController(), nullptr);
}

TEST_F(UINavigationControllerTest, TheBarShowsTheStackAndItsBackButtonPops) {
  showStack(1);
  c(0)->navigationItem()->setTitle(QStringLiteral("Library"));
  navigation->pushViewControllerAnimated(c(1), true);
  navigation->pushViewControllerAnimated(c(2), true);
  const auto bar = navigation->navigationBar();
  const std::vector<UINavigationItemPtr> three{c(0)->navigationItem(), c(1)->navigationItem(), c(2)->navigationItem()};
  // Mid-transition the bar already agrees with the stack.
  EXPECT_EQ(bar->items(), three);
  EXPECT_EQ(bar->topItem(), c(2)->navigationItem());
  EXPECT_EQ(bar->backItem(), c(1)->navigationItem());
  advance(1);
  // The back button asks the bar's delegate, which pops the stack; the bar follows the stack.
  EXPECT_EQ(bar->popNavigationItemAnimated(true), c(2)->navigationItem());
  advance(1);
  EXPECT_EQ(navigation->topViewController(), c(1));
  EXPECT_EQ(bar->items().size(), 2u);
  EXPECT_EQ(bar->topItem(), c(1)->navigationItem());
  EXPECT_TRUE(balanced(*trace));
}

TEST_F(UINavigationControllerTest, BarsFramesAndTheContentBetweenThem) {
  showStack(1);
  const CGRect screen = UIScreen::mainScreen()->bounds();
  const auto bar = navigation->navigationBar();
  // The bar sits under the status bar; content runs under the translucent bar by default.
  EXPECT_EQ(bar->frame(), CGRectMake(0, 20, screen.size.width, 44));
  EXPECT_EQ(c(0)->view()->frame(), screen);
  EXPECT_EQ(c(0)->topLayoutGuide().length(), 64);
  EXPECT_TRUE(navigation->isToolbarHidden());

  c(1)->setEdgesForExtendedLayout(UIRectEdgeNone);
  navigation->pushViewControllerAnimated(c(1), false);
  EXPECT_EQ(c(1)->view()->frame(), CGRectMake(0, 64, screen.size.width, screen.size.height - 64));
  EXPECT_EQ(c(1)->topLayoutGuide().length(), 0);

  navigation->setToolbarHiddenAnimated(false, true);
  advance(0.5);
  const auto toolbar = navigation->toolbar();
  EXPECT_FALSE(toolbar->isHidden());
  EXPECT_EQ(toolbar->frame(), CGRectMake(0, screen.size.height - 44, screen.size.width, 44));
  EXPECT_EQ(c(1)->view()->frame(), CGRectMake(0, 64, screen.size.width, screen.size.height - 108));

  navigation->setNavigationBarHiddenAnimated(true, true);
  advance(0.5);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(c(1)->view()->frame().origin.y, 0);
  navigation->setNavigationBarHidden(false);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->frame().origin.y, 20);
}

TEST_F(UINavigationControllerTest, APhoneInLandscapeHasCompactBars) {
  UIDeviceProfile landscape = UIDeviceProfile::current();
  landscape.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
  landscape.deviceOrientation = UIDeviceOrientationLandscapeLeft;
  useProfile(landscape);
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  c(0)->setEdgesForExtendedLayout(UIRectEdgeNone);
  showStack(1);
  navigation->view()->setFrame(window->bounds());
  navigation->setToolbarHidden(false);
  window->layoutIfNeeded();
  const CGSize size = window->bounds().size;
  ASSERT_GT(size.width, size.height);
  EXPECT_EQ(navigation->navigationBar()->frame(), CGRectMake(0, 20, size.width, 32));
  EXPECT_EQ(navigation->toolbar()->frame(), CGRectMake(0, size.height - 32, size.width, 32));
  EXPECT_EQ(c(0)->view()->frame(), CGRectMake(0, 52, size.width, size.height - 84));
}

TEST_F(UINavigationControllerTest, TheToolbarShowsTheTopControllersItems) {
  const auto item = [](const char *title) {
    return std::make_shared<UIBarButtonItem>(QString::fromLatin1(title), UIBarButtonItemStylePlain, nullptr, QString());
  };
  const std::vector<UIBarButtonItemPtr> first{item("Edit")}, second{item("Share"), item("Trash")};
  c(0)->setToolbarItems(first);
  c(1)->setToolbarItems(second);
  showStack(1);
  navigation->setToolbarHidden(false);
  EXPECT_EQ(navigation->toolbar()->items(), first);
  navigation->pushViewControllerAnimated(c(1), true);
  EXPECT_EQ(navigation->toolbar()->items(), second);
  advance(1);
  navigation->popViewControllerAnimated(false);
  EXPECT_EQ(navigation->toolbar()->items(), first);
  // The top changing its items: the toolbar follows; a controller off the stack is not heard.
  c(0)->setToolbarItemsAnimated(second, true);
  EXPECT_EQ(navigation->toolbar()->items(), second);
  c(1)->setToolbarItems(first);
  EXPECT_EQ(navigation->toolbar()->items(), second);
}

// A zoom between a cover and the full screen, as a notebook opens out of its shelf: the pushed
// view grows from the cover's rectangle while the cover grows past the screen and fades, over
// 0.45 s; the pop plays it back.
class ZoomAnimator : public UIViewControllerAnimatedTransitioning {
public:
  explicit ZoomAnimator(bool presenting) : m_presenting(presenting) {}
  double transitionDuration(const UIViewControllerContextTransitioningPtr &) override { return 0.45; }
  void animateTransition(const UIViewControllerContextTransitioningPtr &context) override {
    const UIViewPtr container = context->containerView();
    const UIViewPtr from = context->viewForKey(UITransitionContextFromViewKey);
    const UIViewPtr to = context->viewForKey(UITransitionContextToViewKey);
    const CGRect b = container->bounds();
    const CGRect source = CGRectMake(40, 200, b.size.width / 4, b.size.height / 4);
    const CGAffineTransform small =
        CGAffineTransformScale(CGAffineTransformMakeTranslation(CGRectGetMidX(source) - CGRectGetMidX(b),
                                                                CGRectGetMidY(source) - CGRectGetMidY(b)),
                               0.25, 0.25);
    cover = std::make_shared<UIView>(source);
    cover->setBackgroundColor(UIColor::redColor());
    const UIViewPtr notebook = m_presenting ? to : from;
    if (m_presenting) {
      to->setFrame(
          context->finalFrameForViewController(context->viewControllerForKey(UITransitionContextToViewControllerKey)));
      container->addSubview(to);
      to->setTransform(small);
    } else {
      container->insertSubviewBelowSubview(to, from);
      cover->setAlpha(0);
    }
    container->addSubview(cover);
    const auto keepCover = cover;
    const bool presenting = m_presenting;
    UIView::animateWithDuration(
        transitionDuration(context),
        [=] {
          notebook->setTransform(presenting ? CGAffineTransformIdentity : small);
          keepCover->setAlpha(presenting ? 0 : 1);
        },
        [=](bool) {
          keepCover->removeFromSuperview();
          context->completeTransition(true);
        });
  }
  void animationEnded(bool completed) override { ended = completed; }
  UIViewPtr cover;
  bool ended = false;

private:
  bool m_presenting;
};

class ZoomDelegate : public TracedNavigationDelegate {
public:
  using TracedNavigationDelegate::TracedNavigationDelegate;
  UIViewControllerAnimatedTransitioningPtr animationControllerForOperationFromViewControllerToViewController(
      const UINavigationControllerPtr &, UINavigationControllerOperation operation, const UIViewControllerPtr &from,
      const UIViewControllerPtr &to) override {
    asked.push_back({operation, nameOf(from) + u'>' + nameOf(to)});
    if (hang) return std::make_shared<HangingAnimator>();
    last = std::make_shared<ZoomAnimator>(operation == UINavigationControllerOperationPush);
    return last;
  }
  // Never completes.
  class HangingAnimator : public UIViewControllerAnimatedTransitioning {
  public:
    double transitionDuration(const UIViewControllerContextTransitioningPtr &) override { return 0.3; }
    void animateTransition(const UIViewControllerContextTransitioningPtr &) override {}
  };
  std::vector<std::pair<UINavigationControllerOperation, QString>> asked;
  std::shared_ptr<ZoomAnimator> last;
  bool hang = false;
};

TEST_F(UINavigationControllerTest, ADelegateAnimatorDrivesPushAndPopOnTheClock) {
  auto zoom = std::make_shared<ZoomDelegate>(trace);
  delegate = zoom;
  showStack(1);
  navigation->pushViewControllerAnimated(c(1), true);
  ASSERT_TRUE(zoom->last);
  const auto push = zoom->last;
  EXPECT_EQ(push->cover->superview(), c(1)->view()->superview());
  advance(0.2);
  // Half-way: still running, the pushed view between small and full size.
  EXPECT_TRUE(navigation->isTransitioning());
  EXPECT_FALSE(trace->contains(QStringLiteral("B dA~")));
  const CGFloat midScale = c(1)->view()->layer()->presentationLayer()->affineTransform().a;
  EXPECT_GT(midScale, 0.3);
  EXPECT_LT(midScale, 0.99);
  advance(0.3);
  EXPECT_FALSE(navigation->isTransitioning());
  EXPECT_TRUE(trace->contains(QStringLiteral("B dA~")));
  EXPECT_TRUE(trace->contains(QStringLiteral("shown B~")));
  EXPECT_FALSE(push->cover->superview());
  EXPECT_TRUE(push->ended);
  EXPECT_TRUE(CGAffineTransformIsIdentity(c(1)->view()->transform()));
  EXPECT_FALSE(inContainer(0));

  navigation->popViewControllerAnimated(true);
  advance(0.2);
  EXPECT_TRUE(navigation->isTransitioning());
  EXPECT_TRUE(inContainer(0) && inContainer(1));
  advance(0.3);
  EXPECT_FALSE(navigation->isTransitioning());
  EXPECT_FALSE(inContainer(1));
  // The notebook's view leaves as it was before the zoom shrank it.
  EXPECT_TRUE(CGAffineTransformIsIdentity(c(1)->view()->transform()));
  ASSERT_EQ(zoom->asked.size(), 2u);
  EXPECT_EQ(zoom->asked[0], std::make_pair(UINavigationControllerOperationPush, QStringLiteral("A>B")));
  EXPECT_EQ(zoom->asked[1], std::make_pair(UINavigationControllerOperationPop, QStringLiteral("B>A")));
  EXPECT_TRUE(balanced(*trace));
}

TEST_F(UINavigationControllerTest, AnAnimatorThatNeverCompletesEndsAfterTheTimeOutOrTheNextPush) {
  auto zoom = std::make_shared<ZoomDelegate>(trace);
  zoom->hang = true;
  delegate = zoom;
  showStack(1);
  navigation->pushViewControllerAnimated(c(1), true);
  advance(4.9);
  EXPECT_TRUE(navigation->isTransitioning());
  advance(0.2);
  EXPECT_FALSE(navigation->isTransitioning());
  EXPECT_TRUE(trace->contains(QStringLiteral("B dA~")));
  // The arriving view is in place although the animator never added it.
  EXPECT_TRUE(inContainer(1));
  EXPECT_FALSE(inContainer(0));

  // A push while it hangs finishes it at once.
  navigation->pushViewControllerAnimated(c(2), true);
  navigation->pushViewControllerAnimated(c(3), true);
  EXPECT_TRUE(trace->contains(QStringLiteral("C dA~")));
  EXPECT_EQ(navigation->viewControllers().size(), 4u);
  advance(6);
  EXPECT_TRUE(inContainer(3));
  EXPECT_FALSE(inContainer(2));
  EXPECT_TRUE(balanced(*trace));
}

} // namespace

#include "UIViewControllerTestTrace.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

using UIViewControllerTest = ControllerTest;

TEST_F(UIViewControllerTest, TheViewLoadsOnceOnFirstUse) {
  auto c = make("a");
  EXPECT_FALSE(c->isViewLoaded());
  const UIViewPtr view = c->view();
  EXPECT_TRUE(c->isViewLoaded());
  EXPECT_EQ(c->view(), view);
  EXPECT_EQ(take(), trace({"a:load"}));
  EXPECT_EQ(view->nextResponder(), c) << "the root view's next responder is its controller";
  EXPECT_EQ(view->frame(), UIScreen::mainScreen()->bounds());

  class Own : public UIViewController {
  public:
    using UIViewController::UIViewController;
    void loadView() override { setView(std::make_shared<UIView>(CGRectMake(0, 0, 10, 20))); }
  };
  auto own = std::make_shared<Own>(QStringLiteral("Nib"), nullptr);
  EXPECT_EQ(own->view()->frame(), CGRectMake(0, 0, 10, 20));
  EXPECT_EQ(own->nibName(), QStringLiteral("Nib"));
}

TEST_F(UIViewControllerTest, TheRootAppearsWhenTheWindowShowsAndLeavesWhenReplaced) {
  auto a = make("a");
  window->setHidden(true);
  window->setRootViewController(a);
  EXPECT_EQ(take(), trace({})) << "a hidden window shows nothing";
  window->makeKeyAndVisible();
  EXPECT_EQ(take(), trace({"a:load", "a:willAppear", "a:didAppear"}));
  EXPECT_EQ(a->view()->superview(), window);
  EXPECT_EQ(a->view()->frame(), window->bounds());

  auto b = make("b");
  window->setRootViewController(b);
  EXPECT_EQ(take(), trace({"a:willDisappear", "a:didDisappear", "b:load", "b:willAppear", "b:didAppear"}));
  EXPECT_EQ(a->view()->superview(), nullptr);
  window->setRootViewController(b);
  EXPECT_EQ(take(), trace({})) << "the same root again changes nothing";
}

// Children come and go with their views; the flags decide who sends their appearance.
TEST_F(UIViewControllerTest, ChildrenFollowTheirViewsAndTheForwardingFlag) {
  auto parent = make("p");
  window->setRootViewController(parent);
  window->makeKeyAndVisible();
  take();

  auto child = make("c");
  parent->addChildViewController(child);
  EXPECT_EQ(take(), trace({"c:willMove"}));
  parent->view()->addSubview(child->view());
  child->didMoveToParentViewController(parent);
  EXPECT_EQ(take(), trace({"c:load", "c:willAppear", "c:didAppear", "c:didMove"}));
  EXPECT_EQ(parent->childViewControllers(), std::vector<UIViewControllerPtr>{child});
  EXPECT_EQ(child->parentViewController(), parent);

  // The parent leaves the window: the child goes after it, once.
  window->setRootViewController(nullptr);
  EXPECT_EQ(take(), trace({"p:willDisappear", "c:willDisappear", "p:didDisappear", "c:didDisappear"}));
  window->setRootViewController(parent);
  EXPECT_EQ(take(), trace({"p:willAppear", "c:willAppear", "p:didAppear", "c:didAppear"}));

  child->willMoveToParentViewController(nullptr);
  child->view()->removeFromSuperview();
  child->removeFromParentViewController();
  EXPECT_EQ(take(), trace({"c:willMove(nil)", "c:willDisappear", "c:didDisappear", "c:didMove(nil)"}));
  EXPECT_TRUE(parent->childViewControllers().empty());

  // A parent that forwards by hand: the window says nothing to the child; begin/end do, once.
  parent->forwards = false;
  parent->addChildViewController(child);
  parent->view()->addSubview(child->view());
  take();
  child->beginAppearanceTransitionAnimated(true, false);
  child->beginAppearanceTransitionAnimated(true, false);
  child->endAppearanceTransition();
  child->endAppearanceTransition();
  EXPECT_EQ(take(), trace({"c:willAppear", "c:didAppear"}));
  child->beginAppearanceTransitionAnimated(true, false);
  child->endAppearanceTransition();
  EXPECT_EQ(take(), trace({})) << "an appeared controller does not appear again";
}

// A child that takes itself out in its own viewDidAppear: (added by view or forwarded with its
// parent) leaves balanced, and its siblings still hear theirs.
TEST_F(UIViewControllerTest, AChildRemovedInItsOwnViewDidAppearLeavesBalanced) {
  auto parent = make("p");
  auto leaving = make("c"), staying = make("d");
  leaving->onDidAppear = [&] {
    leaving->willMoveToParentViewController(nullptr);
    leaving->view()->removeFromSuperview();
    leaving->removeFromParentViewController();
  };
  for (const auto &child : {leaving, staying}) {
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent);
  }
  take();
  // Forwarded: the parent appears with both children in its view.
  window->setRootViewController(parent);
  EXPECT_EQ(take(), trace({"p:willAppear", "c:willAppear", "d:willAppear", "p:didAppear", "c:didAppear",
                           "c:willMove(nil)", "c:willDisappear", "c:didDisappear", "c:didMove(nil)", "d:didAppear"}));
  EXPECT_EQ(parent->childViewControllers(), std::vector<UIViewControllerPtr>{staying});

  // By view: added to the parent already on screen.
  parent->addChildViewController(leaving);
  parent->view()->addSubview(leaving->view());
  EXPECT_EQ(take(), trace({"c:willMove", "c:willAppear", "c:didAppear", "c:willMove(nil)", "c:willDisappear",
                           "c:didDisappear", "c:didMove(nil)"}));
  EXPECT_EQ(leaving->view()->superview(), nullptr);
  EXPECT_FALSE(leaving->isAppeared());
}

// Swapping two children: each side hears its appearance around the animation, once.
TEST_F(UIViewControllerTest, AChildSwapSendsBalancedAppearanceAroundItsAnimation) {
  auto parent = make("p");
  window->setRootViewController(parent);
  auto a = make("a"), b = make("b");
  parent->addChildViewController(a);
  parent->view()->addSubview(a->view());
  a->didMoveToParentViewController(parent);
  b->view();
  parent->addChildViewController(b);
  take();
  bool finished = false;
  parent->transitionFromViewControllerToViewControllerDurationOptionsAnimationsCompletion(
      a, b, 0.25, UIViewAnimationOptionTransitionCrossDissolve, nullptr, [&](bool) { finished = true; });
  EXPECT_EQ(take(), trace({"a:willDisappear", "b:willAppear"}));
  EXPECT_EQ(b->view()->superview(), parent->view());
  advance(1);
  EXPECT_TRUE(finished);
  EXPECT_EQ(take(), trace({"a:didDisappear", "b:didAppear"}));
  EXPECT_EQ(a->view()->superview(), nullptr);
}

TEST_F(UIViewControllerTest, TheRootViewsLayoutIsAnnouncedAroundIt) {
  class Laid : public UIViewController {
  public:
    void viewWillLayoutSubviews() override {
      events.append(QStringLiteral("will %1").arg(view()->bounds().size.width));
    }
    void viewDidLayoutSubviews() override { events.append(QStringLiteral("did")); }
    QStringList events;
  };
  auto c = std::make_shared<Laid>();
  c->view()->layoutIfNeeded();
  c->view()->setFrame(CGRectMake(0, 0, 300, 200));
  c->view()->layoutIfNeeded();
  EXPECT_EQ(c->events, (QStringList{"will 768", "did", "will 300", "did"}));
}

TEST_F(UIViewControllerTest, EditingAndContentSizeObserversHearEachChange) {
  auto c = make("a");
  QList<bool> editing;
  const NSInteger token = c->addEditingObserver([&](bool e) { editing.append(e); });
  c->setEditing(true);
  c->setEditingAnimated(true, true);
  c->setEditingAnimated(false, true);
  c->removeEditingObserver(token);
  c->setEditing(true);
  EXPECT_EQ(editing, (QList<bool>{true, false}));
  // An observer that removes the next one while called: that one is not called any more.
  NSInteger second = 0;
  int calls = 0;
  c->addEditingObserver([&](bool) {
    ++calls;
    c->removeEditingObserver(second);
  });
  second = c->addEditingObserver([&](bool) { calls += 100; });
  c->setEditing(false);
  EXPECT_EQ(calls, 1);

  QList<bool> toolbarChanges;
  c->addToolbarItemsObserver([&](bool animated) { toolbarChanges.append(animated); });
  c->setToolbarItemsAnimated({UIBarButtonItem::flexibleSpaceItem()}, true);
  c->setToolbarItems({});
  EXPECT_EQ(toolbarChanges, (QList<bool>{true, false}));
  EXPECT_TRUE(c->toolbarItems().empty());

  QList<CGSize> sizes;
  c->addContentSizeForViewInPopoverObserver([&](CGSize s) { sizes.append(s); });
  c->setContentSizeForViewInPopover({320, 400});
  c->setPreferredContentSize({320, 400});
  c->setPreferredContentSize({540, 354});
  EXPECT_EQ(sizes, (QList<CGSize>{{320, 400}, {540, 354}}));
  EXPECT_EQ(c->contentSizeForViewInPopover(), (CGSize{540, 354}));
}

TEST_F(UIViewControllerTest, ItemsFollowTheTitleAndTheEditButtonTogglesEditing) {
  auto c = make("a");
  c->setTitle(QStringLiteral("Courses"));
  EXPECT_EQ(c->navigationItem()->title(), QStringLiteral("Courses"));
  EXPECT_EQ(c->navigationItem(), c->navigationItem());
  EXPECT_EQ(c->tabBarItem()->title(), QStringLiteral("Courses"));
  c->setTitle(QStringLiteral("Notes"));
  EXPECT_EQ(c->navigationItem()->title(), QStringLiteral("Notes"));
  EXPECT_EQ(c->tabBarItem()->title(), QStringLiteral("Notes"));

  const UIBarButtonItemPtr edit = c->editButtonItem();
  EXPECT_EQ(edit->title(), QStringLiteral("Edit"));
  EXPECT_TRUE(edit->sendAction());
  EXPECT_TRUE(c->isEditing());
  EXPECT_EQ(edit->title(), QStringLiteral("Done"));
  EXPECT_EQ(edit->style(), UIBarButtonItemStyleDone);
  c->setEditing(false);
  EXPECT_EQ(edit->title(), QStringLiteral("Edit"));
  // The item does not keep its controller alive.
  const std::weak_ptr<Traced> weak = c;
  c.reset();
  EXPECT_TRUE(weak.expired());
}

TEST_F(UIViewControllerTest, GuidesInsetAScrollingViewAndContentAtItsTopStaysThere) {
  class Scrolling : public UIViewController {
  public:
    void loadView() override {
      auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
      scroll->setContentSize({320, 2000});
      setView(scroll);
    }
    UIScrollView *scroll() { return static_cast<UIScrollView *>(view().get()); }
  };
  auto c = std::make_shared<Scrolling>();
  UIScrollView *scroll = c->scroll();
  scroll->setContentInset({0, 0, 10, 0}); // the screen's own inset stays beside the guides'

  c->setLayoutGuideLengths(64, 49);
  EXPECT_EQ(scroll->contentInset(), (UIEdgeInsets{64, 0, 59, 0}));
  EXPECT_EQ(scroll->contentOffset().y, -64) << "content at its top stays at its top, clear of the bar";

  scroll->setContentOffset({0, 300});
  c->setLayoutGuideLengths(20, 0);
  EXPECT_EQ(scroll->contentInset(), (UIEdgeInsets{20, 0, 10, 0}));
  EXPECT_EQ(scroll->contentOffset().y, 300) << "scrolled content is not moved";

  scroll->setContentOffset({0, -20});
  c->setAutomaticallyAdjustsScrollViewInsets(false);
  EXPECT_EQ(scroll->contentInset(), (UIEdgeInsets{0, 0, 10, 0}));
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(UIViewControllerTest, EveryControllerHearsTheMemoryWarning) {
  class Warned : public UIViewController {
  public:
    void didReceiveMemoryWarning() override { ++count; }
    int count = 0;
  };
  auto a = std::make_shared<Warned>(), b = std::make_shared<Warned>();
  platform::applicationDidReceiveMemoryWarning();
  EXPECT_EQ(a->count, 1);
  EXPECT_EQ(b->count, 1);
}

} // namespace

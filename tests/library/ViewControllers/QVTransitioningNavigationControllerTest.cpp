#include "LumoraTest.h"

#include "Transitions/QVCrossfadeTransition.h"
#include "Transitions/QVSlideTransition.h"
#include "ViewControllers/QVTransitioningNavigationController.h"

#include "Foundation/NSException.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <string>

using namespace lumora::test;

namespace {

// Records the containment calls it hears.
class Page : public QVViewController {
public:
  using QVViewController::QVViewController;
  std::string moves;
  void willMoveToParentViewController(const UIViewControllerPtr &parent) override {
    moves += parent ? "will+ " : "will- ";
  }
  void didMoveToParentViewController(const UIViewControllerPtr &parent) override {
    moves += parent ? "did+ " : "did- ";
  }
};

std::shared_ptr<Page> page(const char *title) {
  auto p = QVViewController::make<Page>();
  p->setTitle(QString::fromLatin1(title));
  return p;
}

class Delegate : public QVTransitioningNavigationControllerDelegate {
public:
  std::string log;
  void note(const std::string &line) { log += (log.empty() ? "" : ", ") + line; }
  void willShowViewControllerAnimated(const QVTransitioningNavigationControllerPtr &, const UIViewControllerPtr &c,
                                      bool) override {
    note("will " + c->title().toStdString());
  }
  void didShowViewControllerAnimated(const QVTransitioningNavigationControllerPtr &, const UIViewControllerPtr &c,
                                     bool) override {
    note("did " + c->title().toStdString());
  }
};

std::string titles(const std::vector<UIViewControllerPtr> &list) {
  std::string s;
  for (const auto &c : list)
    s += (s.empty() ? "" : " ") + c->title().toStdString();
  return s;
}

} // namespace

class QVTransitioningNavigationControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
    root = page("root");
    nav = QVTransitioningNavigationController::initWithRootViewController(root);
    delegate = std::make_shared<Delegate>();
    nav->setDelegate(delegate);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    settle();
    window.reset();
    LumoraTest::TearDown();
  }
  void settle() {
    for (int i = 0; i < 100 && (nav->currentTransition() || !nav->pendingTransitions().empty()); ++i)
      advance(0.05);
    ASSERT_FALSE(nav->currentTransition());
  }
  bool isChild(const UIViewControllerPtr &c) const { return c->parentViewController() == nav; }

  std::shared_ptr<Page> root;
  QVTransitioningNavigationControllerPtr nav;
  std::shared_ptr<Delegate> delegate;
  std::shared_ptr<UIWindow> window;
};

TEST_F(QVTransitioningNavigationControllerTest, StartsWithTheRootOnScreen) {
  EXPECT_EQ(titles(nav->viewControllers()), "root");
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_TRUE(isChild(root));
  EXPECT_EQ(root->view()->superview(), nav->view());
  EXPECT_EQ(root->view()->frame(), nav->view()->bounds());
  const auto slide = std::dynamic_pointer_cast<QVSlideTransition>(nav->defaultTransition());
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->type(), QVSlideTransitionTypeLeft);
  EXPECT_THROW(QVTransitioningNavigationController::initWithRootViewController(nullptr), NSException);
}

TEST_F(QVTransitioningNavigationControllerTest, PushesRunInTurnAndAPopDuringAPushPopsNothing) {
  int changes = 0;
  nav->addViewControllersObserver([&](const std::vector<UIViewControllerPtr> &) { ++changes; });
  const auto a = page("A"), b = page("B");
  nav->pushViewControllerAnimated(a, true);
  advance(0.05);
  ASSERT_TRUE(nav->currentTransition());
  // The target of the pop is still the top: nothing is popped.
  EXPECT_FALSE(nav->popViewControllerAnimated(true));
  EXPECT_EQ(nav->topViewController(), root) << "the top changes only when a transition ends";
  nav->pushViewControllerAnimated(b, true);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(titles(nav->viewControllers()), "root A B");
  settle();
  EXPECT_EQ(delegate->log, "will A, did A, will B, did B");
  EXPECT_EQ(nav->topViewController(), b);
  EXPECT_EQ(b->view()->superview(), nav->view());
  EXPECT_FALSE(a->view()->superview());
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(nav->pushViewControllerAnimated(a, true), NSException) << "the same instance twice";

  // A plain pop now returns the top and takes it away when its transition has ended.
  EXPECT_EQ(nav->popViewControllerAnimated(true), b);
  EXPECT_EQ(b->moves, "will+ did+ will- ");
  EXPECT_TRUE(isChild(b));
  settle();
  EXPECT_FALSE(isChild(b));
  EXPECT_EQ(b->moves, "will+ did+ will- did- ");
  EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(QVTransitioningNavigationControllerTest, PoppingTheOnlyControllerDoesNothing) {
  EXPECT_FALSE(nav->popViewControllerAnimated(true));
  EXPECT_TRUE(nav->popToRootViewControllerAnimated(true).empty());
  EXPECT_FALSE(nav->currentTransition());
  EXPECT_TRUE(nav->pendingTransitions().empty());
  EXPECT_THROW(nav->popToViewControllerAnimated(page("stranger"), true), NSException);
}

TEST_F(QVTransitioningNavigationControllerTest, PopToRootTakesTheUpperThreeWhenTheTransitionEnds) {
  const auto a = page("A"), b = page("B"), c = page("C");
  for (const auto &p : {a, b, c})
    nav->pushViewControllerAnimated(p, false);
  settle();
  const auto popped = nav->popToRootViewControllerAnimated(true);
  EXPECT_EQ(titles(popped), "A B C");
  EXPECT_EQ(titles(nav->poppedViewControllers()), "A B C");
  EXPECT_EQ(titles(nav->viewControllers()), "root");
  for (const auto &p : {a, b, c}) {
    EXPECT_EQ(p->moves, "will+ did+ will- ") << p->title().toStdString() << " is told at once";
    EXPECT_TRUE(isChild(p)) << "and stays a child while the transition runs";
  }
  const auto running = std::dynamic_pointer_cast<QVViewControllerTransition>(nav->pendingTransitions().front());
  ASSERT_TRUE(running);
  EXPECT_TRUE(running->reverse());
  settle();
  for (const auto &p : {a, b, c})
    EXPECT_FALSE(isChild(p));
  EXPECT_TRUE(nav->poppedViewControllers().empty());
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_EQ(root->view()->superview(), nav->view());
}

// A pop queued behind a running push must not let the pushed controller go before its turn: the
// pop's transition starts from it.
TEST_F(QVTransitioningNavigationControllerTest, PopToRootQueuedBehindAPushKeepsItsControllersUntilItRuns) {
  const auto a = page("A"), b = page("B");
  nav->pushViewControllerAnimated(a, false);
  settle();
  nav->pushViewControllerAnimated(b, true);
  advance(0.05);
  EXPECT_EQ(titles(nav->popToRootViewControllerAnimated(true)), "A B");
  settle();
  EXPECT_EQ(delegate->log, "will A, did A, will B, did B, will root, did root");
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_FALSE(isChild(a));
  EXPECT_FALSE(isChild(b));
  EXPECT_EQ(root->view()->superview(), nav->view());
}

TEST_F(QVTransitioningNavigationControllerTest, APushedTransitionItemIsCopiedAndReversedForThePop) {
  const auto item = QVCrossfadeTransition::transition();
  const auto a = page("A");
  a->setTransitionItem(item);
  nav->pushViewControllerAnimated(a, true);
  const auto push = std::dynamic_pointer_cast<QVCrossfadeTransition>(nav->pendingTransitions().front());
  ASSERT_TRUE(push);
  EXPECT_NE(push, item);
  EXPECT_FALSE(push->reverse());
  settle();
  nav->popViewControllerAnimated(true);
  const auto pop = std::dynamic_pointer_cast<QVCrossfadeTransition>(nav->pendingTransitions().front());
  ASSERT_TRUE(pop);
  EXPECT_NE(pop, item);
  EXPECT_TRUE(pop->reverse());
}

TEST_F(QVTransitioningNavigationControllerTest, SwappedAndDroppedControllersLeaveWhenTheirTransitionEnds) {
  const auto a = page("A"), b = page("B"), c = page("C"), d = page("D");
  nav->pushViewControllerAnimated(a, false);
  settle();
  EXPECT_FALSE(nav->swapTopViewControllerWithViewControllerAnimated(a, true)) << "swapping in the top itself";
  EXPECT_EQ(nav->swapTopViewControllerWithViewControllerAnimated(b, true), a);
  EXPECT_EQ(titles(nav->viewControllers()), "root B");
  EXPECT_TRUE(isChild(a));
  settle();
  EXPECT_FALSE(isChild(a));
  EXPECT_EQ(a->moves, "will+ did+ will- did- ");
  EXPECT_EQ(nav->topViewController(), b);

  nav->setViewControllersAnimated({c, d}, true);
  EXPECT_EQ(nav->rootViewController(), c);
  EXPECT_TRUE(isChild(root));
  EXPECT_TRUE(isChild(b));
  settle();
  EXPECT_FALSE(isChild(root));
  EXPECT_FALSE(isChild(b));
  EXPECT_TRUE(isChild(d));
  EXPECT_EQ(nav->topViewController(), d);
  EXPECT_EQ(d->view()->superview(), nav->view());
  EXPECT_THROW(nav->setViewControllersAnimated({}, true), NSException);
}

TEST_F(QVTransitioningNavigationControllerTest, ANestedControllerFindsItsContainer) {
  const auto outer = page("outer");
  const auto inner = std::make_shared<UIViewController>();
  outer->addChildViewController(inner);
  nav->pushViewControllerAnimated(outer, false);
  settle();
  EXPECT_EQ(QV::transitioningNavigationController(*inner), nav);
  EXPECT_EQ(QV::transitioningNavigationController(*outer), nav);
  EXPECT_FALSE(QV::transitioningNavigationController(*nav));
}

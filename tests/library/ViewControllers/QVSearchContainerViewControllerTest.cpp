#include "TouchWindowTest.h"

#include "Foundation/NSException.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarItem.h"
#include "ViewControllers/QVSearchContainerViewController.h"

using namespace lumora::test;

namespace {

class Content : public UIViewController, public QVSearchContentController, public UIScrollViewDelegate {
public:
  void loadView() override {
    scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
    scroll->setContentSize(CGSizeMake(320, 2000));
    scroll->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(shared_from_this()));
    setView(scroll);
  }
  UIScrollViewPtr contentScrollView() const override { return scroll; }
  void setContentScrollViewWillEndBlock(WillEndBlock b) override { block = std::move(b); }
  void configureSearchContainerViewController(const std::shared_ptr<QVSearchContainerViewController> &c) override {
    configured = c;
  }
  std::optional<bool> hasHeaderView() const override { return header; }
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &s, CGPoint velocity,
                                                                CGPoint *target) override {
    if (block) block(s, velocity, target);
  }

  UIScrollViewPtr scroll;
  WillEndBlock block;
  std::weak_ptr<QVSearchContainerViewController> configured;
  std::optional<bool> header;
};

} // namespace

class QVSearchContainerViewControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    content = std::make_shared<Content>();
    content->tabBarItem()->setTitle("Books");
  }
  QVSearchContainerViewControllerPtr show() {
    auto container = QVSearchContainerViewController::initWithContentViewController(content);
    window->setRootViewController(container);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    return container;
  }
  // The drag ends where the content is now.
  void endDragAt(CGFloat y) {
    content->scroll->setContentOffset(CGPointMake(0, y));
    CGPoint target{0, y};
    content->block(content->scroll, CGPointZero, &target);
    advance(QVSearchContainerViewController::kRevealDuration + 0.1);
  }

  std::shared_ptr<Content> content;
};

TEST_F(QVSearchContainerViewControllerTest, ADragEndingPastTheThresholdRevealsOrHidesTheBar) {
  const struct {
    const char *name;
    bool shownBefore;
    CGFloat endOffset;
    bool shownAfter;
  } cases[] = {
      {"pulled past the bar less five", false, -40, true},
      {"not quite far enough", false, -39, false},
      {"near the top hides it", true, -30, false},
      {"the edge of the band hides it", true, -39, false},
      {"the other edge too", true, 39, false},
      {"pulled further keeps it", true, -40, true},
      {"scrolled into the content keeps it", true, 40, true},
      {"hidden stays hidden near the top", false, 10, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    content = std::make_shared<Content>();
    content->header = true; // no layout guide under the status bar
    const auto container = show();
    ASSERT_EQ(container->searchBar()->frame().size.height, 44);
    container->setInsetsAdjusted(c.shownBefore);
    endDragAt(c.endOffset);
    EXPECT_EQ(container->insetsAdjusted(), c.shownAfter);
    EXPECT_EQ(content->scroll->contentInset().top, c.shownAfter ? 44 : 0);
    EXPECT_EQ(content->scroll->scrollIndicatorInsets().top, c.shownAfter ? 44 : 0);
  }
}

TEST_F(QVSearchContainerViewControllerTest, PullingTheContentDownByHandRevealsTheBar) {
  const auto container = show();
  EXPECT_EQ(container->searchBar()->frame(), CGRectMake(0, -44, 320, 44));
  EXPECT_EQ(container->tabBarItem()->title(), "Books");
  EXPECT_EQ(content->configured.lock(), container);
  EXPECT_EQ(content->parentViewController(), container);

  UIEventGenerator input(window);
  input.drag(CGPointMake(160, 100), CGPointMake(160, 400), 20, 0.5);
  EXPECT_TRUE(container->insetsAdjusted());
  // At rest under the status bar's guide and the bar, which rides with the content into sight.
  runUntil([&] { return !content->scroll->isDecelerating() && content->scroll->contentOffset().y == -20 - 44; });
  EXPECT_EQ(content->scroll->contentInset().top, 20 + 44);
  EXPECT_EQ(container->searchBar()->frame().origin.y, 20);

  // A short push up ends inside the band around the top: the bar goes again.
  input.drag(CGPointMake(160, 300), CGPointMake(160, 250), 10, 0.5);
  runUntil([&] { return !content->scroll->isDecelerating(); });
  EXPECT_FALSE(container->insetsAdjusted());
}

TEST_F(QVSearchContainerViewControllerTest, LayoutGuidesCountUnlessTheContentHasAHeader) {
  for (const std::optional<bool> header : {std::optional<bool>(), std::optional<bool>(false), std::optional(true)}) {
    SCOPED_TRACE(header ? (*header ? "header" : "no header") : "does not say");
    content = std::make_shared<Content>();
    content->header = header;
    const auto container = show();
    container->setLayoutGuideLengths(64, 49);
    container->setInsetsAdjusted(false, true);
    const bool guides = !header.value_or(false);
    EXPECT_EQ(content->scroll->contentInset().top, guides ? 64 : 0);
    EXPECT_EQ(content->scroll->contentInset().bottom, guides ? 49 : 0);
    // The reveal band sits below the guide.
    endDragAt((guides ? -64 : 0) - 40);
    EXPECT_TRUE(container->insetsAdjusted());
    EXPECT_EQ(content->scroll->contentInset().top, (guides ? 64 : 0) + 44);
    // Each appearance starts with the bar hidden.
    container->viewWillAppear(false);
    EXPECT_FALSE(container->insetsAdjusted());
    EXPECT_EQ(content->scroll->contentInset().top, guides ? 64 : 0);
  }
}

TEST_F(QVSearchContainerViewControllerTest, SearchingHidesTheNavigationBar) {
  auto container = QVSearchContainerViewController::initWithContentViewController(content);
  auto navigation = std::make_shared<UINavigationController>(container);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  ASSERT_EQ(container->navigationController(), navigation);
  const auto bar = container->searchBar();
  EXPECT_TRUE(container->searchBarShouldBeginEditing(bar));
  advance(1);
  EXPECT_TRUE(navigation->isNavigationBarHidden());
  EXPECT_TRUE(bar->showsCancelButton());
  EXPECT_TRUE(container->searchBarShouldEndEditing(bar));
  advance(1);
  EXPECT_FALSE(navigation->isNavigationBarHidden());
  EXPECT_FALSE(bar->showsCancelButton());
}

TEST_F(QVSearchContainerViewControllerTest, ContentIsRequiredAndLetGoAtTheEnd) {
  EXPECT_THROW(QVSearchContainerViewController::initWithContentViewController(nullptr), NSException);
  EXPECT_THROW(QVSearchContainerViewController::initWithContentViewController(std::make_shared<UIViewController>()),
               NSException);

  auto container = show();
  ASSERT_TRUE(content->block);
  std::weak_ptr<QVSearchContainerViewController> weak = container;
  window->setRootViewController(nullptr);
  container.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(content->block);
  EXPECT_FALSE(content->parentViewController());
  content->scroll->setContentOffset(CGPointMake(0, -10)); // no observer left behind
}

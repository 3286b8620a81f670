#include "LumoraTest.h"

#include "UIKit/UIScreen.h"
#include "ViewControllers/QVBackdropContentViewController.h"

using namespace lumora::test;

namespace {

class Child : public UIViewController {
public:
  void didMoveToParentViewController(const UIViewControllerPtr &parent) override { moves.push_back(parent.get()); }
  std::vector<const UIViewController *> moves; // not owning: the parent owns this child
};

} // namespace

using QVBackdropContentViewControllerTest = LumoraTest;

TEST_F(QVBackdropContentViewControllerTest, TheContentFillsTheBackdrop) {
  auto child = std::make_shared<Child>();
  const auto backdrop = QVBackdropContentViewController::initWithContentViewController(child);
  EXPECT_EQ(backdrop->modalPresentationStyle(), UIModalPresentationOverFullScreenPrivate);
  ASSERT_TRUE(backdrop->backdropView());
  EXPECT_EQ(backdrop->backdropView()->style(), 2010);
  EXPECT_EQ(backdrop->backdropView()->frame(), UIScreen::mainScreen()->bounds());
  const UIViewPtr content = backdrop->backdropView()->contentView();
  EXPECT_EQ(child->view()->superview(), content);
  EXPECT_EQ(child->view()->frame(), content->bounds());
  EXPECT_EQ(child->parentViewController(), backdrop);
  ASSERT_EQ(child->moves.size(), 1u);
  EXPECT_EQ(child->moves[0], backdrop.get());

  // The same controller again changes nothing.
  backdrop->setContentViewController(child);
  EXPECT_EQ(child->moves.size(), 1u);
  EXPECT_EQ(backdrop->childViewControllers().size(), 1u);

  backdrop->setBackdropViewPrivateStyle(2020);
  EXPECT_EQ(backdrop->backdropView()->style(), 2020);
}

TEST_F(QVBackdropContentViewControllerTest, AReplacedOrClearedContentLeavesThisParent) {
  auto first = std::make_shared<Child>(), second = std::make_shared<Child>();
  const auto backdrop = QVBackdropContentViewController::initWithContentViewController(first);
  backdrop->setContentViewController(second);
  EXPECT_FALSE(first->parentViewController());
  EXPECT_FALSE(first->view()->superview());
  EXPECT_EQ(first->moves.back(), nullptr);
  EXPECT_EQ(backdrop->childViewControllers(), std::vector<UIViewControllerPtr>{second});

  std::weak_ptr<Child> gone = second;
  second.reset();
  backdrop->setContentViewController(nullptr);
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(backdrop->childViewControllers().empty());
  EXPECT_TRUE(backdrop->backdropView()->contentView()->subviews().empty());
}

TEST_F(QVBackdropContentViewControllerTest, AStyleSetBeforeLoadingIsUsedByTheView) {
  auto backdrop = std::make_shared<QVBackdropContentViewController>();
  backdrop->setBackdropViewPrivateStyle(2060);
  EXPECT_FALSE(backdrop->isViewLoaded());
  (void)backdrop->view();
  EXPECT_EQ(backdrop->backdropView()->style(), 2060);
}

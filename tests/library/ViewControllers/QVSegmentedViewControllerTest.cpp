#include "LumoraTest.h"

#include "ViewControllers/QVSegmentedViewController.h"

#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <string>

using namespace lumora::test;

namespace {

class Segment : public UIViewController {
public:
  bool turns = true;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return turns; }
};

// A segment whose table the header follows.
class TableSegment : public Segment, public QVSegmentedViewContentController {
public:
  UITableViewPtr table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 400), UITableViewStylePlain);
  UITableViewPtr tableView() override { return table; }
};

class Delegate : public QVSegmentedViewControllerDelegate {
public:
  bool allow = true;
  std::string log;
  bool shouldSelectViewController(const QVSegmentedViewControllerPtr &, const UIViewControllerPtr &c) override {
    log += "should " + c->title().toStdString() + ", ";
    return allow;
  }
  void didSelectViewController(const QVSegmentedViewControllerPtr &, const UIViewControllerPtr &c) override {
    log += "did " + c->title().toStdString() + ", ";
  }
};

template <class T = Segment> std::shared_ptr<T> segment(const char *title) {
  auto s = std::make_shared<T>();
  s->setTitle(QString::fromLatin1(title));
  return s;
}

} // namespace

class QVSegmentedViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
    container = QVViewController::make<QVSegmentedViewController>();
    delegate = std::make_shared<Delegate>();
    container->setDelegate(delegate);
  }
  void TearDown() override {
    advance(2);
    window.reset();
    LumoraTest::TearDown();
  }
  void show() {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(container);
    window->makeKeyAndVisible();
  }
  QVSegmentedViewControllerPtr container;
  std::shared_ptr<Delegate> delegate;
  std::shared_ptr<UIWindow> window;
};

TEST_F(QVSegmentedViewControllerTest, ANewListSelectsTheFirstWithoutAskingAndAnEmptyOneNothing) {
  EXPECT_EQ(container->selectedIndex(), NSNotFound);
  delegate->allow = false;
  const auto a = segment("A"), b = segment("B"), c = segment("C");
  container->setViewControllers({a, b});
  EXPECT_EQ(container->selectedIndex(), 0);
  EXPECT_EQ(container->selectedViewController(), a);
  EXPECT_EQ(delegate->log, "did A, ") << "forced: the delegate is not asked";
  EXPECT_EQ(a->parentViewController(), container);
  EXPECT_EQ(b->parentViewController(), container);

  show();
  EXPECT_EQ(a->view()->superview(), container->contentView());
  // A refused selection leaves the selection as it was.
  container->setSelectedIndex(1);
  EXPECT_EQ(container->selectedIndex(), 0);
  EXPECT_FALSE(container->viewControllerAtIndex(-1));
  EXPECT_FALSE(container->viewControllerAtIndex(2));

  // The shown child leaves the content view with its list; children no longer listed leave.
  container->setViewControllers({c, b});
  EXPECT_FALSE(a->parentViewController());
  EXPECT_FALSE(a->view()->superview());
  EXPECT_EQ(c->view()->superview(), container->contentView());
  EXPECT_EQ(b->parentViewController(), container);

  container->setViewControllers({});
  EXPECT_EQ(container->selectedIndex(), NSNotFound);
  EXPECT_FALSE(container->selectedViewController());
  EXPECT_TRUE(container->childViewControllers().empty());
  EXPECT_FALSE(c->view()->superview());
}

TEST_F(QVSegmentedViewControllerTest, WithoutAHeaderGoingBackRunsTheTransitionReversed) {
  const auto a = segment("A"), b = segment("B"), c = segment("C");
  container->setViewControllers({a, b, c});
  show();
  delegate->log.clear();
  container->setSelectedIndex(2);
  ASSERT_EQ(container->pendingTransitions().size(), 1u);
  EXPECT_FALSE(container->pendingTransitions().back()->reverse());
  advance(0.1);
  // The base transition puts the new view where the old one was shown.
  EXPECT_TRUE(c->view()->isDescendantOfView(container->view().get()));
  EXPECT_EQ(c->view()->frame(), a->view()->frame());
  EXPECT_FALSE(a->view()->superview());

  container->setSelectedIndex(0);
  ASSERT_EQ(container->pendingTransitions().size(), 1u);
  EXPECT_TRUE(container->pendingTransitions().back()->reverse());
  advance(0.1);
  EXPECT_TRUE(a->view()->isDescendantOfView(container->view().get()));
  EXPECT_FALSE(c->view()->superview());
  EXPECT_EQ(delegate->log, "should C, did C, should A, did A, ");
}

TEST_F(QVSegmentedViewControllerTest, WithAHeaderTheChildShowsAtOnceBelowIt) {
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
  container->setHeaderView(header);
  EXPECT_EQ(container->headerHeight(), 44) << "the header's own height";
  const auto a = segment("A"), b = segment("B");
  container->setViewControllers({a, b});
  show();
  EXPECT_EQ(header->frame().origin, CGPointZero);
  EXPECT_EQ(header->frame().size.height, 44);
  EXPECT_EQ(header->superview(), container->contentView());
  EXPECT_EQ(a->view()->frame().origin.y, 44);

  container->setSelectedIndex(1);
  EXPECT_TRUE(container->pendingTransitions().empty());
  EXPECT_EQ(b->view()->superview(), container->contentView());
  const CGRect content = container->contentView()->bounds();
  EXPECT_EQ(b->view()->frame(), CGRectMake(0, 44, content.size.width, content.size.height - 44));
  EXPECT_FALSE(a->view()->superview());
  EXPECT_EQ(container->contentView()->subviews().back(), header);

  container->setHeaderHeight(60);
  EXPECT_EQ(header->frame().size.height, 60);
  // A height once set is kept by the next header.
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 100, 30));
  container->setHeaderView(other);
  EXPECT_FALSE(header->superview());
  EXPECT_EQ(other->frame().size.height, 60);
}

TEST_F(QVSegmentedViewControllerTest, TheHeaderFollowsThePulledTableOfTheSelectedChild) {
  container->setHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, 320, 44)));
  const auto first = segment<TableSegment>("first"), second = segment<TableSegment>("second");
  container->setViewControllers({first, second});
  show();
  const UIViewPtr header = container->headerView();
  EXPECT_EQ(container->contentTableView(), first->table);
  first->table->setContentOffset(CGPointMake(0, -40));
  EXPECT_EQ(header->frame().origin.y, 40);
  first->table->setContentOffset(CGPointMake(0, 120));
  EXPECT_EQ(header->frame().origin.y, 0);
  EXPECT_EQ(header->frame().size.height, 44);

  // Another content child: the first table no longer moves the header, the new one at once.
  second->table->setContentOffset(CGPointMake(0, -10));
  container->setSelectedIndex(1);
  EXPECT_EQ(header->frame().origin.y, 10) << "the initial offset is applied";
  first->table->setContentOffset(CGPointMake(0, -70));
  EXPECT_EQ(header->frame().origin.y, 10);

  // The table outlives the container: scrolling it afterwards reaches nothing.
  const auto table = second->table;
  window->setRootViewController(nullptr);
  std::weak_ptr<QVSegmentedViewController> gone = container;
  container.reset();
  window.reset();
  EXPECT_TRUE(gone.expired());
  table->setContentOffset(CGPointMake(0, -30));
}

TEST_F(QVSegmentedViewControllerTest, RotationNeedsEveryChildAndEditingReachesOnlyTheSelected) {
  EXPECT_TRUE(container->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  const auto a = segment("A"), b = segment("B");
  container->setViewControllers({a, b});
  b->turns = false;
  EXPECT_FALSE(container->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  container->setEditingAnimated(true, false);
  EXPECT_TRUE(a->isEditing());
  EXPECT_FALSE(b->isEditing());
  EXPECT_FALSE(container->isEditing());
}

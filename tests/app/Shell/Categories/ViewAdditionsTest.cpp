#include "LumoraTest.h"

#include "QuartzCore/CAShapeLayer.h"
#include "Shell/Categories/UINavigationBar+EDAdditions.h"
#include "Shell/Categories/UITabBarController+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIViewController.h"

using namespace lumora::test;

namespace {

bool sameColour(const UIColorPtr &a, const UIColorPtr &b) {
  CGFloat c[8] = {};
  return a && b && a->getRed(&c[0], &c[1], &c[2], &c[3]) && b->getRed(&c[4], &c[5], &c[6], &c[7]) && c[0] == c[4] &&
         c[1] == c[5] && c[2] == c[6] && c[3] == c[7];
}

class EDViewAdditionsTest : public LumoraTest {
protected:
  void useScale(CGFloat scale) {
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.scale = scale;
    useProfile(profile);
  }
  static UIViewPtr viewWithFrame(CGRect frame) {
    auto view = std::make_shared<UIView>();
    view->setFrame(frame);
    return view;
  }
};

TEST_F(EDViewAdditionsTest, PixelAlignmentFollowsTheMainScreensScale) {
  struct Case {
    CGFloat scale;
    CGRect in, origin, all;
  };
  const Case cases[] = {
      {2, CGRectMake(0.3, 0.7, 10.4, 5.2), CGRectMake(0.5, 0.5, 10.4, 5.2), CGRectMake(0.5, 0.5, 10.5, 5.0)},
      {1, CGRectMake(0.3, 0.7, 10.4, 5.2), CGRectMake(0, 1, 10.4, 5.2), CGRectMake(0, 1, 10, 5)},
      {3, CGRectMake(1.2, -0.2, 2.9, 1.0), CGRectMake(4.0 / 3, -1.0 / 3, 2.9, 1.0),
       CGRectMake(4.0 / 3, -1.0 / 3, 3, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale);
    useScale(c.scale);
    const CGRect origin = EDRectPixelAlignedOrigin(c.in), all = EDRectPixelAligned(c.in);
    EXPECT_DOUBLE_EQ(origin.origin.x, c.origin.origin.x);
    EXPECT_DOUBLE_EQ(origin.origin.y, c.origin.origin.y);
    EXPECT_EQ(origin.size, c.origin.size);
    EXPECT_DOUBLE_EQ(all.origin.x, c.all.origin.x);
    EXPECT_DOUBLE_EQ(all.origin.y, c.all.origin.y);
    EXPECT_DOUBLE_EQ(all.size.width, c.all.size.width);
    EXPECT_DOUBLE_EQ(all.size.height, c.all.size.height);
    EXPECT_DOUBLE_EQ(ED::onePixelForMainScreen(), 1.0 / c.scale);
  }
}

TEST_F(EDViewAdditionsTest, ChildAndSiblingFrames) {
  // A parent at (10, 20) of 100 x 60; children of 11 x 11 placed at (3, 4).
  const UIViewPtr parent = viewWithFrame(CGRectMake(10, 20, 100, 60));
  const CGRect child = CGRectMake(3, 4, 11, 11);
  struct Case {
    const char *name;
    CGRect result, expected;
  };
  const Case cases[] = {
      {"vertically centred", ED::verticallyCenteredFrameForChildFrame(parent, child), CGRectMake(3, 24.5, 11, 11)},
      // midX 50 - 5.5 = 44.5: the origin rounds down, the far edge up.
      {"horizontally centred", ED::horizontallyCenteredFrameForChildFrame(parent, child), CGRectMake(44, 4, 12, 11)},
      {"centred", ED::centeredChildFrameWithChildBounds(parent, child), CGRectMake(44, 24, 12, 12)},
      {"left aligned", ED::leftAlignedChildFrame(parent, child, 7), CGRectMake(7, 4, 11, 11)},
      {"right aligned", ED::rightAlignedChildFrame(parent, child, 7), CGRectMake(82, 4, 11, 11)},
      {"bottom aligned", ED::bottomAlignedFrame(parent, child, 5), CGRectMake(3, 44, 11, 11)},
      {"sibling to the left", ED::leftAlignedFrame(parent, child, 2), CGRectMake(-3, 4, 11, 11)},
      {"sibling to the right", ED::rightAlignedFrame(parent, child, 2), CGRectMake(112, 4, 11, 11)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
  const UIViewPtr square = viewWithFrame(CGRectMake(0, 0, 100, 100));
  EXPECT_EQ(ED::centeredChildFrameWithChildBounds(square, CGRectMake(0, 0, 11, 11)), CGRectMake(44, 44, 12, 12));
}

TEST_F(EDViewAdditionsTest, MasksOfRoundedCornersAndCircles) {
  const UIViewPtr view = viewWithFrame(CGRectMake(0, 0, 40, 30));
  ED::setBottomCornerRadius(view, 8);
  auto mask = std::dynamic_pointer_cast<CAShapeLayer>(view->layer()->mask());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->frame(), view->bounds());
  // The top corners stay square, the bottom ones are cut.
  EXPECT_TRUE(CGPathContainsPoint(mask->path(), nullptr, CGPointMake(0.5, 0.5), false));
  EXPECT_FALSE(CGPathContainsPoint(mask->path(), nullptr, CGPointMake(0.5, 29.5), false));
  ED::setTopCornerRadius(view, 8);
  mask = std::dynamic_pointer_cast<CAShapeLayer>(view->layer()->mask());
  ASSERT_TRUE(mask);
  EXPECT_FALSE(CGPathContainsPoint(mask->path(), nullptr, CGPointMake(39.5, 0.5), false));
  EXPECT_TRUE(CGPathContainsPoint(mask->path(), nullptr, CGPointMake(39.5, 29.5), false));

  ED::addCircleMaskWithSize(view, CGSizeMake(20, 10));
  mask = std::dynamic_pointer_cast<CAShapeLayer>(view->layer()->mask());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->bounds(), CGRectMake(0, 0, 20, 10));
  EXPECT_EQ(mask->position(), CGPointMake(10, 5));
  EXPECT_TRUE(CGPathContainsPoint(mask->path(), nullptr, CGPointMake(10, 5), false));
  EXPECT_FALSE(CGPathContainsPoint(mask->path(), nullptr, CGPointMake(1, 1), false));
}

TEST_F(EDViewAdditionsTest, BottomBorderFinderGreysOnlyHairlinesFoundBelowAChild) {
  useScale(2);
  const UIViewPtr bar = viewWithFrame(CGRectMake(0, 0, 320, 44));
  const UIViewPtr background = viewWithFrame(CGRectMake(0, 0, 320, 44));
  bar->addSubview(background);
  EXPECT_FALSE(ED::findBottomBorderView(bar));

  // Deeper: turned grey on the way out. The limit is the scale taken as points (2).
  const UIViewPtr deep = viewWithFrame(CGRectMake(0, 42, 320, 2));
  deep->setBackgroundColor(UIColor::redColor());
  background->addSubview(deep);
  EXPECT_EQ(ED::findBottomBorderView(bar), deep);
  EXPECT_TRUE(sameColour(deep->backgroundColor(), UIColor::grayColor()));

  // Directly under the receiver, ahead of the deeper one: kept as it is.
  const UIViewPtr direct = viewWithFrame(CGRectMake(0, 43, 320, 0.5));
  direct->setBackgroundColor(UIColor::redColor());
  bar->insertSubviewAtIndex(direct, 0);
  EXPECT_EQ(ED::findBottomBorderView(bar), direct);
  EXPECT_TRUE(sameColour(direct->backgroundColor(), UIColor::redColor()));

  const UIViewPtr tooTall = viewWithFrame(CGRectMake(0, 0, 320, 2.01));
  const UIViewPtr holder = viewWithFrame(CGRectMake(0, 0, 320, 44));
  holder->addSubview(tooTall);
  EXPECT_FALSE(ED::findBottomBorderView(holder));
}

TEST_F(EDViewAdditionsTest, NavigationBarSwitchReachesItemsAndAControlTitleOnly) {
  auto bar = std::make_shared<UINavigationBar>();
  auto item = std::make_shared<UINavigationItem>(QStringLiteral("Title"));
  auto left = std::make_shared<UIBarButtonItem>();
  auto right1 = std::make_shared<UIBarButtonItem>();
  auto right2 = std::make_shared<UIBarButtonItem>();
  item->setLeftBarButtonItems({left});
  item->setRightBarButtonItems({right1, right2});
  bar->pushNavigationItemAnimated(item, false);

  const auto titleControl = std::make_shared<UIButton>();
  item->setTitleView(titleControl);
  ED::setTopNavigationBarItemsEnabled(bar, false);
  EXPECT_FALSE(left->isEnabled());
  EXPECT_FALSE(right1->isEnabled());
  EXPECT_FALSE(right2->isEnabled());
  EXPECT_FALSE(titleControl->isEnabled());
  ED::setTopNavigationBarItemsEnabled(bar, true);
  EXPECT_TRUE(left->isEnabled() && right1->isEnabled() && right2->isEnabled() && titleControl->isEnabled());

  // A plain title view is left alone.
  const auto plainTitle = std::make_shared<UIView>();
  plainTitle->setUserInteractionEnabled(true);
  item->setTitleView(plainTitle);
  ED::setTopNavigationBarItemsEnabled(bar, false);
  EXPECT_TRUE(plainTitle->isUserInteractionEnabled());
  EXPECT_FALSE(left->isEnabled());
  ED::setTopNavigationBarItemsEnabled(nullptr, false);
}

TEST_F(EDViewAdditionsTest, TabBarSwitchesAndHiding) {
  auto tabs = std::make_shared<UITabBarController>();
  auto first = std::make_shared<UIViewController>();
  auto second = std::make_shared<UIViewController>();
  first->setTitle(QStringLiteral("One"));
  second->setTitle(QStringLiteral("Two"));
  tabs->setViewControllers({first, second});
  ASSERT_EQ(tabs->tabBar()->items().size(), 2u);
  ED::disableAllTabBarItems(tabs);
  for (const auto &item : tabs->tabBar()->items())
    EXPECT_FALSE(item->isEnabled());
  ED::enableAllTabBarItems(tabs);
  for (const auto &item : tabs->tabBar()->items())
    EXPECT_TRUE(item->isEnabled());

  ED::spi_hideTabBar(tabs);
  EXPECT_TRUE(tabs->isTabBarHidden());
  ED::spi_showTabBar(tabs);
  EXPECT_FALSE(tabs->isTabBarHidden());
}

} // namespace

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "QuartzCore/CACompositor.h"
#include "Shell/Controllers/EDPopoverController.h"
#include "Shell/Controllers/EDSelectionViewController.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIViewController.h"

using namespace lumora::test;

namespace {

class Chooser : public EDSelectionViewControllerDelegate {
public:
  void selectionViewControllerDidSelectItemAtIndex(const EDSelectionViewControllerPtr &controller,
                                                   NSInteger index) override {
    chosen.push_back(index);
    EXPECT_TRUE(controller->popover()->isPopoverVisible()) << "told before the popover closes";
  }
  std::vector<NSInteger> chosen;
};

// Answers nothing.
class Silent : public EDSelectionViewControllerDelegate {};

QStringList options(int count) {
  QStringList list;
  for (int i = 1; i <= count; ++i)
    list << QStringLiteral("Topic %1").arg(i);
  return list;
}

class EDSelectionViewControllerTest : public TouchWindowTest {
protected:
  void show(const char *device) {
    useDevice(QString::fromLatin1(device));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
  }
  EDSelectionViewControllerPtr present(int count, NSInteger selected = -1, const QString &title = {}) {
    auto selection = std::make_shared<EDSelectionViewController>();
    selection->setTitle(title);
    selection->setOptions(options(count));
    selection->setSelectedIndex(selected);
    selection->popover()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(20, 40, 40, 30), root->view(), UIPopoverArrowDirectionUp, false);
    advance(1);
    window->layoutIfNeeded();
    return selection;
  }
  UITableViewCellPtr cell(const EDSelectionViewControllerPtr &s, NSInteger row) {
    return s->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
  }
  void tapRow(const EDSelectionViewControllerPtr &s, NSInteger row) {
    s->tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(row, 0),
                                                                   UITableViewScrollPositionMiddle, false);
    s->tableView()->layoutIfNeeded();
    const auto c = cell(s, row);
    ASSERT_TRUE(c) << "row " << row << " shows";
    UIEventGenerator(c->window()).tapView(c);
  }

  UIViewControllerPtr root;
};

struct ChoiceCase {
  int count;
  NSInteger row;
  CGSize content;
  bool scrolls;
};

class SelectionChoice : public EDSelectionViewControllerTest, public ::testing::WithParamInterface<ChoiceCase> {};

} // namespace

// The popover is as wide as the maximum and as tall as the rows up to the maximum; a tap on a
// row tells the delegate and closes it, leaving selectedIndex alone.
TEST_P(SelectionChoice, ChoosingARowByTapping) {
  const ChoiceCase c = GetParam();
  show("tablet");
  const auto chooser = std::make_shared<Chooser>();
  const auto selection = present(c.count, 0);
  selection->setDelegate(chooser);
  EXPECT_EQ(selection->popover()->popoverContentSize(), c.content);
  EXPECT_EQ(selection->tableView()->contentSize().height > selection->tableView()->bounds().size.height, c.scrolls);
  EXPECT_FALSE(selection->tableView()->bounces());
  EXPECT_EQ(selection->tableView()->contentInset(), UIEdgeInsetsMake(0, 0, -2, 0));

  tapRow(selection, c.row);
  EXPECT_EQ(chooser->chosen, std::vector<NSInteger>{c.row});
  advance(1);
  EXPECT_FALSE(selection->popover()->isPopoverVisible());
  EXPECT_EQ(selection->selectedIndex(), 0) << "the caller sets it for the next showing";
}

INSTANTIATE_TEST_SUITE_P(Counts, SelectionChoice,
                         ::testing::Values(ChoiceCase{3, 2, {340, 132}, false}, ChoiceCase{20, 17, {340, 360}, true}),
                         [](const auto &info) { return std::to_string(info.param.count) + "Options"; });

// Only the selected row, when there is one, shows the checkmark and the tint colour.
TEST_F(EDSelectionViewControllerTest, CheckmarkOnlyOnTheSelectedRow) {
  show("tablet");
  for (const NSInteger selected : {NSInteger(-1), NSInteger(1), NSInteger(3)}) {
    const auto selection = present(3, selected);
    for (NSInteger row = 0; row < 3; ++row) {
      const auto c = cell(selection, row);
      ASSERT_TRUE(c);
      EXPECT_EQ(c->accessoryView() != nullptr, row == selected) << selected << " row " << row;
      const UIColorPtr expected = row == selected ? selection->view()->tintColor() : UIColor::blackColor();
      CGFloat r1, g1, b1, a1, r2, g2, b2, a2;
      ASSERT_TRUE(c->textLabel()->textColor()->getRed(&r1, &g1, &b1, &a1));
      ASSERT_TRUE(expected->getRed(&r2, &g2, &b2, &a2));
      EXPECT_EQ(std::make_tuple(r1, g1, b1), std::make_tuple(r2, g2, b2)) << selected << " row " << row;
    }
    selection->popover()->dismissPopoverAnimated(false);
    advance(1);
  }
}

// A delegate that does not answer, or none at all: the popover still closes.
TEST_F(EDSelectionViewControllerTest, ClosesWithoutAnAnsweringDelegate) {
  show("tablet");
  const auto silent = std::make_shared<Silent>();
  for (const bool withDelegate : {true, false}) {
    const auto selection = present(3);
    if (withDelegate) selection->setDelegate(silent);
    tapRow(selection, 1);
    advance(1);
    EXPECT_FALSE(selection->popover()->isPopoverVisible());
  }
}

// With a title the list sits under a navigation bar that shows it; without, the list alone.
TEST_F(EDSelectionViewControllerTest, TitleShowsInABar) {
  show("tablet");
  const auto titled = present(3, -1, QStringLiteral("Numbering"));
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(titled->popover()->contentViewController());
  ASSERT_TRUE(navigation);
  EXPECT_EQ(navigation->topViewController(), titled);
  EXPECT_FALSE(navigation->isNavigationBarHidden());
  EXPECT_TRUE(navigation->navigationBar()->window()) << "the bar is on screen";
  titled->popover()->dismissPopoverAnimated(false);
  advance(1);

  const auto plain = present(3);
  EXPECT_EQ(plain->popover()->contentViewController(), plain);
  plain->popover()->dismissPopoverAnimated(false);
  advance(1);

  // No options: an empty list.
  const auto empty = std::make_shared<EDSelectionViewController>();
  empty->setOptions({});
  EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(empty->maxContentSize(), CGSizeMake(340, 360));
}

// The popover remembers where it was shown from; dismissing forgets the view only.
TEST_F(EDSelectionViewControllerTest, PopoverControllerRemembersItsTarget) {
  show("tablet");
  const auto content = std::make_shared<UIViewController>();
  content->setPreferredContentSize({200, 100});
  const auto popover = std::make_shared<EDPopoverController>(content);
  const auto anchor = std::make_shared<UIView>(CGRectMake(100, 100, 40, 40));
  root->view()->addSubview(anchor);
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRectMake(5, 5, 10, 10), anchor,
                                                                        UIPopoverArrowDirectionAny, false);
  EXPECT_EQ(popover->targetRect(), CGRectMake(5, 5, 10, 10));
  EXPECT_EQ(popover->targetView(), anchor);
  popover->dismissPopoverAnimated(false);
  EXPECT_EQ(popover->targetView(), nullptr);
  EXPECT_EQ(popover->targetRect(), CGRectMake(5, 5, 10, 10));

  const auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 30, 20));
  const auto item = std::make_shared<UIBarButtonItem>(custom);
  popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, UIPopoverArrowDirectionAny, false);
  EXPECT_EQ(popover->targetRect(), CGRectMake(0, 0, 30, 20));
  EXPECT_EQ(popover->targetView(), custom);
  popover->dismissPopoverAnimated(false);
  const auto plainItem =
      std::make_shared<UIBarButtonItem>(QStringLiteral("Edit"), UIBarButtonItemStylePlain, nullptr, QString());
  popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(plainItem, UIPopoverArrowDirectionAny,
                                                                           false);
  EXPECT_EQ(popover->targetRect(), CGRectZero);
  EXPECT_EQ(popover->targetView(), nullptr);
  popover->dismissPopoverAnimated(false);
  advance(1);
}

class SelectionGolden : public EDSelectionViewControllerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(SelectionGolden, ThreeOptionsWithTheSecondChosen) {
  show(GetParam());
  const auto selection = present(3, 1);
  const CGFloat scale = UIDeviceProfile::current().scale;
  const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, scale)
                           .copy(QRect(0, 0, int(375 * scale), int(240 * scale)));
  EXPECT_TRUE(
      matchesGolden(image, QStringLiteral("selection-popover-") + GetParam(), QStringLiteral("shell/controllers")));
  selection->popover()->dismissPopoverAnimated(false);
  advance(1);
}

INSTANTIATE_TEST_SUITE_P(Devices, SelectionGolden, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

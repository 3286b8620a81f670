#include "Shell/Controls/EDSegmentedControl.h"
#include "Shell/Controls/EDSimpleSegmentedView.h"

#include "TestImages.h"
#include "TouchWindowTest.h"

#include "UIKit/UIEventGenerator.h"

using namespace lumora::test;

namespace {

struct Switches : UIActionTarget {
  QStringList received;
  std::vector<std::shared_ptr<UIActionTarget>> senders;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &) override {
    received << action;
    senders.push_back(sender);
    return true;
  }
};

UIImagePtr EDSegmentedControlsTest_image(int width, int height) {
  return UIImage::imageWithData(solidPNG(width, height, Qt::black));
}

struct TouchRecorder : EDSegmentedControlTouchDelegate {
  std::vector<NSInteger> selectionWhenTold;
  void segmentedControlWasTouched(const std::shared_ptr<EDSegmentedControl> &control) override {
    selectionWhenTold.push_back(control->selectedSegmentIndex());
  }
};

} // namespace

class EDSegmentedControlsTest : public TouchWindowTest {};

TEST_F(EDSegmentedControlsTest, ButtonSizesFollowImagesPaddingAndEqualising) {
  const std::vector<UIImagePtr> images{EDSegmentedControlsTest_image(10, 40), EDSegmentedControlsTest_image(30, 12)};
  struct Case {
    const char *name;
    EDPadding padding;
    bool equalize;
    CGSize first, second;
  } cases[] = {
      // 10 + 20 is below 36; 40 + 18 is above 28.
      {"minimums", EDPaddingMake(20, 18), false, CGSizeMake(36, 58), CGSizeMake(50, 30)},
      {"equalised from two images", EDPaddingMake(20, 18), true, CGSizeMake(50, 58), CGSizeMake(50, 58)},
      {"default padding", EDPaddingMake(8, 8), false, CGSizeMake(36, 48), CGSizeMake(38, 28)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto view = std::make_shared<EDSimpleSegmentedView>(images, c.padding, c.equalize);
    ASSERT_EQ(view->items().size(), 2u);
    EXPECT_EQ(view->items()[0]->bounds().size, c.first);
    EXPECT_EQ(view->items()[1]->bounds().size, c.second);
    EXPECT_EQ(view->items()[1]->tag(), 1);
    EXPECT_EQ(view->callbacks().size(), 2u);
    EXPECT_EQ(view->frame(), CGRectZero);
  }
  EXPECT_EQ(std::make_shared<EDSimpleSegmentedView>(images)->items()[1]->bounds().size, CGSizeMake(38, 28));
  EXPECT_TRUE(std::make_shared<EDSimpleSegmentedView>(CGRectMake(0, 0, 90, 90))->items().empty());
}

TEST_F(EDSegmentedControlsTest, ViewSizesItselfToItsItemsSpacingAndInsets) {
  auto view = std::make_shared<EDSimpleSegmentedView>(std::vector<UIImagePtr>{EDSegmentedControlsTest_image(22, 18),
                                                                              EDSegmentedControlsTest_image(22, 18),
                                                                              EDSegmentedControlsTest_image(22, 30)},
                                                      EDPaddingMake(20, 18), false);
  view->setItemSpacing(5);
  view->setContentInsets(UIEdgeInsetsMake(0, 9, 4, 0));
  // 42 + 5 + 42 + 5 + 42 wide plus the left inset; the tallest (48) plus the bottom inset.
  EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 9 + 42 * 3 + 10, 48 + 4));
  EXPECT_EQ(view->items()[1]->frame(), CGRectMake(9 + 47, 0, 42, 36));
  view->setContentInsets(UIEdgeInsetsMake(3, 0, 0, 6));
  EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 42 * 3 + 10 + 6, 48 + 3));
  EXPECT_EQ(view->items()[2]->frame().origin, CGPointMake(94, 3));
}

TEST_F(EDSegmentedControlsTest, TapsSelectAndRunOnlyTheActionsOfLiveTargets) {
  auto view = std::make_shared<EDSimpleSegmentedView>(
      std::vector<UIImagePtr>{UIImage::imageNamed(QStringLiteral("glyph_listview")),
                              UIImage::imageNamed(QStringLiteral("glyph_calendarview")),
                              UIImage::imageNamed(QStringLiteral("glyph_listview"))},
      EDPaddingMake(20, 18), true);
  view->setItemSpacing(5);
  // Sized by its items; placed by its owner (a bar, a header).
  view->setFrame({CGPointMake(20, 100), view->bounds().size});
  window->addSubview(view);
  auto list = std::make_shared<Switches>();
  auto gone = std::make_shared<Switches>();
  view->addTargetActionSelectedIndex(list, QStringLiteral("showList:"), 0);
  view->addTargetActionSelectedIndex(gone, QStringLiteral("showCalendar:"), 1);
  view->addTargetActionSelectedIndex(list, QStringLiteral("outside:"), 7);
  view->addTargetActionSelectedIndex(nullptr, QStringLiteral("none:"), 2);
  gone.reset();
  view->layoutIfNeeded();

  UIEventGenerator input(window);
  struct Step {
    int item;
    QStringList received;
  } steps[] = {{0, {"showList:"}}, {1, {}}, {2, {}}, {0, {"showList:"}}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.item);
    list->received.clear();
    input.tapView(view->items()[step.item]);
    EXPECT_EQ(view->selectedIndex(), step.item);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(view->items()[i]->isSelected(), i == step.item);
    EXPECT_EQ(list->received, step.received);
  }
  // The view itself is the sender.
  EXPECT_EQ(list->senders.back(), view);
  view->setSelectedIndex(1);
  EXPECT_TRUE(view->items()[1]->isSelected());
  EXPECT_FALSE(view->items()[0]->isSelected());
}

TEST_F(EDSegmentedControlsTest, SegmentedControlEndsTheTouchItselfThenTellsItsDelegate) {
  for (const bool withDelegate : {false, true}) {
    SCOPED_TRACE(withDelegate ? "with a touch delegate" : "without one");
    auto control = std::make_shared<EDSegmentedControl>(CGRectMake(10, 10, 200, 30));
    control->insertSegmentWithTitleAtIndexAnimated(QStringLiteral("One"), 0, false);
    control->insertSegmentWithTitleAtIndexAnimated(QStringLiteral("Two"), 1, false);
    auto switches = std::make_shared<Switches>();
    control->addTargetActionForControlEvents(switches, QStringLiteral("changed:"), UIControlEventValueChanged);
    auto recorder = std::make_shared<TouchRecorder>();
    if (withDelegate) control->setTouchdelegate(recorder);
    window->addSubview(control);
    control->layoutIfNeeded();
    UIEventGenerator(window).tap(CGPointMake(160, 25));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_EQ(switches->received, QStringList{"changed:"});
    EXPECT_EQ(recorder->selectionWhenTold, withDelegate ? std::vector<NSInteger>{1} : std::vector<NSInteger>{});
    // A delegate that has gone is not told.
    recorder.reset();
    UIEventGenerator(window).tap(CGPointMake(60, 25));
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    control->removeFromSuperview();
  }
}

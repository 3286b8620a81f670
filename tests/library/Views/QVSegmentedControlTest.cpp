#include "TestImages.h"
#include "TouchWindowTest.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIImageView.h"
#include "Views/QVSegmentedControl.h"

#include <QImage>

using namespace lumora::test;

namespace {

// Counts the actions the control sends.
struct Listener {
  int valueChanged = 0, touchUpInside = 0;
  void changed() { ++valueChanged; }
  void upInside() { ++touchUpInside; }
};

} // namespace

class QVSegmentedControlTest : public TouchWindowTest {
protected:
  QVSegmentedControlPtr makeControl(int segments = 3, CGFloat width = 302) {
    std::vector<QVSegmentedControl::Item> items;
    for (int i = 0; i < segments; ++i)
      items.emplace_back(QStringLiteral("S%1").arg(i));
    auto control = QVSegmentedControl::segmentedControlWithItems(items);
    control->setFrame(CGRectMake(9, 100, width, 30));
    window->addSubview(control);
    window->layoutIfNeeded();
    control->addTargetActionForControlEvents(listener, QStringLiteral("changed"), &Listener::changed,
                                             UIControlEventValueChanged);
    control->addTargetActionForControlEvents(listener, QStringLiteral("upInside"), &Listener::upInside,
                                             UIControlEventTouchUpInside);
    return control;
  }
  void tapSegment(const QVSegmentedControlPtr &control, NSUInteger index) {
    UIEventGenerator(window).tapView(control->segmentButtons()[index]);
  }
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(QVSegmentedControlTest, ThreeSegmentsIn302PointsAreLaidOutOnePointApart) {
  const auto control = makeControl();
  const CGFloat xs[] = {0, 102, 204};
  for (NSUInteger i = 0; i < 3; ++i) {
    EXPECT_EQ(control->segmentButtons()[i]->frame(), CGRectMake(xs[i], 0, 101, 30)) << i;
    EXPECT_EQ(control->widthForSegmentAtIndex(i), 101);
  }
  // Gaps are not counted.
  EXPECT_EQ(control->sizeThatFits(CGSizeZero), CGSizeMake(303, 44));
  // A custom width moves the later segments along until the next layout.
  control->setWidthForSegmentAtIndex(50, 0);
  EXPECT_EQ(control->segmentButtons()[1]->frame().origin.x, 51);
  EXPECT_EQ(control->segmentButtons()[2]->frame().origin.x, 153);
  control->setNeedsLayout();
  control->layoutIfNeeded();
  EXPECT_EQ(control->widthForSegmentAtIndex(0), 101);
}

struct SelectionCase {
  const char *name;
  bool multiple, empty, momentary;
  std::vector<NSUInteger> taps;
  std::set<NSUInteger> selected;
};

class QVSegmentedControlSelection : public QVSegmentedControlTest,
                                    public ::testing::WithParamInterface<SelectionCase> {};

// Every tap sends the value-changed and touch-up-inside actions, changed or not.
TEST_P(QVSegmentedControlSelection, TapsFollowTheSelectionRules) {
  const SelectionCase &c = GetParam();
  const auto control = makeControl();
  control->setAllowsMultipleSelection(c.multiple);
  control->setAllowsEmptySelection(c.empty);
  control->setMomentary(c.momentary);
  for (const NSUInteger tap : c.taps)
    tapSegment(control, tap);
  EXPECT_EQ(control->selectedSegmentIndices(), c.selected);
  for (NSUInteger i = 0; i < 3; ++i)
    EXPECT_EQ(control->segmentButtons()[i]->isSelected(), c.selected.contains(i)) << i;
  EXPECT_EQ(control->lastPressedSegmentIndex(), NSInteger(c.taps.back()));
  EXPECT_EQ(listener->valueChanged, int(c.taps.size()));
  EXPECT_EQ(listener->touchUpInside, int(c.taps.size()));
}

INSTANTIATE_TEST_SUITE_P(Rules, QVSegmentedControlSelection,
                         ::testing::Values(SelectionCase{"SingleKeepsTheSelectedOne", false, false, false, {1, 1}, {1}},
                                           SelectionCase{"SingleMoves", false, false, false, {1, 2}, {2}},
                                           SelectionCase{"SingleEmptyUnselects", false, true, false, {1, 1}, {}},
                                           SelectionCase{"MultipleToggles", true, false, false, {0, 2, 0}, {2}},
                                           SelectionCase{"MultipleKeepsTheLastOne", true, false, false, {1, 1}, {1}},
                                           SelectionCase{
                                               "MultipleEmptyUnselectsTheLastOne", true, true, false, {1, 1}, {}},
                                           SelectionCase{"MomentarySelectsNothing", false, false, true, {2}, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QVSegmentedControlTest, SelectedIndexAnswers) {
  const auto control = makeControl();
  EXPECT_EQ(control->lastPressedSegmentIndex(), -1);
  EXPECT_EQ(control->selectedSegmentIndex(), NSNotFound) << "nothing selected after creation";
  control->setSelectedSegmentIndex(2);
  EXPECT_EQ(control->selectedSegmentIndex(), 2);
  // An index naming no segment selects none and is answered back.
  for (const NSInteger none : {NSInteger(-1), NSInteger(7)}) {
    control->setSelectedSegmentIndex(none);
    EXPECT_EQ(control->selectedSegmentIndex(), none);
    for (const auto &button : control->segmentButtons())
      EXPECT_FALSE(button->isSelected());
  }
  control->setAllowsMultipleSelection(true);
  control->setSelectedSegmentIndices({0, 1});
  EXPECT_EQ(control->selectedSegmentIndex(), -1);
  EXPECT_EQ(QVSegmentedControl::defaultHeightForStyle(2), 30);
  for (const NSInteger style : {0, 1, 3})
    EXPECT_EQ(QVSegmentedControl::defaultHeightForStyle(style), 44);
}

TEST_F(QVSegmentedControlTest, SegmentsAndTheirValues) {
  const auto control = makeControl();
  control->insertSegmentWithImageAtIndex(columnsImage(10, 10), 1, true);
  ASSERT_EQ(control->numberOfSegments(), 4u);
  EXPECT_EQ(std::get<QString>(control->items()[1]), QString(""));
  control->setTagForSegmentAtIndex(42, 3);
  EXPECT_EQ(control->segmentIndexForSegmentWithTag(42), 3);
  EXPECT_EQ(control->segmentIndexForSegmentWithTag(5), NSNotFound);
  control->setContentOffsetForSegmentAtIndex(CGSizeMake(3, 4), 0);
  EXPECT_EQ(control->contentOffsetForSegmentAtIndex(0), CGSizeMake(3, 4));
  // Out of range: ignored, and getters answer nothing.
  control->setTitleForSegmentAtIndex(QStringLiteral("x"), 9);
  EXPECT_EQ(control->titleForSegmentAtIndex(9), QString());
  EXPECT_EQ(control->contentOffsetForSegmentAtIndex(9), CGSizeZero);
  EXPECT_FALSE(control->isEnabledForSegmentAtIndex(9));
  EXPECT_EQ(control->titleForSegmentAtIndex(2), QStringLiteral("S1"));
  control->removeAllSegments();
  EXPECT_EQ(control->numberOfSegments(), 0u);
  EXPECT_EQ(control->selectedSegmentIndex(), -1);
}

// A font for state 3 (or any state but 1, 2, 4) is the segment's normal font; a selected segment
// shows its selected font.
TEST_F(QVSegmentedControlTest, FontsPerState) {
  const auto control = makeControl();
  const UIFontPtr normal = UIFont::systemFontOfSize(17), selected = UIFont::systemFontOfSize(9);
  EXPECT_EQ(control->titleLabelForSegmentAtIndex(0)->font()->pointSize(), 12);
  control->setTitleFontForStateForSegmentAtIndex(normal, 3, 0);
  EXPECT_EQ(control->titleLabelForSegmentAtIndex(0)->font(), normal);
  control->setTitleFontForStateForSegmentAtIndex(selected, UIControlStateSelected, 0);
  control->setSelectedSegmentIndex(0);
  EXPECT_EQ(control->titleLabelForSegmentAtIndex(0)->font(), selected);
  control->setSelectedSegmentIndex(1);
  EXPECT_EQ(control->titleLabelForSegmentAtIndex(0)->font(), normal);
}

TEST_F(QVSegmentedControlTest, BackgroundIsCutIntoSlicesWithDividersInTheGaps) {
  const auto control = makeControl();
  // Caps 0/0 on 21 x 31 become 10/15.
  QImage picture(21, 31, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  control->setBackgroundImageForState(UIImage::imageWithCGImage(std::make_shared<CGImage>(picture), 1),
                                      UIControlStateNormal);
  const UIImagePtr stored = control->backgroundImageForState(UIControlStateNormal);
  EXPECT_EQ(stored->leftCapWidth(), 10);
  EXPECT_EQ(stored->topCapHeight(), 15);
  control->setBackgroundImageForState(stored, UIControlStateDisabled);
  EXPECT_FALSE(control->backgroundImageForState(UIControlStateDisabled));
  const UIImagePtr slice = control->segmentButtons()[1]->backgroundImageForState(UIControlStateNormal);
  ASSERT_TRUE(slice);
  EXPECT_EQ(slice->size(), CGSizeMake(101, 30));

  QImage line(1, 30, QImage::Format_ARGB32);
  line.fill(Qt::black);
  control->setDividerImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(line), 1));
  // Three buttons and two dividers, none after the last segment, each in a gap.
  ASSERT_EQ(control->subviews().size(), 5u);
  EXPECT_EQ(control->subviews()[1]->frame(), CGRectMake(101, 0, 1, 30));
  EXPECT_EQ(control->subviews()[3]->frame(), CGRectMake(203, 0, 1, 30));
}

// The highlight observation shows on the title label, and ends with the segment: a removed
// segment's button, still held elsewhere, is no longer followed, and outliving the control is safe.
TEST_F(QVSegmentedControlTest, HighlightObservationEndsWithTheSegment) {
  auto control = makeControl();
  const QVSegmentButtonPtr kept = control->segmentButtons()[0];
  EXPECT_EQ(kept->titleLabel()->shadowOffset(), CGSizeMake(0, 1));
  kept->setHighlighted(true);
  EXPECT_TRUE(kept->titleLabel()->isHighlighted());
  EXPECT_EQ(kept->titleLabel()->shadowOffset(), CGSizeMake(0, 0));
  kept->setHighlighted(false);
  EXPECT_EQ(kept->titleLabel()->shadowOffset(), CGSizeMake(0, 1));

  control->removeSegmentAtIndex(0, false);
  EXPECT_EQ(control->numberOfSegments(), 2u);
  EXPECT_FALSE(kept->highlightObserver);
  kept->setHighlighted(true);
  EXPECT_NE(kept->titleLabel()->shadowOffset(), CGSizeMake(0, 0));
  kept->sendActionsForControlEvents(UIControlEventTouchDown);
  EXPECT_EQ(control->lastPressedSegmentIndex(), -1) << "a removed segment's button taps nothing";

  const QVSegmentButtonPtr survivor = control->segmentButtons()[0];
  control->removeFromSuperview();
  control.reset();
  survivor->setHighlighted(true);
  survivor->sendActionsForControlEvents(UIControlEventTouchDown);
}

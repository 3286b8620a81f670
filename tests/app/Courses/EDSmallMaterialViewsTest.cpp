// The mark-as-viewed toggle and the metadata grid: states under synthetic taps, alignment, sizes
// and their pictures.

#include "../Shell/Views/ShellViewsPictures.h"
#include "../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "Controllers/Courses/EDMarkAsViewedButton.h"
#include "Controllers/Courses/EDMetadataView.h"
#include "UIKit/PlatformInput.h"

using namespace lumora::test;

namespace {

class EDSmallMaterialViewsTest : public TouchWindowTest {
protected:
  void press(CGPoint at, UITouchPhase phase) {
    platform::sendTouches(window, {{1, phase, at}});
    processEvents();
  }
};

// A tap toggles the state once it is released; holding changes nothing on screen; the owner's own
// action already sees the new state; the width never changes.
TEST_F(EDSmallMaterialViewsTest, MarkAsViewedTogglesOnRelease) {
  auto button = EDMarkAsViewedButton::make();
  button->sizeToFit();
  button->setFrame({{40, 100}, {button->frame().size.width, button->frame().size.height}});
  window->addSubview(button);
  const CGFloat width = button->frame().size.width;
  std::vector<bool> seen;
  auto owner = std::make_shared<int>(0);
  button->addTargetActionForControlEvents(
      std::static_pointer_cast<void>(owner), "markTapped:",
      [&](const std::shared_ptr<void> &, const UIControlPtr &sender, const std::shared_ptr<UIEvent> &) {
        seen.push_back(sender->isSelected());
      },
      UIControlEventTouchUpInside);
  button->layoutIfNeeded();
  EXPECT_FALSE(button->imageView()->isHidden());
  EXPECT_EQ(button->currentTitle(), "Mark as Viewed");

  const CGPoint centre{40 + width / 2, 100 + button->frame().size.height / 2};
  press(centre, UITouchPhaseBegan);
  EXPECT_FALSE(button->isSelected());
  EXPECT_FALSE(button->isHighlighted());
  press(centre, UITouchPhaseEnded);
  EXPECT_TRUE(button->isSelected());
  button->layoutIfNeeded();
  EXPECT_TRUE(button->imageView()->isHidden());
  EXPECT_EQ(button->currentTitle(), "Mark as Unviewed");
  EXPECT_EQ(button->sizeThatFits({}).width, width);

  press(centre, UITouchPhaseBegan);
  press(centre, UITouchPhaseEnded);
  EXPECT_FALSE(button->isSelected());
  EXPECT_EQ(seen, std::vector<bool>({true, false}));
}

// Right-aligned text stays flush right in both states; left-aligned keeps the dot (or the text)
// flush left.
TEST_F(EDSmallMaterialViewsTest, MarkAsViewedAlignment) {
  for (bool left : {false, true}) {
    SCOPED_TRACE(left ? "left" : "right");
    auto button = EDMarkAsViewedButton::make(CGRectMake(0, 0, 220, 30));
    button->setIsLeftAligned(left);
    EXPECT_EQ(button->isLeftAligned(), left);
    button->layoutIfNeeded();
    const CGRect image = button->imageView()->frame();
    const CGRect title = button->titleLabel()->frame();
    if (left) {
      EXPECT_EQ(image.origin.x, 0);
      EXPECT_EQ(title.origin.x, CGRectGetMaxX(image) + 5);
    } else {
      EXPECT_EQ(CGRectGetMaxX(title), 220);
      EXPECT_NEAR(CGRectGetMaxX(image) + 5, title.origin.x, 0.5);
    }
    EXPECT_NEAR(CGRectGetMidY(image), 15, 0.5);
    button->setSelected(true);
    button->layoutIfNeeded();
    EXPECT_EQ(button->titleLabel()->frame(), button->bounds());
  }
}

TEST_F(EDSmallMaterialViewsTest, MetadataGridLines) {
  auto grid = EDMetadataView::make(CGRectMake(0, 0, 300, 5),
                                   {"Duration", "A caption far longer than its column", "Type"},
                                   {"12:30", "5 March 2014", "Video"});
  EXPECT_EQ(grid->sizeThatFits({300, 999}), CGSizeMake(300, 60));
  grid->layoutIfNeeded();
  EXPECT_EQ(grid->titleLabels()[1]->frame(), CGRectMake(0, 20, 100, 20));
  EXPECT_EQ(grid->detailLabels()[2]->frame(), CGRectMake(110, 40, 190, 20));
  EXPECT_EQ(grid->titleLabels()[0]->textAlignment(), NSTextAlignmentRight);

  auto empty = EDMetadataView::make(CGRectMake(0, 0, 300, 40), {}, {});
  EXPECT_EQ(empty->sizeThatFits({300, 40}).height, 0);
  EXPECT_TRUE(empty->subviews().empty());

  auto scroll = std::make_shared<EDMaterialHeaderScrollView>(CGRectMake(0, 0, 100, 100));
  EXPECT_TRUE(scroll->touchesShouldCancelInContentView(std::make_shared<UIButton>()));
}

class EDSmallMaterialViewsGoldenTest : public shell_views_test::DeviceGoldenTest {};

// Both states of the toggle, right- and left-aligned, and a metadata grid, on white.
TEST_P(EDSmallMaterialViewsGoldenTest, MarkAsViewedAndMetadata) {
  auto grid = EDMetadataView::make(CGRectMake(0, 96, 320, 0), QStringList{"Duration", "Added", "Kind"},
                                   QStringList{"1:02:03", "2 Mar 2014", "Video"});
  grid->setFrame({grid->frame().origin, grid->sizeThatFits({320, 0})});
  // The sheet ends below the grid's last line, so every line is in the picture.
  auto sheet = std::make_shared<UIView>(CGRectMake(0, 0, 320, CGRectGetMaxY(grid->frame()) + 8));
  sheet->setBackgroundColor(UIColor::whiteColor());
  for (int i = 0; i < 4; ++i) {
    auto button = EDMarkAsViewedButton::make(CGRectMake(10, 8 + 22 * i, 200, 22));
    button->setIsLeftAligned(i >= 2);
    button->setSelected(i % 2 == 1);
    sheet->addSubview(button);
  }
  sheet->addSubview(grid);
  EXPECT_TRUE(matchesGolden(shell_views_test::composed(*sheet), QStringLiteral("small-material-views-") + GetParam(),
                            QStringLiteral("course-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDSmallMaterialViewsGoldenTest, ::testing::Values("phone", "tablet"));

} // namespace

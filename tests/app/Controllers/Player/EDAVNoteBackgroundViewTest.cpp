// The ruled background of the player's note views: its parts, the rules following scrolled
// content, and its look.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Controllers/Player/EDAVNoteBackgroundView.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIWindow.h"

#include <cmath>

using namespace lumora::test;

namespace {

// Puts the ruled note background into a 320 by 240 tablet window and checks its theme, its frames
// and its pixels. Each test starts from a fresh view that has been laid out once with no margin or
// inset set. A new margin or inset waits for the next layout, while an offset moves the rules at
// once, so the tests lay the window out between a setter and a frame check except where they test
// the offset itself.
class EDAVNoteBackgroundViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 240));
    window->setBackgroundColor(UIColor::whiteColor());
    background = EDAVNoteBackgroundView::make(window->bounds());
    window->addSubview(background);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  // The rules' top in the background's own coordinates, which comes out as the inset plus the
  // folded offset.
  CGFloat rulesY() const { return background->linesView()->frame().origin.y; }
  UIWindowPtr window;
  EDAVNoteBackgroundViewPtr background;
};

TEST_F(EDAVNoteBackgroundViewTest, ItIsRuledInTheBlueNoteThemeAtItsTextsLineHeight) {
  const auto blue = AEAnnotationTheme::themeForAnnotationStyle(2, false);
  ASSERT_TRUE(background->theme());
  EXPECT_EQ(background->theme()->annotationStyle(), 2);
  EXPECT_FALSE(background->theme()->invertedContent());
  EXPECT_EQ(background->lineHeight(), blue->noteTextFont()->lineHeight());
  EXPECT_GT(background->lineHeight(), 0);
  EXPECT_TRUE(CGColorEqualToColor(background->linesView()->lineColor()->CGColor(), blue->noteLinesColor()->CGColor()));
  ASSERT_TRUE(background->dividerView()->image()) << "notebookDivider is in the bundle";
  EXPECT_FALSE(background->isUserInteractionEnabled());
  EXPECT_EQ(background->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto &subviews = background->subviews();
  ASSERT_EQ(subviews.size(), 2u);
  EXPECT_EQ(subviews[0], background->linesView()) << "the divider lies over the rules";
  EXPECT_EQ(subviews[1], background->dividerView());
  // The rules show although the flag starts off; setting it decides from then on.
  EXPECT_FALSE(background->showLines());
  EXPECT_FALSE(background->linesView()->isHidden());
  background->setShowLines(false);
  EXPECT_TRUE(background->linesView()->isHidden());
  background->setShowLines(true);
  EXPECT_FALSE(background->linesView()->isHidden());
}

TEST_F(EDAVNoteBackgroundViewTest, TheRulesAndDividerStartAtTheMarginAndReachALineBelowTheBottom) {
  // One line height is also how far both parts hang below the bottom. The rules can move up by
  // almost a line, and the overhang keeps that shift from baring the lower edge.
  const CGFloat p = background->lineHeight();
  background->setLeftMargin(40);
  EXPECT_EQ(background->linesView()->frame().origin.x, 0) << "the margin waits for the next layout";
  background->setInset(8);
  window->layoutIfNeeded();
  // The margin takes its 40 points off the width, 320 - 40 = 280, but the inset only moves the
  // rules down: their height stays 240 + p, and the divider stays at the top.
  EXPECT_TRUE(CGRectEqualToRect(background->linesView()->frame(), CGRectMake(40, 8, 280, 240 + p)));
  EXPECT_TRUE(CGRectEqualToRect(background->dividerView()->frame(), CGRectMake(40, 0, 6, 240 + p)));
  window->setFrame(CGRectMake(0, 0, 500, 300));
  window->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(background->linesView()->frame(), CGRectMake(40, 8, 460, 300 + p)));
  EXPECT_TRUE(CGRectEqualToRect(background->dividerView()->frame(), CGRectMake(40, 0, 6, 300 + p)));
}

TEST_F(EDAVNoteBackgroundViewTest, TheRulesMoveWithScrolledContentByAtMostOneLine) {
  const CGFloat p = background->lineHeight();
  background->setInset(8);
  background->setLeftMargin(30);
  window->layoutIfNeeded();
  // Scroll offset → the first rule, below the inset as the content is.
  const struct {
    CGFloat scrolled, offset;
  } cases[] = {{0, 0}, {10, -10}, {p, 0}, {p + 10, -10}, {3 * p + 4, -4}, {-5, 5}, {-(p + 6), 6}};
  // The expected offset is the negated remainder of the scroll by the line height, with the sign
  // kept: p + 10 leaves 10 and gives -10, while -(p + 6) gives 6. The numbers need a line height
  // above 12, the largest remainder used in this test.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scrolled);
    background->setOffset(c.scrolled);
    EXPECT_NEAR(background->offset(), c.offset, 1e-9);
    EXPECT_LT(std::abs(background->offset()), p);
    // No layout runs inside the loop, so setOffset has to move the frame by itself.
    EXPECT_NEAR(rulesY(), 8 + c.offset, 1e-9);
    EXPECT_EQ(background->linesView()->frame().origin.x, 30);
  }
  // A layout keeps the scrolled place, and an offset change takes a new margin.
  background->setOffset(12);
  window->setFrame(CGRectMake(0, 0, 320, 400));
  window->layoutIfNeeded();
  EXPECT_NEAR(rulesY(), 8 - 12, 1e-9);
  background->setLeftMargin(50);
  // The offset is 12 already, so a setter that returned early on an unchanged value would leave
  // the rules at the old margin of 30.
  background->setOffset(12);
  EXPECT_EQ(background->linesView()->frame().origin.x, 50);
}

TEST_F(EDAVNoteBackgroundViewTest, Goldens) {
  background->setLeftMargin(40);
  background->setShowLines(true);
  for (const auto &[scrolled, golden] :
       {std::pair{0.0, "player-note-background"}, std::pair{10.0, "player-note-background-scrolled"}}) {
    SCOPED_TRACE(golden);
    // The second picture has the rules' frame start at 8 - 10 = -2, just above the top edge. One
    // view serves both pictures, so the inset is set on each turn.
    background->setInset(scrolled > 0 ? 8 : 0);
    background->setOffset(scrolled);
    window->layoutIfNeeded();
    EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*window->layer(), window->bounds().size, 1),
                              QString::fromLatin1(golden), QStringLiteral("player")));
  }
}

} // namespace

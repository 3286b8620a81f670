#include "LumoraTest.h"

#include "UIKit/UIFont.h"
#include "Views/QVGridViewCellDetail.h"

#include <cmath>

using namespace lumora::test;

class QVGridViewCellDetailTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
    cell = std::make_shared<QVGridViewCellDetail>(CGRectMake(0, 0, 75, 100));
  }

  static float shownAlpha(const UIViewPtr &view) { return view->layer()->presentationLayer()->opacity(); }

  QVGridViewCellDetailPtr cell;
};

TEST_F(QVGridViewCellDetailTest, DetailLineSitsUnderTheTitleBelowTheCell) {
  cell->setTitle(QStringLiteral("Biology"));
  const UILabelPtr detail = cell->detailText();
  EXPECT_EQ(detail->superview(), cell->contentView());
  EXPECT_EQ(detail->text(), QStringLiteral("Biology"));
  EXPECT_EQ(detail->font()->pointSize(), 11);
  EXPECT_EQ(detail->textAlignment(), NSTextAlignmentCenter);
  EXPECT_TRUE(detail->clipsToBounds());
  detail->setText(QStringLiteral("12 items"));
  cell->layoutIfNeeded();

  const CGFloat titleHeight = std::ceil(cell->textLabel()->font()->lineHeight());
  const CGRect title = CGRectMake(0, 105, 75, titleHeight);
  EXPECT_EQ(cell->titleRectForBounds(CGRectMake(0, 0, 60, 40)), CGRectMake(0, 105, 60, titleHeight));
  EXPECT_EQ(cell->textLabel()->frame(), title);
  EXPECT_EQ(detail->frame(), CGRectMake(0, CGRectGetMaxY(title) - 2, 75, std::ceil(detail->font()->lineHeight())));
}

TEST_F(QVGridViewCellDetailTest, EmptyDetailLineStaysWhereItWasAndTheIconFollowsIt) {
  // No detail label made: the icon has a zero frame.
  cell->setIsCurrentlyPlaying(true);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->currentlyPlayingIcon()->frame(), CGRectZero);

  cell->detailText()->setText(QStringLiteral("Now"));
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  const CGRect placed = cell->detailText()->frame();
  EXPECT_NE(placed, CGRectZero);
  EXPECT_EQ(cell->currentlyPlayingIcon()->frame(), placed);

  cell->detailText()->setText(QString());
  cell->setFrame(CGRectMake(0, 0, 90, 140));
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->detailText()->frame(), placed);
  EXPECT_EQ(cell->currentlyPlayingIcon()->frame(), placed);
}

TEST_F(QVGridViewCellDetailTest, PlayingIconComesAndGoes) {
  EXPECT_FALSE(cell->isCurrentlyPlaying());
  cell->setIsCurrentlyPlaying(true);
  ASSERT_TRUE(cell->isCurrentlyPlaying());
  const UIImageViewPtr icon = cell->currentlyPlayingIcon();
  EXPECT_EQ(icon->superview(), cell->contentView());
  EXPECT_TRUE(icon->image());
  EXPECT_TRUE(icon->highlightedImage());
  EXPECT_NE(icon->image(), icon->highlightedImage());
  EXPECT_EQ(icon->contentMode(), UIViewContentModeCenter);

  cell->setIsCurrentlyPlaying(false);
  EXPECT_FALSE(cell->isCurrentlyPlaying());
  EXPECT_EQ(icon->superview(), nullptr);
  cell->setIsCurrentlyPlaying(true);
  EXPECT_NE(cell->currentlyPlayingIcon(), icon);
}

TEST_F(QVGridViewCellDetailTest, EnlargingFadesTheDetailOutFastAndBackLate) {
  cell->detailText()->setText(QStringLiteral("3 new"));
  cell->layoutIfNeeded();
  const UILabelPtr detail = cell->detailText();

  cell->setEnlargedSelectedState(true);
  EXPECT_TRUE(cell->enlargedSelectedState());
  EXPECT_FLOAT_EQ(cell->imageView()->layer()->shadowOpacity(), 0.1f);
  advance(0.05);
  EXPECT_GT(shownAlpha(detail), 0.05);
  EXPECT_LT(shownAlpha(detail), 0.95);
  advance(0.06);
  EXPECT_NEAR(shownAlpha(detail), 0, 1e-3);

  cell->setEnlargedSelectedState(false);
  EXPECT_FLOAT_EQ(cell->imageView()->layer()->shadowOpacity(), 0);
  advance(0.19);
  EXPECT_NEAR(shownAlpha(detail), 0, 1e-3);
  advance(0.11);
  EXPECT_GT(shownAlpha(detail), 0.05);
  EXPECT_LT(shownAlpha(detail), 0.95);
  advance(0.11);
  EXPECT_NEAR(shownAlpha(detail), 1, 1e-3);
}

TEST_F(QVGridViewCellDetailTest, ReuseClearsTheDetailLine) {
  cell->detailText()->setText(QStringLiteral("Downloaded"));
  cell->prepareForReuse();
  EXPECT_TRUE(cell->detailText()->text().isEmpty());

  auto other = std::make_shared<UILabel>();
  cell->setDetailText(other);
  EXPECT_EQ(cell->detailText(), other);
  EXPECT_EQ(other->superview(), nullptr);
}

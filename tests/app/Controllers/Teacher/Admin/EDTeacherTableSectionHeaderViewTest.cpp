// The teacher tables' section header: the title's place as header and as footer, the chevron
// only in the footer, the second title only when asked for, and hairlines that stay hidden.

#include "LumoraTest.h"

#include "Controllers/Teacher/Admin/EDTeacherTableSectionHeaderView.h"

using namespace lumora::test;

namespace {

EDTeacherTableSectionHeaderViewPtr header(bool footer) {
  auto view = std::make_shared<EDTeacherTableSectionHeaderView>(CGRectMake(0, 0, 320, 30));
  view->sectionTitle()->setText(QStringLiteral("Students"));
  view->setIsFooterView(footer);
  view->layoutIfNeeded();
  return view;
}

} // namespace

class EDTeacherTableSectionHeaderViewTest : public LumoraTest {};

TEST_F(EDTeacherTableSectionHeaderViewTest, AHeaderIndentsItsTitleAndAFooterCentresItWithTheChevron) {
  const auto plain = header(false);
  const CGRect title = plain->sectionTitle()->frame();
  EXPECT_EQ(title.origin.x, 15);
  EXPECT_NEAR(CGRectGetMidY(title), 15, 0.5);
  EXPECT_FALSE(plain->hasCarrot());
  EXPECT_EQ(plain->topBorder()->frame().origin.y, 0);
  EXPECT_EQ(CGRectGetMaxY(plain->bottomBorder()->frame()), 30);
  EXPECT_EQ(plain->bottomBorder()->frame().size.width, 320);

  const auto footer = header(true);
  const CGRect centred = footer->sectionTitle()->frame();
  EXPECT_NEAR(CGRectGetMidX(centred), 160, 1);
  ASSERT_TRUE(footer->hasCarrot());
  EXPECT_EQ(footer->carrot()->frame().origin.x, CGRectGetMaxX(centred) + 5);
  EXPECT_NEAR(CGRectGetMidY(footer->carrot()->frame()), 15, 0.5);
}

TEST_F(EDTeacherTableSectionHeaderViewTest, TheSecondTitleShowsOnlyWhenAskedAndHiddenHairlinesStayHidden) {
  auto view = header(false);
  view->setSecondTitleXPosition(200);
  view->sectionSecondTitle()->setText(QStringLiteral("Role"));
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(view->sectionSecondTitle()->frame().size.width, 0) << "not laid out without the flag";
  view->setContainsSecondTitle(true);
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(view->sectionSecondTitle()->frame().origin.x, 200);
  EXPECT_GT(view->sectionSecondTitle()->frame().size.width, 0);

  view->setHideTopBorder(true);
  view->setMediaType(QStringLiteral("video"));
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_TRUE(view->topBorder()->isHidden());
  EXPECT_FALSE(view->bottomBorder()->isHidden());
  view->setHideTopBorder(false);
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_TRUE(view->topBorder()->isHidden()) << "nothing shows a hidden hairline again";
  EXPECT_EQ(view->mediaType(), "video");

  auto both = header(false);
  both->setHideBorders(true);
  both->handleBorders();
  EXPECT_TRUE(both->topBorder()->isHidden() && both->bottomBorder()->isHidden());
}

#include "TouchWindowTest.h"

#include "Views/QVQuickScroller.h"
#include "Views/QVTableView.h"
#include "Views/UITableView+QVAdditions.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <climits>

using namespace lumora::test;

namespace {

class QVTableViewTest_Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &) override { return sections; }
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return rows; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
    cell->textLabel()->setText(QStringLiteral("Row %1").arg(path.row()));
    return cell;
  }
  NSInteger sections = 1;
  NSInteger rows = 100;
};

} // namespace

class QVTableViewTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    table = std::make_shared<QVTableView>(window->bounds());
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
  }
  // Rows enough for the strip, and no section index in its way.
  void allowScroller(int minimum = 20) {
    table->setQuickScrollerMinimumDisplayRowCount(minimum);
    table->setSectionIndexMinimumDisplayRowCount(INT_MAX);
    table->reloadData();
    table->layoutIfNeeded();
  }
  bool scrollerShown() const { return table->hasQuickScroller() && table->quickScroller()->superview() == table; }

  std::shared_ptr<QVTableViewTest_Rows> rows = std::make_shared<QVTableViewTest_Rows>();
  QVTableViewPtr table;
};

TEST_F(QVTableViewTest, TheScrollerShowsOnlyWithEnoughRowsOutsideEditingAndWithoutAnIndex) {
  table->reloadData();
  EXPECT_FALSE(table->hasQuickScroller()); // the initial minimum means never
  EXPECT_EQ(table->quickScrollerMinimumDisplayRowCount(), INT_MAX);
  struct Case {
    const char *name;
    int minimum;
    NSInteger rows, sections, indexMinimum;
    bool editing, shown;
  } cases[] = {
      {"enough rows", 20, 100, 1, INT_MAX, false, true},
      {"exactly the minimum", 100, 100, 1, INT_MAX, false, true},
      {"rows over sections", 150, 80, 2, INT_MAX, false, true},
      {"too few rows", 101, 100, 1, INT_MAX, false, false},
      {"editing", 20, 100, 1, INT_MAX, true, false},
      {"a section index would show", 20, 100, 1, 99, false, false},
      {"the index's default", 20, 100, 1, 0, false, false},
      {"never", INT_MAX, 100, 1, INT_MAX, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rows->rows = c.rows;
    rows->sections = c.sections;
    table->setQuickScrollerMinimumDisplayRowCount(c.minimum);
    table->setSectionIndexMinimumDisplayRowCount(c.indexMinimum);
    table->setEditing(c.editing);
    table->reloadData();
    EXPECT_EQ(table->totalRowCount(), c.rows * c.sections);
    EXPECT_EQ(scrollerShown(), c.shown);
    table->setEditing(false);
  }
  // Editing takes it away and ending editing brings it back.
  rows->rows = 100;
  rows->sections = 1;
  allowScroller();
  ASSERT_TRUE(scrollerShown());
  table->setEditingAnimated(true, false);
  EXPECT_FALSE(scrollerShown());
  table->setEditingAnimated(false, false);
  EXPECT_TRUE(scrollerShown());
}

TEST_F(QVTableViewTest, TheStripRidesAlongTheRightEdgeInFrontOfTheRows) {
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, 40));
  auto footer = std::make_shared<UIView>(CGRectMake(0, 0, 320, 30));
  table->setTableHeaderView(header);
  table->setTableFooterView(footer);
  table->setContentInset(UIEdgeInsetsMake(10, 0, 0, 0));
  allowScroller();
  const auto scroller = table->quickScroller();
  table->setContentOffset(CGPointMake(0, 500));
  table->layoutIfNeeded();
  EXPECT_EQ(scroller->frame(), CGRectMake(320 - 32, 500 + 40 + 10, 32, 480 - 40 - 10 - 30));
  EXPECT_EQ(table->subviews().back(), scroller);
  // Tracked: the track shows at its inset frame.
  EXPECT_EQ(scroller->trackView()->frame(), CGRectMake(5, 6, 23, scroller->bounds().size.height - 12));
  EXPECT_TRUE(scroller->trackView()->isHidden());
  // The dots are drawn once for a size.
  EXPECT_TRUE(scroller->dotsView()->image());
  EXPECT_EQ(QVQuickScroller::foregroundForSize(scroller->bounds().size), scroller->dotsView()->image());
  EXPECT_EQ(QVQuickScroller::foregroundForSize(CGSizeZero), nullptr);
  EXPECT_NE(QVQuickScroller::foregroundForSize(CGSizeMake(32, 200)), scroller->dotsView()->image());
}

TEST_F(QVTableViewTest, DraggingAlongTheStripJumpsTheTableToTheRelativePlace) {
  auto footer = std::make_shared<UIView>(CGRectMake(0, 0, 320, 30));
  table->setTableFooterView(footer);
  table->setContentInset(UIEdgeInsetsMake(20, 0, 0, 0));
  allowScroller();
  const auto scroller = table->quickScroller();
  const CGFloat content = table->contentSize().height, height = table->bounds().size.height;
  ASSERT_GT(content, height);
  // A point of the strip in window coordinates, `y` points down from its top.
  const auto at = [&](CGFloat y) { return scroller->convertPointToView(CGPointMake(16, y), nullptr); };
  int events = 0;
  const auto counter = std::make_shared<int>(0); // held weakly by the control
  scroller->addTargetActionForControlEvents(
      counter, QStringLiteral("count"),
      [&](const std::shared_ptr<void> &, const UIControlPtr &, const std::shared_ptr<UIEvent> &) { ++events; },
      UIControlEventValueChanged);
  const CGFloat strip = scroller->frame().size.height;

  UIEventGenerator input(window);
  input.touchDown(at(20));
  EXPECT_TRUE(scroller->userScrolling());
  EXPECT_FALSE(scroller->trackView()->isHidden());
  EXPECT_FALSE(table->delaysContentTouches());
  EXPECT_FLOAT_EQ(scroller->value(), 0);
  EXPECT_EQ(events, 1);
  EXPECT_DOUBLE_EQ(table->contentOffset().y, -20); // minus the inset's top
  input.touchMove(at(20 + (strip - 40) / 2));
  EXPECT_FLOAT_EQ(scroller->value(), 0.5f);
  EXPECT_NEAR(table->contentOffset().y, 0.5 * (content - (height - 20 - 30)) - 20, 0.01);
  input.touchMove(at(strip - 20));
  EXPECT_FLOAT_EQ(scroller->value(), 1);
  EXPECT_DOUBLE_EQ(table->contentOffset().y, content - height + 30); // plus the footer's height
  const CGFloat bottom = table->contentOffset().y;
  // Above the strip: the value rests at 0 and the table stays where it is.
  const int sent = events;
  input.touchMove(at(-15));
  EXPECT_FLOAT_EQ(scroller->value(), 0);
  EXPECT_EQ(events, sent);
  EXPECT_DOUBLE_EQ(table->contentOffset().y, bottom);
  input.touchUp(at(-15));
  EXPECT_FLOAT_EQ(scroller->value(), -1);
  EXPECT_FALSE(scroller->userScrolling());
  EXPECT_TRUE(scroller->trackView()->isHidden());
  EXPECT_EQ(events, sent); // the end sends nothing

  // A touch on the rows goes to the table, which delays it again.
  EXPECT_NE(table->hitTestWithEvent(table->convertPointFromView(window->center(), nullptr), nullptr), scroller);
  EXPECT_TRUE(table->delaysContentTouches());
}

TEST_F(QVTableViewTest, TheTablesScrollIndicatorFlagsFollowTheScrollViews) {
  table->setShowsVerticalScrollIndicator(false);
  table->setShowsHorizontalScrollIndicator(false);
  table->reloadData();
  table->setEditingAnimated(true, false);
  table->setEditingAnimated(false, false);
  table->setContentOffset(CGPointMake(0, 300));
  table->layoutIfNeeded();
  EXPECT_FALSE(table->showsVerticalScrollIndicator());
  EXPECT_FALSE(table->showsHorizontalScrollIndicator());
  table->setShowsVerticalScrollIndicator(true);
  table->reloadData();
  table->layoutIfNeeded();
  EXPECT_TRUE(table->showsVerticalScrollIndicator());
}

TEST_F(QVTableViewTest, DeselectingTheSelectedCellLeavesAnUnselectedTableAlone) {
  table->reloadData();
  table->layoutIfNeeded();
  QV::deselectSelectedCell(*table, false);
  EXPECT_FALSE(table->indexPathForSelectedRow());
  table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath::indexPathForRow(3, 0), false,
                                                    UITableViewScrollPositionNone);
  ASSERT_TRUE(table->indexPathForSelectedRow());
  QV::deselectSelectedCell(*table, true);
  EXPECT_FALSE(table->indexPathForSelectedRow());
}

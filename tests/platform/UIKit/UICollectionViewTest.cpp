#include "TouchWindowTest.h"

#include "UIKit/UICollectionView.h"
#include "UIKit/UIEventGenerator.h"

#include "Foundation/NSException.h"

using namespace lumora::test;

namespace {

class Grid : public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
  NSInteger numberOfItemsInSection(const UICollectionViewPtr &, NSInteger) override { return items; }
  UICollectionViewCellPtr cellForItemAtIndexPath(const UICollectionViewPtr &view, const NSIndexPath &p) override {
    auto cell = view->dequeueReusableCellWithReuseIdentifierForIndexPath(QStringLiteral("item"), p);
    cell->setTag(p.item());
    return cell;
  }
  void didSelectItemAtIndexPath(const UICollectionViewPtr &, const NSIndexPath &p) override {
    selected.push_back(p.item());
  }
  NSInteger items = 100;
  std::vector<NSInteger> selected;
};

class CountedCell : public UICollectionViewCell {
public:
  CountedCell() { ++made; }
  static inline int made = 0;
};

class UICollectionViewTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    CountedCell::made = 0;
    layout->setItemSize({79, 79});
    layout->setMinimumInteritemSpacing(1);
    layout->setMinimumLineSpacing(1);
    layout->setSectionInset({8, 0, 8, 0});
    view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 480), layout);
    view->registerClassForCellWithReuseIdentifier<CountedCell>(QStringLiteral("item"));
    window->addSubview(view);
    view->setDataSource(grid);
    view->setDelegate(grid);
    view->layoutIfNeeded();
  }
  std::shared_ptr<UICollectionViewFlowLayout> layout = std::make_shared<UICollectionViewFlowLayout>();
  std::shared_ptr<Grid> grid = std::make_shared<Grid>();
  UICollectionViewPtr view;
};

} // namespace

TEST_F(UICollectionViewTest, AFlowLayoutFillsLinesAndSpreadsTheSpaceLeft) {
  // Four 79-point items a line in 320 points: the 4 points left spread over three gaps.
  struct Case {
    NSInteger item;
    CGRect frame;
  } cases[] = {
      {0, {{0, 8}, {79, 79}}},  {3, {{3 * (79 + 4.0 / 3), 8}, {79, 79}}},
      {4, {{0, 88}, {79, 79}}}, {99, {{3 * (79 + 4.0 / 3), 8 + 24 * 80}, {79, 79}}},
      {100, CGRectZero},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.item);
    const CGRect f = view->frameForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(c.item, 0));
    EXPECT_NEAR(f.origin.x, c.frame.origin.x, 1e-9);
    EXPECT_EQ(f.origin.y, c.frame.origin.y);
    EXPECT_EQ(f.size, c.frame.size);
  }
  EXPECT_EQ(view->contentSize().height, 8 + 25 * 79 + 24 * 1 + 8);
  EXPECT_EQ(view->visibleCells().size(), 24u) << "six lines meet the screen";
  EXPECT_EQ(view->indexPathForItemAtPoint({100, 20}), NSIndexPath::indexPathForItemInSection(1, 0));
  EXPECT_EQ(view->indexPathForItemAtPoint({100, 4}), std::nullopt) << "the inset";
  EXPECT_EQ(view->indexPathForItemAtPoint({79.5, 20}), std::nullopt) << "between items";

  // A new item size takes effect at the next layout (the grid sizes its items before appearing).
  layout->setItemSize({std::floor((320 - 3) / 4.0), std::floor((320 - 3) / 4.0)});
  view->layoutIfNeeded();
  EXPECT_EQ(view->frameForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(4, 0)).origin.y, 8 + 80);
}

TEST_F(UICollectionViewTest, ScrollingReusesCellsAndATapSelectsTheItemUnderIt) {
  const int firstScreen = CountedCell::made;
  for (CGFloat y = 0; y <= view->maximumContentOffset().y; y += 33) {
    view->setContentOffset({0, y});
    view->layoutIfNeeded();
  }
  EXPECT_LE(CountedCell::made, firstScreen + 4) << "one line more at most";
  EXPECT_EQ(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(0, 0)), nullptr);
  const auto last = view->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(99, 0));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->tag(), 99);
  EXPECT_EQ(view->indexPathForCell(last), NSIndexPath::indexPathForItemInSection(99, 0));

  view->setContentOffset({0, 0});
  view->layoutIfNeeded();
  UIEventGenerator gen(window);
  gen.tap({300, 100}); // fourth column, second line
  EXPECT_EQ(grid->selected, std::vector<NSInteger>({7}));
  gen.drag({160, 400}, {160, 200});
  EXPECT_EQ(grid->selected.size(), 1u) << "a drag selects nothing";

  // Fewer items after a reload; a background view stays behind the cells.
  gen.wait(3);
  view->setContentOffset({0, 0});
  auto background = std::make_shared<UIView>();
  view->setBackgroundView(background);
  grid->items = 3;
  view->reloadData();
  view->layoutIfNeeded();
  EXPECT_EQ(view->visibleCells().size(), 3u);
  EXPECT_EQ(view->subviews().front(), background);
  EXPECT_EQ(background->frame(), view->bounds());
}

TEST_F(UICollectionViewTest, AnUnregisteredIdentifierRaises) {
  try {
    (void)view->dequeueReusableCellWithReuseIdentifierForIndexPath(QStringLiteral("other"),
                                                                   NSIndexPath::indexPathForItemInSection(0, 0));
    ADD_FAILURE();
  } catch (const NSException &e) {
    EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
  }
}

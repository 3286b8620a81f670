#include "../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "QuartzCore/CACompositor.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"
#include "Views/QVGridView.h"

#include <functional>
#include <set>

using namespace lumora::test;

namespace {

// A model of numbered items; cells come from the grid's pool when it has one.
class Shelf : public QVGridViewDataSource, public QVGridViewDelegate {
public:
  explicit Shelf(int count) {
    for (int i = 0; i < count; ++i)
      items.push_back(i);
  }
  int numberOfCellsInGridView(const std::shared_ptr<QVGridView> &) override { return int(items.size()); }
  QVGridViewCellPtr cellForIndex(const std::shared_ptr<QVGridView> &grid, int index) override {
    ++cellsAsked;
    QVGridViewCellPtr cell = grid->dequeueReusableCell();
    if (!cell) {
      cell = std::make_shared<QVGridViewCell>(CGRectMake(0, 0, 75, 75));
      ++cellsMade;
    }
    cell->setTitle(QString::number(items.at(index)));
    return cell;
  }
  QVGridViewCellPtr makeReusableCell(const std::shared_ptr<QVGridView> &) override {
    if (!keepsCells) return nullptr;
    ++cellsKept;
    return std::make_shared<QVGridViewCell>(CGRectMake(0, 0, 75, 75));
  }
  std::optional<int> numberOfColumnsFor(const std::shared_ptr<QVGridView> &, int) override { return columns; }
  bool respondsToDidSelectItemAtIndex() const override { return true; }
  void didSelectItemAtIndex(const std::shared_ptr<QVGridView> &, int index) override { selected.push_back(index); }
  bool respondsToMoveCell() const override { return true; }
  void moveCellAtIndex(const std::shared_ptr<QVGridView> &, int from, int to) override { moves.emplace_back(from, to); }
  std::optional<bool> canDeleteCellAtIndex(const std::shared_ptr<QVGridView> &, int) override { return true; }
  bool respondsToShouldDeleteItemAtIndex() const override { return true; }
  void shouldDeleteItemAtIndex(const std::shared_ptr<QVGridView> &, unsigned int index) override {
    deleteRequests.push_back(int(index));
  }

  std::vector<int> items;
  std::optional<int> columns;
  int cellsAsked = 0, cellsMade = 0;
  bool keepsCells = false; // makes cells for the grid's pool
  int cellsKept = 0;
  std::vector<int> selected;
  std::vector<std::pair<int, int>> moves;
  std::vector<int> deleteRequests;
};

std::set<NSInteger> installedIndexes(const QVGridView &grid) {
  std::set<NSInteger> indexes;
  for (const auto &cell : grid.visibleCells())
    indexes.insert(grid.indexForCell(cell));
  return indexes;
}

std::set<NSInteger> indexesBetween(NSInteger first, NSInteger last) {
  std::set<NSInteger> indexes;
  for (NSInteger i = first; i <= last; ++i)
    indexes.insert(i);
  return indexes;
}

} // namespace

class QVGridViewTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    useDevice("phone");
  }

  // `before` runs before the first layout.
  std::shared_ptr<QVGridView> makeGrid(int items, CGRect frame = CGRectMake(0, 0, 320, 480),
                                       const std::function<void(QVGridView &)> &before = {}) {
    shelf = std::make_shared<Shelf>(items);
    auto grid = QVGridView::gridView();
    grid->setFrame(frame);
    if (before) before(*grid);
    grid->setDataSource(shelf);
    grid->setGridDelegate(shelf);
    grid->layoutIfNeeded();
    return grid;
  }

  std::shared_ptr<Shelf> shelf;
};

TEST_F(QVGridViewTest, GeometryTable) {
  struct Case {
    const char *name;
    CGFloat width;
    std::optional<int> columns;
    int items;
    int direction;
    int index;
    int expectedColumns;
    CGFloat gap;
    CGRect rect;
  } cases[] = {
      // 7 items in 3 columns, 240 wide: gap (240 - 225) / 2 = 7.5.
      {"3 columns", 240, 3, 7, 0, 6, 3, 7.5, CGRectMake(0, 2 * 79, 75, 75)},
      {"3 columns right to left", 240, 3, 7, 1, 6, 3, 7.5, CGRectMake(240 - 75, 2 * 79, 75, 75)},
      {"3 columns middle", 240, 3, 7, 0, 4, 3, 7.5, CGRectMake(82.5, 79, 75, 75)},
      // 320 wide: truncate(324 / 79) = 4 columns, gaps 6.67 on the pixel grid (scale 2).
      {"4 columns", 320, std::nullopt, 10, 0, 1, 4, 20.0 / 3, CGRectMake(81.5, 0, 75, 75)},
      {"4 columns third", 320, std::nullopt, 10, 0, 2, 4, 20.0 / 3, CGRectMake(163.5, 0, 75, 75)},
      {"one column", 100, std::nullopt, 3, 0, 2, 1, 0, CGRectMake(0, 2 * 79, 75, 75)},
      {"no column fits", 60, std::nullopt, 3, 0, 0, 0, 0, CGRectNull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = makeGrid(c.items, CGRectMake(0, 0, c.width, 480));
    shelf->columns = c.columns;
    grid->setLayoutDirection(c.direction);
    grid->reloadData();
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->numberOfColumns(), c.expectedColumns);
    EXPECT_NEAR(grid->cellSpacing().width, c.gap, 1e-9);
    EXPECT_TRUE(CGRectEqualToRect(grid->rectForCellAtIndex(c.index), c.rect))
        << grid->rectForCellAtIndex(c.index).origin.x << "," << grid->rectForCellAtIndex(c.index).origin.y;
    if (c.expectedColumns == 0) {
      EXPECT_EQ(grid->rangeOfVisibleCells().location, NSUInteger(NSNotFound));
      EXPECT_TRUE(grid->visibleCells().empty());
    } else {
      EXPECT_EQ(grid->numberOfRows(), (c.items + c.expectedColumns - 1) / c.expectedColumns);
      const CGRect r = grid->rectForCellAtIndex(c.index);
      EXPECT_EQ(grid->indexForCell(grid->cellAtPoint(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)))), c.index);
    }
  }

  // A point in a gap belongs to the nearest cell: the gap between cells 0 and 1 is 75 to 81.67.
  auto four = makeGrid(8);
  EXPECT_EQ(four->indexForCell(four->cellAtPoint(CGPointMake(78, 10))), 0);
  EXPECT_EQ(four->indexForCell(four->cellAtPoint(CGPointMake(79, 10))), 1);
  EXPECT_EQ(four->indexForCell(four->cellAtPoint(CGPointMake(10, 76.5))), 0);
  EXPECT_EQ(four->indexForCell(four->cellAtPoint(CGPointMake(10, 77.5))), 4);

  // An empty grid: no range, and the content is the insets less one gap.
  auto empty = makeGrid(0);
  empty->setGridInset(UIEdgeInsetsMake(10, 0, 20, 0));
  empty->layoutIfNeeded();
  empty->updateContentSize();
  EXPECT_EQ(empty->rangeOfVisibleCells().location, NSUInteger(NSNotFound));
  EXPECT_EQ(empty->contentSize().height, 10 + 20 - 4);
  EXPECT_EQ(empty->cellAtPoint(CGPointMake(40, 40)), nullptr);
}

TEST_F(QVGridViewTest, OnlyVisibleRowsHaveCellsAndScrolledOffCellsAreReused) {
  auto grid = makeGrid(100); // 4 columns, 79-point rows, 480 high: rows 0 to 6
  EXPECT_EQ(installedIndexes(*grid), indexesBetween(0, 27));
  const int made = shelf->cellsMade;

  grid->setContentOffset(CGPointMake(0, 79 * 10));
  grid->layoutIfNeeded();
  EXPECT_EQ(installedIndexes(*grid), indexesBetween(40, 67));
  EXPECT_EQ(shelf->cellsMade, made); // every new cell came from the pool
  for (const auto &cell : grid->visibleCells())
    EXPECT_EQ(cell->superview(), grid);
  EXPECT_EQ(grid->cellForIndex(3), nullptr);
  EXPECT_EQ(grid->cellForIndex(NSNotFound), nullptr);

  // Visible-region insets take rows away from the range.
  grid->setVisibleRegionInsets(UIEdgeInsetsMake(158, 0, 0, 0));
  grid->setNeedsLayout();
  grid->layoutIfNeeded();
  EXPECT_EQ(installedIndexes(*grid), indexesBetween(48, 67));
}

// A source that makes cells for the pool gets asked at the first layout for those of the largest
// screen: scrolled anywhere, point by point, no cell is made while scrolling, and no more were made
// than some screen shows.
TEST_F(QVGridViewTest, TheCellsOfTheLargestScreenAreMadeAtTheFirstLayout) {
  const struct {
    const char *name;
    int items;
    CGFloat height;
    UIEdgeInsets visibleInsets;
    int firstScreen, largest; // cells: 4 columns, 79-point rows
  } cases[] = {
      {"rows cut at both ends", 100, 480, {}, 28, 32},
      {"whole rows only", 100, 474, {}, 28, 28},
      {"fewer items than a screen", 10, 480, {}, 10, 10},
      {"visible-region insets", 100, 480, {158, 0, 0, 0}, 20, 24},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = makeGrid(c.items, CGRectMake(0, 0, 320, c.height), [&](QVGridView &g) {
      shelf->keepsCells = true;
      g.setVisibleRegionInsets(c.visibleInsets);
    });
    EXPECT_EQ(int(grid->visibleCells().size()), c.firstScreen);
    EXPECT_EQ(shelf->cellsMade + shelf->cellsKept, c.largest);
    EXPECT_EQ(grid->cellsOfLargestScreen(), c.largest);
    std::size_t most = 0;
    const CGFloat end = std::max<CGFloat>(0, grid->contentSize().height - c.height);
    for (CGFloat y = 0; y <= end; y += 1) {
      grid->setContentOffset(CGPointMake(0, y));
      grid->layoutIfNeeded();
      most = std::max(most, grid->visibleCells().size());
    }
    EXPECT_EQ(shelf->cellsMade + shelf->cellsKept, c.largest);
    EXPECT_EQ(int(most), c.largest);
  }
}

TEST_F(QVGridViewTest, AnInsertDuringADeleteWaitsForTheLayoutAfterIt) {
  auto grid = makeGrid(10);
  auto doomed = grid->cellForIndex(2);
  auto third = grid->cellForIndex(3);
  shelf->items.erase(shelf->items.begin() + 2);
  grid->deleteCellAtIndex(2, true);
  EXPECT_EQ(grid->numberOfItems(), 10); // the shrink runs first
  EXPECT_NEAR(doomed->transform().a, 0.001, 1e-9);

  shelf->items.insert(shelf->items.begin(), 100);
  grid->insertCellAtIndex(0, true);
  EXPECT_EQ(grid->numberOfItems(), 10);
  advance(0.25); // the shrink ends: the delete applies, the slide starts
  EXPECT_EQ(grid->numberOfItems(), 9);
  EXPECT_EQ(grid->indexForCell(third), 2);
  advance(0.35); // "layoutAfterDelete" ends: now the insert
  EXPECT_EQ(grid->numberOfItems(), 10);
  EXPECT_EQ(grid->indexForCell(third), 3);
  grid->layoutIfNeeded();
  EXPECT_EQ(grid->cellForIndex(0)->title(), QStringLiteral("100"));
  EXPECT_EQ(installedIndexes(*grid), indexesBetween(0, 9));
  for (const auto &cell : grid->visibleCells())
    EXPECT_TRUE(CGAffineTransformIsIdentity(cell->transform()));
}

TEST_F(QVGridViewTest, OverlappingDeleteBatchesApplyTogetherAndReleaseEveryReloadSuspension) {
  auto grid = makeGrid(10);
  grid->deleteCellAtIndex(1, true);
  advance(0.15);
  grid->deleteCellAtIndex(5, true);
  advance(0.12); // the first shrink has ended, the second runs on
  EXPECT_EQ(grid->numberOfItems(), 10);
  advance(0.25);
  EXPECT_EQ(grid->numberOfItems(), 8);
  advance(0.6);
  // Reloads are no longer suspended: a reload runs at once.
  shelf->items.resize(3);
  grid->reloadData();
  EXPECT_EQ(grid->numberOfItems(), 3);
}

TEST_F(QVGridViewTest, AReloadInsideAnUpdateBlockRunsWhenTheBlockEnds) {
  auto grid = makeGrid(10);
  grid->beginUpdates();
  shelf->items.resize(4);
  grid->reloadData();
  EXPECT_EQ(grid->numberOfItems(), 10);
  grid->reloadCellAtIndex(1);
  grid->endUpdates();
  EXPECT_EQ(grid->numberOfItems(), 4);
  grid->layoutIfNeeded();
  EXPECT_EQ(installedIndexes(*grid), indexesBetween(0, 3));
}

class QVGridViewTouchTest : public QVGridViewTest {
protected:
  void SetUp() override {
    QVGridViewTest::SetUp();
    grid = makeGrid(30);
    grid->setTapAndHoldToReorder(true);
    window->addSubview(grid);
    window->layoutIfNeeded();
    input = std::make_unique<UIEventGenerator>(window);
  }
  CGPoint centreOf(int index) {
    const CGRect r = grid->rectForCellAtIndex(index);
    return grid->convertPointToView(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)), window);
  }
  // A hold long enough to grab, then the finger moves in steps.
  void grab(int index) {
    input->touchDown(centreOf(index));
    advance(0.6);
    advance(0.3);
    ASSERT_TRUE(grid->grabbedCell());
  }
  void moveTo(CGPoint from, CGPoint to, int steps = 8) {
    for (int i = 1; i <= steps; ++i) {
      input->touchMove(CGPointMake(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
      advance(0.02);
    }
  }

  std::shared_ptr<QVGridView> grid;
  std::unique_ptr<UIEventGenerator> input;
};

TEST_F(QVGridViewTouchTest, ATapSelectsAndATouchMovingFarSelectsNothing) {
  input->tap(centreOf(5));
  advance(0.5);
  EXPECT_EQ(shelf->selected, std::vector<int>{5});
  EXPECT_EQ(grid->selectedCell(), nullptr);

  const CGPoint start = centreOf(6);
  input->touchDown(start);
  advance(0.05);
  input->touchMove(CGPointMake(start.x + 26, start.y));
  advance(0.05);
  input->touchUp(CGPointMake(start.x + 26, start.y));
  advance(0.5);
  EXPECT_EQ(shelf->selected, std::vector<int>{5});
  EXPECT_FALSE(grid->cellForIndex(6)->highlighted());
  EXPECT_EQ(grid->grabbedCell(), nullptr);
}

TEST_F(QVGridViewTouchTest, AHoldGrabsAndADropOnItsOwnIndexSendsNoMove) {
  // The scroll view holds the touch-down back 0.15 s; the hold counts from there.
  input->touchDown(centreOf(5));
  advance(0.15 + 0.35);
  EXPECT_EQ(grid->grabbedCell(), nullptr);
  advance(0.1);
  auto grabbed = grid->grabbedCell();
  ASSERT_TRUE(grabbed);
  EXPECT_EQ(grid->indexForCell(grabbed), 5);
  EXPECT_FALSE(grid->isScrollEnabled());
  advance(0.3);
  EXPECT_EQ(grabbed->transform().a, 1.25);
  input->touchUp(centreOf(5));
  advance(0.3);
  EXPECT_TRUE(shelf->moves.empty());
  EXPECT_EQ(grid->grabbedCell(), nullptr);
  EXPECT_TRUE(grid->isScrollEnabled());
  EXPECT_TRUE(CGRectEqualToRect(grabbed->frame(), grid->rectForCellAtIndex(5)));
}

TEST_F(QVGridViewTouchTest, DraggingReordersTheCellsBetween) {
  grab(1);
  auto grabbed = grid->grabbedCell();
  auto displaced = grid->cellForIndex(2);
  moveTo(centreOf(1), centreOf(6));
  EXPECT_EQ(grid->indexForCell(grabbed), 6);
  EXPECT_EQ(grid->indexForCell(displaced), 1);
  input->touchUp(centreOf(6));
  advance(0.4);
  ASSERT_EQ(shelf->moves.size(), 1u);
  EXPECT_EQ(shelf->moves[0], std::make_pair(1, 6));
  EXPECT_TRUE(CGRectEqualToRect(grabbed->frame(), grid->rectForCellAtIndex(6)));
  EXPECT_TRUE(CGRectEqualToRect(displaced->frame(), grid->rectForCellAtIndex(1)));
}

TEST_F(QVGridViewTouchTest, ADragPastTheLastCellMovesItToTheLastIndex) {
  auto small = makeGrid(6);
  small->setTapAndHoldToReorder(true);
  grid->removeFromSuperview();
  grid = small;
  window->addSubview(grid);
  window->layoutIfNeeded();
  grab(0);
  // Row 1 holds cells 4 and 5; the empty space lies after them.
  const CGRect last = grid->rectForCellAtIndex(5);
  moveTo(centreOf(0), CGPointMake(CGRectGetMaxX(last) + 60, CGRectGetMidY(last) + 100));
  input->touchUp(CGPointMake(CGRectGetMaxX(last) + 60, CGRectGetMidY(last) + 100));
  advance(0.4);
  ASSERT_EQ(shelf->moves.size(), 1u);
  EXPECT_EQ(shelf->moves[0], std::make_pair(0, 5));
}

TEST_F(QVGridViewTouchTest, AutoscrollAtTheEdgesNeverShowsTheHeaderNorPassesTheEnd) {
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, 44));
  grid->setGridViewHeader(header);
  grid->setGridInset(UIEdgeInsetsMake(44, 0, 0, 0));
  grid->layoutIfNeeded();
  grid->setContentOffset(CGPointMake(0, 150)); // content 44 + 8 x 79 - 4 = 672 high
  grid->layoutIfNeeded();
  std::vector<CGFloat> offsets;
  grid->addContentOffsetObserver([&](CGPoint offset) { offsets.push_back(offset.y); });
  grab(8);
  const CGPoint start = centreOf(8);
  const auto steps = [&] {
    std::vector<CGFloat> d;
    for (std::size_t i = 1; i < offsets.size(); ++i)
      d.push_back(offsets[i] - offsets[i - 1]);
    return d;
  };

  // 10 points below the visible top: 10 points up a tick.
  moveTo(start, CGPointMake(start.x, 10));
  EXPECT_EQ(grid->autoscrollDistance(), -10);
  offsets = {grid->contentOffset().y};
  advance(0.05);
  ASSERT_GE(steps().size(), 2u);
  for (CGFloat d : steps())
    EXPECT_EQ(d, -10);
  advance(3);
  EXPECT_EQ(grid->contentOffset().y, 44); // the header stays hidden

  // 10 points above the visible bottom: ceiling((40 - 5) / 3) = 12 points down a tick.
  moveTo(CGPointMake(start.x, 10), CGPointMake(start.x, 470));
  EXPECT_EQ(grid->autoscrollDistance(), 12);
  offsets = {grid->contentOffset().y};
  advance(0.05);
  ASSERT_GE(steps().size(), 2u);
  for (CGFloat d : steps())
    EXPECT_EQ(d, 12);
  advance(5);
  EXPECT_EQ(grid->contentOffset().y, 672 - 480); // never past the end
  input->touchUp(CGPointMake(start.x, 470));
  advance(0.4);
  EXPECT_EQ(shelf->moves.size(), 1u);
}

TEST_F(QVGridViewTouchTest, CloseBoxesShowWhileEditingAndReportTheirCell) {
  grid->setEditing(true);
  grid->layoutIfNeeded();
  auto cell = grid->cellForIndex(3);
  ASSERT_TRUE(cell->isEditing());
  ASSERT_TRUE(cell->closeBox());
  advance(0.3);
  EXPECT_EQ(cell->closeBox()->alpha(), 1);
  input->tapView(cell->closeBox());
  advance(0.3);
  EXPECT_EQ(shelf->deleteRequests, std::vector<int>{3});

  // Tap-to-select mode shows no close boxes.
  grid->setTapToSelectMode(true);
  grid->layoutIfNeeded();
  EXPECT_FALSE(grid->cellForIndex(3)->canDelete());
}

namespace {

// Covers in a few colours and shapes, some with badges, one selected.
class CoverShelf : public Shelf {
public:
  using Shelf::Shelf;
  QVGridViewCellPtr cellForIndex(const std::shared_ptr<QVGridView> &grid, int index) override {
    QVGridViewCellPtr cell = Shelf::cellForIndex(grid, index);
    static const QColor colours[] = {QColor(200, 60, 50), QColor(40, 120, 200), QColor(60, 160, 90),
                                     QColor(220, 170, 40)};
    QImage pixels(index % 3 == 1 ? 60 : 50, index % 3 == 1 ? 60 : 70, QImage::Format_ARGB32);
    pixels.fill(colours[index % 4]);
    cell->imageView()->setImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1));
    if (index % 5 == 2) cell->setBadgeText(QStringLiteral("4"));
    cell->setSelected(index == 4);
    return cell;
  }
};

} // namespace

TEST_F(QVGridViewTest, EditingGridGolden) {
  struct Case {
    const char *device;
    CGSize size;
  } cases[] = {{"phone", {375, 400}}, {"tablet", {768, 420}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    useDevice(c.device);
    auto covers = std::make_shared<CoverShelf>(24);
    auto grid = QVGridView::gridView();
    grid->setFrame(CGRectMake(0, 0, c.size.width, c.size.height));
    grid->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    grid->setGridInset(UIEdgeInsetsMake(20, 20, 20, 20));
    grid->setMinimumGridSpacing(CGSizeMake(16, 24));
    grid->setDataSource(covers);
    grid->setGridDelegate(covers);
    grid->setEditing(true);
    grid->layoutIfNeeded();
    advance(0.5); // the close boxes fade in
    grid->layoutIfNeeded();
    const QImage picture = CACompositor::renderImage(*grid->layer(), grid->bounds().size, 1);
    EXPECT_TRUE(matchesGolden(picture, QStringLiteral("grid-editing-") + c.device));
  }
}

TEST_F(QVGridViewTest, RotationCarriesTheCellsInCrossFadingContainers) {
  auto grid = makeGrid(30); // portrait 320 wide: 4 columns
  window->addSubview(grid);
  auto moved = grid->cellForIndex(5); // row 1, column 1
  grid->prepareToRotateToInterfaceOrientation(3);
  ASSERT_TRUE(grid->isRotating());
  const auto &matrix = grid->rotationCellContainers();
  ASSERT_EQ(matrix.size(), 6u);
  EXPECT_EQ(matrix[1][1]->startCell(), moved);
  EXPECT_EQ(moved->superview(), nullptr); // shown by its picture meanwhile

  grid->setOrientation(3);
  grid->setFrame(CGRectMake(0, 0, 480, 320)); // frozen: no layout pass while rotating
  EXPECT_EQ(grid->cellForIndex(5), moved);
  UIView::beginAnimations(QStringLiteral("rotation"), nullptr);
  UIView::setAnimationDuration(0.3);
  shelf->columns = 6;
  grid->performRotationWithDuration(0.3);
  UIView::commitAnimations();
  // Cell 5 now sits in row 0, column 5; cells not shown before come from the data source.
  EXPECT_EQ(matrix[0][5]->endCell(), moved);
  EXPECT_TRUE(matrix[0][5]->endSnapshot());
  EXPECT_TRUE(matrix[4][4]->cellNotVisible()); // index 28 was below the screen
  advance(0.4);
  grid->cleanupAfterRotation();
  EXPECT_FALSE(grid->isRotating());
  grid->setNeedsLayout(); // the owner's layout pass
  grid->layoutIfNeeded();
  EXPECT_EQ(moved->superview(), grid);
  EXPECT_TRUE(CGRectEqualToRect(moved->frame(), grid->rectForCellAtIndex(5)));
  for (const auto &view : grid->subviews())
    EXPECT_EQ(std::dynamic_pointer_cast<QVCellRotationContainer>(view), nullptr);
  for (const auto &cell : grid->visibleCells())
    EXPECT_EQ(cell->superview(), grid);
  const NSRange range = grid->rangeOfVisibleCells();
  EXPECT_EQ(installedIndexes(*grid),
            indexesBetween(NSInteger(range.location), NSInteger(range.location + range.length - 1)));
}

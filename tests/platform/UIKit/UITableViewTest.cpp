#include "TouchWindowTest.h"

#include "../QuartzCore/GoldenImage.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UISwitch.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSException.h"

#include <QPainter>
#include <QStringList>

#include <functional>
#include <utility>

using namespace lumora::test;

namespace {

QString pathText(const NSIndexPath &p) { return QStringLiteral("%1.%2").arg(p.section()).arg(p.row()); }

class CountingCell : public UITableViewCell {
public:
  using UITableViewCell::UITableViewCell;
  void prepareForReuse() override {
    UITableViewCell::prepareForReuse();
    ++reuses;
  }
  void didMoveToWindow() override {
    UITableViewCell::didMoveToWindow();
    ++windowMoves;
  }
  void layoutSubviews() override {
    UITableViewCell::layoutSubviews();
    ++layouts;
  }
  int reuses = 0, windowMoves = 0, layouts = 0;
};

// Rows per section, heights per row when given; notes the delegate calls it hears.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &) override {
    return model ? NSInteger(model->size()) : NSInteger(counts.size());
  }
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger s) override {
    return model ? (*model)[std::size_t(s)].size() : counts[std::size_t(s)];
  }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &p) override {
    ++cellRequests;
    if (onCell) onCell(table, p);
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) {
      cell = std::make_shared<CountingCell>(UITableViewCellStyleSubtitle, QStringLiteral("row"));
      ++made;
    }
    cell->textLabel()->setText(model ? (*model)[std::size_t(p.section())][p.row()] : pathText(p));
    return cell;
  }
  QString titleForHeaderInSection(const UITableViewPtr &, NSInteger s) override {
    return s < titles.size() ? titles[s] : QString();
  }
  QString titleForFooterInSection(const UITableViewPtr &, NSInteger s) override {
    return s < footerTitles.size() ? footerTitles[s] : QString();
  }
  UIViewPtr viewForFooterInSection(const UITableViewPtr &, NSInteger s) override {
    return footerView ? footerView(s) : nullptr;
  }
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    ++heightRequests;
    if (!height) return std::nullopt;
    return height(p);
  }
  bool shouldHighlightRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    return p.row() != unhighlightable;
  }
  std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "willSelect " + pathText(p);
    if (p.row() == vetoed) return std::nullopt;
    if (p.row() == redirected) return NSIndexPath::indexPathForRow(0, p.section());
    return p;
  }
  void didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "didSelect " + pathText(p);
  }
  std::optional<NSIndexPath> willDeselectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "willDeselect " + pathText(p);
    return p;
  }
  void didDeselectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "didDeselect " + pathText(p);
  }

  std::vector<NSInteger> counts{100};
  std::optional<std::vector<QStringList>> model; // texts by section, in place of counts
  QStringList titles, footerTitles;
  std::function<UIViewPtr(NSInteger)> footerView;
  std::function<CGFloat(const NSIndexPath &)> height;
  std::function<void(const UITableViewPtr &, const NSIndexPath &)> onCell;
  NSInteger vetoed = -1, redirected = -1, unhighlightable = -1;
  int cellRequests = 0, heightRequests = 0, made = 0;
  QStringList log;
};

class UITableViewTest : public TouchWindowTest {
protected:
  UITableViewPtr makeTable(UITableViewStyle style = UITableViewStylePlain) {
    table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480), style);
    window->addSubview(table);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();
    return table;
  }
  QStringList visibleTexts() const {
    QStringList out;
    for (const auto &cell : table->visibleCells())
      out << cell->textLabel()->text();
    return out;
  }
  CGPoint centreOf(const NSIndexPath &p) const {
    const CGRect r = table->rectForRowAtIndexPath(p);
    return table->convertPointToView({CGRectGetMidX(r), CGRectGetMidY(r)}, nullptr);
  }

  UITableViewPtr table;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

} // namespace

TEST_F(UITableViewTest, RowsAreLaidOutFromTheHeightsAndFoundByPoint) {
  rows->counts = {3, 0, 4};
  rows->titles = {QStringLiteral("First"), QString(), QStringLiteral("Third")};
  // 0.1 has no height: it is still a row, found at its top by no point.
  rows->height = [](const NSIndexPath &p) { return p.section() == 0 && p.row() == 1 ? 0.0 : 30.0 + p.row() * 10; };
  makeTable();
  EXPECT_EQ(rows->heightRequests, 7) << "every row asked once";
  // 22 header, rows 30 + 0 + 50; an empty section; 22 header, rows 30, 40, 50, 60.
  EXPECT_EQ(table->contentSize().height, 22 + 80 + 22 + 180);
  EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 2)), CGRectMake(0, 124 + 70, 320, 50));
  EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(5, 2)), CGRectZero) << "no such row";

  struct Case {
    CGFloat y;
    std::optional<NSIndexPath> row;
  } cases[] = {
      {10, std::nullopt}, // a header
      {22, NSIndexPath::indexPathForRow(0, 0)},
      {51.9, NSIndexPath::indexPathForRow(0, 0)},
      {52, NSIndexPath::indexPathForRow(2, 0)}, // past the row of no height
      {110, std::nullopt},
      {124, NSIndexPath::indexPathForRow(0, 2)},
      {303, NSIndexPath::indexPathForRow(3, 2)},
      {304, std::nullopt}, // past the end
      {-5, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(table->indexPathForRowAtPoint({100, c.y}), c.row);
  }

  // Every row shows, the row of no height included, with headers for the titled sections.
  EXPECT_EQ(visibleTexts(), QStringList({"0.0", "0.1", "0.2", "2.0", "2.1", "2.2", "2.3"}));
  int headers = 0;
  for (const UIViewPtr &v : table->subviews())
    if (auto label = std::dynamic_pointer_cast<UILabel>(v))
      headers += label->text() == "First" || label->text() == "Third";
  EXPECT_EQ(headers, 2);
}

// A short row and a header above the list (a dashboard's search row and column titles): the first
// screen shows fewer rows than a screen of rows alone, and the rows coming in on the way down take
// the cells of those going out, so the pool never holds more cells than were ever shown at once.
TEST_F(UITableViewTest, ScrollingUnderAHeaderMakesNoCellBeyondTheMostShownAtOnce) {
  rows->counts = {1, 200};
  rows->titles = {QString(), QStringLiteral("Courses")};
  rows->height = [](const NSIndexPath &p) { return p.section() == 0 ? 44.0 : 116.0; };
  makeTable();
  const int firstScreen = rows->made;
  std::size_t most = table->visibleCells().size();
  EXPECT_EQ(std::size_t(firstScreen), most);
  for (CGFloat step : {37.0, 116.0, 480.0, 29.0}) {
    SCOPED_TRACE(step);
    for (CGFloat y = 0; y <= table->maximumContentOffset().y; y += step) {
      table->setContentOffset({0, y});
      table->layoutIfNeeded();
      most = std::max(most, table->visibleCells().size());
      EXPECT_EQ(rows->made, int(most)) << "at " << y;
    }
    table->setContentOffset({0, table->maximumContentOffset().y});
    table->layoutIfNeeded();
    EXPECT_EQ(visibleTexts().back(), "1.199");
  }
  EXPECT_GT(int(most), firstScreen) << "rows alone fill more of the screen than under the header";
  EXPECT_EQ(table->cellCountForReuseIdentifier(QStringLiteral("row")), NSInteger(most));
}

TEST_F(UITableViewTest, ScrollingThroughEveryRowReusesTheFirstScreensCells) {
  rows->counts = {1000};
  makeTable();
  EXPECT_EQ(visibleTexts().size(), 11) << "480 / 44";
  EXPECT_EQ(visibleTexts().front(), "0.0");
  const int firstScreen = rows->made;
  for (CGFloat y = 0; y <= table->maximumContentOffset().y; y += 37) {
    table->setContentOffset({0, y});
    table->layoutIfNeeded();
    const std::vector<NSIndexPath> shown = table->indexPathsForVisibleRows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), *table->indexPathForRowAtPoint({0, y}));
  }
  EXPECT_LE(rows->made, firstScreen + 2);
  EXPECT_LE(table->cellCountForReuseIdentifier(QStringLiteral("row")), NSInteger(table->visibleCells().size()) + 2);
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), nullptr) << "off screen";
  EXPECT_EQ(visibleTexts().back(), "0.999");
  auto cell = std::dynamic_pointer_cast<CountingCell>(table->visibleCells().front());
  EXPECT_GT(cell->reuses, 0);

  // A reload hands out the same cells again, each to the row it showed: a row whose text stays
  // keeps its label's picture.
  const int before = rows->made;
  std::vector<UITableViewCellPtr> had = table->visibleCells();
  window->layoutIfNeeded();
  (void)CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  const CGImageRef drawn = had[2]->textLabel()->layer()->contents();
  ASSERT_TRUE(drawn);
  table->reloadData();
  table->layoutIfNeeded();
  EXPECT_EQ(rows->made, before);
  EXPECT_EQ(table->visibleCells(), had);
  (void)CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  EXPECT_EQ(had[2]->textLabel()->layer()->contents(), drawn);
}

// A row coming in takes the cell of one going out in the same pass: the cell stays in the window
// rather than leaving it and coming back with all its views, and what leaving would have ended for
// it ends all the same (the editing in it, its animations). Cells no row took leave the table.
TEST_F(UITableViewTest, ACellTakenAgainInTheSamePassStaysInTheWindowAndEndsWhatItHeld) {
  rows->counts = {1000};
  makeTable();
  const auto cell = std::dynamic_pointer_cast<CountingCell>(table->visibleCells().front());
  ASSERT_TRUE(cell);
  auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
  cell->contentView()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  UIView::animateWithDuration(1, [&] { cell->setAlpha(0.5); });
  ASSERT_FALSE(cell->layer()->animationKeys().isEmpty());
  const int moves = cell->windowMoves;

  table->setContentOffset({0, 480});
  table->layoutIfNeeded();
  const auto row = table->indexPathForCell(cell);
  ASSERT_TRUE(row) << "a row coming in took it";
  EXPECT_EQ(cell->textLabel()->text(), pathText(*row));
  EXPECT_EQ(cell->windowMoves, moves);
  EXPECT_EQ(cell->window(), window);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_TRUE(cell->layer()->animationKeys().isEmpty());
  for (const UIViewPtr &v : table->subviews()) {
    if (const auto shown = std::dynamic_pointer_cast<UITableViewCell>(v)) {
      EXPECT_TRUE(table->indexPathForCell(shown)) << "a cell in the table shows a row";
    }
  }
  EXPECT_EQ(visibleTexts().front(), "0.10");
}

TEST_F(UITableViewTest, AFlickScrollsTheRowsAndTheCellsFollow) {
  rows->counts = {1000};
  makeTable();
  UIEventGenerator gen(window);
  gen.swipe({160, 400}, {160, 100});
  gen.wait(5);
  table->layoutIfNeeded();
  const CGFloat y = table->contentOffset().y;
  EXPECT_GT(y, 500);
  EXPECT_EQ(table->indexPathsForVisibleRows().front(), *table->indexPathForRowAtPoint({0, y}));
  EXPECT_TRUE(rows->log.isEmpty()) << "a drag selects nothing";

  // A tap that stops a flick selects nothing; the next one does.
  gen.swipe({160, 400}, {160, 100});
  gen.wait(0.1);
  ASSERT_TRUE(table->isDecelerating());
  gen.tap({160, 240});
  EXPECT_FALSE(table->isDecelerating());
  EXPECT_TRUE(rows->log.isEmpty());
  gen.tap({160, 240});
  EXPECT_EQ(rows->log.size(), 2) << "will and did select";
}

TEST_F(UITableViewTest, TappingARowSelectsItThroughTheDelegate) {
  rows->counts = {10};
  rows->vetoed = 3;
  rows->redirected = 4;
  rows->unhighlightable = 5;
  makeTable();
  UIEventGenerator gen(window);
  auto path = [](NSInteger r) { return NSIndexPath::indexPathForRow(r, 0); };
  struct Case {
    NSInteger row;
    QStringList log;
    std::optional<NSIndexPath> selected;
  } cases[] = {
      {1, {"willSelect 0.1", "didSelect 0.1"}, path(1)},
      {2, {"willSelect 0.2", "willDeselect 0.1", "didDeselect 0.1", "didSelect 0.2"}, path(2)},
      {2, {"willSelect 0.2", "didSelect 0.2"}, path(2)}, // again: stays selected
      {3, {"willSelect 0.3"}, path(2)},                  // vetoed
      {4, {"willSelect 0.4", "willDeselect 0.2", "didDeselect 0.2", "didSelect 0.0"}, path(0)},
      {5, {}, path(0)}, // not highlighted, not selected
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    rows->log.clear();
    gen.tap(centreOf(path(c.row)));
    EXPECT_EQ(rows->log, c.log);
    EXPECT_EQ(table->indexPathForSelectedRow(), c.selected);
    EXPECT_TRUE(table->cellForRowAtIndexPath(*c.selected)->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath(path(c.row))->isHighlighted());
  }

  // Several rows at once: a second tap deselects.
  table->setAllowsMultipleSelection(true);
  gen.tap(centreOf(path(6)));
  EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<NSIndexPath>({path(0), path(6)}));
  rows->log.clear();
  gen.tap(centreOf(path(0)));
  EXPECT_EQ(rows->log, QStringList({"willDeselect 0.0", "didDeselect 0.0"}));
  EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<NSIndexPath>({path(6)}));
  EXPECT_FALSE(table->cellForRowAtIndexPath(path(0))->isSelected());

  // The finger highlights the row once it has rested a moment (the table waits to see whether it
  // drags); a drag takes the touch and the highlight away.
  gen.touchDown(centreOf(path(7)));
  EXPECT_FALSE(table->cellForRowAtIndexPath(path(7))->isHighlighted());
  gen.wait(UIScrollView::kContentTouchDelay);
  EXPECT_TRUE(table->cellForRowAtIndexPath(path(7))->isHighlighted());
  gen.touchUp(centreOf(path(7)));
  gen.drag(centreOf(path(8)), {160, 100});
  EXPECT_FALSE(table->cellForRowAtIndexPath(path(7))->isHighlighted());
  EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<NSIndexPath>({path(6), path(7)}));
}

TEST_F(UITableViewTest, ScrollToRowPlacesItAndRaisesOnARowItDoesNotHave) {
  rows->counts = {5, 100};
  makeTable();
  struct Case {
    NSIndexPath row;
    UITableViewScrollPosition position;
    CGFloat offset;
  } cases[] = {
      {NSIndexPath::indexPathForRow(20, 1), UITableViewScrollPositionTop, 5 * 44 + 20 * 44},
      {NSIndexPath::indexPathForRow(20, 1), UITableViewScrollPositionMiddle, 25 * 44 + 22 - 240},
      {NSIndexPath::indexPathForRow(20, 1), UITableViewScrollPositionBottom, 26 * 44 - 480},
      {NSIndexPath::indexPathForRow(22, 1), UITableViewScrollPositionNone, 28 * 44 - 480}, // just shown
      {NSIndexPath::indexPathForRow(99, 1), UITableViewScrollPositionTop, 105 * 44 - 480}, // clamped
      {NSIndexPath::indexPathForRow(0, 0), UITableViewScrollPositionBottom, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(pathText(c.row).toStdString());
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(c.row, c.position, false);
    EXPECT_EQ(table->contentOffset().y, c.offset);
  }
  for (const NSIndexPath &bad :
       {NSIndexPath::indexPathForRow(5, 0), NSIndexPath::indexPathForRow(0, 2), NSIndexPath::indexPathForRow(-1, 1)}) {
    try {
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(bad, UITableViewScrollPositionTop, false);
      ADD_FAILURE() << "no exception for " << pathText(bad).toStdString();
    } catch (const NSException &e) {
      EXPECT_EQ(e.name(), "NSRangeException");
    }
  }

  // Animated, on the clock; selecting with a position scrolls too.
  table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath::indexPathForRow(50, 1), true,
                                                    UITableViewScrollPositionTop);
  UIEventGenerator::wait(1);
  EXPECT_EQ(table->contentOffset().y, 55 * 44);
  EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(50, 1));
}

TEST_F(UITableViewTest, RegisteredCellsAreMadeOnDequeueAndUnregisteredOnesRaise) {
  makeTable();
  table->registerClassForCellReuseIdentifier<CountingCell>(QStringLiteral("made"));
  const NSIndexPath p = NSIndexPath::indexPathForRow(0, 0);
  auto cell = table->dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("made"), p);
  ASSERT_NE(std::dynamic_pointer_cast<CountingCell>(cell), nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "made");
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier(QStringLiteral("made")), nullptr) << "the pool is empty";
  try {
    (void)table->dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("unknown"), p);
    ADD_FAILURE();
  } catch (const NSException &e) {
    EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
  }
}

TEST_F(UITableViewTest, AReloadFromInsideACellCallbackWaitsForTheLayoutToEnd) {
  rows->counts = {20};
  makeTable();
  bool reloaded = false;
  NSInteger rowsInCallback = 0;
  rows->onCell = [&](const UITableViewPtr &t, const NSIndexPath &) {
    if (reloaded) return;
    reloaded = true;
    rows->counts = {3};
    t->reloadData();
    rowsInCallback = t->numberOfRowsInSection(0);
  };
  table->reloadData();
  table->layoutIfNeeded();
  EXPECT_EQ(rowsInCallback, 20) << "the layout under way finishes with the counts it began with";
  EXPECT_EQ(visibleTexts(), QStringList({"0.0", "0.1", "0.2"})) << "then the table reloads";
  EXPECT_EQ(table->numberOfRowsInSection(0), 3);

  // Counts changed behind the table's back: it keeps the old ones until told.
  rows->onCell = nullptr;
  rows->counts = {1};
  table->setContentOffset({0, 0});
  table->layoutIfNeeded();
  EXPECT_EQ(table->numberOfRowsInSection(0), 3);
}

TEST_F(UITableViewTest, AGroupedTableGivesSectionsRoomAboveAndBelow) {
  rows->counts = {2, 3};
  rows->titles = {QStringLiteral("Account")};
  makeTable(UITableViewStyleGrouped);
  // 38 titled header, 2 rows, 10 footer; 10 untitled header, 3 rows, 10 footer.
  EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)).origin.y, 38 + 88 + 10 + 10);
  EXPECT_EQ(table->contentSize().height, 38 + 88 + 10 + 10 + 132 + 10);
}

namespace {
NSIndexPath row(NSInteger r, NSInteger s) { return NSIndexPath::indexPathForRow(r, s); }
} // namespace

TEST_F(UITableViewTest, ABatchOfMixedChangesLeavesTheCellsShowingTheData) {
  rows->model = std::vector<QStringList>{{"a0", "a1", "a2", "a3"}, {"b0", "b1"}, {"c0", "c1", "c2"}};
  makeTable();
  const UITableViewCellPtr movedCell = table->cellForRowAtIndexPath(row(3, 0));
  const UITableViewCellPtr reloadedCell = table->cellForRowAtIndexPath(row(1, 2));
  table->selectRowAtIndexPathAnimatedScrollPosition(row(2, 0), false, UITableViewScrollPositionNone);

  // Section b goes, a new section d comes in first; in a: a1 deleted, a3 moved to the top, x
  // inserted at 2; in c: c1 reloaded, y inserted at the end. Calls in no particular order.
  rows->model = std::vector<QStringList>{{"d0"}, {"a3", "a0", "x", "a2"}, {"c0", "c1*", "c2", "y"}};
  table->beginUpdates();
  table->insertRowsAtIndexPathsWithRowAnimation({row(2, 1), row(3, 2)}, UITableViewRowAnimationFade);
  table->reloadRowsAtIndexPathsWithRowAnimation({row(1, 2)}, UITableViewRowAnimationNone);
  table->beginUpdates(); // nested: applied with the outer batch
  table->deleteSectionsWithRowAnimation({1}, UITableViewRowAnimationAutomatic);
  table->endUpdates();
  EXPECT_EQ(table->numberOfSections(), 3) << "nothing applied before the outer end";
  table->moveRowAtIndexPathToIndexPath(row(3, 0), row(0, 1));
  table->deleteRowsAtIndexPathsWithRowAnimation({row(1, 0)}, UITableViewRowAnimationLeft);
  table->insertSectionsWithRowAnimation({0}, UITableViewRowAnimationTop);
  table->endUpdates();

  EXPECT_EQ(visibleTexts(), QStringList({"d0", "a3", "a0", "x", "a2", "c0", "c1*", "c2", "y"}));
  for (const UITableViewCellPtr &cell : table->visibleCells())
    EXPECT_EQ(table->rectForRowAtIndexPath(*table->indexPathForCell(cell)), cell->frame());
  EXPECT_EQ(table->cellForRowAtIndexPath(row(0, 1)), movedCell) << "a moved row keeps its cell";
  EXPECT_NE(table->cellForRowAtIndexPath(row(1, 2)), reloadedCell) << "a reloaded row is asked again";
  EXPECT_EQ(table->indexPathForSelectedRow(), row(3, 1)) << "the selection follows its row";

  // Deleting the selected row drops the selection.
  rows->model = std::vector<QStringList>{{"d0"}, {"a3", "a0", "x"}, {"c0", "c1*", "c2", "y"}};
  table->deleteRowsAtIndexPathsWithRowAnimation({row(3, 1)}, UITableViewRowAnimationFade);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_EQ(visibleTexts(), QStringList({"d0", "a3", "a0", "x", "c0", "c1*", "c2", "y"}));
}

// A batch lands the same rows whether its rows come in one call or one row a call, in any order:
// rows that stay fill the places inserts and moves leave free, in order.
struct InsertPattern {
  const char *name;
  std::vector<QStringList> before, after;
  std::vector<NSIndexPath> deletes, inserts;
  std::vector<std::pair<NSIndexPath, NSIndexPath>> moves;
};

class UITableViewInsertPatternTest : public UITableViewTest, public ::testing::WithParamInterface<InsertPattern> {};

TEST_P(UITableViewInsertPatternTest, RowsLandWhereTheDataHasThemHoweverTheyAreCalled) {
  const InsertPattern &pattern = GetParam();
  QStringList expected;
  for (const QStringList &section : pattern.after)
    expected << section;
  for (const bool singly : {false, true}) {
    SCOPED_TRACE(singly ? "one row a call, last first" : "one call for all");
    rows->model = pattern.before;
    makeTable();
    rows->model = pattern.after;
    table->beginUpdates();
    if (singly) {
      for (auto it = pattern.inserts.rbegin(); it != pattern.inserts.rend(); ++it)
        table->insertRowsAtIndexPathsWithRowAnimation({*it}, UITableViewRowAnimationFade);
      for (auto it = pattern.deletes.rbegin(); it != pattern.deletes.rend(); ++it)
        table->deleteRowsAtIndexPathsWithRowAnimation({*it}, UITableViewRowAnimationLeft);
    } else {
      table->deleteRowsAtIndexPathsWithRowAnimation(pattern.deletes, UITableViewRowAnimationLeft);
      table->insertRowsAtIndexPathsWithRowAnimation(pattern.inserts, UITableViewRowAnimationFade);
    }
    for (const auto &[from, to] : pattern.moves)
      table->moveRowAtIndexPathToIndexPath(from, to);
    table->endUpdates();
    EXPECT_EQ(visibleTexts(), expected);
    for (const UITableViewCellPtr &cell : table->visibleCells())
      EXPECT_EQ(table->rectForRowAtIndexPath(*table->indexPathForCell(cell)), cell->frame());
    table->removeFromSuperview();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, UITableViewInsertPatternTest,
    ::testing::Values(
        InsertPattern{"IntoAnEmptySection",
                      {{}},
                      {{"n0", "n1", "n2", "n3"}},
                      {},
                      {row(0, 0), row(1, 0), row(2, 0), row(3, 0)},
                      {}},
        InsertPattern{"AtTheFront", {{"a", "b"}}, {{"n0", "n1", "a", "b"}}, {}, {row(0, 0), row(1, 0)}, {}},
        InsertPattern{"BetweenEveryRow",
                      {{"a", "b", "c"}},
                      {{"a", "n0", "b", "n1", "c", "n2"}},
                      {},
                      {row(1, 0), row(3, 0), row(5, 0)},
                      {}},
        InsertPattern{"AtBothEnds", {{"a", "b"}}, {{"n0", "a", "b", "n1"}}, {}, {row(0, 0), row(3, 0)}, {}},
        InsertPattern{"TheSameRowNamedTwice", {{"a"}}, {{"n0", "a"}}, {}, {row(0, 0), row(0, 0)}, {}},
        InsertPattern{
            "InTheSecondSectionOnly", {{"a"}, {"b"}}, {{"a"}, {"n0", "b", "n1"}}, {}, {row(0, 1), row(2, 1)}, {}},
        InsertPattern{"WithDeletesAndARowMovedIn",
                      {{"a", "b", "c", "d"}, {"e", "f"}},
                      {{"n0", "a", "c", "f", "n1"}, {"e", "n2"}},
                      {row(1, 0), row(3, 0)},
                      {row(0, 0), row(4, 0), row(1, 1)},
                      {{row(1, 1), row(3, 0)}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UITableViewTest, ABatchThatDoesNotFitTheDataRaisesUnderTestsAndReloadsInTheApp) {
  rows->model = std::vector<QStringList>{{"a0", "a1", "a2"}, {"b0"}};
  makeTable();
  struct Case {
    const char *name;
    std::vector<QStringList> data;
    std::function<void(UITableView &)> change;
    QString reason; // a part of the reason
  } cases[] = {
      {"a row removed without a delete",
       {{"a0", "a1"}, {"b0"}},
       [](UITableView &) {},
       "invalid number of rows in section 0. The number of rows contained in an existing section after the update (2) "
       "must be equal to the number of rows contained in that section before the update (3), plus or minus the number "
       "of rows inserted or deleted from that section (0 inserted, 0 deleted)"},
      {"a section inserted without data",
       {{"a0", "a1", "a2"}, {"b0"}},
       [](UITableView &t) { t.insertSectionsWithRowAnimation({2}, UITableViewRowAnimationFade); },
       "invalid number of sections"},
      {"a deleted row reloaded",
       {{"a0", "a2"}, {"b0"}},
       [](UITableView &t) {
         t.deleteRowsAtIndexPathsWithRowAnimation({row(1, 0)}, UITableViewRowAnimationFade);
         t.reloadRowsAtIndexPathsWithRowAnimation({row(1, 0)}, UITableViewRowAnimationFade);
       },
       "delete and reload the same index path"},
      {"a row moved across without counts following",
       {{"a0", "a1", "a2"}, {"b0"}},
       [](UITableView &t) { t.moveRowAtIndexPathToIndexPath(row(0, 0), row(0, 1)); },
       "(0 moved in, 1 moved out)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rows->model = c.data;
    try {
      table->beginUpdates();
      c.change(*table);
      table->endUpdates();
      ADD_FAILURE() << "no exception";
    } catch (const NSException &e) {
      EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
      EXPECT_TRUE(e.reason().contains(c.reason)) << e.reason().toStdString();
    }
    rows->model = std::vector<QStringList>{{"a0", "a1", "a2"}, {"b0"}};
    table->reloadData();
    table->layoutIfNeeded();
  }

  // In the app the table logs once and reloads from the data instead.
  UITableView::setRaisesOnInconsistentUpdate(false);
  rows->model = std::vector<QStringList>{{"a0", "a2"}, {"b0"}};
  table->beginUpdates();
  table->endUpdates();
  EXPECT_EQ(visibleTexts(), QStringList({"a0", "a2", "b0"}));
}

TEST_F(UITableViewTest, AnEmptyBatchAsksEveryHeightAgain) {
  rows->counts = {50};
  rows->height = [](const NSIndexPath &) { return 44.0; };
  makeTable();
  rows->heightRequests = 0;
  rows->height = [](const NSIndexPath &p) { return p.row() == 0 ? 100.0 : 44.0; };
  const UITableViewCellPtr first = table->cellForRowAtIndexPath(row(0, 0));
  table->beginUpdates();
  table->endUpdates();
  EXPECT_EQ(rows->heightRequests, 50);
  EXPECT_EQ(table->rectForRowAtIndexPath(row(1, 0)).origin.y, 100);
  EXPECT_EQ(table->cellForRowAtIndexPath(row(0, 0)), first) << "cells stay";
  EXPECT_EQ(first->frame().size.height, 100);
}

TEST_F(UITableViewTest, ChangesFromInsideTheTablesOwnCallbacksWaitForItsPass) {
  struct Case {
    const char *name;
    bool fromHeight;
  } cases[] = {{"from a cell request", false}, {"from a height request", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rows->model = std::vector<QStringList>{{"a0", "a1", "a2"}};
    rows->height = nullptr;
    rows->onCell = nullptr;
    makeTable();
    bool changed = false;
    auto change = [&](const UITableViewPtr &t) {
      if (changed) return;
      changed = true;
      rows->model = std::vector<QStringList>{{"a0", "a2"}};
      t->deleteRowsAtIndexPathsWithRowAnimation({row(1, 0)}, UITableViewRowAnimationFade);
    };
    if (c.fromHeight)
      rows->height = [&](const NSIndexPath &) {
        change(table);
        return 44.0;
      };
    else
      rows->onCell = [&](const UITableViewPtr &t, const NSIndexPath &) { change(t); };
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_TRUE(changed);
    EXPECT_EQ(visibleTexts(), QStringList({"a0", "a2"}));
  }
}

// A view a cell puts on itself before its content view is made stays above that view: the
// content view, made at the first layout, would otherwise take its touches.
TEST_F(UITableViewTest, TheContentViewGoesBelowTheCellsOwnViews) {
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("id"));
  auto background = std::make_shared<UIView>(CGRectZero);
  cell->setBackgroundView(background);
  auto own = std::make_shared<UIView>(CGRectMake(200, 10, 80, 24));
  cell->addSubview(own);
  window->addSubview(cell);
  cell->setFrame(CGRectMake(0, 0, 320, 44));
  cell->layoutIfNeeded();
  ASSERT_TRUE(cell->contentView());
  EXPECT_EQ(cell->hitTestWithEvent(CGPointMake(240, 22), nullptr), own);
  EXPECT_EQ(cell->hitTestWithEvent(CGPointMake(40, 22), nullptr), cell->contentView());
  EXPECT_EQ(cell->subviews().front(), background) << "the backgrounds stay under it";
}

TEST_F(UITableViewTest, CellStylesPlaceTheirLabelsAndLeaveRoomForTheAccessory) {
  struct Case {
    UITableViewCellStyle style;
    bool accessory;
    CGRect text, detail;
  } cases[] = {
      {UITableViewCellStyleDefault, false, {{15, 0}, {290, 44}}, {}},
      {UITableViewCellStyleDefault, true, {{15, 0}, {272, 44}}, {}},
      {UITableViewCellStyleValue2, false, {{15, 0}, {67, 44}}, {{88, 0}, {217, 44}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.style));
    auto cell = std::make_shared<UITableViewCell>(c.style, QStringLiteral("id"));
    window->addSubview(cell);
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->textLabel()->setText(QStringLiteral("Title"));
    if (auto detail = cell->detailTextLabel()) detail->setText(QStringLiteral("Detail"));
    if (c.accessory) cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame().size.width, c.accessory ? 320 - UITableViewCell::kAccessoryWidth : 320);
    EXPECT_EQ(cell->textLabel()->frame(), c.text);
    if (c.style == UITableViewCellStyleDefault) {
      EXPECT_EQ(cell->detailTextLabel(), nullptr);
    } else
      EXPECT_EQ(cell->detailTextLabel()->frame(), c.detail);
  }

  // Value 1: the value is trailing and as wide as its text; subtitle: the detail under the title.
  auto value1 = std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, QString());
  auto subtitle = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, QString());
  for (const auto &cell : {value1, subtitle}) {
    window->addSubview(cell);
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->textLabel()->setText(QStringLiteral("Title"));
    cell->detailTextLabel()->setText(QStringLiteral("Detail"));
    cell->layoutIfNeeded();
  }
  const CGRect value = value1->detailTextLabel()->frame();
  EXPECT_EQ(CGRectGetMaxX(value), 305);
  EXPECT_LT(value.size.width, 100);
  EXPECT_LE(CGRectGetMaxX(value1->textLabel()->frame()), value.origin.x);
  EXPECT_EQ(CGRectGetMaxY(subtitle->textLabel()->frame()), subtitle->detailTextLabel()->frame().origin.y);
  EXPECT_NEAR(CGRectGetMidY(CGRectUnion(subtitle->textLabel()->frame(), subtitle->detailTextLabel()->frame())), 22,
              0.01);

  // An accessory view takes the mark's place; editing hides the mark.
  value1->setAccessoryType(UITableViewCellAccessoryCheckmark);
  value1->layoutIfNeeded();
  ASSERT_TRUE(value1->accessoryMark());
  EXPECT_FALSE(value1->accessoryMark()->isHidden());
  value1->setEditing(true);
  value1->layoutIfNeeded();
  EXPECT_TRUE(value1->accessoryMark()->isHidden());
  value1->setEditing(false);
  value1->setAccessoryView(std::make_shared<UIView>(CGRectMake(0, 0, 20, 20)));
  value1->layoutIfNeeded();
  EXPECT_TRUE(value1->accessoryMark()->isHidden());
  value1->setAccessoryView(nullptr);
  value1->layoutIfNeeded();
  EXPECT_FALSE(value1->accessoryMark()->isHidden());

  // Reuse puts selection and highlight back.
  value1->setSelected(true);
  EXPECT_TRUE(value1->textLabel()->isHighlighted());
  value1->prepareForReuse();
  EXPECT_FALSE(value1->isSelected());
  EXPECT_FALSE(value1->textLabel()->isHighlighted());
}

TEST_F(UITableViewTest, SeparatorsFollowTheStyleColourAndInset) {
  const CGFloat line = 1 / UIScreen::mainScreen()->scale();
  struct Case {
    const char *name;
    UITableViewStyle style;
    UITableViewCellSeparatorStyle separators;
    UIEdgeInsets inset;
    CGRect middleRow, lastRow; // the separator's frame in a middle and in a section's last row; zero: none
  } cases[] = {
      {"plain, default inset", UITableViewStylePlain, UITableViewCellSeparatorStyleSingleLine,
       UIEdgeInsetsMake(0, 15, 0, 0), CGRectMake(15, 44 - line, 305, line), CGRectMake(15, 44 - line, 305, line)},
      {"plain, both sides", UITableViewStylePlain, UITableViewCellSeparatorStyleSingleLine,
       UIEdgeInsetsMake(0, 60, 0, 10), CGRectMake(60, 44 - line, 250, line), CGRectMake(60, 44 - line, 250, line)},
      {"grouped: the last row spans", UITableViewStyleGrouped, UITableViewCellSeparatorStyleSingleLine,
       UIEdgeInsetsMake(0, 15, 0, 0), CGRectMake(15, 44 - line, 305, line), CGRectMake(0, 44 - line, 320, line)},
      {"none", UITableViewStylePlain, UITableViewCellSeparatorStyleNone, UIEdgeInsetsMake(0, 15, 0, 0), CGRectZero,
       CGRectZero},
      // Etched: the white line takes the row's last pixels, the coloured one is just above.
      {"grouped, etched", UITableViewStyleGrouped, UITableViewCellSeparatorStyleSingleLineEtched,
       UIEdgeInsetsMake(0, 15, 0, 0), CGRectMake(15, 44 - 2 * line, 305, line),
       CGRectMake(0, 44 - 2 * line, 320, line)},
      {"plain, etched: single", UITableViewStylePlain, UITableViewCellSeparatorStyleSingleLineEtched,
       UIEdgeInsetsMake(0, 15, 0, 0), CGRectMake(15, 44 - line, 305, line), CGRectMake(15, 44 - line, 305, line)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rows->counts = {3};
    makeTable(c.style);
    table->setSeparatorStyle(c.separators);
    table->setSeparatorInset(c.inset);
    const UIColorPtr red = UIColor::redColor();
    table->setSeparatorColor(red);
    table->layoutIfNeeded();
    for (auto [row, frame] : {std::pair{1, c.middleRow}, std::pair{2, c.lastRow}}) {
      const UITableViewCellPtr cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
      cell->layoutIfNeeded();
      const UIViewPtr separator = cell->separatorView();
      EXPECT_EQ(separator ? separator->frame() : CGRectZero, frame) << row;
      if (separator) {
        EXPECT_TRUE(red->isEqual(separator->backgroundColor()));
      }
      const bool etched =
          c.separators == UITableViewCellSeparatorStyleSingleLineEtched && c.style == UITableViewStyleGrouped;
      const auto white =
          std::count_if(cell->subviews().begin(), cell->subviews().end(), [&, frame = frame](const UIViewPtr &v) {
            return v->frame() == CGRectOffset(frame, 0, line) && UIColor::whiteColor()->isEqual(v->backgroundColor());
          });
      EXPECT_EQ(white, etched ? 1 : 0) << row;
    }
    table->removeFromSuperview();
  }
}

// A reload hands the shown cells out again without taking them out of the table, and takes out
// those it no longer needs; a shown row's separator follows a new inset without a reload.
TEST_F(UITableViewTest, AReloadKeepsItsCellsInTheTableAndSeparatorsFollowTheInset) {
  rows->counts = {5};
  makeTable();
  const auto before = table->visibleCells();
  ASSERT_EQ(before.size(), 5u);
  rows->counts = {2};
  table->reloadData();
  table->layoutIfNeeded();
  EXPECT_EQ(visibleTexts(), (QStringList{"0.0", "0.1"}));
  const auto isInTable = [&](const UITableViewCellPtr &cell) { return cell->superview().get() == table.get(); };
  EXPECT_EQ(std::count_if(before.begin(), before.end(), isInTable), 2) << "only the two rows' cells stay";
  for (const auto &cell : table->visibleCells())
    EXPECT_TRUE(isInTable(cell));

  const UITableViewCellPtr first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(first && first->separatorView());
  table->setSeparatorInset(UIEdgeInsetsMake(0, 60, 0, 10));
  table->layoutIfNeeded();
  first->layoutIfNeeded();
  EXPECT_EQ(first->separatorView()->frame().origin.x, 60);
  EXPECT_EQ(first->separatorView()->frame().size.width, 250);
}

TEST_F(UITableViewTest, HeaderAndFooterViewsFrameTheSectionsAndAFooterEndsTheEmptyRowLines) {
  rows->counts = {3};
  makeTable();
  // Without a footer, empty rows' lines go on below the rows to the bottom of the screen.
  auto fillers = [&] {
    int n = 0;
    for (const UIViewPtr &v : table->subviews())
      n += !std::dynamic_pointer_cast<UITableViewCell>(v) && v != table->tableFooterView() &&
           v->frame().size.height < 1.01 && v->frame().origin.y > 3 * 44;
    return n;
  };
  EXPECT_EQ(fillers(), 8) << "(480 - 132) / 44, rounded up";

  auto header = std::make_shared<UIView>(CGRectMake(0, 0, 100, 60));
  auto footer = std::make_shared<UIView>(CGRectMake(0, 0, 1, 1));
  table->setTableHeaderView(header);
  table->setTableFooterView(footer);
  table->layoutIfNeeded();
  EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 60)) << "as wide as the table";
  EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), CGRectMake(0, 60, 320, 44));
  EXPECT_EQ(footer->frame(), CGRectMake(0, 60 + 132, 320, 1));
  EXPECT_EQ(table->contentSize().height, 60 + 132 + 1);
  EXPECT_EQ(fillers(), 0) << "the footer hides them";
}

TEST_F(UITableViewTest, PlainSectionHeadersStayAtTheTopUntilTheirSectionEnds) {
  rows->counts = {10, 10, 10};
  rows->titles = {"A", "B", "C"};
  makeTable();
  auto headerFrame = [&](const QString &title) {
    for (const UIViewPtr &v : table->subviews())
      if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() == title) return label->frame();
    return CGRectZero;
  };
  // Sections are 22 + 440 = 462 high.
  struct Case {
    CGFloat offset;
    CGRect a, b;
  } cases[] = {
      {0, CGRectMake(0, 0, 320, 22), CGRectMake(0, 462, 320, 22)},
      {200, CGRectMake(0, 200, 320, 22), CGRectMake(0, 462, 320, 22)},
      {450, CGRectMake(0, 440, 320, 22), CGRectMake(0, 462, 320, 22)}, // pushed up by the next section
      {600, CGRectZero, CGRectMake(0, 600, 320, 22)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    table->setContentOffset({0, c.offset});
    table->layoutIfNeeded();
    EXPECT_EQ(headerFrame("A"), c.a);
    EXPECT_EQ(headerFrame("B"), c.b);
  }
  // Grouped headers scroll with their rows.
  table->removeFromSuperview();
  makeTable(UITableViewStyleGrouped);
  table->setContentOffset({0, 200});
  table->layoutIfNeeded();
  EXPECT_EQ(headerFrame("A"), CGRectZero) << "scrolled away";
}

// Section footers: the data source's titles under their rows (wrapping in a grouped table, which
// makes room for them), the delegate's views in their place; a plain table's stays at the bottom.
TEST_F(UITableViewTest, SectionFootersShowTitlesOrViewsUnderTheirRows) {
  auto labelFrame = [&](const QString &text) {
    for (const UIViewPtr &v : table->subviews())
      if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() == text) return label->frame();
    return CGRectZero;
  };
  const QString note = QStringLiteral("Downloads wait for Wi-Fi. Lessons already on the device stay there until "
                                      "you remove them from the course's page.");
  rows->counts = {2, 3};
  rows->footerTitles = {note, QStringLiteral("Second")};
  auto own = std::make_shared<UIView>();
  rows->footerView = [&](NSInteger s) { return s == 1 ? own : nullptr; };
  makeTable(UITableViewStyleGrouped);
  const CGRect first = table->rectForFooterInSection(0);
  EXPECT_EQ(first.origin.y, 10 + 88) << "under the rows";
  EXPECT_GT(first.size.height, 2 * 16) << "room for two lines at least";
  EXPECT_EQ(labelFrame(note), first);
  EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)).origin.y, CGRectGetMaxY(first) + 10);
  EXPECT_EQ(own->frame(), table->rectForFooterInSection(1)) << "the delegate's view in place of the title";
  EXPECT_EQ(own->superview(), table);
  EXPECT_EQ(labelFrame(QStringLiteral("Second")), CGRectZero);

  table->removeFromSuperview();
  rows->counts = {20, 5};
  rows->footerView = nullptr;
  rows->footerTitles = {QStringLiteral("End of A")};
  makeTable();
  EXPECT_EQ(table->rectForFooterInSection(0), CGRectMake(0, 880, 320, 22));
  EXPECT_EQ(labelFrame(QStringLiteral("End of A")), CGRectMake(0, 480 - 22, 320, 22)) << "kept at the bottom";
  table->setContentOffset({0, 600});
  table->layoutIfNeeded();
  EXPECT_EQ(labelFrame(QStringLiteral("End of A")), CGRectMake(0, 880, 320, 22)) << "its own place once there";
}

// The background view lies behind the rows, as large as the table wherever the content is.
TEST_F(UITableViewTest, TheBackgroundViewStaysBehindTheRowsWhileTheyScroll) {
  makeTable();
  auto background = std::make_shared<UIView>();
  table->setBackgroundView(background);
  table->setContentOffset({0, 300});
  table->layoutIfNeeded();
  EXPECT_EQ(background->frame(), CGRectMake(0, 300, 320, 480));
  EXPECT_EQ(table->subviews().front(), background);
  EXPECT_EQ(table->backgroundView(), background);
  table->setBackgroundView(nullptr);
  EXPECT_FALSE(background->superview());
}

// A table scrolled a row a frame, its rows' texts changed as they stay, paints every frame exactly as
// a table made afresh at that offset with those texts: a reused cell's row and a changed row that
// stays show nothing of their pictures from before.
TEST_F(UITableViewTest, ARowPutDownFromBeforeShowsWhatItHoldsNow) {
  QStringList texts;
  for (int i = 0; i < 40; ++i)
    texts << QStringLiteral("Row %1").arg(i);
  const auto show = [](const std::shared_ptr<Rows> &data, CGFloat offset) {
    const auto w = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    const auto t = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
    w->addSubview(t);
    t->setRowHeight(40);
    t->setDataSource(data);
    t->setContentOffset({0, offset});
    t->layoutIfNeeded();
    return std::make_pair(w, t);
  };
  const auto paint = [](UIWindow &w) {
    QImage frame(640, 960, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    CACompositor::render(*w.layer(), p, 2);
    p.end();
    return frame;
  };
  rows->model = std::vector<QStringList>{texts};
  const std::pair<UIWindowPtr, UITableViewPtr> kept = show(rows, 0);
  const UITableViewPtr keptTable = kept.second;
  CGFloat offset = 0;
  // Each step changes the data and what the kept table shows of it.
  const auto retitle = [&](NSInteger row, const QString &text) {
    (*rows->model)[0][row] = text;
    keptTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0))->textLabel()->setText(text);
  };
  const std::pair<const char *, std::function<void()>> steps[] = {
      {"as it is", [] {}},
      {"a row down", [&] { offset += 40; }},
      {"another row down", [&] { offset += 40; }},
      {"a staying row retitled", [&] { retitle(5, QStringLiteral("Changed")); }},
      {"retitled again at once", [&] { retitle(5, QStringLiteral("Wider text than before")); }},
      {"retitled blank", [&] { retitle(5, QString()); }},
      {"a row down, the reused row retitled", [&] {
         offset += 40;
         retitle(13, QStringLiteral("Came in"));
       }},
      {"between pixels", [&] { offset += 10.25; }},
      {"whole rows again", [&] { offset = 200; }},
      {"a row up", [&] { offset -= 40; }},
  };
  for (const auto &[name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    keptTable->setContentOffset({0, offset});
    keptTable->layoutIfNeeded();
    auto fresh = std::make_shared<Rows>();
    fresh->model = rows->model;
    const QImage expected = paint(*show(fresh, offset).first);
    // The first frame after the change, then the picture made from it.
    for (int frame = 0; frame < 3; ++frame)
      EXPECT_EQ(paint(*kept.first), expected) << "frame " << frame;
  }
}

// A selected row of a table selecting several shows its multiple-selection background when it has
// one, else the selected background.
TEST_F(UITableViewTest, MultipleSelectionShowsTheCellsMultipleSelectionBackground) {
  makeTable();
  const NSIndexPath first = NSIndexPath::indexPathForRow(0, 0);
  const UITableViewCellPtr cell = table->cellForRowAtIndexPath(first);
  auto several = std::make_shared<UIView>();
  cell->setMultipleSelectionBackgroundView(several);
  struct Case {
    bool multiple;
    bool editing;
    bool showsSeveral;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    table->setAllowsMultipleSelection(c.multiple);
    table->setAllowsMultipleSelectionDuringEditing(c.editing);
    table->setEditing(c.editing);
    table->selectRowAtIndexPathAnimatedScrollPosition(first, false, UITableViewScrollPositionNone);
    cell->layoutIfNeeded();
    EXPECT_EQ(several->superview() == cell, c.showsSeveral) << c.multiple << c.editing;
    EXPECT_EQ(cell->selectedBackgroundView()->superview() == cell, !c.showsSeveral) << c.multiple << c.editing;
    if (c.showsSeveral) {
      EXPECT_EQ(several->frame(), cell->bounds());
    }
    table->deselectRowAtIndexPathAnimated(first, false);
    EXPECT_FALSE(several->superview());
    table->setEditing(false);
  }
}

// A row showing its selection covers the lines along it: its own and the one of the row above
// give way, so no light or grey line is left at its edges; they come back when it is deselected.
TEST_F(UITableViewTest, ASelectedRowCoversTheLinesAlongIt) {
  UIDeviceProfile profile = UIDeviceProfile::current();
  profile.scale = 2;
  useProfile(profile);
  rows->counts = {5};
  makeTable();
  const NSIndexPath second = NSIndexPath::indexPathForRow(2, 0);
  auto pixelRow = [&](int y) {
    const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, 2);
    return std::make_pair(image.pixelColor(10, y), image.pixelColor(200, y));
  };
  const int aboveBottom = 2 * 88 - 1, ownBottom = 3 * 88 - 1;
  table->selectRowAtIndexPathAnimatedScrollPosition(second, false, UITableViewScrollPositionNone);
  table->layoutIfNeeded();
  const QColor selection = pixelRow(ownBottom - 20).first;
  EXPECT_EQ(pixelRow(aboveBottom), std::make_pair(QColor(Qt::white), QColor(Qt::white))) << "the row above's line";
  EXPECT_EQ(pixelRow(ownBottom), std::make_pair(selection, selection)) << "its own line";
  table->deselectRowAtIndexPathAnimated(second, false);
  table->layoutIfNeeded();
  EXPECT_NE(pixelRow(aboveBottom).second, QColor(Qt::white)) << "back after deselecting";
  EXPECT_NE(pixelRow(ownBottom).second, QColor(Qt::white));
}

// Selecting or highlighting a row brings its selected background in over the whole row at once,
// drawn as such before any layout, and lays nothing else of the row out again; the background
// follows the row's bounds when the row changes size afterwards.
TEST_F(UITableViewTest, SelectingShowsTheBackgroundOverTheRowWithoutLayingTheRowOutAgain) {
  UIDeviceProfile profile = UIDeviceProfile::current();
  profile.scale = 2;
  useProfile(profile);
  rows->counts = {5};
  makeTable();
  const NSIndexPath second = NSIndexPath::indexPathForRow(1, 0);
  const auto cell = std::dynamic_pointer_cast<CountingCell>(table->cellForRowAtIndexPath(second));
  ASSERT_TRUE(cell);
  const int layouts = cell->layouts;
  const CGRect label = cell->textLabel()->frame();
  auto rowPixel = [&] {
    const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, 2);
    return image.pixelColor(6, 88 + 20);
  };
  for (const bool byHighlight : {false, true}) {
    SCOPED_TRACE(byHighlight ? "highlighted" : "selected");
    if (byHighlight)
      cell->setHighlighted(true);
    else
      table->selectRowAtIndexPathAnimatedScrollPosition(second, false, UITableViewScrollPositionNone);
    EXPECT_FALSE(cell->layer()->needsLayout());
    const UIViewPtr background = cell->selectedBackgroundView();
    EXPECT_EQ(background->superview(), cell);
    EXPECT_EQ(background->frame(), cell->bounds());
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    EXPECT_NEAR(qGray(rowPixel().rgb()), 217, 1) << "the selection's grey, before any layout";
    table->layoutIfNeeded();
    EXPECT_EQ(cell->layouts, layouts);
    EXPECT_EQ(cell->textLabel()->frame(), label);
    if (byHighlight)
      cell->setHighlighted(false);
    else
      table->deselectRowAtIndexPathAnimated(second, false);
    EXPECT_FALSE(background->superview());
    EXPECT_FALSE(cell->textLabel()->isHighlighted());
    EXPECT_EQ(rowPixel(), QColor(Qt::white));
  }
  table->selectRowAtIndexPathAnimatedScrollPosition(second, false, UITableViewScrollPositionNone);
  cell->setFrame(CGRectMake(0, 88, 320, 120));
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->selectedBackgroundView()->frame(), CGRectMake(0, 0, 320, 120));
}

// A grouped settings screen: titled sections of value rows, one with a switch, one editing.
TEST_F(UITableViewTest, AGroupedSettingsTableMatchesItsGolden) {
  class Settings : public UITableViewDataSource {
  public:
    NSInteger numberOfSectionsInTableView(const UITableViewPtr &) override { return 2; }
    NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger s) override { return s == 0 ? 3 : 2; }
    QString titleForHeaderInSection(const UITableViewPtr &, NSInteger s) override {
      return s == 0 ? QStringLiteral("Account") : QStringLiteral("Downloads");
    }
    UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
      static const QStringList titles{"Name", "School", "Grade", "Wi-Fi only", "Storage"};
      static const QStringList values{"Ada", "North", "7", "", "1.2 GB"};
      const int i = p.section() * 3 + int(p.row());
      auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, QString());
      cell->textLabel()->setText(titles[i]);
      cell->detailTextLabel()->setText(values[i]);
      if (i == 3) cell->setAccessoryView(std::make_shared<UISwitch>());
      return cell;
    }
  };
  UIDeviceProfile profile = UIDeviceProfile::current();
  profile.scale = 2;
  useProfile(profile);
  auto settings = std::make_shared<Settings>();
  auto root = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 300));
  table = std::make_shared<UITableView>(root->bounds(), UITableViewStyleGrouped);
  root->addSubview(table);
  table->setDataSource(settings);
  table->layoutIfNeeded();
  root->layoutIfNeeded();
  const QImage image = CACompositor::renderImage(*root->layer(), root->bounds().size, 2);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("grouped-settings-2x"), QStringLiteral("scroll")));
}

// Each kind of row animation, for a row going, a row coming and a row reloaded: the change is made
// at once, and on screen the rows take the animation's time on the clock.
TEST_F(UITableViewTest, RowChangesAnimateOnTheClockInTheWayAsked) {
  struct Case {
    UITableViewRowAnimation animation;
    // Half-way, where the going row shows, relative to where it was (x, y, height, opacity).
    CGFloat dx, dy, height, opacity;
  } cases[] = {
      {UITableViewRowAnimationFade, 0, 0, 44, 0.5},      {UITableViewRowAnimationRight, 160, 0, 44, 1},
      {UITableViewRowAnimationLeft, -160, 0, 44, 1},     {UITableViewRowAnimationTop, 0, -22, 44, 1},
      {UITableViewRowAnimationBottom, 0, 22, 44, 1},     {UITableViewRowAnimationMiddle, 0, 11, 22, 1},
      {UITableViewRowAnimationAutomatic, 0, 0, 44, 0.5},
  };
  const auto shown = [](const UIViewPtr &v) { return v->layer()->presentationLayer(); };
  const double half = UITableView::kRowAnimationDuration / 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.animation));
    rows->model = std::vector<QStringList>{{"a", "b", "c", "d", "e"}};
    makeTable();
    const UITableViewCellPtr going = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    const UITableViewCellPtr below = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    (*rows->model)[0].removeAt(1);
    table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(1, 0)}, c.animation);
    EXPECT_EQ(visibleTexts(), QStringList({"a", "c", "d", "e"})) << "the table has the new rows at once";
    EXPECT_EQ(below->frame().origin.y, 44);
    EXPECT_EQ(going->superview(), table) << "still going";
    UIEventGenerator::wait(half);
    const auto g = shown(going);
    EXPECT_NEAR(g->frame().origin.x, c.dx, 1);
    EXPECT_NEAR(g->frame().origin.y - 44, c.dy, 1);
    EXPECT_NEAR(g->frame().size.height, c.height, 1);
    EXPECT_NEAR(g->opacity(), c.opacity, 0.1);
    EXPECT_NEAR(shown(below)->frame().origin.y, 66, 1) << "the row below slides up into the place";
    UIEventGenerator::wait(UITableView::kRowAnimationDuration);
    EXPECT_EQ(going->superview(), nullptr) << "gone, back in the pool";
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier(QStringLiteral("row")), going);
    EXPECT_EQ(going->alpha(), 1);

    // Coming in: from the same side it would go to.
    (*rows->model)[0].insert(0, "new");
    table->insertRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(0, 0)}, c.animation);
    const UITableViewCellPtr coming = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(coming->frame(), CGRectMake(0, 0, 320, 44));
    UIEventGenerator::wait(half);
    const auto n = shown(coming);
    EXPECT_NEAR(n->frame().origin.x, c.dx, 1);
    EXPECT_NEAR(n->frame().origin.y, c.dy, 1);
    EXPECT_NEAR(n->opacity(), c.opacity, 0.1);
    UIEventGenerator::wait(UITableView::kRowAnimationDuration);
    EXPECT_EQ(shown(coming)->frame(), CGRectMake(0, 0, 320, 44));
    table->removeFromSuperview();
  }

  // None: at once. A reload: the old cell goes while a new one comes in its place.
  rows->model = std::vector<QStringList>{{"a", "b"}};
  makeTable();
  const UITableViewCellPtr first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  (*rows->model)[0].removeAt(0);
  table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(0, 0)}, UITableViewRowAnimationNone);
  EXPECT_EQ(first->superview(), nullptr);
  const UITableViewCellPtr old = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  (*rows->model)[0][0] = "b again";
  table->reloadRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(0, 0)}, UITableViewRowAnimationFade);
  const UITableViewCellPtr fresh = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  EXPECT_NE(fresh, old) << "the going cell is not reused while it goes";
  EXPECT_EQ(fresh->textLabel()->text(), "b again");
  UIEventGenerator::wait(half);
  EXPECT_NEAR(shown(old)->opacity(), 0.5, 0.1);
  EXPECT_NEAR(shown(fresh)->opacity(), 0.5, 0.1);
  UIEventGenerator::wait(UITableView::kRowAnimationDuration);
  EXPECT_EQ(old->superview(), nullptr);
  table->removeFromSuperview();

  // Section headers go, come and slide with their sections.
  rows->model = std::vector<QStringList>{{"a1", "a2"}, {"b1"}};
  rows->titles = {"A", "B"};
  makeTable();
  const auto headerView = [&](const QString &title) -> UIViewPtr {
    for (const UIViewPtr &v : table->subviews())
      if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() == title) return v;
    return nullptr;
  };
  const UIViewPtr a = headerView("A"), b = headerView("B");
  ASSERT_TRUE(a && b);
  const CGFloat bWas = b->frame().origin.y;
  rows->model->erase(rows->model->begin());
  rows->titles = {"B"};
  table->deleteSectionsWithRowAnimation({0}, UITableViewRowAnimationFade);
  EXPECT_EQ(headerView("B"), b) << "the same header, for its section's new place";
  EXPECT_EQ(b->frame().origin.y, 0);
  UIEventGenerator::wait(half);
  EXPECT_NEAR(shown(a)->opacity(), 0.5, 0.1);
  EXPECT_NEAR(shown(b)->frame().origin.y, bWas / 2, 1);
  UIEventGenerator::wait(UITableView::kRowAnimationDuration);
  EXPECT_EQ(a->superview(), nullptr);
  rows->model->insert(rows->model->begin(), QStringList{"c1"});
  rows->titles = {"C", "B"};
  table->insertSectionsWithRowAnimation({0}, UITableViewRowAnimationRight);
  const UIViewPtr c = headerView("C");
  ASSERT_TRUE(c);
  UIEventGenerator::wait(half);
  EXPECT_NEAR(shown(c)->frame().origin.x, 160, 1);
}

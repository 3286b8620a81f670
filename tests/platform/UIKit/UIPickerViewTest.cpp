#include "UIPickerViewTest.h"

#include <QStringList>

using namespace lumora::test;

namespace {

// Rows numbered from 0 in each component; notes what it is asked and told.
class Wheels : public UIPickerViewDataSource, public UIPickerViewDelegate {
public:
  NSInteger numberOfComponentsInPickerView(const UIPickerViewPtr &) override { return NSInteger(rows.size()); }
  NSInteger numberOfRowsInComponent(const UIPickerViewPtr &, NSInteger c) override { return rows[std::size_t(c)]; }
  QString titleForRowForComponent(const UIPickerViewPtr &picker, NSInteger row, NSInteger c) override {
    asked.emplace_back(c, row);
    if (onTitle) onTitle(picker);
    return QString::number(row);
  }
  std::optional<CGFloat> widthForComponent(const UIPickerViewPtr &picker, NSInteger c) override {
    if (onWidth) onWidth(picker);
    if (widths.empty() || std::size_t(c) >= widths.size()) return std::nullopt;
    return widths[std::size_t(c)];
  }
  void didSelectRowInComponent(const UIPickerViewPtr &picker, NSInteger row, NSInteger c) override {
    selected << QStringLiteral("%1:%2").arg(c).arg(row);
    if (onSelect) onSelect(picker, row, c);
  }

  std::vector<NSInteger> rows{100};
  std::vector<CGFloat> widths;
  std::vector<std::pair<NSInteger, NSInteger>> asked;
  QStringList selected;
  std::function<void(const UIPickerViewPtr &, NSInteger, NSInteger)> onSelect;
  std::function<void(const UIPickerViewPtr &)> onTitle;
  std::function<void(const UIPickerViewPtr &)> onWidth;
};

class UIPickerViewTest : public PickerTouchTest {
protected:
  void makePicker(CGRect frame = CGRectMake(0, 100, 320, 216)) {
    picker = std::make_shared<UIPickerView>(frame);
    picker->setDataSource(wheels);
    picker->setDelegate(wheels);
    window->addSubview(picker);
    window->layoutIfNeeded();
  }

  std::set<NSInteger> labelledRows(NSInteger component) const {
    std::set<NSInteger> rows;
    for (const QString &title : shownTitles(component))
      rows.insert(title.toLongLong());
    return rows;
  }

  std::shared_ptr<Wheels> wheels = std::make_shared<Wheels>();
};

} // namespace

TEST_F(UIPickerViewTest, SelectingByCodeTurnsTheWheelWithinItsRowsAndTellsNoOne) {
  struct Case {
    const char *name;
    NSInteger row;
    bool animated;
    NSInteger expected;
  } cases[] = {
      {"a row, at once", 37, false, 37},      {"a row, animated", 12, true, 12},    {"the last row", 99, false, 99},
      {"before the first row", -5, false, 0}, {"past the last row", 250, true, 99},
  };
  makePicker();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    picker->selectRowInComponentAnimated(c.row, 0, c.animated);
    EXPECT_EQ(picker->selectedRowInComponent(0), c.expected) << "at once, animated or not";
    gen.wait(1);
    window->layoutIfNeeded();
    EXPECT_EQ(position(0), double(c.expected));
    EXPECT_EQ(labelledRows(0).count(c.expected), 1u) << "the row is shown";
  }
  EXPECT_TRUE(wheels->selected.isEmpty()) << "programmatic selection is not reported";

  // A component the picker lacks is ignored; its selection reads -1.
  picker->selectRowInComponentAnimated(3, 4, false);
  EXPECT_EQ(picker->selectedRowInComponent(4), -1);
  EXPECT_EQ(picker->numberOfRowsInComponent(4), 0);
}

TEST_F(UIPickerViewTest, SelectingBeforeLayoutShowsTheRowOnceLaidOut) {
  picker = std::make_shared<UIPickerView>(CGRectMake(0, 100, 320, 216));
  picker->setDataSource(wheels);
  picker->setDelegate(wheels);
  picker->selectRowInComponentAnimated(40, 0, true);
  EXPECT_EQ(picker->selectedRowInComponent(0), 40);
  window->addSubview(picker);
  window->layoutIfNeeded();
  EXPECT_EQ(position(0), 40);
}

TEST_F(UIPickerViewTest, ReloadingAsksTheCountsAgainAndKeepsTheSelectionWithinThem) {
  wheels->rows = {100, 20};
  makePicker();
  picker->selectRowInComponentAnimated(80, 0, false);
  picker->selectRowInComponentAnimated(10, 1, false);
  window->layoutIfNeeded();

  wheels->rows = {50, 5};
  picker->reloadComponent(0);
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 50);
  EXPECT_EQ(picker->numberOfRowsInComponent(1), 20) << "only the component reloaded";
  EXPECT_EQ(picker->selectedRowInComponent(0), 49);
  wheels->asked.clear();
  window->layoutIfNeeded();
  EXPECT_EQ(position(0), 49);
  EXPECT_FALSE(wheels->asked.empty()) << "the shown titles are asked again";

  wheels->rows = {50, 0, 3};
  picker->reloadAllComponents();
  EXPECT_EQ(picker->numberOfComponents(), 3);
  EXPECT_EQ(picker->selectedRowInComponent(1), -1) << "no rows";
  EXPECT_EQ(picker->selectedRowInComponent(2), 0);
  window->layoutIfNeeded();
  EXPECT_TRUE(labelledRows(1).empty());
  EXPECT_TRUE(wheels->selected.isEmpty());
}

// A drag's wheel comes to rest on the row nearest to where it was let go, and only then tells
// the delegate, once.
TEST_F(UIPickerViewTest, ADragComesToRestOnARowAndIsReportedOnceAfterwards) {
  struct Case {
    const char *name;
    NSInteger start;
    double rowsDragged; // content movement, rows; up the screen turns to later rows
    NSInteger expected;
  } cases[] = {
      {"a little past three rows", 10, 3.3, 13},
      {"most of three rows", 10, 2.6, 13},
      {"back by one and a bit", 10, -1.4, 9},
      {"less than half a row", 10, 0.3, 10},
      {"over the top", 2, -5, 0},
      {"past the end", 96, 5, 99},
  };
  makePicker();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    picker->selectRowInComponentAnimated(c.start, 0, false);
    window->layoutIfNeeded();
    wheels->selected.clear();
    turn(0, c.rowsDragged);
    EXPECT_TRUE(wheels->selected.isEmpty() || c.expected == c.start) << "not before the wheel rests";
    gen.wait(3);
    EXPECT_EQ(position(0), double(c.expected));
    EXPECT_EQ(picker->selectedRowInComponent(0), c.expected);
    EXPECT_EQ(wheels->selected, QStringList{QStringLiteral("0:%1").arg(c.expected)});
  }
}

TEST_F(UIPickerViewTest, AFlickDeceleratesOnTheClockAndSnapsToARow) {
  makePicker();
  picker->selectRowInComponentAnimated(10, 0, false);
  window->layoutIfNeeded();
  gen.swipe({160, middleY() + 60}, {160, middleY() - 40});
  const double released = position(0);
  gen.wait(0.1);
  EXPECT_GT(position(0), released) << "still turning";
  EXPECT_TRUE(wheels->selected.isEmpty());
  gen.wait(5);
  const double rest = position(0);
  EXPECT_EQ(rest, std::round(rest)) << "on a row";
  EXPECT_GT(rest, released + 1) << "a flick turns on past where it was let go";
  EXPECT_EQ(wheels->selected, QStringList{QStringLiteral("0:%1").arg(NSInteger(rest))});

  // The same flick again turns as far: the motion follows the clock only.
  picker->selectRowInComponentAnimated(10, 0, false);
  window->layoutIfNeeded();
  gen.swipe({160, middleY() + 60}, {160, middleY() - 40});
  gen.wait(5);
  EXPECT_EQ(position(0), rest);
}

TEST_F(UIPickerViewTest, AFingerThatStopsATurningWheelLeavesItOnARow) {
  makePicker();
  picker->selectRowInComponentAnimated(10, 0, false);
  window->layoutIfNeeded();
  gen.swipe({160, middleY() + 60}, {160, middleY() - 40});
  gen.wait(0.05);
  gen.touchDown({160, middleY()});
  const double stopped = position(0);
  gen.wait(0.05);
  EXPECT_EQ(position(0), stopped) << "held";
  EXPECT_TRUE(wheels->selected.isEmpty()) << "not while held";
  gen.touchUp({160, middleY()});
  gen.wait(1);
  EXPECT_EQ(position(0), std::round(stopped));
  EXPECT_EQ(wheels->selected, QStringList{QStringLiteral("0:%1").arg(NSInteger(std::round(stopped)))});
}

TEST_F(UIPickerViewTest, ATapOnARowAboveOrBelowTheMiddleTurnsTheWheelToIt) {
  makePicker();
  picker->selectRowInComponentAnimated(10, 0, false);
  window->layoutIfNeeded();
  gen.tap({160, middleY() + UIPickerView::kRowHeight});
  EXPECT_TRUE(wheels->selected.isEmpty());
  gen.wait(1);
  EXPECT_EQ(position(0), 11);
  EXPECT_EQ(wheels->selected, QStringList{"0:11"});
  // Two rows up lie closer together on the drum than on a flat column.
  gen.tap({160, middleY() - 1.8 * UIPickerView::kRowHeight});
  gen.wait(1);
  EXPECT_EQ(position(0), 9);
  wheels->selected.clear();
  gen.tap({160, middleY()});
  gen.wait(1);
  EXPECT_TRUE(wheels->selected.isEmpty()) << "the selected row tapped again";
}

// 100 000 rows cost what the shown rows cost: titles are asked as rows come into view, and the
// wheel keeps labels for no more than it shows at once.
TEST_F(UIPickerViewTest, OnlyTheShownRowsAreAskedForTitles) {
  wheels->rows = {100000};
  makePicker();
  const std::set<NSInteger> first = labelledRows(0);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(*first.begin(), 0);
  EXPECT_LE(first.size(), 7u) << "the rows from the middle down to the rim";
  EXPECT_EQ(wheels->asked.size(), first.size());

  wheels->asked.clear();
  picker->selectRowInComponentAnimated(50000, 0, false);
  window->layoutIfNeeded();
  const std::set<NSInteger> shown = labelledRows(0);
  EXPECT_EQ(shown.size(), 11u) << "five each side of the middle row";
  EXPECT_EQ(*shown.begin(), 49995);
  EXPECT_EQ(*shown.rbegin(), 50005);
  EXPECT_EQ(wheels->asked.size(), shown.size()) << "each shown row once";
  const std::size_t views = picker->rowViewCount();
  EXPECT_LE(views, shown.size() + 2);

  // A long flick asks each row it passes once, and makes no labels beyond what one view shows.
  wheels->asked.clear();
  for (int i = 0; i < 3; ++i) {
    gen.swipe({160, middleY() + 90}, {160, middleY() - 90});
    gen.wait(0.2);
  }
  gen.wait(10);
  const NSInteger rest = picker->selectedRowInComponent(0);
  EXPECT_GT(rest, 50010);
  std::set<NSInteger> asked;
  for (const auto &[c, row] : wheels->asked) {
    EXPECT_TRUE(asked.insert(row).second) << "row " << row << " asked twice";
    EXPECT_GT(row, 50005);
    EXPECT_LE(row, rest + 5);
  }
  EXPECT_EQ(picker->rowViewCount(), views);
}

// The time wheel of three 60-point components whose minutes and seconds run 0-59 twenty times:
// after each turn the delegate puts the wheel back in the middle run without animation.
TEST_F(UIPickerViewTest, ADelegateReCentringALongWheelFromItsSelectCallLeavesItInTheMiddleRun) {
  wheels->rows = {3, 1200, 1200};
  wheels->widths = {60, 60, 60};
  wheels->onSelect = [](const UIPickerViewPtr &p, NSInteger row, NSInteger c) {
    if (c > 0 && (row < 600 || row > 659)) p->selectRowInComponentAnimated(600 + row % 60, c, false);
  };
  makePicker(CGRectMake(0, 20, 320, 180));
  EXPECT_EQ(wheelFrame(0), CGRectMake(65, 0, 60, 180));
  EXPECT_EQ(wheelFrame(1), CGRectMake(130, 0, 60, 180));
  EXPECT_EQ(wheelFrame(2), CGRectMake(195, 0, 60, 180));
  picker->selectRowInComponentAnimated(605, 1, false);
  picker->selectRowInComponentAnimated(659, 2, false);
  window->layoutIfNeeded();

  struct Case {
    const char *name;
    NSInteger component;
    double rowsDragged;
    NSInteger value; // mod 60 after the turn
  } cases[] = {
      {"minutes on by three", 1, 3.2, 8},
      {"seconds on past the run's end", 2, 2, 1},
      {"minutes back before the run", 1, -9, 59},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    wheels->selected.clear();
    wheels->asked.clear();
    turn(c.component, c.rowsDragged);
    gen.wait(3);
    const NSInteger row = picker->selectedRowInComponent(c.component);
    EXPECT_EQ(row % 60, c.value);
    EXPECT_GE(row, 600);
    EXPECT_LE(row, 659);
    EXPECT_EQ(position(c.component), double(row));
    EXPECT_EQ(wheels->selected.size(), 1) << "the re-centring is not reported";
    for (const auto &[component, asked] : wheels->asked) {
      EXPECT_EQ(component, c.component);
      EXPECT_LE(std::abs(asked - row), 80) << "only rows near the turn are asked";
    }
  }
}

TEST_F(UIPickerViewTest, AWheelWithoutRowsOrDataShowsNothing) {
  wheels->rows = {0};
  makePicker();
  EXPECT_EQ(picker->selectedRowInComponent(0), -1);
  restingDrag(0, -60);
  gen.wait(2);
  EXPECT_TRUE(wheels->selected.isEmpty());
  EXPECT_EQ(picker->rowViewCount(), 0u);

  auto bare = std::make_shared<UIPickerView>(CGRectMake(0, 0, 320, 216));
  window->addSubview(bare);
  window->layoutIfNeeded();
  EXPECT_EQ(bare->numberOfComponents(), 0);
  EXPECT_EQ(bare->sizeThatFits({320, 0}), CGSizeMake(320, UIPickerView::kDefaultHeight));
}

// A wheel in a table row: a drag on it turns the wheel, not the table.
TEST_F(UIPickerViewTest, ADragOnAWheelInsideAScrollViewTurnsTheWheelOnly) {
  auto outer = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  outer->setContentSize({320, 2000});
  window->addSubview(outer);
  picker = std::make_shared<UIPickerView>(CGRectMake(0, 100, 320, 216));
  picker->setDataSource(wheels);
  picker->setDelegate(wheels);
  outer->addSubview(picker);
  window->layoutIfNeeded();
  picker->selectRowInComponentAnimated(10, 0, false);
  window->layoutIfNeeded();
  turn(0, 3);
  gen.wait(3);
  EXPECT_EQ(outer->contentOffset().y, 0);
  EXPECT_EQ(picker->selectedRowInComponent(0), 13);
  EXPECT_EQ(wheels->selected, QStringList{"0:13"});
  // Outside the wheel the outer view scrolls as before.
  gen.drag({160, 400}, {160, 350});
  gen.wait(3);
  EXPECT_GT(outer->contentOffset().y, 0);
}

// Callers that reload or turn the picker from inside its calls: nothing shown goes stale, and
// nothing is reported twice.
TEST_F(UIPickerViewTest, ReloadingOrSelectingFromInsideItsOwnCallsIsSafe) {
  struct Case {
    const char *name;
    enum { Title, Width, Select } from;
    std::vector<NSInteger> rowsAfter;
  } cases[] = {
      {"fewer rows, asked for a title", Case::Title, {12}},
      {"no rows, asked for a title", Case::Title, {0}},
      {"no components, asked for a width", Case::Width, {}},
      {"more components, told of a choice", Case::Select, {30, 30}},
      {"no components, told of a choice", Case::Select, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    wheels = std::make_shared<Wheels>();
    wheels->rows = {100};
    makePicker();
    picker->selectRowInComponentAnimated(40, 0, false);
    window->layoutIfNeeded();
    bool done = false;
    const auto reload = [&](const UIPickerViewPtr &p) {
      if (done) return;
      done = true;
      wheels->rows = c.rowsAfter;
      p->reloadAllComponents();
      if (!c.rowsAfter.empty()) p->selectRowInComponentAnimated(5, 0, false);
    };
    if (c.from == Case::Title) {
      wheels->onTitle = [&](const UIPickerViewPtr &p) { reload(p); };
      picker->selectRowInComponentAnimated(60, 0, false); // new rows come into view
      window->layoutIfNeeded();
    } else if (c.from == Case::Width) {
      wheels->onWidth = [&](const UIPickerViewPtr &p) { reload(p); };
      picker->setFrame(CGRectMake(0, 100, 300, 216));
      window->layoutIfNeeded();
    } else {
      wheels->onSelect = [&](const UIPickerViewPtr &p, NSInteger, NSInteger) { reload(p); };
      turn(0, 2);
      gen.wait(3);
      EXPECT_EQ(wheels->selected.size(), 1);
    }
    window->layoutIfNeeded();
    EXPECT_TRUE(done);
    EXPECT_EQ(picker->numberOfComponents(), NSInteger(c.rowsAfter.size()));
    if (!c.rowsAfter.empty() && c.rowsAfter[0] > 0) {
      EXPECT_EQ(picker->selectedRowInComponent(0), 5);
      EXPECT_EQ(position(0), 5);
      for (NSInteger row : labelledRows(0))
        EXPECT_LT(row, c.rowsAfter[0]) << "no row past the new count is shown";
      EXPECT_EQ(labelledRows(0).count(5), 1u);
    } else if (!c.rowsAfter.empty()) {
      EXPECT_TRUE(labelledRows(0).empty());
    }
    picker->removeFromSuperview();
  }
}

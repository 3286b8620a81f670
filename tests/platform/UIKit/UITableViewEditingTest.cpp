#include "TouchWindowTest.h"

#include "../QuartzCore/GoldenImage.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDeviceProfile.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewReorderingDelegate.h"

#include <QRegularExpression>
#include <QStringList>

using namespace lumora::test;

namespace {

QString pathText(const NSIndexPath &p) { return QStringLiteral("%1.%2").arg(p.section()).arg(p.row()); }

// Notes each change of state it is told about.
class StateCell : public UITableViewCell {
public:
  using UITableViewCell::UITableViewCell;
  void willTransitionToState(UITableViewCellStateMask state) override {
    UITableViewCell::willTransitionToState(state);
    log << QStringLiteral("will %1").arg(state);
  }
  void didTransitionToState(UITableViewCellStateMask state) override {
    UITableViewCell::didTransitionToState(state);
    log << QStringLiteral("did %1").arg(state);
  }
  QStringList log;
};

// Texts by section; rows whose text starts with "fixed" cannot be edited, "still" cannot move,
// "plain" have no editing style, "add" insert a row after them, "level N" are indented N.
class Model : public UITableViewDataSource, public UITableViewDelegate, public UITableViewReorderingDelegate {
public:
  NSInteger numberOfSectionsInTableView(const UITableViewPtr &) override { return NSInteger(texts.size()); }
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger s) override { return texts[std::size_t(s)].size(); }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &p) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<StateCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
    cell->textLabel()->setText(text(p));
    return cell;
  }
  bool canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    return !text(p).startsWith("fixed");
  }
  bool canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    return movable && !text(p).startsWith("still");
  }
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &table, UITableViewCellEditingStyle style,
                                           const NSIndexPath &p) override {
    log << QStringLiteral("commit %1 %2").arg(style).arg(pathText(p));
    if (style == UITableViewCellEditingStyleInsert) {
      const NSIndexPath next = NSIndexPath::indexPathForRow(p.row() + 1, p.section());
      texts[std::size_t(p.section())].insert(next.row(), "new");
      table->insertRowsAtIndexPathsWithRowAnimation({next}, UITableViewRowAnimationFade);
      return;
    }
    texts[std::size_t(p.section())].removeAt(p.row());
    table->deleteRowsAtIndexPathsWithRowAnimation({p}, UITableViewRowAnimationFade);
  }
  void moveRowAtIndexPathToIndexPath(const UITableViewPtr &, const NSIndexPath &from, const NSIndexPath &to) override {
    log << QStringLiteral("move %1 %2").arg(pathText(from), pathText(to));
    const QString moved = texts[std::size_t(from.section())].takeAt(from.row());
    texts[std::size_t(to.section())].insert(to.row(), moved);
  }
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    if (text(p).startsWith("add")) return UITableViewCellEditingStyleInsert;
    return text(p).startsWith("plain") ? UITableViewCellEditingStyleNone : UITableViewCellEditingStyleDelete;
  }
  QString titleForHeaderInSection(const UITableViewPtr &, NSInteger s) override {
    return s < titles.size() ? titles[s] : QString();
  }
  QString titleForSwipeAccessoryButtonForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override {
    return moreTitle;
  }
  void swipeAccessoryButtonPushedForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "more " + pathText(p);
  }
  bool shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override {
    return indentWhileEditing;
  }
  void willBeginEditingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "willBegin " + pathText(p);
  }
  void didEndEditingRowAtIndexPath(const UITableViewPtr &, const std::optional<NSIndexPath> &p) override {
    log << "didEnd " + (p ? pathText(*p) : QStringLiteral("nil"));
  }
  void willBeginReorderingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "reorder " + pathText(p);
  }
  void didEndReorderingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "reordered " + pathText(p);
  }
  NSIndexPath targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(const UITableViewPtr &,
                                                                          const NSIndexPath &from,
                                                                          const NSIndexPath &proposed) override {
    log << QStringLiteral("target %1 %2").arg(pathText(from), pathText(proposed));
    // Rows kept in their section stop at its end; a floor holds them below the first rows.
    if (keepInSection && proposed.section() != from.section())
      return NSIndexPath::indexPathForRow(
          proposed.section() > from.section() ? texts[std::size_t(from.section())].size() - 1 : 0, from.section());
    if (proposed.row() < floor) return NSIndexPath::indexPathForRow(floor, proposed.section());
    return proposed;
  }
  NSInteger indentationLevelForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    return text(p).startsWith("level") ? text(p).mid(6).toInt() : 0;
  }
  void didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "select " + pathText(p);
  }
  void didDeselectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override {
    log << "deselect " + pathText(p);
  }

  QString text(const NSIndexPath &p) const { return texts[std::size_t(p.section())][p.row()]; }

  std::vector<QStringList> texts{{"a", "b", "c", "d", "e", "f"}};
  QStringList titles;
  bool movable = false, indentWhileEditing = true, keepInSection = false;
  NSInteger floor = 0;
  QString moreTitle;
  QStringList log;
};

class UITableViewEditingTest : public TouchWindowTest {
protected:
  void makeTable(UITableViewStyle style = UITableViewStylePlain) {
    gen = UIEventGenerator(window);
    table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480), style);
    window->addSubview(table);
    table->setDataSource(model);
    table->setDelegate(model);
    table->layoutIfNeeded();
  }
  std::shared_ptr<StateCell> cell(NSInteger row, NSInteger section = 0) const {
    return std::dynamic_pointer_cast<StateCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
  }
  CGPoint inWindow(const UIViewPtr &view, CGPoint p) const { return view->convertPointToView(p, nullptr); }
  CGPoint centreOf(const UIViewPtr &view) const {
    const CGRect b = view->bounds();
    return inWindow(view, {CGRectGetMidX(b), CGRectGetMidY(b)});
  }
  QStringList shownTexts() const {
    QStringList out;
    for (const auto &c : table->visibleCells())
      out << c->textLabel()->text();
    return out;
  }
  // Left along row `row` from near its trailing edge.
  void swipeLeft(NSInteger row, NSInteger section = 0) {
    const CGRect r = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section));
    gen.drag(inWindow(table, {280, CGRectGetMidY(r)}), inWindow(table, {120, CGRectGetMidY(r)}), 8, 0.2);
    UIEventGenerator::wait(0.5);
  }

  UITableViewPtr table;
  std::shared_ptr<Model> model = std::make_shared<Model>();
  UIEventGenerator gen{nullptr}; // on the window once the fixture has made it
};

} // namespace

TEST_F(UITableViewEditingTest, EditingShowsTheControlsEachRowAsksFor) {
  model->texts = {{"a", "fixed", "plain", "still", "level 2"}};
  model->movable = true;
  makeTable();
  cell(4)->setIndentationWidth(35);
  table->setEditing(true);
  EXPECT_TRUE(table->isEditing());

  struct Case {
    NSInteger row;
    bool editControl, reorder;
    CGFloat contentX;
    UITableViewCellStateMask state;
  } cases[] = {
      {0, true, true, 38, 1},  {1, false, true, 0, 0}, // cannot be edited: no style, but it may still move
      {2, false, true, 0, 1},                          // no editing style: editing, without a control
      {3, true, false, 38, 1},                         // cannot move
      {4, true, true, 38, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    const auto cl = cell(c.row);
    EXPECT_TRUE(cl->isEditing());
    EXPECT_EQ(cl->editControl() != nullptr, c.editControl);
    EXPECT_EQ(cl->reorderControl() != nullptr, c.reorder);
    EXPECT_EQ(cl->contentView()->frame().origin.x, c.contentX);
    EXPECT_EQ(cl->state(), c.state);
    if (c.reorder) {
      EXPECT_EQ(cl->contentView()->frame().size.width, 320 - c.contentX - UITableViewCell::kReorderControlWidth);
    }
  }
  EXPECT_EQ(cell(0)->log, QStringList({"will 1", "did 1"}));
  EXPECT_EQ(cell(1)->log, QStringList()) << "no change of state, no calls";

  // Leaving editing, animated: the state changes at once, the row settles after the animation.
  table->setEditingAnimated(false, true);
  EXPECT_EQ(cell(0)->log, QStringList({"will 1", "did 1", "will 0"}));
  EXPECT_EQ(cell(0)->editControl(), nullptr);
  UIEventGenerator::wait(0.5);
  EXPECT_EQ(cell(0)->log, QStringList({"will 1", "did 1", "will 0", "did 0"}));
  // The level indents the row's own label, inside the content, in and out of editing.
  EXPECT_EQ(cell(4)->contentView()->frame().origin.x, 0);
  EXPECT_EQ(cell(4)->textLabel()->frame().origin.x, cell(0)->textLabel()->frame().origin.x + 2 * 35);

  // Reorder-only editing: no style and no indentation, only the grips.
  model->texts = {{"plain a", "plain b"}};
  model->indentWhileEditing = false;
  table->reloadData();
  table->setEditing(true);
  table->layoutIfNeeded();
  EXPECT_EQ(cell(0)->editControl(), nullptr);
  EXPECT_NE(cell(0)->reorderControl(), nullptr);
  EXPECT_EQ(cell(0)->contentView()->frame().origin.x, 0);
}

TEST_F(UITableViewEditingTest, ASwipeLeftOpensTheDeleteConfirmationAndDeleteCommits) {
  struct Case {
    const char *name;
    QString first; // the swiped row's text
    QString more;  // the second button's title
    bool opens;
  } cases[] = {
      {"delete only", "a", {}, true},
      {"with More", "a", "More", true},
      {"cannot be edited", "fixed", {}, false},
      {"no delete style", "plain", {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    model = std::make_shared<Model>();
    model->texts = {{c.first, "b", "c"}};
    model->moreTitle = c.more;
    makeTable();
    swipeLeft(0);
    const auto swiped = cell(0);
    ASSERT_TRUE(swiped);
    EXPECT_EQ(table->contentOffset().y, 0) << "the table does not scroll";
    if (!c.opens) {
      EXPECT_FALSE(swiped->showingDeleteConfirmation());
      EXPECT_FALSE(table->isEditing());
      EXPECT_TRUE(model->log.isEmpty()) << model->log.join(", ").toStdString();
      table->removeFromSuperview();
      continue;
    }
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(swiped->state(), UITableViewCellStateShowingDeleteConfirmationMask) << "no editing control";
    EXPECT_EQ(swiped->log, QStringList({"will 2", "did 2"}));
    ASSERT_TRUE(swiped->deleteConfirmationButton());
    EXPECT_EQ(swiped->deleteConfirmationButton()->titleForState(UIControlStateNormal), "Delete");
    EXPECT_EQ(swiped->deleteConfirmationButton()->frame(), CGRectMake(240, 0, 80, 44));
    const CGFloat buttons = c.more.isEmpty() ? 80 : 160;
    EXPECT_EQ(swiped->contentView()->frame().origin.x, -buttons) << "the row slides left by its buttons";
    EXPECT_EQ(cell(1)->state(), UITableViewCellStateDefaultMask) << "other rows stay as they were";
    if (!c.more.isEmpty()) {
      ASSERT_TRUE(swiped->moreButton());
      EXPECT_EQ(swiped->moreButton()->frame(), CGRectMake(160, 0, 80, 44));
      gen.tapView(swiped->moreButton());
      EXPECT_EQ(model->log, QStringList({"willBegin 0.0", "more 0.0"}));
      model->log.clear();
    }
    gen.tapView(swiped->deleteConfirmationButton());
    QStringList expected = c.more.isEmpty() ? QStringList({"willBegin 0.0"}) : QStringList();
    expected << "commit 1 0.0"
             << "didEnd 0.0";
    EXPECT_EQ(model->log, expected);
    EXPECT_EQ(shownTexts(), QStringList({"b", "c"}));
    EXPECT_FALSE(table->isEditing());
    for (const auto &shown : table->visibleCells()) {
      EXPECT_FALSE(shown->showingDeleteConfirmation());
      EXPECT_EQ(shown->contentView()->frame().origin.x, 0);
    }
    table->removeFromSuperview();
  }
}

TEST_F(UITableViewEditingTest, ATouchElsewhereClosesTheConfirmationAndSelectsNothing) {
  makeTable();
  struct Case {
    const char *name;
    std::function<void()> touch;
  } cases[] = {
      {"another row", [&] { gen.tap(centreOf(cell(3))); }},
      {"the swiped row",
       [&] {
         gen.tap(inWindow(cell(0), {40, 22}));
       }},
      {"below the rows",
       [&] {
         gen.tap(inWindow(table, {160, 400}));
       }},
      {"a drag",
       [&] {
         gen.drag({160, 200}, {160, 100});
       }},
      {"leaving editing", [&] { table->setEditing(false); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    swipeLeft(0);
    ASSERT_TRUE(cell(0)->showingDeleteConfirmation());
    model->log.clear();
    c.touch();
    UIEventGenerator::wait(0.5);
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    EXPECT_FALSE(cell(0)->showingDeleteConfirmation());
    EXPECT_EQ(cell(0)->state(), UITableViewCellStateDefaultMask);
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(model->log, QStringList({"didEnd 0.0"}));
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
  }
  // With the confirmation closed, a tap selects again.
  gen.tap(centreOf(cell(3)));
  EXPECT_EQ(model->log.last(), "select 0.3");
}

TEST_F(UITableViewEditingTest, TheEditingControlAsksForTheConfirmationAndDeleteCommits) {
  makeTable();
  table->setEditing(true);
  const auto first = cell(1);
  gen.tapView(first->editControl());
  EXPECT_TRUE(first->showingDeleteConfirmation());
  EXPECT_EQ(first->state(),
            UITableViewCellStateShowingEditControlMask | UITableViewCellStateShowingDeleteConfirmationMask);
  EXPECT_TRUE(model->log.isEmpty()) << "not a swipe: no begin or end calls";

  // Another row's control moves the confirmation there.
  gen.tapView(cell(2)->editControl());
  EXPECT_FALSE(first->showingDeleteConfirmation());
  EXPECT_EQ(first->state(), UITableViewCellStateShowingEditControlMask);
  ASSERT_TRUE(cell(2)->showingDeleteConfirmation());

  gen.tapView(cell(2)->deleteConfirmationButton());
  EXPECT_EQ(model->log, QStringList({"commit 1 0.2"}));
  EXPECT_EQ(shownTexts(), QStringList({"a", "b", "d", "e", "f"}));
  EXPECT_TRUE(table->isEditing()) << "the table stays editing";
  for (const auto &shown : table->visibleCells()) {
    EXPECT_EQ(shown->state(), UITableViewCellStateShowingEditControlMask);
    EXPECT_EQ(shown->contentView()->frame().origin.x, 38);
  }
}

TEST_F(UITableViewEditingTest, DraggingTheReorderControlMovesTheRowOnce) {
  struct Case {
    const char *name;
    std::vector<QStringList> texts;
    NSIndexPath from;
    CGFloat by; // points down
    bool keepInSection;
    NSInteger floor;
    QString move; // the one move call, empty for none
    std::vector<QStringList> after;
  } cases[] = {
      {"down three rows",
       {{"a", "b", "c", "d", "e"}},
       NSIndexPath::indexPathForRow(0, 0),
       3 * 44,
       false,
       0,
       "move 0.0 0.3",
       {{"b", "c", "d", "a", "e"}}},
      {"up two rows",
       {{"a", "b", "c", "d", "e"}},
       NSIndexPath::indexPathForRow(3, 0),
       -2 * 44,
       false,
       0,
       "move 0.3 0.1",
       {{"a", "d", "b", "c", "e"}}},
      {"back where it was", {{"a", "b", "c"}}, NSIndexPath::indexPathForRow(1, 0), 10, false, 0, {}, {{"a", "b", "c"}}},
      {"held below the first row",
       {{"a", "b", "c", "d"}},
       NSIndexPath::indexPathForRow(2, 0),
       -2 * 44,
       false,
       1,
       "move 0.2 0.1",
       {{"a", "c", "b", "d"}}},
      {"into the next section",
       {{"a", "b"}, {"c", "d"}},
       NSIndexPath::indexPathForRow(0, 0),
       2 * 44,
       false,
       0,
       "move 0.0 1.0",
       {{"b"}, {"a", "c", "d"}}},
      {"kept in its section",
       {{"a", "b"}, {"c", "d"}},
       NSIndexPath::indexPathForRow(0, 0),
       2 * 44,
       true,
       0,
       "move 0.0 0.1",
       {{"b", "a"}, {"c", "d"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    model = std::make_shared<Model>();
    model->texts = c.texts;
    model->movable = true;
    model->keepInSection = c.keepInSection;
    model->floor = c.floor;
    makeTable();
    table->setEditing(true);
    const auto dragged = table->cellForRowAtIndexPath(c.from);
    const UIViewPtr grip = dragged->reorderControl();
    ASSERT_TRUE(grip);
    const CGPoint start = centreOf(grip);
    gen.drag(start, {start.x, start.y + c.by}, 12, 0.6);
    EXPECT_EQ(table->contentOffset().y, 0) << "the table does not scroll";
    QStringList moves = model->log.filter(QRegularExpression("^move"));
    EXPECT_EQ(moves, c.move.isEmpty() ? QStringList() : QStringList({c.move}));
    // The delegate hears the drag begin and end, each at the row's first place, the move between.
    const QStringList told = model->log.filter(QRegularExpression("^(reorder|move)"));
    QStringList expectedTold{"reorder " + pathText(c.from)};
    if (!c.move.isEmpty()) expectedTold << c.move;
    expectedTold << "reordered " + pathText(c.from);
    EXPECT_EQ(told, expectedTold);
    EXPECT_EQ(model->texts, c.after);
    if (!c.move.isEmpty()) {
      EXPECT_TRUE(model->log.filter(QRegularExpression("^target")).size() >= 1);
    }
    // The table shows the rows in their new order, each cell in its row's place.
    QStringList expected;
    for (const QStringList &s : c.after)
      expected += s;
    EXPECT_EQ(shownTexts(), expected);
    for (const NSIndexPath &p : table->indexPathsForVisibleRows())
      EXPECT_EQ(table->cellForRowAtIndexPath(p)->frame(), table->rectForRowAtIndexPath(p));
    table->removeFromSuperview();
  }
}

TEST_F(UITableViewEditingTest, SelectingSeveralRowsWhileEditingTakesThePlaceOfTheControls) {
  makeTable();
  table->setAllowsMultipleSelectionDuringEditing(true);
  table->setEditing(true);
  EXPECT_EQ(cell(0)->editControl(), nullptr);
  // Each row is in editing mode all the same: a row that draws its own mark makes room by it.
  EXPECT_EQ(cell(0)->state(), UITableViewCellStateShowingEditControlMask);
  gen.tap(centreOf(cell(1)));
  gen.tap(centreOf(cell(3)));
  gen.tap(centreOf(cell(1)));
  EXPECT_EQ(model->log, QStringList({"select 0.1", "select 0.3", "deselect 0.1"}));
  EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector{NSIndexPath::indexPathForRow(3, 0)});
  // Selecting from code follows the same rule: the rows add up.
  table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath::indexPathForRow(0, 0), false,
                                                    UITableViewScrollPositionNone);
  EXPECT_EQ(table->indexPathsForSelectedRows().size(), 2u);

  // Editing without selection during editing: taps select nothing.
  table->setEditing(false);
  table->setAllowsMultipleSelectionDuringEditing(false);
  table->setEditing(true);
  model->log.clear();
  gen.tap(centreOf(cell(2)));
  EXPECT_TRUE(model->log.isEmpty());
}

TEST_F(UITableViewEditingTest, AnInsertRowShowsAGreenPlusThatInsertsAtOnce) {
  model->texts = {{"a", "add"}};
  makeTable();
  table->setEditing(true);
  const auto adding = cell(1);
  ASSERT_TRUE(adding->editControl());
  ASSERT_TRUE(cell(0)->editControl());
  const UIColorPtr green = adding->editControl()->backgroundColor();
  EXPECT_FALSE(green->isEqual(cell(0)->editControl()->backgroundColor())) << "not the delete control's red";
  EXPECT_EQ(adding->editControl()->subviews().size(), 2u) << "a plus: two bars";
  EXPECT_EQ(cell(0)->editControl()->subviews().size(), 1u) << "a minus: one bar";
  EXPECT_EQ(adding->state(), UITableViewCellStateShowingEditControlMask);

  gen.tapView(adding->editControl());
  EXPECT_EQ(model->log, QStringList({"commit 2 0.1"})) << "no confirmation first";
  EXPECT_FALSE(adding->showingDeleteConfirmation());
  EXPECT_EQ(shownTexts(), QStringList({"a", "add", "new"}));
}

TEST_F(UITableViewEditingTest, WhileARowIsDraggedHeadersAndSeparatorsFollowTheRowsPlaces) {
  model->texts = {{"a", "b"}, {"c", "d"}};
  model->titles = {"First", "Second"};
  model->movable = true;
  makeTable(UITableViewStyleGrouped);
  table->setEditing(true);
  const auto header = [&](const QString &title) {
    for (const UIViewPtr &v : table->subviews())
      if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() == title) return v->frame();
    return CGRectZero;
  };
  const CGRect second = header("SECOND");
  ASSERT_NE(second, CGRectZero);
  const auto fullWidth = [&](NSInteger row, NSInteger section) {
    return cell(row, section)->separatorView()->frame().origin.x == 0;
  };
  EXPECT_TRUE(fullWidth(1, 0));
  EXPECT_FALSE(fullWidth(0, 0));

  // "a" held over "c": the first section closes up, its header stays; the second's header moves
  // up by a row; "b" now ends the first section and "d" the second.
  const CGPoint grip = centreOf(cell(0)->reorderControl());
  const CGFloat by = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)).origin.y -
                     table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).origin.y;
  gen.touchDown(grip);
  for (int i = 1; i <= 10; ++i) {
    UIEventGenerator::wait(0.03);
    gen.touchMove({grip.x, grip.y + by * i / 10});
  }
  EXPECT_EQ(header("FIRST").origin.y, table->rectForHeaderInSection(0).origin.y);
  EXPECT_EQ(header("SECOND").origin.y, second.origin.y - 44);
  EXPECT_TRUE(fullWidth(1, 0)) << "b ends the first section";
  EXPECT_FALSE(fullWidth(0, 1)) << "c is no longer first nor last";
  EXPECT_TRUE(fullWidth(1, 1));
  EXPECT_FALSE(fullWidth(0, 0)) << "the dragged row goes first in the second section";
  gen.touchUp({grip.x, grip.y + by});
  EXPECT_EQ(model->texts, std::vector<QStringList>({{"b"}, {"a", "c", "d"}}));
  EXPECT_EQ(header("SECOND"), table->rectForHeaderInSection(1));
  EXPECT_TRUE(fullWidth(0, 0));
  EXPECT_FALSE(fullWidth(0, 1));
}

// A phone's list with one row swiped open, More and Delete showing, and rows with each accessory.
TEST_F(UITableViewEditingTest, ARowMidSwipeMatchesItsGolden) {
  const std::optional<UIDeviceProfile> phone = UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone"));
  ASSERT_TRUE(phone);
  useProfile(*phone);
  model->texts = {{"Algebra", "Biology", "Chemistry", "Drawing", "Economics", "French"}};
  model->moreTitle = QStringLiteral("More");
  const CGFloat width = phone->screenPoints.width;
  auto root = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 6 * 44));
  gen = UIEventGenerator(root);
  table = std::make_shared<UITableView>(root->bounds(), UITableViewStylePlain);
  root->addSubview(table);
  table->setDataSource(model);
  table->setDelegate(model);
  table->layoutIfNeeded();
  const UITableViewCellAccessoryType accessories[] = {UITableViewCellAccessoryNone,
                                                      UITableViewCellAccessoryDisclosureIndicator,
                                                      UITableViewCellAccessoryCheckmark,
                                                      UITableViewCellAccessoryDetailButton,
                                                      UITableViewCellAccessoryDetailDisclosureButton,
                                                      UITableViewCellAccessoryNone};
  for (NSInteger r = 0; r < 6; ++r)
    cell(r)->setAccessoryType(accessories[r]);
  table->layoutIfNeeded();

  // A synthetic swipe left along the first row.
  gen.drag({width - 40, 22}, {width - 200, 22}, 8, 0.2);
  UIEventGenerator::wait(0.5);
  const auto swiped = cell(0);
  ASSERT_TRUE(swiped->moreButton());
  EXPECT_EQ(swiped->moreButton()->frame().origin.x, width - 160);
  EXPECT_EQ(swiped->deleteConfirmationButton()->frame().origin.x, width - 80);
  // Each mark at the trailing margin, the content leaving it room.
  for (NSInteger r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    const UIViewPtr mark = cell(r)->accessoryMark();
    ASSERT_TRUE(mark);
    EXPECT_EQ(CGRectGetMaxX(mark->frame()), width - UITableViewCell::kMargin);
    EXPECT_LE(CGRectGetMaxX(cell(r)->contentView()->frame()), mark->frame().origin.x - 10);
  }
  EXPECT_FALSE(cell(5)->accessoryMark());

  root->layoutIfNeeded();
  const QImage image = CACompositor::renderImage(*root->layer(), root->bounds().size, phone->scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("row-mid-swipe-phone"), QStringLiteral("scroll")));
}

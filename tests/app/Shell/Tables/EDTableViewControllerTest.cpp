#include "LumoraTest.h"

#include "Shell/Tables/EDTableViewCell.h"
#include "Shell/Tables/EDTableViewController.h"

#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class RecordingSelectionDelegate : public EDTableViewControllerDelegate {
public:
  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *, const UITableViewCellPtr &cell,
                                               NSUInteger index) override {
    indices.push_back(index);
    cells.push_back(cell);
  }
  std::vector<NSUInteger> indices;
  std::vector<UITableViewCellPtr> cells;
};

// Counts the table's reloads.
class CountingTableView : public EDTableView {
public:
  using EDTableView::EDTableView;
  void reloadData() override {
    ++reloads;
    EDTableView::reloadData();
  }
  int reloads = 0;
};

class CountingTableController : public EDTableViewController {
public:
  using EDTableViewController::EDTableViewController;
  void loadView() override {
    EDTableViewController::loadView();
    auto table = std::make_shared<CountingTableView>(view()->frame());
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    setView(table);
    table->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this()));
    table->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(shared_from_this()));
  }
  CountingTableView &table() { return *std::static_pointer_cast<CountingTableView>(view()); }
};

// A sized view whose fitted size is its own.
class FixedSizeView : public UIView {
public:
  FixedSizeView(CGSize size) : UIView(CGRectMake(0, 0, size.width, size.height)), m_size(size) {}
  CGSize sizeThatFits(const CGSize &) const override { return m_size; }

private:
  CGSize m_size;
};

EDTableCellDataList rows(int count) {
  EDTableCellDataList list;
  for (int i = 0; i < count; ++i)
    list << EDTableCellData::cellDataWithTitleDetailTextMetadata(QStringLiteral("Row %1").arg(i),
                                                                 QString::number(i * 10), {});
  return list;
}

} // namespace

class EDTableViewControllerTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    controller = QVViewController::make<CountingTableController>();
    controller->view()->setFrame(window->bounds());
  }
  void show() {
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }

  UIWindowPtr window;
  std::shared_ptr<CountingTableController> controller;
};

// Rows come from the snapshots through the cells' setData; the same array again does not reload,
// another array (even with the same rows) does; a new controller has no selection and isn't
// visible until it appears.
TEST_P(EDTableViewControllerTest, CellDataFillsRowsAndReloadsOnlyForAnotherArray) {
  EXPECT_FALSE(controller->isVisible());
  EXPECT_EQ(controller->selectedIndexPath(), NSIndexPath::indexPathForRow(NSNotFound, 0));
  const EDTableCellDataList data = rows(3);
  controller->setCellData(data);
  show();
  EXPECT_TRUE(controller->isVisible());
  const int reloads = controller->table().reloads;
  const auto cell = std::dynamic_pointer_cast<EDTableViewCell>(
      controller->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "EDTableViewCell");
  EXPECT_EQ(cell->textLabel()->text(), "Row 1");
  EXPECT_EQ(cell->detailTextLabel()->text(), "10");

  const EDTableCellDataList same = data;
  controller->setCellData(same);
  EXPECT_EQ(controller->table().reloads, reloads);
  EDTableCellDataList rebuilt = data;
  rebuilt.detach();
  controller->setCellData(rebuilt);
  EXPECT_EQ(controller->table().reloads, reloads + 1);
  controller->setCellData(rows(5));
  EXPECT_EQ(controller->tableView()->numberOfRowsInSection(0), 5);

  controller->viewWillDisappear(false);
  controller->viewDidDisappear(false);
  EXPECT_FALSE(controller->isVisible());
}

// The selected path selects its row at every set and appearance; a path beyond the rows leaves
// the table unselected. A tap selects once, tells the delegate the row, and a delegate replaced
// (or gone) is the one asked next time.
TEST_P(EDTableViewControllerTest, SelectionFollowsThePathAndTouchesReachTheDelegate) {
  controller->setCellData(rows(4));
  controller->setSelectedIndexPath(NSIndexPath::indexPathForRow(2, 0));
  show();
  const auto table = controller->tableView();
  EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(2, 0));

  struct Case {
    NSIndexPath path;
    std::optional<NSIndexPath> selected;
  };
  const Case cases[] = {{NSIndexPath::indexPathForRow(9, 0), NSIndexPath::indexPathForRow(2, 0)},
                        {NSIndexPath::indexPathForRow(0, 3), NSIndexPath::indexPathForRow(2, 0)},
                        {NSIndexPath::indexPathForRow(-1, 0), NSIndexPath::indexPathForRow(2, 0)},
                        {NSIndexPath::indexPathForRow(3, 0), NSIndexPath::indexPathForRow(3, 0)}};
  for (const Case &c : cases) {
    controller->setSelectedIndexPath(c.path);
    EXPECT_EQ(controller->selectedIndexPath(), c.path);
    EXPECT_EQ(table->indexPathForSelectedRow(), c.selected) << c.path.description().toStdString();
  }
  // A reloaded table lost its selection; the next appearance brings it back.
  table->reloadData();
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  controller->viewWillAppear(false);
  EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(3, 0));

  auto first = std::make_shared<RecordingSelectionDelegate>();
  controller->setDelegate(first);
  UIEventGenerator input(window);
  input.tap(table->convertPointToView(CGPointMake(100, 44 * 1 + 22), window));
  EXPECT_EQ(controller->selectedIndexPath(), NSIndexPath::indexPathForRow(1, 0));
  EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(1, 0)});
  ASSERT_EQ(first->indices, std::vector<NSUInteger>{1});
  EXPECT_EQ(first->cells[0], table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  EXPECT_TRUE(first->cells[0]->isSelected());

  auto second = std::make_shared<RecordingSelectionDelegate>();
  controller->setDelegate(second);
  input.tap(table->convertPointToView(CGPointMake(100, 22), window));
  EXPECT_EQ(first->indices.size(), 1u);
  EXPECT_EQ(second->indices, std::vector<NSUInteger>{0});
  second.reset();
  input.tap(table->convertPointToView(CGPointMake(100, 44 * 2 + 22), window));
  EXPECT_EQ(controller->selectedIndexPath(), NSIndexPath::indexPathForRow(2, 0));
}

// The footer sits at the bottom of the table, across its width, in front, from each appearance.
TEST_P(EDTableViewControllerTest, FooterIsPinnedToTheBottom) {
  controller->setCellData(rows(30));
  auto footer = std::make_shared<UIView>(CGRectMake(5, 7, 100, 50));
  controller->view()->addSubview(footer);
  controller->setFooterView(footer);
  show();
  const CGRect table = controller->tableView()->bounds();
  EXPECT_EQ(footer->frame(), CGRectMake(0, table.size.height - 50, table.size.width, 50));
  EXPECT_EQ(controller->view()->subviews().back(), footer);
}

// While the table has no rows the empty view shows, fitted, centred across and 40 points above
// its ratio point, never wider than the table; rows hide it.
TEST_P(EDTableViewControllerTest, EmptyContentViewSitsAboveTheRatioPoint) {
  show();
  const auto table = controller->tableView();
  EXPECT_EQ(table->emptyContentVerticalCenteringRatio(), 0.5);
  EXPECT_EQ(table->separatorStyle(), UITableViewCellSeparatorStyleNone);
  struct Case {
    CGSize size;
    CGFloat ratio;
    CGRect expected;
  };
  const Case cases[] = {
      {{100, 60}, 0.5, CGRectMake(110, 170, 100, 60)}, // (480 - 60) / 2 - 40
      {{101, 61}, 0.5, CGRectMake(110, 170, 101, 61)}, // ceil(109.5), ceil(209.5) - 40
      {{100, 60}, 0.25, CGRectMake(110, 65, 100, 60)},
      {{500, 20}, 0.5, CGRectMake(-90, 190, 320, 20)}, // never wider than the table
  };
  for (const Case &c : cases) {
    auto empty = std::make_shared<FixedSizeView>(c.size);
    table->setEmptyContentView(empty);
    table->setEmptyContentVerticalCenteringRatio(c.ratio);
    table->setNeedsLayout();
    table->layoutIfNeeded();
    EXPECT_FALSE(empty->isHidden());
    EXPECT_EQ(empty->frame(), c.expected) << c.size.width << "x" << c.size.height << " at " << c.ratio;
    EXPECT_EQ(table->contentSize(), table->bounds().size);
  }
  const UIViewPtr empty = table->emptyContentView();
  controller->setCellData(rows(1));
  EXPECT_TRUE(empty->isHidden());
  controller->setCellData(rows(0));
  EXPECT_FALSE(empty->isHidden());
  // Replacing the view takes the old one out.
  table->setEmptyContentView(nullptr);
  EXPECT_FALSE(empty->superview());
}

// The end of a drag goes on to the additional scroll delegate, which may move the target.
TEST_P(EDTableViewControllerTest, EndOfDragReachesTheAdditionalDelegate) {
  struct Recorder : UIScrollViewDelegate {
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(const UIScrollViewPtr &, CGPoint,
                                                                  CGPoint *target) override {
      ++calls;
      target->y = 0;
    }
    int calls = 0;
  };
  controller->setCellData(rows(40));
  show();
  auto recorder = std::make_shared<Recorder>();
  controller->setAdditionalScrollViewDelegate(recorder);
  UIEventGenerator input(window);
  input.drag(CGPointMake(160, 400), CGPointMake(160, 100), 10, 0.2);
  EXPECT_EQ(recorder->calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Devices, EDTableViewControllerTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

#include "LumoraTest.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class Rows : public UITableViewController {
public:
  using UITableViewController::UITableViewController;
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return 20; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &p) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
    cell->textLabel()->setText(QString::number(p.row()));
    return cell;
  }
  void didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &p) override { selected.push_back(p.row()); }
  std::vector<NSInteger> selected;
};

class UITableViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  }
  UIWindowPtr window;
};

TEST_F(UITableViewControllerTest, TheViewIsATableOfTheStyleAskingTheController) {
  for (const UITableViewStyle style : {UITableViewStylePlain, UITableViewStyleGrouped}) {
    auto controller = std::make_shared<Rows>(style);
    const UITableViewPtr table = controller->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(controller->view(), table);
    EXPECT_EQ(table->style(), style);
    EXPECT_EQ(table->dataSource(), controller);
    EXPECT_EQ(table->delegate(), controller);
    EXPECT_EQ(table->UIView::frame(), UIScreen::mainScreen()->bounds());
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    EXPECT_FALSE(table->visibleCells().empty());
  }
  // A table given from outside is adopted the same way.
  auto controller = std::make_shared<Rows>();
  auto own = std::make_shared<UITableView>(CGRectMake(0, 0, 200, 300), UITableViewStyleGrouped);
  controller->setTableView(own);
  EXPECT_EQ(controller->tableView(), own);
  EXPECT_EQ(own->dataSource(), controller);
}

// Whether the selection survives the controller coming back (a pop back to it).
class UITableViewControllerClearsTest : public UITableViewControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UITableViewControllerClearsTest, ClearsTheSelectionWhenItAppearsAgain) {
  const bool clears = GetParam();
  auto list = std::make_shared<Rows>();
  list->setClearsSelectionOnViewWillAppear(clears);
  auto navigation = std::make_shared<UINavigationController>(list);
  window->addSubview(navigation->view());
  window->layoutIfNeeded();
  const NSIndexPath row = NSIndexPath::indexPathForRow(3, 0);
  list->tableView()->selectRowAtIndexPathAnimatedScrollPosition(row, false, UITableViewScrollPositionNone);
  navigation->pushViewControllerAnimated(std::make_shared<UIViewController>(), false);
  EXPECT_EQ(list->tableView()->indexPathForSelectedRow(), row);
  navigation->popViewControllerAnimated(false);
  EXPECT_EQ(list->tableView()->indexPathForSelectedRow().has_value(), !clears);
  navigation->view()->removeFromSuperview();
}

INSTANTIATE_TEST_SUITE_P(Both, UITableViewControllerClearsTest, ::testing::Bool());

TEST_F(UITableViewControllerTest, EditingReachesTheTableBeforeAndAfterItLoads) {
  auto controller = std::make_shared<Rows>();
  controller->setEditingAnimated(true, false);
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_TRUE(controller->tableView()->isEditing());
  controller->setEditingAnimated(false, true);
  EXPECT_FALSE(controller->isEditing());
  EXPECT_FALSE(controller->tableView()->isEditing());
}

TEST_F(UITableViewControllerTest, TheRefreshControlSitsInTheTableUntilReplaced) {
  auto controller = std::make_shared<Rows>();
  auto first = std::make_shared<UIRefreshControl>();
  // Given before the view loads: it joins the table when the table is made.
  controller->setRefreshControl(first);
  EXPECT_FALSE(first->superview());
  const UITableViewPtr table = controller->tableView();
  EXPECT_EQ(first->superview(), table);
  table->layoutIfNeeded();
  EXPECT_LT(first->frame().origin.y, 0);
  auto second = std::make_shared<UIRefreshControl>();
  controller->setRefreshControl(second);
  EXPECT_FALSE(first->superview());
  EXPECT_EQ(second->superview(), table);
  controller->setRefreshControl(nullptr);
  EXPECT_FALSE(second->superview());
  EXPECT_FALSE(controller->refreshControl());
}

} // namespace

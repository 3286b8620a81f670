#include "../../platform/QuartzCore/GoldenImage.h"
#include "LibraryScreenRecorder.h"
#include "MemoryBooksSource.h"
#include "TouchWindowTest.h"

#include "Bookshelf/QVLibraryBooksListViewController.h"
#include "Device/QVDevice.h"

#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISegmentedControl.h"

#include <map>

using namespace lumora::test;

namespace {

// The application's list in small: one titled row per item, rows that move, an optional
// sectioned mode.
class TitledList : public QVLibraryBooksListViewController {
public:
  using QVLibraryBooksListViewController::QVLibraryBooksListViewController;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("course"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("course"));
    const auto object = dataSource()->objectAtIndexPath(path);
    cell->textLabel()->setText(QStringLiteral("Course %1").arg(titles.count(object.get()) ? titles[object.get()] : -1));
    return cell;
  }
  bool canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override { return true; }
  bool isSectioned() override { return sectioned; }

  std::map<const NSManagedObject *, int> titles;
  bool sectioned = false;
};

} // namespace

class QVLibraryBooksListViewControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    device("phone");
    m_raised = UITableView::raisesOnInconsistentUpdate();
    UITableView::setRaisesOnInconsistentUpdate(true);
  }
  void TearDown() override {
    UITableView::setRaisesOnInconsistentUpdate(m_raised);
    TouchWindowTest::TearDown();
  }
  void device(const QString &name) {
    useDevice(name);
    QV::testing::resetDeviceAnswers();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  }
  std::shared_ptr<TitledList> makeList(int items) {
    source = std::make_shared<MemoryBooksSource>(items);
    auto made = QVViewController::make<TitledList>();
    for (int i = 0; i < items; ++i)
      made->titles[source->items[std::size_t(i)].get()] = i + 1;
    made->setDelegate(screen);
    made->setDataSource(source);
    // The library screen makes the showing mode the source's delegate.
    source->setDelegate(made);
    return made;
  }
  void show(const UIViewControllerPtr &controller) {
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  void hide() {
    window->setRootViewController(std::make_shared<UIViewController>());
    window->layoutIfNeeded();
  }
  std::vector<QString> rowTitles(const UITableViewPtr &table) {
    table->layoutIfNeeded();
    std::vector<QString> titles;
    for (const auto &cell : table->visibleCells())
      titles.push_back(cell->textLabel()->text());
    return titles;
  }

  std::shared_ptr<LibraryScreenRecorder> screen = std::make_shared<LibraryScreenRecorder>();
  std::shared_ptr<MemoryBooksSource> source;
  bool m_raised = false;
};

TEST_F(QVLibraryBooksListViewControllerTest, TheSortingToolbarIsPinnedUnderTheTable) {
  auto list = makeList(3);
  show(list);
  const CGRect bounds = list->view()->bounds();
  const CGFloat height = list->sortingToolbar()->frame().size.height;
  EXPECT_GT(height, 0);
  EXPECT_TRUE(list->sortingToolbar()->bottom());
  EXPECT_EQ(list->sortingToolbar()->frame(), CGRectMake(0, bounds.size.height - height, bounds.size.width, height));
  EXPECT_EQ(list->tableView()->UIView::frame(), CGRectMake(0, 0, bounds.size.width, bounds.size.height - height));
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
  EXPECT_FALSE(list->wantsCollectionAnimation());
}

TEST_F(QVLibraryBooksListViewControllerTest, SourceChangesBecomeRowUpdatesAndAnUpdateLeavesItsRowAlone) {
  auto list = makeList(4);
  show(list);
  const auto table = list->tableView();
  const auto added = std::make_shared<NSManagedObject>();
  list->titles[added.get()] = 9;
  source->insert(1, added);
  EXPECT_EQ(rowTitles(table), (std::vector<QString>{"Course 1", "Course 9", "Course 2", "Course 3", "Course 4"}));
  source->remove(0);
  source->move(0, 3);
  advance(0.5);
  EXPECT_EQ(rowTitles(table), (std::vector<QString>{"Course 2", "Course 3", "Course 4", "Course 9"}));

  const auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
  list->titles[source->items[1].get()] = 7; // the subclass would refresh the cell itself
  source->update(1);
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)), cell);
  EXPECT_EQ(cell->textLabel()->text(), "Course 3");
}

TEST_F(QVLibraryBooksListViewControllerTest, AHandMoveGivesOneDelegateCallAndOneReload) {
  auto list = makeList(5);
  show(list);
  const auto table = list->tableView();
  std::vector<bool> userDriven;
  screen->onMove = [&](const NSIndexPath &from, const NSIndexPath &to) {
    userDriven.push_back(list->changeIsUserDriven());
    source->move(int(from.row()), int(to.row())); // the store follows, and reports it
  };
  const int reloads = source->reloads;
  list->moveRowAtIndexPathToIndexPath(table, NSIndexPath::indexPathForRow(0, 0), NSIndexPath::indexPathForRow(3, 0));
  EXPECT_EQ(screen->moves.size(), 1u);
  EXPECT_EQ(userDriven, std::vector<bool>{true});
  EXPECT_FALSE(list->changeIsUserDriven());
  EXPECT_EQ(source->reloads, reloads + 1);
  // Reloaded whole: the rows stand in their new order at once, none animating.
  EXPECT_EQ(rowTitles(table), (std::vector<QString>{"Course 2", "Course 3", "Course 4", "Course 1", "Course 5"}));
  for (const auto &cell : table->visibleCells())
    EXPECT_TRUE(cell->layer()->animationKeys().isEmpty());
}

TEST_F(QVLibraryBooksListViewControllerTest, ASectionedListReloadsItsTableAtTheEndOfABatch) {
  auto list = makeList(3);
  list->sectioned = true;
  show(list);
  const auto table = list->tableView();
  const auto added = std::make_shared<NSManagedObject>();
  list->titles[added.get()] = 8;
  source->insert(0, added);
  source->changeSection(0, QVLibraryBooksChangeInsert); // no section update reaches the table
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_EQ(rowTitles(table), (std::vector<QString>{"Course 8", "Course 1", "Course 2", "Course 3"}));
  source->remove(3);
  EXPECT_EQ(rowTitles(table), (std::vector<QString>{"Course 8", "Course 1", "Course 2"}));
}

TEST_F(QVLibraryBooksListViewControllerTest, TheKeyboardSetsTheBottomInsetToWhatItCovers) {
  auto list = makeList(30);
  show(list);
  const auto table = list->tableView();
  const CGRect screenBounds = UIScreen::mainScreen()->bounds();
  const CGFloat tableBottom = CGRectGetMaxY(table->UIView::frame());
  const auto post = [](const QString &name, CGRect end) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, nullptr, {{UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(end)}});
  };
  struct Case {
    const char *name;
    CGRect keyboard;
    CGFloat bottom;
  } cases[] = {
      {"over the table's lower part", CGRectMake(0, screenBounds.size.height - 216, screenBounds.size.width, 216),
       tableBottom - (screenBounds.size.height - 216)},
      {"below the table, over the sorting bar only", CGRectMake(0, tableBottom, screenBounds.size.width, 20), 0},
      {"off the screen", CGRectMake(0, screenBounds.size.height, screenBounds.size.width, 216), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    post(UIKeyboardWillShowNotification, c.keyboard);
    EXPECT_EQ(table->contentInset(), UIEdgeInsetsMake(0, 0, c.bottom, 0));
    EXPECT_EQ(table->scrollIndicatorInsets(), UIEdgeInsetsMake(0, 0, c.bottom, 0));
    post(UIKeyboardWillHideNotification, c.keyboard);
    EXPECT_EQ(table->contentInset(), UIEdgeInsetsZero);
  }

  // With the flag off, and once off screen, the keyboard changes nothing.
  list->setAutomaticallyAdjustsTableViewForKeyboard(false);
  post(UIKeyboardWillShowNotification, cases[0].keyboard);
  EXPECT_EQ(table->contentInset(), UIEdgeInsetsZero);
  list->setAutomaticallyAdjustsTableViewForKeyboard(true);
  hide();
  post(UIKeyboardWillShowNotification, cases[0].keyboard);
  EXPECT_EQ(table->contentInset(), UIEdgeInsetsZero);
}

TEST_F(QVLibraryBooksListViewControllerTest, TheFirstShowingHidesTheToolbarOnlyOverLongContent) {
  for (const int rows : {3, 40}) {
    SCOPED_TRACE(rows);
    auto list = makeList(rows);
    list->setEmbeddedToolbarItems({UIBarButtonItem::flexibleSpaceItem()});
    const auto table = list->tableView();
    EXPECT_EQ(table->tableHeaderView(), list->existingEmbeddedToolbar());
    EXPECT_EQ(list->existingEmbeddedToolbar()->frame().size.height, 62);
    show(list);
    const bool long_ = rows == 40;
    // Short content stays at its top, under the inset the status bar gives it.
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, long_ ? 62 : -table->contentInset().top));
    EXPECT_EQ(list->repeatAppearance(), long_);
    hide();
  }
}

TEST_F(QVLibraryBooksListViewControllerTest, SavedOffsetsAreClampedOnShowingAndOnRotation) {
  auto list = makeList(40);
  show(list);
  const auto table = list->tableView();
  table->setContentOffset(CGPointMake(0, 1000));
  hide();
  EXPECT_EQ(list->oldContentOffset(), CGPointMake(0, 1000));
  source->items.resize(20); // 20 rows of 44: 880 high
  list->repopulateDisplay();
  show(list);
  const CGFloat end = table->contentSize().height - table->bounds().size.height;
  ASSERT_GT(end, 0);
  EXPECT_EQ(table->contentOffset().y, end);

  // Rotation keeps the offset, lowered to the end of the content in the new size.
  table->setContentOffset(CGPointMake(0, end));
  list->willRotateToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeRight, 0.3);
  source->items.resize(2);
  list->repopulateDisplay();
  list->willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientationLandscapeRight, 0.3);
  EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(QVLibraryBooksListViewControllerTest, SelectionAndEditingStyle) {
  auto list = makeList(3);
  show(list);
  const auto table = list->tableView();
  list->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 0));
  list->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(5, 0));
  EXPECT_EQ(screen->selected, (std::vector<NSManagedObjectPtr>{source->items[2], nullptr}));
  EXPECT_EQ(list->editingStyleForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0)),
            UITableViewCellEditingStyleDelete);
  list->setMultiselectEnabled(true);
  EXPECT_EQ(list->editingStyleForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0)),
            UITableViewCellEditingStyleNone);
  list->setEditing(true);
  EXPECT_TRUE(table->isEditing());
  hide();
  EXPECT_FALSE(list->isEditing());
  EXPECT_FALSE(table->isEditing());
}

TEST_F(QVLibraryBooksListViewControllerTest, ListWithItsSortToolbarGolden) {
  for (const char *name : {"phone", "tablet"}) {
    SCOPED_TRACE(name);
    device(name);
    auto list = makeList(8);
    auto sort = UISegmentedControl::segmentedControlWithItems({QStringLiteral("Title"), QStringLiteral("Recent")});
    sort->setSelectedSegmentIndex(0);
    show(list);
    list->sortingToolbar()->setItems({UIBarButtonItem::flexibleSpaceItem(), std::make_shared<UIBarButtonItem>(sort),
                                      UIBarButtonItem::flexibleSpaceItem()});
    list->sortingToolbar()->layoutIfNeeded();
    window->layoutIfNeeded();
    const QImage picture = CACompositor::renderImage(*list->view()->layer(), list->view()->bounds().size, 1);
    EXPECT_TRUE(matchesGolden(picture, QStringLiteral("library-list-") + name));
    hide();
  }
}

TEST_F(QVLibraryBooksListViewControllerTest, ARowIsFullyVisibleOnlyStrictlyInsideTheTable) {
  auto list = makeList(40);
  show(list);
  const auto table = list->tableView();
  table->setContentOffset(CGPointMake(0, 0));
  table->layoutIfNeeded();
  EXPECT_FALSE(list->isBookFullyVisible(source->items[0])); // flush with the top edge
  EXPECT_TRUE(list->isBookFullyVisible(source->items[2]));
  EXPECT_FALSE(list->isBookFullyVisible(source->items[30]));
  EXPECT_FALSE(list->isBookFullyVisible(std::make_shared<NSManagedObject>()));
  list->scrollToMakeObjectVisible(source->items[30]);
  table->layoutIfNeeded();
  const auto visible = table->indexPathsForVisibleRows();
  EXPECT_NE(std::find(visible.begin(), visible.end(), NSIndexPath::indexPathForRow(30, 0)), visible.end());
  list->scrollToMakeObjectVisible(std::make_shared<NSManagedObject>()); // no row: nothing
}

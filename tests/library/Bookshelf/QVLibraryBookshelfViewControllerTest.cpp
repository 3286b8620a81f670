#include "../../platform/QuartzCore/GoldenImage.h"
#include "FlatShelf.h"
#include "LibraryScreenRecorder.h"
#include "MemoryBooksSource.h"
#include "TouchWindowTest.h"

#include "Bookshelf/QVLibraryBookshelfViewController.h"
#include "Device/QVDevice.h"
#include "Views/QVBookshelfBackgroundView.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwipeGestureRecognizer.h"

#include <map>

using namespace lumora::test;

namespace {

// The application's shelf in small: covers of a fixed size in a few colours, swipes reported to
// the library screen, and the cells configured counted.
class CoverShelf : public QVLibraryBookshelfViewController {
public:
  using QVLibraryBookshelfViewController::QVLibraryBookshelfViewController;
  // The tablet's rows are a cover and 42 points apart: as tall as its shelves.
  CGSize coverArtDesiredSize() const override {
    return QVDeviceIsPadIdiom() ? CGSizeMake(80, 150) : CGSizeMake(80, 100);
  }
  void configureCell(const QVGridViewCellPtr &cell, int index) override {
    ++configured[index];
    cell->imageView()->setImage(colouredCover(index));
  }
  void leftSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &) override {
    if (const auto d = delegate()) d->wasSwiped(selfPtr(), UISwipeGestureRecognizerDirectionLeft);
  }
  void rightSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &) override {
    if (const auto d = delegate()) d->wasSwiped(selfPtr(), UISwipeGestureRecognizerDirectionRight);
  }

  std::map<int, int> configured;
};

} // namespace

class QVLibraryBookshelfViewControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    device("phone");
  }
  void device(const QString &name, UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait) {
    useDevice(name);
    auto profile = UIDeviceProfile::current();
    profile.statusBarOrientation = orientation;
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  }
  std::shared_ptr<CoverShelf> makeShelf(int items) {
    source = std::make_shared<MemoryBooksSource>(items);
    auto made = QVViewController::make<CoverShelf>();
    made->setDelegate(screen);
    made->setDataSource(source);
    made->setBookshelfImageConfiguration(flatShelfConfiguration());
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

  std::shared_ptr<LibraryScreenRecorder> screen = std::make_shared<LibraryScreenRecorder>();
  std::shared_ptr<MemoryBooksSource> source;
};

TEST_F(QVLibraryBookshelfViewControllerTest, GridGeometryFollowsTheIdiomAndTheShelfHeight) {
  struct Case {
    const char *device;
    std::optional<CGFloat> shelfHeight;
    CGFloat expectedShelfHeight;
    UIEdgeInsets inset;
    CGSize spacing;
  } cases[] = {
      {"phone", std::nullopt, 139, UIEdgeInsetsMake(62 + 12, 26, 15, 25), CGSizeMake(23, 139 - 100)},
      {"phone", 160, 160, UIEdgeInsetsMake(62 + 12, 26, 15, 25), CGSizeMake(23, 160 - 100)},
      {"tablet", std::nullopt, 192, UIEdgeInsetsMake(62 + 20, 42, 18, 42), CGSizeMake(46, 42)},
      {"tablet", 250, 250, UIEdgeInsetsMake(62 + 20, 42, 18, 42), CGSizeMake(46, 42)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.shelfHeight ? " given" : " default"));
    device(c.device);
    source = std::make_shared<MemoryBooksSource>(4);
    auto shelf =
        c.shelfHeight ? QVViewController::make<CoverShelf>(*c.shelfHeight) : QVViewController::make<CoverShelf>();
    shelf->setDataSource(source);
    EXPECT_EQ(shelf->shelfHeight(), c.expectedShelfHeight);
    const auto grid = std::static_pointer_cast<QVGridView>(shelf->view()->subviews().back());
    ASSERT_EQ(grid, shelf->gridView());
    EXPECT_EQ(grid->cellSize(), shelf->coverArtDesiredSize());
    EXPECT_EQ(grid->gridInset(), c.inset);
    EXPECT_EQ(grid->minimumGridSpacing(), c.spacing);
    EXPECT_TRUE(grid->tapToSelectMode());
    EXPECT_TRUE(grid->tapAndHoldToReorder());
    EXPECT_EQ(grid->grabTimerDelayEditing(), 0.5);
    EXPECT_EQ(grid->grabTimerDelayNotEditing(), 0.5);
    EXPECT_EQ(grid->gridViewHeader(), shelf->existingEmbeddedToolbar());
  }
}

TEST_F(QVLibraryBookshelfViewControllerTest, LeftAndRightSwipesReachTheHooks) {
  auto shelf = makeShelf(6);
  show(shelf);
  // A grid that scrolls takes a stroke for its own pan; one that does not lets the swipe through.
  shelf->gridView()->setScrollEnabled(false);
  UIEventGenerator input(window);
  input.swipe(CGPointMake(300, 300), CGPointMake(100, 300));
  advance(0.5);
  input.swipe(CGPointMake(60, 300), CGPointMake(260, 300));
  advance(0.5);
  EXPECT_EQ(screen->swipes,
            (std::vector<unsigned int>{UISwipeGestureRecognizerDirectionLeft, UISwipeGestureRecognizerDirectionRight}));
}

TEST_F(QVLibraryBookshelfViewControllerTest, TapsSelectAndMovesAreReportedInSectionZero) {
  auto shelf = makeShelf(6);
  show(shelf);
  const auto grid = shelf->gridView();
  grid->setContentOffset(CGPointMake(0, 0));
  grid->layoutIfNeeded();
  UIEventGenerator input(window);
  const CGRect second = grid->convertRectToView(grid->rectForCellAtIndex(1), nullptr);
  input.tap(CGPointMake(CGRectGetMidX(second), CGRectGetMidY(second)));
  advance(0.5);
  ASSERT_EQ(screen->selected.size(), 1u);
  EXPECT_EQ(screen->selected[0], source->items[1]);

  // Past the end nothing is selectable, and a stale index reports a nil object.
  EXPECT_EQ(shelf->willSelectItemAtIndex(grid, 6), int(NSNotFound));
  EXPECT_EQ(shelf->willSelectItemAtIndex(grid, 5), 5);
  shelf->didSelectItemAtIndex(grid, 9);
  EXPECT_EQ(screen->selected.back(), nullptr);

  shelf->moveCellAtIndex(grid, 4, 1);
  ASSERT_EQ(screen->moves.size(), 1u);
  EXPECT_EQ(screen->moves[0].first, NSIndexPath::indexPathForRow(4, 0));
  EXPECT_EQ(screen->moves[0].second, NSIndexPath::indexPathForRow(1, 0));
}

TEST_F(QVLibraryBookshelfViewControllerTest, SearchTextMakesEveryCellUnmovable) {
  auto shelf = makeShelf(5);
  show(shelf);
  const auto grid = shelf->gridView();
  EXPECT_EQ(shelf->canMoveCellAtIndex(grid, 2), true);
  const int reloads = source->reloads;
  shelf->searchField()->setText(QStringLiteral("phy"));
  shelf->searchField()->sendActionsForControlEvents(UIControlEventEditingChanged); // as typing does
  EXPECT_EQ(source->reloads, reloads + 1);
  for (const int index : {0, 2, 4})
    EXPECT_EQ(shelf->canMoveCellAtIndex(grid, index), false);
  shelf->setSearchText(QString());
  EXPECT_EQ(shelf->canMoveCellAtIndex(grid, 2), true);
  EXPECT_EQ(shelf->canDeleteCellAtIndex(grid, 2), true);
}

TEST_F(QVLibraryBookshelfViewControllerTest, SourceChangesPlayOnTheGrid) {
  auto shelf = makeShelf(5);
  show(shelf);
  const auto grid = shelf->gridView();
  grid->setContentOffset(CGPointMake(0, 0));
  grid->layoutIfNeeded();
  ASSERT_EQ(source->delegate(), shelf);

  // An update reloads the cell, but not while editing; a move changes nothing.
  const auto before = shelf->configured[1];
  source->update(1);
  grid->layoutIfNeeded();
  EXPECT_EQ(shelf->configured[1], before + 1);
  shelf->setEditing(true);
  grid->layoutIfNeeded();
  const auto editing = shelf->configured[1];
  const auto cell = grid->visibleCellForIndex(1);
  source->update(1);
  grid->layoutIfNeeded();
  EXPECT_EQ(shelf->configured[1], editing);
  EXPECT_EQ(grid->visibleCellForIndex(1), cell);
  shelf->setEditing(false);
  EXPECT_FALSE(grid->isEditing());
  grid->layoutIfNeeded();
  const auto configuredBeforeMove = shelf->configured;
  source->move(0, 3);
  grid->layoutIfNeeded();
  EXPECT_EQ(shelf->configured, configuredBeforeMove);
  EXPECT_EQ(grid->numberOfItems(), 5);

  // Inserts and deletes keep the grid's count with the source's; a change naming no row is dropped.
  source->insert(2);
  EXPECT_EQ(grid->numberOfItems(), 6);
  source->remove(0);
  advance(0.5); // the deletion shrinks away
  grid->layoutIfNeeded();
  EXPECT_EQ(grid->numberOfItems(), 5);
  for (const int kind : {QVLibraryBooksChangeInsert, QVLibraryBooksChangeDelete, QVLibraryBooksChangeUpdate}) {
    source->changeWithoutRow(kind);
    advance(0.5);
    EXPECT_EQ(grid->numberOfItems(), int(source->items.size()));
  }
}

TEST_F(QVLibraryBookshelfViewControllerTest, AnInsertOffWindowIsAppliedAtOnce) {
  auto shelf = makeShelf(3);
  shelf->view()->setFrame(window->bounds());
  shelf->viewWillAppear(false); // loaded and populated but in no window
  const auto grid = shelf->gridView();
  grid->layoutIfNeeded();
  ASSERT_EQ(grid->window(), nullptr);
  const auto added = source->insert(0);
  grid->layoutIfNeeded();
  EXPECT_EQ(grid->numberOfItems(), 4);
  EXPECT_EQ(grid->visibleCells().size(), 4u);
  EXPECT_EQ(shelf->assetAtIndex(0), added);
  EXPECT_EQ(shelf->assetAtIndex(4), nullptr);
}

TEST_F(QVLibraryBookshelfViewControllerTest, FirstShowingScrollsPastTheToolbarAndLaterOnesRestoreTheClampedOffset) {
  auto shelf = makeShelf(30);
  show(shelf);
  const auto grid = shelf->gridView();
  EXPECT_EQ(grid->contentOffset(), CGPointMake(0, 62));
  EXPECT_TRUE(shelf->repeatAppearance());

  struct Case {
    const char *name;
    CGFloat scrolledTo;
    int itemsWhileAway;
    CGFloat restored;
  } cases[] = {
      {"kept as it was", 300, 30, 300},
      {"the content shrank below the offset", 900, 20, -1}, // -1: the content's end
      {"the content shrank to one row", 900, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    source->items.resize(30);
    for (auto &item : source->items)
      if (!item) item = std::make_shared<NSManagedObject>();
    shelf->repopulateDisplay();
    grid->updateContentSize();
    grid->setContentOffset(CGPointMake(0, c.scrolledTo));
    hide();
    EXPECT_EQ(shelf->oldContentOffset(), CGPointMake(0, c.scrolledTo));
    source->items.resize(std::size_t(c.itemsWhileAway));
    show(shelf);
    const CGFloat end = grid->contentSize().height - grid->bounds().size.height;
    EXPECT_EQ(grid->contentOffset().y, c.restored < 0 ? end : c.restored);
    if (c.restored < 0) {
      EXPECT_GT(end, 0);
    }
  }
}

TEST_F(QVLibraryBookshelfViewControllerTest, TheShelvesFollowTheGridAndTheirArtChoice) {
  auto shelf = makeShelf(30);
  shelf->setPortraitSize(CGSizeMake(375, 667));
  shelf->setAlternateLandscapeSize(CGSizeMake(400, 375));
  show(shelf);
  const auto background = shelf->background();
  ASSERT_TRUE(background);
  EXPECT_EQ(background->shelfHeight(), 139);
  EXPECT_EQ(background->imageConfiguration(), shelf->bookshelfImageConfiguration());
  EXPECT_EQ(shelf->view()->subviews().front(), background);

  const auto grid = shelf->gridView();
  grid->setContentInset(UIEdgeInsetsMake(10, 4, 0, 0));
  grid->setContentOffset(CGPointMake(0, 200));
  EXPECT_EQ(background->offset(), CGPointMake(0 + 4, 200 + 10 - 62));

  EXPECT_FALSE(background->useAlternateSize());
  shelf->useAlternateLandscapeSize(true);
  EXPECT_TRUE(background->useAlternateSize());
}

TEST_F(QVLibraryBookshelfViewControllerTest, FlatShelfWithCoversGolden) {
  struct Case {
    const char *name;
    const char *device;
    UIInterfaceOrientation orientation;
  } cases[] = {
      {"phone-portrait", "phone", UIInterfaceOrientationPortrait},
      {"phone-landscape", "phone", UIInterfaceOrientationLandscapeRight},
      {"tablet-portrait", "tablet", UIInterfaceOrientationPortrait},
      {"tablet-landscape", "tablet", UIInterfaceOrientationLandscapeRight},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    device(c.device, c.orientation);
    auto shelf = makeShelf(14);
    auto label =
        std::make_shared<UIBarButtonItem>(QStringLiteral("Edit"), UIBarButtonItemStylePlain, nullptr, QString());
    shelf->setEmbeddedToolbarItems({UIBarButtonItem::flexibleSpaceItem(), label});
    show(shelf);
    shelf->gridView()->setContentOffset(CGPointMake(0, 0));
    window->layoutIfNeeded();
    const QImage picture = CACompositor::renderImage(*shelf->view()->layer(), shelf->view()->bounds().size, 1);
    EXPECT_TRUE(matchesGolden(picture, QStringLiteral("bookshelf-flat-") + c.name));
    hide();
  }
}

TEST_F(QVLibraryBookshelfViewControllerTest, ACoverIsFullyVisibleOnlyInsideTheVisibleRows) {
  auto shelf = makeShelf(30);
  show(shelf);
  const auto grid = shelf->gridView();
  grid->setContentOffset(CGPointMake(0, 0));
  grid->layoutIfNeeded();
  EXPECT_TRUE(shelf->isBookFullyVisible(source->items[0]));
  EXPECT_FALSE(shelf->isBookFullyVisible(source->items[27]));
  EXPECT_FALSE(shelf->isBookFullyVisible(std::make_shared<NSManagedObject>()));
  shelf->scrollToMakeObjectVisible(source->items[27]);
  grid->layoutIfNeeded();
  EXPECT_GT(grid->contentOffset().y, 0);
  EXPECT_FALSE(shelf->isBookFullyVisible(source->items[0]));
}

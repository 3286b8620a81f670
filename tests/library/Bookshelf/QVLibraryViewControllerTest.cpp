#include "../../platform/QuartzCore/GoldenImage.h"
#include "FlatShelf.h"
#include "MemoryBooksSource.h"
#include "TouchWindowTest.h"

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "Bookshelf/QVLibraryBooksListViewController.h"
#include "Bookshelf/QVLibraryBookshelfViewController.h"
#include "Bookshelf/QVLibraryViewController.h"
#include "Bookshelf/QVTopShelf.h"
#include "Device/QVDevice.h"
#include "Themes/QVThemeWood.h"
#include "Views/QVSearchBar.h"
#include "Views/QVToolbar.h"
#include "Views/QVToolbarItemBackground.h"

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewCell.h"

#include <atomic>
#include <thread>

using namespace lumora::test;

namespace {

// An item controller that records what the frame tells it.
template <class Base> class Recorded : public Base {
public:
  using Base::Base;
  void setEditingAnimated(bool editing, bool animated) override {
    editingCalls.emplace_back(editing, animated);
    Base::setEditingAnimated(editing, animated);
  }
  void viewWillAppear(bool animated) override {
    appearance << QStringLiteral("will-appear");
    Base::viewWillAppear(animated);
  }
  void viewDidAppear(bool animated) override {
    appearance << QStringLiteral("did-appear");
    Base::viewDidAppear(animated);
  }
  void viewWillDisappear(bool animated) override {
    appearance << QStringLiteral("will-disappear");
    Base::viewWillDisappear(animated);
  }
  void viewDidDisappear(bool animated) override {
    appearance << QStringLiteral("did-disappear");
    Base::viewDidDisappear(animated);
  }

  std::vector<std::pair<bool, bool>> editingCalls;
  QStringList appearance;
};

// Covers of a few colours on a flat shelf.
class FrameShelf : public Recorded<QVLibraryBookshelfViewController> {
public:
  using Recorded::Recorded;
  CGSize coverArtDesiredSize() const override {
    return QVDeviceIsPadIdiom() ? CGSizeMake(80, 150) : CGSizeMake(80, 100);
  }
  void configureCell(const QVGridViewCellPtr &cell, int index) override {
    cell->imageView()->setImage(colouredCover(index));
  }
};

class FrameList : public Recorded<QVLibraryBooksListViewController> {
public:
  using Recorded::Recorded;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("item"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("item"));
    cell->textLabel()->setText(QStringLiteral("Course %1").arg(path.row() + 1));
    return cell;
  }
};

// The application's library screen in small: recording item controllers, the frame's hooks
// counted.
class TestFrame : public QVLibraryViewController {
public:
  using QVLibraryViewController::QVLibraryViewController;
  QVLibraryBooksViewControllerPtr shelfViewController() override {
    if (!shelf) {
      shelf = QVViewController::make<FrameShelf>();
      adoptItemController(*shelf);
      shelf->setBookshelfImageConfiguration(flatShelfConfiguration());
    }
    return shelf;
  }
  QVLibraryBooksViewControllerPtr listViewController() override {
    if (!list) {
      list = QVViewController::make<FrameList>();
      adoptItemController(*list);
    }
    return list;
  }
  void _updateToolbarItems(bool animated) override {
    ++rebuilds;
    QVLibraryViewController::_updateToolbarItems(animated);
  }
  void deleteObjectsWarning(const BookSet &objects) override { warnings.push_back(objects); }
  void _setDoneLaunching() override { ++doneLaunching; }

  std::shared_ptr<FrameShelf> shelf;
  std::shared_ptr<FrameList> list;
  int rebuilds = 0;
  int doneLaunching = 0;
  std::vector<BookSet> warnings;
};

QString titleOf(const QVLibraryViewController &frame) {
  const auto label = std::dynamic_pointer_cast<UILabel>(frame.topBar()->titleView());
  return label ? label->text() : QStringLiteral("(no title)");
}

} // namespace

class QVLibraryViewControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    device("phone");
  }
  void TearDown() override {
    window.reset();
    // The classic shelf writes its art on the shelf's own queue: none may outlive the data folder.
    QVTopShelf::writeQueue()->waitUntilAllOperationsAreFinished();
    NSUserDefaults::resetStandardUserDefaults();
    TouchWindowTest::TearDown();
  }
  void device(const QString &name) {
    useDevice(name);
    QV::testing::resetDeviceAnswers();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  }
  std::shared_ptr<TestFrame> makeFrame(int items) {
    source = std::make_shared<MemoryBooksSource>(items);
    auto frame = QVViewController::make<TestFrame>();
    frame->setDataSource(source);
    return frame;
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

  std::shared_ptr<MemoryBooksSource> source;
};

TEST_F(QVLibraryViewControllerTest, TheShelfShowsFirstAndAChosenListOutlivesTheInstanceAndTheLaunch) {
  for (const char *name : {"phone", "tablet"}) {
    SCOPED_TRACE(name);
    device(name);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(QVLibraryViewControllerObjectViewTypeKey);
    auto frame = makeFrame(3);
    show(frame);
    EXPECT_EQ(frame->viewType(), 0);
    ASSERT_TRUE(frame->shelf);
    EXPECT_EQ(frame->topViewController(), frame->shelf);
    EXPECT_EQ(source->delegate(), frame->shelf);
    EXPECT_EQ(frame->shelf->view()->superview(), frame->contentView());
    EXPECT_EQ(frame->shelf->appearance, (QStringList{"will-appear", "did-appear"}));
    advance(0);
    EXPECT_EQ(frame->doneLaunching, 1);

    frame->toggleViewType();
    ASSERT_TRUE(frame->list);
    EXPECT_EQ(frame->topViewController(), frame->list);
    EXPECT_EQ(source->delegate(), frame->list);
    EXPECT_EQ(frame->shelf->view()->superview(), nullptr);
    EXPECT_EQ(frame->list->view()->superview(), frame->contentView());
    EXPECT_EQ(frame->list->view()->frame(), frame->contentView()->bounds());
    // The swap while on screen: the outgoing controller goes, the incoming one comes, not animated.
    EXPECT_EQ(frame->shelf->appearance, (QStringList{"will-appear", "did-appear", "will-disappear", "did-disappear"}));
    EXPECT_EQ(frame->list->appearance, (QStringList{"will-appear", "did-appear"}));
    EXPECT_EQ(frame->viewTypeSwitch()->selectedSegmentIndex(), 1);
    hide();
    EXPECT_EQ(frame->list->appearance.last(), "did-disappear");

    EXPECT_EQ(QVViewController::make<TestFrame>()->viewType(), 1);
    NSUserDefaults::resetStandardUserDefaults(); // a new launch reads the file again
    auto relaunched = makeFrame(3);
    show(relaunched);
    EXPECT_EQ(relaunched->topViewController(), relaunched->list);
    EXPECT_EQ(relaunched->viewTypeSwitch()->selectedSegmentIndex(), 1);
    hide();
  }
}

TEST_F(QVLibraryViewControllerTest, TheSwitchSelectsTheTypeAndOnlyZeroAndOneHaveControllers) {
  auto frame = makeFrame(2);
  show(frame);
  UIEventGenerator input(window);
  const auto control = frame->viewTypeSwitch();
  ASSERT_EQ(control->numberOfSegments(), 2u);
  // On the phone the switch rides in the embedded toolbar, right of the search field; the first
  // showing scrolls that under the top bar.
  ASSERT_TRUE(control->window());
  frame->shelf->gridView()->setContentOffset(CGPointMake(0, 0));
  window->layoutIfNeeded();
  const CGRect bounds = control->bounds();
  input.tap(control->convertPointToView(CGPointMake(bounds.size.width * 0.75, bounds.size.height / 2), nullptr));
  EXPECT_EQ(frame->viewType(), 1);
  EXPECT_EQ(frame->topViewController(), frame->list);
  // Solid artwork on the phone's list, etched otherwise.
  EXPECT_EQ(control->imageForSegmentAtIndex(0), UIImage::imageNamed(QStringLiteral("QVLibraryViewSwitchGridSolid")));
  frame->setViewType(0);
  EXPECT_EQ(control->imageForSegmentAtIndex(0), UIImage::imageNamed(QStringLiteral("QVLibraryViewSwitchGridEtched")));
  EXPECT_EQ(frame->viewControllerForViewType(2), nullptr);
  EXPECT_EQ(frame->viewControllerForViewType(-1), nullptr);
  // A stored type of no controller shows nothing.
  hide();
  NSUserDefaults::standardUserDefaults()->setInteger(5, QVLibraryViewControllerObjectViewTypeKey);
  auto odd = QVViewController::make<QVLibraryViewController>();
  odd->view();
  EXPECT_EQ(odd->topViewController(), nullptr);
  EXPECT_EQ(odd->coverRectForObject(source->items[0]), CGRectZero);
  EXPECT_EQ(odd->shadowRectForObject(source->items[0]), CGRectZero);
  EXPECT_TRUE(odd->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
  // Building the embedded items without a shown controller is a programming error.
  EXPECT_THROW(odd->_embeddedToolbarItems(), NSException);
}

TEST_F(QVLibraryViewControllerTest, TheFramesOwnControllersAreTheKitsWithItsDelegateSourceAndTheme) {
  source = std::make_shared<MemoryBooksSource>(2);
  auto frame = QVViewController::make<QVLibraryViewController>();
  frame->setDataSource(source);
  EXPECT_TRUE(frame->theme()->isTheme<QVThemeWood>());
  const auto shelf = std::dynamic_pointer_cast<QVLibraryBookshelfViewController>(frame->shelfViewController());
  const auto list = std::dynamic_pointer_cast<QVLibraryBooksListViewController>(frame->listViewController());
  ASSERT_TRUE(shelf && list);
  EXPECT_EQ(shelf->shelfHeight(), QVLibraryBookshelfViewController::defaultShelfHeight());
  for (const QVLibraryBooksViewControllerPtr &c : {QVLibraryBooksViewControllerPtr(shelf), QVLibraryBooksViewControllerPtr(list)}) {
    EXPECT_EQ(c->delegate(), frame);
    EXPECT_EQ(c->dataSource(), source);
    EXPECT_EQ(c->theme(), frame->theme());
  }
  EXPECT_EQ(frame->shelfViewController(), shelf); // made once
  show(frame);
  EXPECT_EQ(frame->topViewController(), shelf);
  hide();
}

TEST_F(QVLibraryViewControllerTest, TheSearchTextCarriesIntoTheOtherControllerWithoutASearch) {
  auto frame = makeFrame(4);
  show(frame);
  frame->searchTextDidChange(frame->shelf, QStringLiteral("bio"));
  EXPECT_EQ(frame->searchText(), "bio");
  const auto field = frame->listViewController()->searchField();
  ASSERT_TRUE(field);
  int searches = 0;
  const auto counter = std::make_shared<int>(0); // held weakly by the field
  field->addTargetActionForControlEvents(
      counter, QStringLiteral("count"),
      [&](const std::shared_ptr<void> &, const UIControlPtr &, const std::shared_ptr<UIEvent> &) { ++searches; },
      UIControlEventEditingChanged);
  // What a switch reloads without a text: the swap's reload and the appearance's.
  frame->setSearchText(QString());
  int reloads = source->reloads;
  frame->setViewType(1);
  const int plain = source->reloads - reloads;
  frame->setViewType(0);
  frame->setSearchText(QStringLiteral("bio"));
  reloads = source->reloads;
  frame->setViewType(1);
  EXPECT_EQ(frame->list->searchText(), "bio");
  EXPECT_EQ(searches, 0);
  EXPECT_EQ(source->reloads - reloads, plain); // a search would have reloaded once more
  hide();
}

TEST_F(QVLibraryViewControllerTest, EditWhileTheListEditsByItselfEndsThatFirstThenSelectsWithAnimation) {
  for (const char *name : {"phone", "tablet"}) {
    SCOPED_TRACE(name);
    device(name);
    NSUserDefaults::standardUserDefaults()->setInteger(1, QVLibraryViewControllerObjectViewTypeKey);
    auto frame = makeFrame(3);
    show(frame);
    const auto list = frame->list;
    ASSERT_EQ(frame->topViewController(), list);
    // A reorder: the list edits by itself and the frame follows, without its editing controls.
    list->setEditingAnimated(true, false);
    EXPECT_TRUE(frame->isEditing());
    EXPECT_FALSE(frame->shouldShowEditingControls());
    list->editingCalls.clear();

    UIEventGenerator input(window);
    input.tapView(frame->_editBarButtonItem()->view());
    EXPECT_EQ(list->editingCalls, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}));
    EXPECT_TRUE(frame->isEditing());
    EXPECT_TRUE(list->isMultiselectEnabled());
    EXPECT_TRUE(frame->shouldShowEditingControls());
    EXPECT_TRUE(list->tableView()->isEditing());

    list->editingCalls.clear();
    frame->doneButtonPressed();
    EXPECT_EQ(list->editingCalls, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_FALSE(frame->isEditing());
    EXPECT_FALSE(list->isMultiselectEnabled());
    hide();
  }
}

TEST_F(QVLibraryViewControllerTest, PadEditTitleCountsTheSelectionAndThePhoneHasNone) {
  device("tablet");
  auto frame = makeFrame(4);
  show(frame);
  EXPECT_EQ(titleOf(*frame), "Lumora");
  frame->editButtonPressed();
  // The frame's editing item set is empty: the bar keeps what it had, the title is rebuilt by
  // those that show it.
  EXPECT_EQ(frame->_appTitleLabel()->text(), "Select Items");
  frame->didSelectObject(frame->shelf, source->items[0]);
  EXPECT_EQ(frame->_appTitleLabel()->text(), "1 Item Selected");
  frame->didSelectObject(frame->shelf, source->items[1]);
  frame->didSelectObject(frame->shelf, source->items[2]);
  EXPECT_EQ(frame->_appTitleLabel()->text(), "3 Items Selected");
  frame->didSelectObject(frame->shelf, source->items[1]); // a second tap deselects
  EXPECT_EQ(frame->_appTitleLabel()->text(), "2 Items Selected");
  EXPECT_TRUE(frame->isObjectSelected(frame->shelf, source->items[0]));
  EXPECT_FALSE(frame->isObjectSelected(frame->shelf, source->items[1]));
  frame->doneButtonPressed();
  EXPECT_FALSE(frame->hasBookEditingSet());
  EXPECT_EQ(frame->_appTitleLabel()->text(), "Lumora");
  // A search text shows the search title.
  frame->shelf->setSearchTextWithoutSearching(QStringLiteral("art"));
  EXPECT_EQ(frame->_appTitleLabel()->text(), "Search Results");
  hide();

  device("phone");
  auto phone = makeFrame(2);
  show(phone);
  phone->editButtonPressed();
  phone->didSelectObject(phone->shelf, source->items[0]);
  EXPECT_TRUE(phone->_editModeTitleBarText().isNull());
  EXPECT_EQ(phone->topBar()->titleView(), nullptr);
  hide();
}

TEST_F(QVLibraryViewControllerTest, TheDeleteItemFollowsTheSelectionAndWarnsOnlyWhileSelecting) {
  auto frame = makeFrame(3);
  show(frame);
  const auto remove = frame->_deleteBarButtonItem();
  EXPECT_FALSE(remove->isEnabled());
  frame->deleteButtonPressed();
  EXPECT_TRUE(frame->warnings.empty());
  frame->editButtonPressed();
  frame->deleteButtonPressed(); // nothing selected yet
  EXPECT_TRUE(frame->warnings.empty());
  frame->didSelectObject(frame->shelf, source->items[2]);
  EXPECT_TRUE(frame->_deleteBarButtonItem()->isEnabled());
  EXPECT_TRUE(frame->anyBooksDeletable());
  ASSERT_TRUE(frame->bookDeletingSubset());
  EXPECT_EQ(*frame->bookDeletingSubset(), (QVLibraryViewController::BookSet{source->items[2]}));
  frame->shelf->searchField()->becomeFirstResponder();
  frame->deleteButtonPressed();
  EXPECT_FALSE(frame->shelf->searchField()->isFirstResponder());
  ASSERT_EQ(frame->warnings.size(), 1u);
  EXPECT_EQ(frame->warnings[0], (QVLibraryViewController::BookSet{source->items[2]}));
  frame->didSelectObject(frame->shelf, source->items[2]);
  EXPECT_FALSE(frame->_deleteBarButtonItem()->isEnabled());
  EXPECT_FALSE(frame->bookDeletingSubset());
  EXPECT_EQ(frame->_deleteBarButtonItem(), remove); // made once
  hide();
}

TEST_F(QVLibraryViewControllerTest, SelectAllTakesEveryItemAndAnEmptyLibraryChangesNothing) {
  auto empty = makeFrame(0);
  show(empty);
  empty->editButtonPressed();
  const int rebuilds = empty->rebuilds;
  empty->selectAllButtonPressed();
  EXPECT_TRUE(empty->bookEditingSet().empty());
  EXPECT_FALSE(empty->isEveryBookSelected());
  EXPECT_EQ(empty->rebuilds, rebuilds);
  hide();

  auto frame = makeFrame(3);
  show(frame);
  frame->editButtonPressed();
  const int before = frame->rebuilds;
  frame->selectAllButtonPressed();
  EXPECT_EQ(frame->bookEditingSet().size(), 3u);
  EXPECT_TRUE(frame->isEveryBookSelected());
  EXPECT_EQ(frame->rebuilds, before + 1);
  frame->deselectAllButtonPressed();
  EXPECT_TRUE(frame->bookEditingSet().empty());
  EXPECT_FALSE(frame->isEveryBookSelected());
  hide();
}

TEST_F(QVLibraryViewControllerTest, ResigningActiveEndsEditingAndDropsTheSelection) {
  auto frame = makeFrame(3);
  show(frame);
  frame->editButtonPressed();
  frame->didSelectObject(frame->shelf, source->items[0]);
  ASSERT_TRUE(frame->shouldShowEditingControls());
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification);
  EXPECT_FALSE(frame->isEditing());
  EXPECT_FALSE(frame->shelf->isEditing());
  EXPECT_FALSE(frame->shelf->isMultiselectEnabled());
  EXPECT_FALSE(frame->hasBookEditingSet());
  EXPECT_FALSE(frame->isBookSelected(source->items[0]));
  // Not editing, a selection opens the item instead of selecting it.
  frame->didSelectObject(frame->shelf, source->items[1]);
  EXPECT_FALSE(frame->hasBookEditingSet());
  hide();
  // Once the views are released the frame no longer listens.
  frame->releaseViews();
  frame->setEditing(true);
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification);
  EXPECT_TRUE(frame->isEditing());
}

TEST_F(QVLibraryViewControllerTest, TheEmbeddedItemsLeaveThePhoneSearchFieldTheWidthLessOneHundredFortyThree) {
  struct Case {
    const char *device;
    CGFloat searchWidth;
  } cases[] = {{"phone-small", 177}, {"phone", 232}, {"phone-large", 271}, {"tablet", 256}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    device(c.device);
    auto frame = makeFrame(2);
    show(frame);
    const auto items = frame->shelf->embeddedToolbarItems();
    const auto search = frame->_searchBarItem();
    ASSERT_TRUE(search);
    EXPECT_DOUBLE_EQ(search->width(), c.searchWidth);
    if (QVDeviceIsPadIdiom()) {
      ASSERT_EQ(items.size(), 3u);
      EXPECT_TRUE(items[0]->isFlexibleSpace());
      EXPECT_EQ(items[1], search);
      EXPECT_TRUE(items[2]->isFlexibleSpace());
      // The pad's top bar: the switch and Edit on the right, the title in the middle.
      EXPECT_EQ(frame->topBar()->rightItems(),
                (std::vector<UIBarButtonItemPtr>{frame->_viewTypeBarButtonItem(), frame->_editBarButtonItem()}));
      EXPECT_TRUE(frame->topBar()->leftItems().empty());
    } else {
      ASSERT_EQ(items.size(), 4u);
      EXPECT_DOUBLE_EQ(items[0]->width(), 14);
      EXPECT_EQ(items[1], search);
      EXPECT_EQ(items[2], frame->_viewTypeBarButtonItem());
      EXPECT_DOUBLE_EQ(items[2]->width(), 81);
      EXPECT_DOUBLE_EQ(items[3]->width(), 12);
      EXPECT_EQ(frame->topBar()->leftItems(), (std::vector<UIBarButtonItemPtr>{frame->_editBarButtonItem()}));
      EXPECT_TRUE(frame->topBar()->rightItems().empty()); // no store item in the frame
    }
    // The toolbar sits at the top, the content under it.
    const CGRect bar = frame->toolbar()->frame();
    EXPECT_EQ(bar.origin.y, 0);
    EXPECT_EQ(frame->contentView()->frame(),
              CGRectMake(0, CGRectGetMaxY(bar), window->bounds().size.width,
                         window->bounds().size.height - CGRectGetMaxY(bar)));
    EXPECT_EQ(std::static_pointer_cast<QVToolbar>(frame->toolbar())->barPosition(), UIBarPositionTopAttached);
    hide();
  }
}

TEST_F(QVLibraryViewControllerTest, TheToolbarShadowIsDrawnOnceAndAGivenOneIsKept) {
  auto frame = makeFrame(1);
  show(frame);
  const auto bar = frame->topBar();
  const UIImagePtr shadow = bar->shadowImage();
  ASSERT_TRUE(shadow);
  EXPECT_DOUBLE_EQ(shadow->size().width, 0.5);
  const QImage pixels = shadow->CGImage()->qImage();
  EXPECT_EQ(QColor(pixels.pixel(0, 0)), QColor(0x98, 0x35, 0x08));
  frame->_updateToolbarItems(false);
  EXPECT_EQ(bar->shadowImage(), shadow);
  const UIImagePtr own = UIImage::imageNamed(QStringLiteral("nav-button.png"));
  bar->setShadowImage(own);
  frame->_updateToolbarItems(true);
  EXPECT_EQ(bar->shadowImage(), own);
  hide();
}

TEST_F(QVLibraryViewControllerTest, ASaveOnAnotherThreadRebuildsTheItemsOnTheMainThreadLater) {
  auto frame = makeFrame(1);
  show(frame);
  const int before = frame->rebuilds;
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextDidSaveNotification);
    posted = true;
  });
  worker.join();
  EXPECT_EQ(frame->rebuilds, before);
  EXPECT_TRUE(runUntil([&] { return frame->rebuilds == before + 1; }));
  // A frame gone before the main thread comes to it is simply skipped.
  std::weak_ptr<TestFrame> weak = frame;
  NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextDidSaveNotification);
  hide();
  frame.reset();
  processEvents();
  EXPECT_TRUE(weak.expired());
}

TEST_F(QVLibraryViewControllerTest, TheLoadingItemCentresASpinnerOnTheBarButtonArtwork) {
  auto frame = makeFrame(1);
  show(frame);
  const auto item = frame->_loadingBarButtonItem();
  const auto background = std::dynamic_pointer_cast<QVToolbarItemBackground>(item->customView());
  ASSERT_TRUE(background);
  EXPECT_EQ(item->width(), background->frame().size.width);
  ASSERT_EQ(background->subviews().size(), 1u);
  const auto spinner = background->subviews()[0];
  const CGSize outer = background->frame().size, inner = spinner->frame().size;
  EXPECT_EQ(spinner->frame().origin, CGPointMake(std::round((outer.width - inner.width) / 2),
                                                 std::round((outer.height - inner.height) / 2)));
  // The mini bar takes the landscape artwork's height, keeping origin and width.
  background->setFrame(CGRectMake(3, 4, 60, 30));
  background->QVToolbarUpdateForMiniBarState(true);
  const UIImagePtr mini = UIImage::imageNamed(QStringLiteral("nav-button-iPhone-Landscape.png"));
  ASSERT_TRUE(mini);
  EXPECT_EQ(background->frame(), CGRectMake(3, 4, 60, mini->size().height));
  background->QVToolbarUpdateForMiniBarState(false);
  EXPECT_EQ(background->frame().size.height, UIImage::imageNamed(QStringLiteral("nav-button.png"))->size().height);
  hide();
}

TEST_F(QVLibraryViewControllerTest, TheSearchBarPlacesItsTextAfterTheMagnifier) {
  const auto made = QVSearchBar::searchBarWithFrame(CGRectMake(0, 0, 200, 30));
  QVSearchBar &bar = *made;
  ASSERT_EQ(bar.magnifierSize(), CGSizeMake(14, 14));
  const CGRect bounds = CGRectMake(0, 0, 200, 30);
  EXPECT_EQ(bar.textRectForBounds(bounds), CGRectMake(24, 6, 176, 30));
  EXPECT_EQ(bar.editingRectForBounds(bounds), CGRectMake(24, 6, 176, 30));
  EXPECT_EQ(bar.placeholderRectForBounds(bounds), CGRectMake(26, 6, 176, 30));
  EXPECT_EQ(bar.leftViewRectForBounds(bounds), CGRectMake(7, 8, 14, 14));
  EXPECT_EQ(bar.leftViewRectForBounds(CGRectMake(40, 50, 10, 10)), CGRectMake(7, 8, 14, 14));
  EXPECT_EQ(bar.textRectForBounds(CGRectMake(10, 5, 100, 20)), CGRectMake(34, 11, 76, 20));
  EXPECT_EQ(bar.returnKeyType(), UIReturnKeySearch);
  EXPECT_EQ(bar.clearButtonMode(), UITextFieldViewModeWhileEditing);
  EXPECT_EQ(bar.leftViewMode(), UITextFieldViewModeAlways);
}

TEST_F(QVLibraryViewControllerTest, FrameWithItsWoodToolbarGolden) {
  for (const char *name : {"phone", "tablet"}) {
    SCOPED_TRACE(name);
    device(name);
    auto frame = makeFrame(7);
    show(frame);
    frame->shelf->gridView()->setContentOffset(CGPointMake(0, 0));
    window->layoutIfNeeded();
    const QImage picture = CACompositor::renderImage(*frame->view()->layer(), frame->view()->bounds().size, 1);
    EXPECT_TRUE(matchesGolden(picture, QStringLiteral("library-frame-") + name, QStringLiteral("kit2-frame")));
    hide();
  }
}

// The tablet notebook's Notes page as a student walks it: the bar's compose item only where course
// notes can be written, the delete confirmation and its dismissal by rotation, the navigation URL
// of each state, and a URL opened on its note.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../LaunchedScreens.h"
#include "NotesStoreFixture.h"
#include "OverlayProbe.h"

#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"

#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDNotesPageViewControllerTest : public NotesStoreTest {
protected:
  void SetUp() override {
    NotesStoreTest::SetUp();
    switchTo(QStringLiteral("tablet"));
    course->setLongName(QStringLiteral("Plant Biology"));
    book->setTitle(QStringLiteral("Botany Reader"));
    save();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    page.reset();
    NSUserDefaults::resetStandardUserDefaults();
    NotesStoreTest::TearDown();
  }
  void showPage() {
    page = EDNotebookPageViewController::make<EDNotesPageViewController>(course);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
    settle();
  }
  void settle() {
    advance(1);
    processEvents();
    window->layoutIfNeeded();
  }
  // The actions of the page's own right items, in order.
  QStringList rightActions() {
    QStringList actions;
    for (const auto &item : page->navigationItem()->rightBarButtonItems()) {
      const auto control = std::dynamic_pointer_cast<UIControl>(item->customView());
      if (!control) continue;
      for (const auto &target : control->allTargets())
        actions << control->actionsForTargetForControlEvent(target, UIControlEventTouchUpInside);
    }
    return actions;
  }
  void tapItemWithAction(const QString &action) {
    for (const auto &item : page->navigationItem()->rightBarButtonItems()) {
      const auto control = std::dynamic_pointer_cast<UIControl>(item->customView());
      if (!control) continue;
      for (const auto &target : control->allTargets())
        if (control->actionsForTargetForControlEvent(target, UIControlEventTouchUpInside).contains(action)) {
          window->layoutIfNeeded();
          const CGRect frame = item->frameInView(nullptr);
          UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
          settle();
          return;
        }
    }
    ADD_FAILURE() << "no item for " << action.toStdString();
  }
  void choose(NSUInteger row) {
    page->notesBrowseViewController()->setSelectedIndexPath(NSIndexPath::indexPathForRow(NSInteger(row), 0));
    page->notesBrowseViewController()->tableViewControllerDidSelectCellAtIndex(page->notesBrowseViewController().get(),
                                                                               nullptr, row);
    settle();
  }
  QString contextURL() const {
    const auto &url = EDCurrentUIContext::sharedCurrentUIContext()->uiNavigationURL();
    return url ? url->string() : QString();
  }

  const LaunchedScreens launched;
  std::shared_ptr<EDNotesPageViewController> page;
  UIWindowPtr window;
};

TEST_F(EDNotesPageViewControllerTest, ComposeShowsOnlyWhereCourseNotesAreListed) {
  note(QStringLiteral("A highlight"), 10, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 2);
  showPage();
  const QString compose = QStringLiteral("onComposeButtonClick:");
  const struct Case {
    NSUInteger row;
    bool compose;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}};
  for (const Case &c : cases) {
    choose(c.row);
    EXPECT_EQ(rightActions().contains(compose), c.compose) << "row " << c.row;
  }
  choose(1);
  tapItemWithAction(compose);
  ASSERT_TRUE(page->notesDetailViewController()->isDrilledDown());
  EXPECT_FALSE(rightActions().contains(compose)) << "never on a note page";
  EXPECT_TRUE(rightActions().contains(QStringLiteral("onTrashButtonClick:")));
}

TEST_F(EDNotesPageViewControllerTest, TheURLNamesTheRowAndTheOpenNote) {
  const auto a = note(QStringLiteral("Osmosis"), 10);
  note(QStringLiteral("A highlight"), 20, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 2);
  showPage();
  choose(0);
  EXPECT_EQ(contextURL(), QStringLiteral("lmr-nav://c1?tab=notes&browser=all"));
  const auto detail = page->notesDetailViewController();
  const auto list = detail->notesTableViewController();
  NSInteger row = 0;
  while (list->noteAtIndexPath(NSIndexPath::indexPathForRow(row, 0))->annotationUuid() != a->annotationUuid()) ++row;
  detail->tableViewControllerDidSelectCellAtIndex(list.get(), nullptr, NSUInteger(row));
  settle();
  EXPECT_EQ(contextURL(), "lmr-nav://c1?tab=notes&browser=all&drilldown=true&noteID=" + a->annotationUuid());
  choose(4);
  EXPECT_EQ(contextURL(), QStringLiteral("lmr-nav://c1?tab=notes")) << "a book row: no browse part, no note";

  // The URL opens on all notes and leaves the note page.
  detail->tableViewControllerDidSelectCellAtIndex(list.get(), nullptr, 0);
  settle();
  page->openWithUINavigationURL(
      EDUINavigationURL::uiNavigationURLWithCourseIDNoteID(QStringLiteral("c1"), a->annotationUuid()));
  settle();
  EXPECT_EQ(detail->notesType(), 0);
  EXPECT_FALSE(detail->isDrilledDown());
}

TEST_F(EDNotesPageViewControllerTest, DeleteAsksFirstAndRotationDismissesTheQuestion) {
  note(QStringLiteral("Cell walls are rigid."), 10);
  note(QStringLiteral("Xylem carries water up."), 20);
  showPage();
  choose(1);
  const auto detail = page->notesDetailViewController();
  detail->tableViewControllerDidSelectCellAtIndex(detail->notesTableViewController().get(), nullptr, 0);
  settle();
  tapItemWithAction(QStringLiteral("onTrashButtonClick:"));
  ASSERT_TRUE(page->deletePopover()->isPopoverVisible());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("notes-page-delete-tablet"), QStringLiteral("notes")));

  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  settle();
  EXPECT_FALSE(page->deletePopover()->isPopoverVisible());
  EXPECT_TRUE(detail->isDrilledDown()) << "nothing deleted";

  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  settle();
  tapItemWithAction(QStringLiteral("onTrashButtonClick:"));
  ASSERT_TRUE(page->deletePopover()->isPopoverVisible());
  const auto button = page->deletePopover()->contentViewController()->view();
  const CGRect r = button->convertRectToView(button->bounds(), nullptr);
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
  settle();
  EXPECT_FALSE(page->deletePopover()->isPopoverVisible());
  EXPECT_FALSE(detail->isDrilledDown());
  EXPECT_EQ(detail->notesTableViewController()->numberOfRows(), 1u);
  EXPECT_EQ(page->notesBrowseViewController()->cellData()[1]->detailText(), QStringLiteral("1"));
}

// The bar's share item shares the open note as the page shows it (typed text saved first), is off
// with trash for a bare bookmark, and shares the course again once the note page is left.
TEST_F(EDNotesPageViewControllerTest, TheShareItemSharesTheOpenNoteAsTyped) {
  const auto osmosis = note(QStringLiteral("Osmosis"), 10);
  const auto bookmark = note(QString(), 20, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 1);
  showPage();
  choose(0);
  const auto detail = page->notesDetailViewController();
  const auto list = detail->notesTableViewController();
  const auto open = [&](const AEAnnotationPtr &n) {
    detail->popOffDrillDown(false);
    settle();
    NSInteger row = 0;
    while (list->noteAtIndexPath(NSIndexPath::indexPathForRow(row, 0))->annotationUuid() != n->annotationUuid()) ++row;
    detail->tableViewControllerDidSelectCellAtIndex(list.get(), nullptr, NSUInteger(row));
    settle();
  };
  const auto shareItem = [&]() -> UIBarButtonItemPtr {
    for (const auto &item : page->navigationItem()->rightBarButtonItems())
      if (item->tag() == EDNotesPageViewController::kShareItemTag) return item;
    return nullptr;
  };

  open(bookmark);
  ASSERT_TRUE(shareItem());
  EXPECT_FALSE(shareItem()->isEnabled()) << "a bare bookmark has nothing to share";

  open(osmosis);
  ASSERT_TRUE(shareItem());
  EXPECT_TRUE(shareItem()->isEnabled());
  const auto &text = detail->noteDrilldownViewController()->bodyTextView();
  text->becomeFirstResponder();
  text->setSelectedRange(NSMakeRange(text->text().size(), 0));
  text->insertText(QStringLiteral(" moves water"));
  tapItemWithAction(QStringLiteral("shareButtonTap:"));
  ASSERT_TRUE(page->sharePopoverController());
  EXPECT_TRUE(page->sharePopoverController()->isPopoverVisible());
  const auto &share = page->noteShareController();
  ASSERT_EQ(share->note(), detail->noteDrilldownViewController()->note());
  EXPECT_EQ(share->note()->annotationUuid(), osmosis->annotationUuid());
  EXPECT_EQ(share->sharePasteboardText(), QStringLiteral("Osmosis moves water"));
  EXPECT_FALSE(share->note()->managedObjectContext()->hasChanges()) << "saved before sharing";
  page->sharePopoverController()->dismissPopoverAnimated(false);

  detail->popOffDrillDown(false);
  settle();
  EXPECT_NE(page->shareController(), std::static_pointer_cast<EDShareController>(page->noteShareController()));
}

// The bar's trash and compose items are made through call sites the accessibility overlay wraps.
TEST_F(EDNotesPageViewControllerTest, AccessibilityCallSitesOfTheBarItems) {
  OverlayProbe probe;
  for (const char *selector : {"trashButtonItem", "composeButtonItem"})
    ASSERT_TRUE(probe.watch<UIBarButtonItemPtr()>("EDNotesPageViewController", selector)) << selector;
  showPage();
  choose(1);
  EXPECT_TRUE(probe.take().contains("EDNotesPageViewController composeButtonItem"));
  tapItemWithAction(QStringLiteral("onComposeButtonClick:"));
  ASSERT_TRUE(page->notesDetailViewController()->isDrilledDown());
  EXPECT_TRUE(probe.take().contains("EDNotesPageViewController trashButtonItem"));
  EXPECT_TRUE(rightActions().contains(QStringLiteral("onTrashButtonClick:")));
  EXPECT_EQ(page->trashButtonItem()->tag(), EDNotesPageViewController::kTrashItemTag);
}

} // namespace

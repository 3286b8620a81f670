// The notes controller, its list and the note page as a student walks them in a window: compose,
// type, leave, delete by swipe and from the page, previous and next; and the browse list's counts
// and book rows over the same store.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../LaunchedScreens.h"
#include "NotesStoreFixture.h"
#include "OverlayProbe.h"

#include "Controllers/Notes/EDBookNoteCells.h"
#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesBrowseViewController.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Controllers/Notes/EDNotesViewControllerHelper.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIApplication.h"
#include "Shell/Tables/EDTableView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDNotesScreensTest : public NotesStoreTest {
protected:
  void TearDown() override {
    window.reset();
    navigation.reset();
    notes.reset();
    browse.reset();
    NotesStoreTest::TearDown();
  }
  // The phone's Notes stack: the browse list at the root, the notes controller pushed on it.
  void showNotes(NSInteger type) {
    browse = EDNotesBrowseViewController::make();
    ASSERT_TRUE(browse);
    browse->setCourse(course);
    notes = browse->notesDetailViewController();
    navigation = std::make_shared<UINavigationController>(browse);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle();
    notes->setNotesType(type);
    navigation->pushViewControllerAnimated(notes, false);
    settle();
  }
  void settle() {
    advance(1);
    processEvents();
    window->layoutIfNeeded();
  }
  const EDNotesDetailListViewControllerPtr &list() { return notes->notesTableViewController(); }
  QStringList rows() {
    QStringList texts;
    const NSUInteger n = list()->numberOfRows();
    for (NSUInteger r = 0; r < n; ++r)
      texts << list()->noteAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), 0))->annotationNote();
    return texts;
  }
  void type(const QString &text) {
    const auto &view = notes->noteDrilldownViewController()->bodyTextView();
    view->becomeFirstResponder();
    view->insertText(text);
  }
  void erase() {
    const auto &view = notes->noteDrilldownViewController()->bodyTextView();
    view->becomeFirstResponder();
    while (view->hasText()) view->deleteBackward();
  }
  // Every stored row of the course's notes, deleted ones too.
  std::vector<AEAnnotationPtr> stored() {
    auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
    NSErrorPtr error;
    return provider->newManagedObjectContext()->executeFetchRequestOf<AEAnnotation>(request, &error);
  }

  const LaunchedScreens launched;
  EDNotesBrowseViewControllerPtr browse;
  EDNotesDetailViewControllerPtr notes;
  UINavigationControllerPtr navigation;
  UIWindowPtr window;
};

TEST_F(EDNotesScreensTest, ComposedNotesAreSavedWhenTypedAndGoneWhenLeftEmpty) {
  note(QStringLiteral("older"), 10);
  showNotes(1);
  ASSERT_EQ(rows(), QStringList{"older"});

  // Composed and left untouched: gone, and never stored (nothing for other devices to delete).
  notes->takeAGeneralNote();
  settle();
  ASSERT_TRUE(notes->isDrilledDown());
  EXPECT_TRUE(notes->noteDrilldownViewController()->bodyTextView()->isFirstResponder()) << "the keyboard comes up";
  EXPECT_EQ(browse->numberOfNotesOfType(1), 2u) << "counted before it is saved";
  notes->onBackButtonClick(nullptr);
  settle();
  EXPECT_FALSE(notes->isDrilledDown());
  EXPECT_EQ(stored().size(), 1u) << "no deletion record for a note never saved";
  EXPECT_FALSE(notes->managedObjectContext()->hasChanges());
  EXPECT_EQ(rows(), QStringList{"older"});

  // Composed and typed into: saved and listed first.
  advance(100);
  notes->takeAGeneralNote();
  settle();
  type(QStringLiteral("Bring the lab report"));
  EXPECT_TRUE(notes->noteDrilldownViewController()->isDirty());
  notes->onBackButtonClick(nullptr);
  settle();
  EXPECT_EQ(rows(), (QStringList{"Bring the lab report", "older"}));
  EXPECT_EQ(stored().size(), 2u);

  // Opened again and left unchanged: nothing to save.
  notes->tableViewControllerDidSelectCellAtIndex(list().get(), nullptr, 0);
  settle();
  EXPECT_FALSE(notes->noteDrilldownViewController()->saveYourNote(false)) << "not edited";

  // Its text erased and left: a stored course note becomes a deletion record.
  erase();
  notes->onBackButtonClick(nullptr);
  settle();
  EXPECT_EQ(rows(), QStringList{"older"});
  int tombstones = 0;
  for (const auto &a : stored()) tombstones += a->isAnnotationDeleted() ? 1 : 0;
  EXPECT_EQ(tombstones, 1);
}

TEST_F(EDNotesScreensTest, AnErasedBookOrAudioVideoNoteKeepsAnEmptyText) {
  const struct Case {
    const char *what;
    QString assetID, creator;
    NSInteger type;
  } cases[] = {
      {"highlight", QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 2},
      {"audio/video note", QStringLiteral("video-1"), kAEAnnotationCreatorIdentifierLumoraAV, 1},
  };
  showNotes(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = note(QStringLiteral("keep me"), 50, c.assetID, c.creator, c.type);
    list()->reloadData();
    const auto &page = notes->noteDrilldownViewController();
    page->setNote(AEAnnotation::annotationWithUUID(a->annotationUuid(), c.assetID, notes->managedObjectContext()));
    ASSERT_TRUE(page->note());
    erase();
    bool deleted = false;
    EXPECT_TRUE(page->saveYourNote(true, &deleted));
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(page->note()->isAnnotationDeleted());
    EXPECT_TRUE(page->note()->annotationNote().isEmpty());
  }
}

TEST_F(EDNotesScreensTest, SwipeDeletingTheLastNoteShowsTheExplanation) {
  note(QStringLiteral("only note"), 10);
  showNotes(1);
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(list()->tableView()->contentInset().top, 1);
  list()->commitEditingStyleForRowAtIndexPath(list()->tableView(), UITableViewCellEditingStyleDelete,
                                              NSIndexPath::indexPathForRow(0, 0));
  settle();
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(list()->tableView()->contentInset().top, 40);
  EXPECT_EQ(list()->tableView()->emptyContentView(), list()->noNotesView());
  // The list had no note open: the phone's stack goes back to the browse list.
  EXPECT_EQ(navigation->topViewController(), browse);
}

TEST_F(EDNotesScreensTest, PreviousAndNextFollowTheSelectedRow) {
  note(QStringLiteral("first"), 30);
  note(QStringLiteral("second"), 20);
  note(QStringLiteral("third"), 10);
  showNotes(1);
  auto switcher = std::make_shared<UIView>();
  auto previous = std::make_shared<UIControl>(), next = std::make_shared<UIControl>();
  switcher->addSubview(previous);
  switcher->addSubview(next);

  notes->setUpDownSegmentedControl(switcher);
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_FALSE(next->isEnabled()) << "no row selected";

  const struct Step {
    NSInteger select;
    NSInteger delta;
    const char *shown;
    bool previous, next;
  } steps[] = {
      {0, 0, "first", false, true},
      {-1, +1, "second", true, true},
      {-1, +1, "third", true, false},
      {-1, +1, "third", true, false}, // past the end: stays
      {-1, -1, "second", true, true},
  };
  for (const Step &s : steps) {
    if (s.select >= 0) {
      list()->setSelectedIndexPath(NSIndexPath::indexPathForRow(s.select, 0));
      notes->tableViewControllerDidSelectCellAtIndex(list().get(), nullptr, NSUInteger(s.select));
      settle();
    } else {
      notes->onUpDownButtonClick(nullptr, s.delta);
    }
    notes->setUpDownSegmentedControl(switcher);
    EXPECT_EQ(notes->noteDrilldownViewController()->note()->annotationNote(), QString::fromLatin1(s.shown));
    EXPECT_EQ(previous->isEnabled(), s.previous) << s.shown;
    EXPECT_EQ(next->isEnabled(), s.next) << s.shown;
  }
}

TEST_F(EDNotesScreensTest, BrowseCountsEachKindAndListsBooksByTitle) {
  auto zoology = material<EDMaterialBook>("book", "book-z");
  zoology->setTitle(QStringLiteral("Zoology"));
  book->setTitle(QStringLiteral("Anatomy"));
  save();
  showNotes(0);
  const auto titles = [&] {
    QStringList t;
    for (const auto &row : browse->cellData()) t << row->title() + ":" + row->detailText();
    return t;
  };
  EXPECT_EQ(titles(), (QStringList{"All Notes:", "Course Notes:", "Audio/Video Notes:", "Book Notes:"}))
      << "no notes: the fixed rows with empty counts";
  EXPECT_EQ(browse->browseTableOrderedNoteTypes(), (QList<NSInteger>{0, 1, 6, 2}));

  note(QStringLiteral("zoo note"), 10, QStringLiteral("book-z"), kAEAnnotationCreatorIdentifierPaginet, 2);
  note(QStringLiteral("anatomy 1"), 20, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 2);
  note(QStringLiteral("anatomy 2"), 30, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 1);
  note(QStringLiteral("course"), 40);
  note(QStringLiteral("video"), 50, QStringLiteral("video-1"), kAEAnnotationCreatorIdentifierLumoraAV, 1);
  settle();
  EXPECT_EQ(titles(), (QStringList{"All Notes:5", "Course Notes:1", "Audio/Video Notes:1", "Book Notes:3",
                                   "Anatomy:2", "Zoology:1"}))
      << "the saves of other contexts reach the counts";

  // The last book row chosen: its notes listed; its last note deleted: back to all notes.
  browse->setSelectedIndexPath(NSIndexPath::indexPathForRow(5, 0));
  browse->tableViewControllerDidSelectCellAtIndex(browse.get(), nullptr, 5);
  EXPECT_EQ(notes->notesType(), 5);
  EXPECT_EQ(rows(), QStringList{"zoo note"});
  const auto zoo = list()->noteAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
  provider->deleteAnnotation(zoo);
  ASSERT_TRUE(provider->saveManagedObjectContext(zoo->managedObjectContext()));
  settle();
  EXPECT_EQ(browse->cellData().size(), 5);
  EXPECT_EQ(browse->selectedIndexPath().row(), 0);
  EXPECT_EQ(notes->notesType(), 0);
}

TEST_F(EDNotesScreensTest, ABurstOfChangesRebuildsTheBrowseListOnce) {
  showNotes(0);
  int rebuilds = 0;
  EDTableCellDataList last = browse->cellData();
  for (int i = 0; i < 10; ++i) {
    const auto a = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("c1"), kAEAnnotationCreatorIdentifierLumora,
                                                             {}, notes->managedObjectContext());
    a->setAnnotationType(1);
    notes->managedObjectContext()->processPendingChanges();
    EXPECT_TRUE(browse->updateScheduled());
  }
  EXPECT_EQ(browse->cellData(), last) << "not rebuilt inside the burst";
  processEvents();
  if (browse->cellData() != last) ++rebuilds;
  last = browse->cellData();
  processEvents();
  EXPECT_EQ(browse->cellData(), last);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(browse->cellData()[1]->detailText(), QStringLiteral("10"));
}

TEST_F(EDNotesScreensTest, AFailedSaveKeepsTheTextAndItsEditMark) {
  // A context whose coordinator holds no store: every save of it fails.
  auto context = std::make_shared<NSManagedObjectContext>();
  context->setPersistentStoreCoordinator(std::make_shared<NSPersistentStoreCoordinator>(provider->managedObjectModel()));
  const auto a = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("c1"), kAEAnnotationCreatorIdentifierLumora,
                                                           {}, context);
  a->setAnnotationType(1);
  a->setAnnotationNote(QStringLiteral("draft"));
  const auto page = EDNoteDrilldownViewController::make();
  page->view()->setFrame(CGRectMake(0, 0, 375, 600));
  page->setNote(a);
  page->bodyTextView()->insertText(QStringLiteral(" two"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(page->saveYourNote(false)) << "a failure is not reported as a save";
  EXPECT_NE(testing::internal::GetCapturedStdout().find("could not be saved"), std::string::npos) << "logged";
  EXPECT_TRUE(page->isDirty()) << "tried again at the next save";
  EXPECT_EQ(page->bodyTextView()->text(), QStringLiteral("draft two"));
}

// Turning the phone ends the edit (the keyboard goes) and shows the text from its top; what was
// typed stays and is saved on leaving.
TEST_F(EDNotesScreensTest, RotatingThePhoneEndsTheEditAndKeepsTheText) {
  showNotes(1);
  notes->takeAGeneralNote();
  settle();
  QStringList lines;
  for (int i = 1; i <= 60; ++i) lines << QStringLiteral("line %1").arg(i);
  type(lines.join(u'\n'));
  settle();
  const auto &view = notes->noteDrilldownViewController()->bodyTextView();
  view->setContentOffset(CGPointMake(0, 300));
  ASSERT_TRUE(view->isFirstResponder());
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  settle();
  EXPECT_FALSE(view->isFirstResponder());
  EXPECT_EQ(view->contentOffset().y, 0);
  EXPECT_EQ(view->text(), lines.join(u'\n'));
  EXPECT_TRUE(notes->noteDrilldownViewController()->isDirty());
  notes->onBackButtonClick(nullptr);
  settle();
  EXPECT_EQ(rows(), QStringList{lines.join(u'\n')});
}

TEST_F(EDNotesScreensTest, ThePhoneCompanionComposesFromBrowseAndAsksBeforeDeleting) {
  showNotes(0);
  navigation->popToRootViewControllerAnimated(false);
  settle();
  auto tabs = std::make_shared<UITabBarController>();
  tabs->setViewControllers({navigation});
  window->setRootViewController(tabs);
  settle();
  const auto helper = EDNotesViewControllerHelper::make();
  ASSERT_TRUE(helper);
  helper->setNavController(navigation);
  helper->setTabController(tabs);
  helper->setNotesController(browse);

  // From the browse list: a new note over the notes list; back from it empty: straight to browse.
  helper->onComposeButtonClick(nullptr);
  settle();
  EXPECT_TRUE(helper->composingFromBrowse());
  EXPECT_EQ(navigation->viewControllers().size(), 3u);
  const auto &page = notes->noteDrilldownViewController();
  helper->willShowViewController(page, false);
  const auto trash = page->navigationItem()->rightBarButtonItems().back();
  EXPECT_EQ(trash->tag(), EDNotesPageViewController::kTrashItemTag);
  helper->onBackButtonClick(nullptr);
  settle();
  EXPECT_EQ(navigation->topViewController(), browse);
  EXPECT_TRUE(stored().empty());

  // A bare bookmark without text: trash off until a character is typed, off again when erased.
  const auto bookmark = note(QString(), 10, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 1);
  browse->setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  helper->tableViewControllerDidSelectCellAtIndex(browse.get(), nullptr, 0);
  settle();
  notes->tableViewControllerDidSelectCellAtIndex(list().get(), nullptr, 0);
  settle();
  ASSERT_EQ(page->note()->annotationUuid(), bookmark->annotationUuid());
  helper->willShowViewController(page, false);
  const auto items = page->navigationItem()->rightBarButtonItems();
  EXPECT_FALSE(items.back()->isEnabled());
  type(QStringLiteral("p"));
  EXPECT_TRUE(items.back()->isEnabled());
  erase();
  EXPECT_FALSE(items.back()->isEnabled());

  // The delete sheet: cancelled when the application leaves; "Delete" deletes.
  helper->onTrashButtonClick(nullptr);
  ASSERT_TRUE(helper->deleteActionSheet()->isVisible());
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidEnterBackgroundNotification);
  EXPECT_FALSE(helper->deleteActionSheet()->isVisible());
  EXPECT_EQ(page->note()->annotationUuid(), bookmark->annotationUuid()) << "nothing deleted";
  helper->onTrashButtonClick(nullptr);
  helper->clickedButtonAtIndex(helper->deleteActionSheet(), helper->deleteActionSheet()->destructiveButtonIndex());
  settle();
  EXPECT_EQ(navigation->topViewController(), notes);
  EXPECT_EQ(list()->numberOfRows(), 0u);
}

TEST_F(EDNotesScreensTest, EachKindOfNoteGoldens) {
  book->setTitle(QStringLiteral("Botany Reader"));
  book->setAttribution(QStringLiteral("R. Fern"));
  book->setDownloadState(EDMaterialDownloaded);
  save();
  note(QStringLiteral("Bring the lab report on Friday."), 40);
  const QString passage = QStringLiteral("In the light reactions, water is split and oxygen is released; the energy "
                                         "captured is stored in ATP and NADPH for the Calvin cycle.");
  const auto a = note(QStringLiteral("Learn this for the exam"), 30, QStringLiteral("book-1"),
                      kAEAnnotationCreatorIdentifierPaginet, 2);
  a->setAnnotationSelectedText(passage);
  a->setAnnotationRepresentativeText(passage);
  a->setAnnotationSelectedTextRange(NSMakeRange(0, NSUInteger(passage.size())));
  a->setAnnotationStyle(3);
  NSErrorPtr error;
  ASSERT_TRUE(store->save(&error));
  note(QString(), 20, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 1);
  showNotes(0);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("notes-list-all-phone"), QStringLiteral("notes")));

  NSUInteger highlightRow = 0;
  while (list()->noteAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(highlightRow), 0))->annotationType() != 2)
    ++highlightRow;
  notes->tableViewControllerDidSelectCellAtIndex(list().get(), nullptr, highlightRow);
  settle();
  ASSERT_EQ(notes->noteDrilldownViewController()->note()->annotationType(), 2);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("note-page-highlight-phone"), QStringLiteral("notes")));
}

} // namespace

// What the accessibility overlays read by key in the notes rows and the note page, and the
// methods they wrap, each still doing its own work.
TEST_F(EDNotesScreensTest, AccessibilityKeysAndCallSites) {
  OverlayProbe probe;
  ASSERT_TRUE(probe.watch<std::shared_ptr<UIButton>()>("EDNoteCell", "paginetLink"));
  ASSERT_TRUE(probe.watch<void()>("EDNoteDrilldownViewController", "_setupViews"));
  ASSERT_TRUE(probe.watch<void()>("EDBaseBookNoteCell", "_addButtons"));
  for (const char *selector : {"composeButtonItem", "shareButtonItem", "trashButtonItem"})
    ASSERT_TRUE(probe.watch<UIBarButtonItemPtr()>("EDNotesViewControllerHelper", selector));

  const auto highlight =
      note(QStringLiteral("Why leaves turn"), 10, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierPaginet, 2);
  highlight->setAnnotationSelectedText(QStringLiteral("Chlorophyll breaks down"));
  auto row = EDTableViewCell::make<EDHighlightNoteCell>();
  row->setData(std::make_shared<EDNoteCellData>(highlight, 2));
  row->setFrame(CGRectMake(0, 0, 320, 44));
  row->layoutSubviews();
  ASSERT_TRUE(row->coverButton());
  const QStringList rowCalls = probe.take();
  EXPECT_TRUE(rowCalls.contains("EDNoteCell paginetLink"));
  EXPECT_EQ(rowCalls.count("EDBaseBookNoteCell _addButtons"), 1);
  row->layoutSubviews();
  EXPECT_FALSE(probe.take().contains("EDBaseBookNoteCell _addButtons")) << "the cover's button is made once";

  const auto helper = EDNotesViewControllerHelper::make();
  ASSERT_TRUE(helper);
  EXPECT_TRUE(helper->composeButtonItem());
  EXPECT_TRUE(helper->shareButtonItem());
  EXPECT_TRUE(helper->trashButtonItem());
  EXPECT_EQ(probe.take(),
            (QStringList{"EDNotesViewControllerHelper composeButtonItem", "EDNotesViewControllerHelper shareButtonItem",
                         "EDNotesViewControllerHelper trashButtonItem"}));

  const auto a = note(QStringLiteral("Bring the lab notes"), 20);
  const auto page = EDNoteDrilldownViewController::make();
  page->view()->setFrame(CGRectMake(0, 0, 375, 600));
  page->setNote(a);
  EXPECT_TRUE(probe.take().contains("EDNoteDrilldownViewController _setupViews"));
  ASSERT_TRUE(page->headerView());
  EXPECT_EQ(page->bodyTextView()->text(), QStringLiteral("Bring the lab notes"));

  expectKeyReads({
      {row, "_coverButton", NSObjectVariant(row->coverButton())},
      {row, "paginetLink", NSObjectVariant(row->paginetLink())},
      {row, "body", NSObjectVariant(row->body())},
      {row, "_dateLabel", NSObjectVariant(row->dateLabel())},
      {page, "_bodyTextView", NSObjectVariant(page->bodyTextView())},
      {page, "_headerView", NSObjectVariant(page->headerView())},
  });
}

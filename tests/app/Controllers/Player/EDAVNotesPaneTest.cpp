// The player's notes: the audio/video note row, the note list over the store, and the tablet's
// notes pane on the fake media backend.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "OverlayProbe.h"
#include "PlayerNotesFixture.h"

#include "QuartzCore/CACompositor.h"

#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Controllers/Player/EDAVNoteListViewController.h"
#include "Controllers/Player/EDAVNoteViewController.h"
#include "Controllers/Player/EDAVNotepadViewController.h"
#include "Controllers/Player/EDSkipButtons.h"
#include "Controllers/Player/EDVolumeView.h"
#include "CoreData/NSFetchedResultsController.h"
#include "Foundation/NSWritableKeys.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIKeyboard.h"

#include <QPainter>

#include <limits>

using namespace lumora::test;

namespace {

class EDAVNotesPaneTest : public PlayerNotesTest {
protected:
  // Every annotation of the store as it was last saved, deleted ones included, in time order.
  std::vector<AEAnnotationPtr> stored() {
    const auto fresh = provider->newManagedObjectContext();
    const auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("plLocationRangeStart"), true)});
    NSErrorPtr error;
    std::vector<AEAnnotationPtr> out;
    for (const auto &object : fresh->executeFetchRequest(request, &error))
      out.push_back(std::dynamic_pointer_cast<AEAnnotation>(object));
    return out;
  }
  EDAVViewControllerPtr openNotesVideo(CGSize size = CGSizeMake(640, 360), double duration = 100) {
    fake().addMedia(videoURL, FakeMediaBackend::video(duration, size, QColor(40, 90, 160)));
    return open(videoURL, {{QStringLiteral("isVideo"), true},
                           {QStringLiteral("title"), QStringLiteral("Lecture 1: Tides")},
                           {QStringLiteral("assetID"), QStringLiteral("m1")}});
  }
  static EDAVNoteListViewControllerPtr listOf(const EDAVViewControllerPtr &screen) {
    return screen->noteVC()->notepadVC()->noteListViewController();
  }
  void at(double seconds) {
    engine->pause();
    engine->setCurrentTime(seconds);
    advance(0.6);
  }
  void slide() {
    advance(0.6);
    window->layoutIfNeeded();
  }
};

// MARK: - The row

// In this order: a text measured once is measured again at another width, and one text's height
// is never another's.
TEST_F(EDAVNotesPaneTest, RowHeightsByTextWidthAndDevice) {
  const QString longText = QString(QStringLiteral("A long note about the tides and the moon. ")).repeated(20);
  const QString twoWords = QStringLiteral("Spring tides");
  const struct {
    const char *device;
    QString text;
    CGFloat width;
    CGFloat height;
  } cases[] = {
      {"phone", QString(), 300, 74},     {"tablet", QString(), 300, 86},
      {"phone", QStringLiteral("Low tide"), 300, 130}, {"tablet", QStringLiteral("Low tide"), 300, 142},
      {"phone", longText, 300, 197},     {"tablet", longText, 300, 197},
      {"tablet", twoWords, 300, 142},    {"tablet", twoWords, 60, 172},
      {"tablet", twoWords, 300, 142},    {"tablet", QStringLiteral("Neap"), 60, 142},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.device)).arg(c.text.left(10)).arg(c.width).toStdString());
    onDevice(c.device);
    EXPECT_EQ(EDAVNoteCell::heightForText(c.text, c.width), c.height);
  }
}

TEST_F(EDAVNotesPaneTest, TheRowShowsTheNotesTimeAndFitsItsThumbnail) {
  const struct {
    double stamp;
    const char *time;
  } times[] = {{0, "At 0:00"}, {-4, "At 0:00"}, {125.9, "At 2:05"}, {3725, "At 1:02:05"}};
  for (const auto &t : times) {
    auto cell = std::dynamic_pointer_cast<EDAVNoteCell>(EDAVNoteCell::registration().cellClass.make(
        UITableViewCellStyleDefault, QString()));
    ASSERT_TRUE(cell);
    const auto n = note(t.stamp);
    cell->setData(EDNoteCellData::cellDataWithNote(n));
    EXPECT_EQ(cell->timeButton()->titleForState(UIControlStateNormal), QString::fromLatin1(t.time)) << t.stamp;
  }
  // Fitted into the box, aspect kept, never enlarged.
  EXPECT_EQ(EDAVNoteCell::fittedThumbnailSize(CGSizeMake(40, 200), CGSizeMake(80, 80)), CGSizeMake(16, 80));
  EXPECT_EQ(EDAVNoteCell::fittedThumbnailSize(CGSizeMake(200, 100), CGSizeMake(80, 80)), CGSizeMake(80, 40));
  EXPECT_EQ(EDAVNoteCell::fittedThumbnailSize(CGSizeMake(30, 20), CGSizeMake(80, 80)), CGSizeMake(30, 20));
}

TEST_F(EDAVNotesPaneTest, TheNotesScreensDrawAnAudioVideoNoteInItsRow) {
  const auto n = note(12);
  EXPECT_EQ(EDNoteDrilldownViewController::cellClassForAnnotation(n), EDTableCellClass::of<EDAVNoteCell>());
  EXPECT_GT(EDNoteCellData::cellDataWithNote(n)
                ->computeSizeForBounds(CGRectMake(0, 0, 320, 100), EDTableCellClass::of<EDAVNoteCell>())
                .height,
            0);
}

TEST_F(EDAVNotesPaneTest, APlayerRowHidesTheTitleAndCentresTheTimeOnTheThumbnail) {
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    onDevice(device);
    auto cell = EDTableViewCell::make<EDAVNoteCell>();
    cell->setFrame(CGRectMake(0, 0, 400, 100));
    cell->setShowOnlyDateAndTime(true);
    cell->setData(EDNoteCellData::cellDataWithNote(note(40)));
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->avTitleLabel()->isHidden());
    EXPECT_NEAR(CGRectGetMidY(cell->timeButton()->frame()), CGRectGetMidY(cell->thumbnailView()->frame()), 0.5);
  }
}

// MARK: - The list

TEST_F(EDAVNotesPaneTest, TheListSelectsTheNearestNoteTiesGoingToTheLater) {
  const struct {
    const char *name;
    std::vector<double> notes;
    double time;
    int selected; // -1: none
  } cases[] = {
      {"between two: the later wins a tie", {10, 20}, 15, 1},
      {"nearer the first", {10, 20}, 12, 0},
      {"before the first", {10, 20}, 1, 0},
      {"after the last", {10, 20}, 90, 1},
      {"three at one stamp: the last", {30, 30, 30}, 31, 2},
      {"farther than the whole duration", {5}, 250, -1},
      {"before three at one stamp: the last of them", {30, 30, 30, 40}, 1, 2},
      {"past the middle of many: the later of a tie after it", {10, 20, 30, 40, 50, 60, 70, 70, 80}, 65, 7},
      {"on a stamp shared by two", {10, 20, 20, 30}, 20, 2},
      {"just before the next of many", {10, 20, 30, 40, 50, 60, 70}, 54, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (double t : c.notes) note(t);
    auto screen = openNotesVideo();
    screen->showNotesView(true, false);
    window->layoutIfNeeded();
    const auto list = listOf(screen);
    list->scrollToTime(c.time);
    const auto selected = list->tableView()->indexPathForSelectedRow();
    if (c.selected < 0)
      EXPECT_FALSE(selected);
    else
      EXPECT_EQ(selected ? selected->row() : -1, c.selected);
    screen->showNotesView(false, false);
    engine->stop();
    tap(screen->backButton());
    advance(0);
    removeAllNotes();
  }
}

TEST_F(EDAVNotesPaneTest, StampsAreWholeMillisecondsTruncatedWithin32Bits) {
  const struct {
    double seconds;
    qint32 ms;
  } cases[] = {{12.3456, 12345}, {0.0009, 0}, {-1.5, -1500}, {3e9, std::numeric_limits<qint32>::max()},
               {std::nan(""), 0}};
  for (const auto &c : cases) EXPECT_EQ(EDAVNoteListViewController::millisecondsForTime(c.seconds), c.ms) << c.seconds;
}

// MARK: - The pane

TEST_F(EDAVNotesPaneTest, TheSwitchSlidesThePaneInTakesAFirstNoteAndTheTextIsSavedOnLeaving) {
  auto screen = openNotesVideo();
  at(12.3456);
  tap(screen->btnBookmark());
  EXPECT_TRUE(screen->noteViewTransitionInProgress());
  tap(screen->btnBookmark());
  slide();
  EXPECT_TRUE(screen->showingNoteView()) << "the second tap while sliding is dropped";
  EXPECT_TRUE(screen->btnBookmark()->isSelected());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(EDAVShowNotesInNowPlayingKey));
  EXPECT_FALSE(screen->fullscreenView()->superview());
  EXPECT_EQ(screen->navBar()->superview(), screen->view()) << "the bar stays over the pane";

  auto notes = stored();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->plLocationRangeStart().toLongLong(), 12345);
  EXPECT_EQ(notes[0]->annotationCreatorIdentifier(), kAEAnnotationCreatorIdentifierLumoraAV);
  EXPECT_EQ(notes[0]->annotationAssetID(), QStringLiteral("m1"));
  EXPECT_EQ(tags(screen), (QList<NSInteger>{12}));

  const auto notepad = screen->noteVC()->notepadVC();
  const auto page = listOf(screen)->drilldownVC();
  EXPECT_EQ(notepad->noteNavigationController()->topViewController(), page);
  EXPECT_EQ(notepad->titleLabel()->alpha(), 0);
  EXPECT_EQ(notepad->trashButton()->alpha(), 1);
  page->bodyTextView()->setText(QStringLiteral("High tide at noon"));
  page->textViewDidChange(page->bodyTextView());
  tap(notepad->backButton());
  slide();
  EXPECT_EQ(notepad->noteNavigationController()->topViewController(), listOf(screen));
  notes = stored();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->annotationNote(), QStringLiteral("High tide at noon"));

  // Compose adds one at the play position; the rows are in time order.
  at(40);
  tap(notepad->addButton());
  slide();
  notes = stored();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1]->plLocationRangeStart().toLongLong(), 40000);
  EXPECT_EQ(listOf(screen)->noteAtRow(1)->plLocationRangeStart().toLongLong(), 40000);
  EXPECT_EQ(tags(screen), (QList<NSInteger>{40, 12}));

  tap(screen->btnBookmark());
  slide();
  EXPECT_FALSE(screen->showingNoteView());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(EDAVShowNotesInNowPlayingKey));
  EXPECT_FALSE(screen->noteVC()->view()->superview());
  EXPECT_EQ(screen->fullscreenView()->superview(), screen->view());
  EXPECT_EQ(screen->navBar()->superview(), screen->fullscreenView());
}

TEST_F(EDAVNotesPaneTest, ThePaneRememberedOpenReopensWithoutANewNote) {
  auto screen = openNotesVideo();
  at(5);
  tap(screen->btnBookmark());
  slide();
  ASSERT_EQ(stored().size(), 1u);
  removeAllNotes();
  tap(screen->backButton());
  advance(0);
  ASSERT_NE(top(), screen);

  auto again = openNotesVideo();
  EXPECT_TRUE(again->showingNoteView()) << "the same material keeps the pane open";
  EXPECT_EQ(again->noteVC()->view()->superview(), again->view());
  advance(1);
  EXPECT_TRUE(stored().empty()) << "opening on appearance takes no note";
}

TEST_F(EDAVNotesPaneTest, TrashAndSwipeBothLeaveDeletedMarkedRowsThatListAndMarkersDrop) {
  note(10);
  note(20);
  note(30);
  auto screen = openNotesVideo();
  screen->showNotesView(true, false);
  window->layoutIfNeeded();
  const auto list = listOf(screen);
  const auto notepad = screen->noteVC()->notepadVC();
  ASSERT_EQ(list->numberOfRows(), 3u);

  // The trash button, on the open note's page.
  list->takeNote(list->noteAtRow(1));
  slide();
  tap(notepad->trashButton());
  slide();
  EXPECT_EQ(notepad->noteNavigationController()->topViewController(), list);
  // The swipe, on the first row.
  list->commitEditingStyleForRowAtIndexPath(list->tableView(), UITableViewCellEditingStyleDelete,
                                            NSIndexPath::indexPathForRow(0, 0));
  advance(0);

  const auto notes = stored();
  ASSERT_EQ(notes.size(), 3u) << "a deleted note stays as a tombstone for the next sync";
  EXPECT_TRUE(notes[0]->isAnnotationDeleted());
  EXPECT_TRUE(notes[1]->isAnnotationDeleted());
  EXPECT_FALSE(notes[2]->isAnnotationDeleted());
  EXPECT_EQ(list->numberOfRows(), 1u);
  EXPECT_EQ(tags(screen), (QList<NSInteger>{30}));
}

TEST_F(EDAVNotesPaneTest, SteppingStopsAtTheEndsAndTheButtonsFollow) {
  note(10);
  note(20);
  auto screen = openNotesVideo();
  screen->showNotesView(true, false);
  window->layoutIfNeeded();
  const auto list = listOf(screen);
  list->takeNote(list->noteAtRow(0));
  slide();
  const auto page = list->drilldownVC();
  EXPECT_FALSE(list->previousButton()->isEnabled());
  EXPECT_TRUE(list->nextButton()->isEnabled());
  list->onUpDownButtonClick(-1);
  EXPECT_EQ(page->note(), list->noteAtRow(0)) << "previous on the first does nothing";
  list->onUpDownButtonClick(1);
  EXPECT_EQ(page->note(), list->noteAtRow(1));
  EXPECT_TRUE(list->previousButton()->isEnabled());
  EXPECT_FALSE(list->nextButton()->isEnabled());
  list->onUpDownButtonClick(1);
  EXPECT_EQ(page->note(), list->noteAtRow(1)) << "next on the last does nothing";
}

TEST_F(EDAVNotesPaneTest, WithoutAnAssetIDTheSwitchAndComposeAreOff) {
  fake().addMedia(audioURL, FakeMediaBackend::audio(10));
  auto screen = open(audioURL, {{QStringLiteral("isVideo"), false}});
  EXPECT_FALSE(screen->btnBookmark()->isEnabled());
  screen->showNotesView(true, false);
  window->layoutIfNeeded();
  EXPECT_FALSE(screen->noteVC()->notepadVC()->addButton()->isEnabled());
  listOf(screen)->takeNote(nullptr);
  EXPECT_TRUE(stored().empty());
}

TEST_F(EDAVNotesPaneTest, TheEndOfTheMaterialWithThePaneOpenReloadsIt) {
  auto screen = openNotesVideo(CGSizeMake(640, 360), 3);
  note(1);
  screen->showNotesView(true, false);
  window->layoutIfNeeded();
  const int pipelines = fake().pipelineCount();
  engine->play();
  advance(4);
  EXPECT_EQ(top(), screen) << "the screen stays";
  EXPECT_GT(fake().pipelineCount(), pipelines) << "the material is loaded again";
}

TEST_F(EDAVNotesPaneTest, TheNotesModeSizesTheVideoByAspectOrientationAndKeyboard) {
  const struct {
    const char *name;
    CGSize size;
    bool landscape;
    CGFloat height;
  } cases[] = {
      {"16:9 portrait", CGSizeMake(640, 360), false, 180},
      {"4:3 portrait", CGSizeMake(640, 480), false, 240},
      {"tall portrait, capped", CGSizeMake(360, 720), false, 360},
      {"tall landscape, not capped", CGSizeMake(360, 720), true, 640},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    onDevice("tablet", c.landscape);
    host.reset();
    auto screen = openNotesVideo(c.size);
    screen->showNotesView(true, false);
    window->layoutIfNeeded();
    const auto mode = screen->noteVC();
    mode->layout(!c.landscape);
    const CGRect video = mode->videoScreenView()->frame();
    EXPECT_EQ(video.size.height, c.height);
    EXPECT_EQ(video.origin, c.landscape ? CGPointMake(-1, 55) : CGPointMake(223, 57));
    EXPECT_EQ(mode->transportControls()->frame(), CGRectMake(video.origin.x, CGRectGetMaxY(video), 320, 50));
    const CGRect pad = mode->notepadVC()->view()->frame();
    if (c.landscape) {
      EXPECT_EQ(pad, CGRectMake(319, 55, 1024 - 319, 768 - 55));
      // A 352-point keyboard leaves 302 points for the video.
      NSNotificationCenter::defaultCenter()->postNotificationName(
          UIKeyboardWillShowNotification, {},
          {{UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(CGRectMake(0, 768 - 352, 1024, 352))},
           {UIKeyboardAnimationDurationUserInfoKey, 0.0}});
      EXPECT_EQ(mode->videoHeightLimit(), 302);
      mode->layout(false);
      EXPECT_EQ(mode->videoScreenView()->frame().size.height, 302);
    } else {
      EXPECT_EQ(pad.origin.y, CGRectGetMaxY(video) + 50);
    }
    screen->showNotesView(false, false);
    engine->stop();
    tap(screen->backButton());
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

TEST_F(EDAVNotesPaneTest, TheTabletNotesPaneGoldens) {
  for (const auto &[landscape, golden] :
       {std::pair{false, "player-tablet-notes"}, std::pair{true, "player-tablet-notes-landscape"}}) {
    SCOPED_TRACE(golden);
    onDevice("tablet", landscape);
    host.reset();
    auto first = note(12.7);
    first->setAnnotationNote(QStringLiteral("Spring tides come with the new and the full moon."));
    save();
    note(40);
    auto screen = openNotesVideo();
    at(30);
    screen->showNotesView(true, false);
    advance(1.5);
    window->layoutIfNeeded();
    EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*window->layer(), window->bounds().size, 1),
                              QString::fromLatin1(golden), QStringLiteral("player")));
    screen->showNotesView(false, false);
    engine->stop();
    tap(screen->backButton());
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
    removeAllNotes();
  }
}

TEST_F(EDAVNotesPaneTest, TheScreenshotLaysAStillOfTheNoteStackOverIt) {
  auto first = note(12.7);
  first->setAnnotationNote(QStringLiteral("Spring tides come with the new and the full moon."));
  save();
  note(40);
  auto screen = openNotesVideo();
  at(30);
  screen->showNotesView(true, false);
  slide();
  const auto notepad = screen->noteVC()->notepadVC();
  const UIViewPtr stack = notepad->noteNavigationController()->view();
  EXPECT_FALSE(notepad->animationView()) << "made by the first screenshot";
  const CGFloat scale = UIScreen::mainScreen()->scale();
  // The stack as the window paints it, without what lies over it.
  const auto paintedStack = [&] {
    QImage image(int(stack->bounds().size.width * scale), int(stack->bounds().size.height * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-stack->frame().origin.x * scale, -stack->frame().origin.y * scale);
    CACompositor::render(*stack->layer(), p, scale);
    return image.convertToFormat(QImage::Format_ARGB32);
  };
  const QImage live = paintedStack();

  notepad->takeScreenShot();
  const UIImageViewPtr still = notepad->animationView();
  ASSERT_TRUE(still);
  ASSERT_TRUE(still->image());
  EXPECT_EQ(still->superview(), notepad->view());
  EXPECT_EQ(notepad->view()->subviews().back(), still) << "on top of the toolbar and the stack";
  EXPECT_TRUE(CGRectEqualToRect(still->frame(), stack->frame()));
  EXPECT_TRUE(CGSizeEqualToSize(still->image()->size(), stack->bounds().size));
  EXPECT_EQ(still->image()->scale(), scale);
  const QImage taken = still->image()->CGImage()->qImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(taken, live);

  // A still: opening a note changes the stack, not the picture; a second one replaces it in place.
  tap(listOf(screen)->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  slide();
  ASSERT_EQ(notepad->noteNavigationController()->topViewController(), listOf(screen)->drilldownVC());
  EXPECT_EQ(still->image()->CGImage()->qImage().convertToFormat(QImage::Format_ARGB32), taken);
  notepad->view()->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
  notepad->takeScreenShot();
  EXPECT_EQ(notepad->animationView(), still);
  EXPECT_EQ(notepad->view()->subviews().back(), still);
  EXPECT_EQ(std::count(notepad->view()->subviews().begin(), notepad->view()->subviews().end(), still), 1);
  EXPECT_NE(still->image()->CGImage()->qImage().convertToFormat(QImage::Format_ARGB32), taken);
}

} // namespace

// What the accessibility overlays read by key in the player, its notes pane and rows, and the
// methods they wrap, each still doing its own work.
TEST_F(EDAVNotesPaneTest, AccessibilityKeysAndCallSites) {
  OverlayProbe probe;
  for (const char *selector :
       {"viewDidLoad", "updateControlStatus", "updateEnable", "hideControls:", "setNotesButtonState:", "onBack:"})
    ASSERT_TRUE(probe.watch<void()>("EDAVViewController", selector)) << selector;
  ASSERT_TRUE(probe.watch<void(double)>("EDAVViewController", "updateTimeLables:"));
  for (const char *selector : {"viewDidLoad", "updateControlStatus"})
    ASSERT_TRUE(probe.watch<void()>("EDAVNoteViewController", selector)) << selector;
  ASSERT_TRUE(probe.watch<void()>("EDAVNotepadViewController", "viewDidLoad"));
  ASSERT_TRUE(probe.watch<UINavigationControllerPtr()>("EDAVNotepadViewController", "noteNavigationController"));
  ASSERT_TRUE(probe.watch<void()>("EDAVNoteListViewController", "clearPreventAutoScroll"));
  for (const char *selector : {"initWithStyle:reuseIdentifier:", "setData:"})
    ASSERT_TRUE(probe.watch<void()>("EDAVNoteCell", selector)) << selector;
  ASSERT_TRUE(probe.watch<EDAsyncImageViewPtr()>("EDAVNoteCell", "thumbnail"));

  auto screen = openNotesVideo();
  at(12);
  tap(screen->btnBookmark());
  slide();
  ASSERT_TRUE(screen->showingNoteView());
  const auto noteVC = screen->noteVC();
  const auto notepad = noteVC->notepadVC();
  tap(notepad->backButton());
  slide();
  // The overlay sets the flag by key; the list's own clearing still runs under its hook.
  ASSERT_TRUE(NSSetValueForKey(*listOf(screen), QStringLiteral("_preventAutoScroll"), true));
  EXPECT_TRUE(listOf(screen)->preventAutoScroll());
  listOf(screen)->clearPreventAutoScroll();
  const QStringList calls = probe.take();
  for (const char *call :
       {"EDAVViewController viewDidLoad", "EDAVViewController updateControlStatus", "EDAVViewController updateEnable",
        "EDAVViewController setNotesButtonState:", "EDAVViewController updateTimeLables:",
        "EDAVNoteViewController viewDidLoad", "EDAVNoteViewController updateControlStatus",
        "EDAVNotepadViewController viewDidLoad", "EDAVNotepadViewController noteNavigationController",
        "EDAVNoteListViewController clearPreventAutoScroll"})
    EXPECT_TRUE(calls.contains(call)) << call;
  EXPECT_FALSE(listOf(screen)->preventAutoScroll());
  screen->hideControls(false);
  EXPECT_TRUE(probe.take().contains("EDAVViewController hideControls:"));

  // The elapsed label still comes from the method's own work.
  screen->updateTimeLables(65);
  EXPECT_EQ(probe.take(), QStringList{"EDAVViewController updateTimeLables:"});
  EXPECT_EQ(screen->labelTimeElapsed()->text(), QStringLiteral("1:05"));

  auto row = std::dynamic_pointer_cast<EDAVNoteCell>(
      EDAVNoteCell::registration().cellClass.make(UITableViewCellStyleDefault, QString()));
  ASSERT_TRUE(row);
  row->setData(EDNoteCellData::cellDataWithNote(note(30)));
  EXPECT_TRUE(row->thumbnailView());
  const QStringList rowCalls = probe.take();
  for (const char *call :
       {"EDAVNoteCell initWithStyle:reuseIdentifier:", "EDAVNoteCell setData:", "EDAVNoteCell thumbnail"})
    EXPECT_TRUE(rowCalls.contains(call)) << call;

  expectKeyReads({
      {screen, "_btnPlay", NSObjectVariant(screen->btnPlay())},
      {screen, "_btnNext", NSObjectVariant(screen->btnNext())},
      {screen, "_btnPrev", NSObjectVariant(screen->btnPrev())},
      {screen, "_btn2xRate", NSObjectVariant(screen->btn2xRate())},
      {screen, "_btnBookmark", NSObjectVariant(screen->btnBookmark())},
      {screen, "_btnRelaycast", NSObjectVariant(screen->btnRelaycast())},
      {screen, "_btnSkipback", NSObjectVariant(screen->btnSkipback())},
      {screen, "_progressSlider", NSObjectVariant(screen->progressSlider())},
      {screen, "_scrubberSlider", NSObjectVariant(screen->scrubberSlider())},
      {screen, "_scrubberSliderThumb", NSObjectVariant(screen->scrubberSliderThumb())},
      {screen, "_labelTimeElapsed", NSObjectVariant(screen->labelTimeElapsed())},
      {screen, "_labelTimeLeft", NSObjectVariant(screen->labelTimeLeft())},
      {screen, "_playbackRate", screen->playbackRate()},
      {screen, "backButton", NSObjectVariant(screen->backButton())},
      {screen, "fetchedResultsController", QVariant::fromValue(screen->fetchedResultsController())},
      {screen->btnSkipback(), "_timeInterval", screen->btnSkipback()->timeInterval()},
      {noteVC, "_btnPlay", NSObjectVariant(noteVC->btnPlay())},
      {noteVC, "_btnNext", NSObjectVariant(noteVC->btnNext())},
      {noteVC, "_btnPrev", NSObjectVariant(noteVC->btnPrev())},
      {noteVC, "_btnRelaycast", NSObjectVariant(noteVC->btnRelaycast())},
      {noteVC, "_btnSkipback", NSObjectVariant(noteVC->btnSkipback())},
      {notepad, "_trashButton", NSObjectVariant(notepad->trashButton())},
      {notepad, "_shareButton", NSObjectVariant(notepad->shareButton())},
      {notepad, "_addButton", NSObjectVariant(notepad->addButton())},
      {notepad, "_titleLabel", NSObjectVariant(notepad->titleLabel())},
      {notepad, "noteListViewController", NSObjectVariant(notepad->noteListViewController())},
      {notepad, "noteNavigationController", NSObjectVariant(notepad->noteNavigationController())},
      {listOf(screen), "_preventAutoScroll", false},
      {row, "_avTitleLabel", NSObjectVariant(row->avTitleLabel())},
      {row, "_timeLabel", NSObjectVariant(row->timeButton())},
      {row, "_thumbnailButton", NSObjectVariant(row->thumbnailButton())},
      {row, "showOnlyDateAndTime", false},
  });

  screen->onBack();
  EXPECT_TRUE(probe.take().contains("EDAVViewController onBack:"));
}

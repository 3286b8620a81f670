// The player as the screen reader meets it: what its screens say, the times and notes ahead, the
// scrubber stepping between notes, fine scrubbing's announcements, and controls that stay.

#include "../Controllers/Player/PlayerNotesFixture.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/EDPlayerOverlays.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Controllers/Player/EDAVNoteListViewController.h"
#include "Controllers/Player/EDAVNoteViewController.h"
#include "Controllers/Player/EDAVNotepadViewController_iPhone.h"
#include "Controllers/Player/EDNowPlayingButton.h"
#include "Controllers/Player/EDSkipButtons.h"
#include "Views/QVCustomSlider.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "SpokenGolden.h"
#include "UIKit/UIAccessibilityInspector.h"


using namespace lumora::test;

namespace {

// Runs the player with the screen reader on and the overlays installed. Tests open a video with
// notes at chosen times, move the position or the engine, and compare labels, values, recorded
// announcements or a stored spoken sequence.
class EDPlayerOverlaysTest : public PlayerNotesTest {
protected:
  // The resets come before the install, which they would otherwise undo. The inspector starts only
  // after the wait, once the slider's overlay is in place too.
  void SetUp() override {
    PlayerNotesTest::SetUp();
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    ED::testing::resetFineScrubbingAnnouncement();
    platform::setVoiceOverRunning(true);
    EDAccessibilityInstallSafeCategories();
    // The slider's overlay comes a second later.
    advance(1.1);
    inspector = UIAccessibilityInspector::start();
  }
  // The base takes the player down while the reader and the overlays are still there; only then
  // are they removed, along with the state kept for fine scrubbing announcements, so the next test
  // starts from none.
  void TearDown() override {
    inspector.reset();
    PlayerNotesTest::TearDown();
    platform::setVoiceOverRunning(false);
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    ED::testing::resetFineScrubbingAnnouncement();
  }

  // Expected texts are built with the same function that makes spoken durations, so these tests
  // check which seconds are spoken and not how a duration is worded.
  static QString duration(double seconds) { return QVAccessibilityDurationString(seconds); }
  QStringList announcements() const {
    QStringList texts;
    for (const auto &n : inspector->notifications())
      if (n.notification == UIAccessibilityAnnouncementNotification) texts << n.text;
    return texts;
  }
  // The test's own window: a screen left by another test may hold the key.
  void expectGoldenSequence(const QString &name) {
    // Pending layout is done first, so the sequence is read from the final frames and visibility.
    window->layoutIfNeeded();
    expectSpokenGolden(*inspector, window, fixturePath(QStringLiteral("accessibility/%1.txt").arg(name)));
  }

  // Adds the notes before the screen opens, so they are there from the start. The parameter hides
  // the static duration() inside this method. The result may be null, which callers assert on.
  EDAVViewControllerPtr openVideoWithNotes(double duration, std::initializer_list<double> times) {
    for (double t : times)
      note(t);
    fake().addMedia(videoURL, FakeMediaBackend::video(duration, CGSizeMake(640, 360), QColor(40, 90, 160)));
    return open(videoURL, {{QStringLiteral("isVideo"), true},
                           {QStringLiteral("title"), QStringLiteral("Lecture 1: Tides")},
                           {QStringLiteral("assetID"), QStringLiteral("m1")}});
  }
  // Pausing first keeps the position: a running engine would move on during the 0.6 s that let the
  // screen catch up.
  void at(double seconds) {
    engine->pause();
    engine->setCurrentTime(seconds);
    advance(0.6);
  }

  std::shared_ptr<UIAccessibilityInspector> inspector;
};

TEST_F(EDPlayerOverlaysTest, TheTabletPlayerNamesItsControlsAndKeepsThemWhileTheReaderRuns) {
  const auto screen = openVideoWithNotes(600, {10, 50, 200});
  ASSERT_TRUE(screen);
  engine->pause();
  advance(0.1);
  expectGoldenSequence(QStringLiteral("player-tablet"));

  EXPECT_EQ(screen->btnPlay()->accessibilityTraits(), UIAccessibilityTraitButton);
  // Only the adjustable bit is tested; the slider's other traits are left open.
  EXPECT_FALSE(screen->progressSlider()->accessibilityTraits() & UIAccessibilityTraitAdjustable);
  EXPECT_FALSE(screen->scrubberSlider()->isAccessibilityElement());
  engine->play();
  advance(0.1);
  EXPECT_EQ(screen->btnPlay()->accessibilityLabel(), QStringLiteral("Pause"));
  // Playing video would hide the controls after a while; with the reader they stay.
  advance(6);
  EXPECT_EQ(screen->transportControls()->alpha(), 1);
  // The wait above covers the automatic hiding; this covers a direct request, which has to be
  // refused as well while the reader runs.
  screen->hideControls(false);
  EXPECT_EQ(screen->transportControls()->alpha(), 1);
  engine->pause();
  advance(0.1);
  EXPECT_EQ(screen->btnPlay()->accessibilityLabel(), QStringLiteral("Play"));

  // Each speed of the menu is the speed button's value.
  const struct {
    NSInteger menuIndex;
    const char *value;
  } speeds[] = {{1, "Half speed"}, {3, "One and a half speed"}, {4, "Double speed"}, {2, "Normal speed"},
                {0, "Normal speed"}};
  // Entry 0 comes right after entry 2, so the "Normal speed" it expects is the value already in
  // place.
  for (const auto &speed : speeds) {
    screen->onPlaybackRate();
    ASSERT_TRUE(screen->playbackSpeedActionSheet());
    // The choice is handed straight to the screen and not tapped on the sheet, so the menu has to
    // be dismissed by hand before the next pass opens another.
    screen->clickedButtonAtIndex(screen->playbackSpeedActionSheet(), speed.menuIndex);
    EXPECT_EQ(screen->btn2xRate()->accessibilityValue(), QString::fromUtf8(speed.value)) << speed.menuIndex;
    screen->dismissPlaybackSpeedMenu();
  }

  // Escape from any control leaves the player as its back button does.
  EXPECT_TRUE(UIAccessibilityInspector::escape(screen->btnPlay()));
  advance(0.6);
  // Exactly one close: a second request from the same escape would show up here.
  EXPECT_EQ(host->closes, 1);
  endScreen();
}

TEST_F(EDPlayerOverlaysTest, TheTimesSpeakTheNextNoteAndTheNotesAhead) {
  const auto screen = openVideoWithNotes(100, {5, 30});
  ASSERT_TRUE(screen);
  // At 4 s the note at 5 counts as reached, so the next is note 2 at 30, 26 s on, and 100 - 4 = 96
  // s remain. 29.6 is rounded to 30, which puts the position on the last note with none ahead. 120
  // lies past the end, and the remaining time stops at 0 instead of going to -20.
  const struct {
    double time;
    QString elapsed, remaining;
  } cases[] = {
      {0, duration(0) + " elapsed, note 1 in " + duration(5), duration(100) + " remaining, 2 notes ahead"},
      {4, duration(4) + " elapsed, note 2 in " + duration(26), duration(96) + " remaining, one note ahead"},
      {29.6, duration(30) + " elapsed", duration(70) + " remaining, no notes ahead"},
      {120, duration(120) + " elapsed", duration(0) + " remaining, no notes ahead"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.time);
    screen->updateTimeLables(c.time);
    EXPECT_EQ(screen->labelTimeElapsed()->accessibilityLabel(), c.elapsed);
    EXPECT_EQ(screen->labelTimeLeft()->accessibilityLabel(), c.remaining);
  }
  // Without notes only the times are spoken; the remaining time agrees with the visible label.
  endScreen();
  // Done between the two screens, so the second opens with no notes at all. The phrase about notes
  // ahead is then left out, unlike "no notes ahead" for a video whose notes are all behind.
  removeAllNotes();
  const auto bare = openVideoWithNotes(59.6, {});
  // 59.6 and 10.2 round to 60 and 10, which leaves 50. The plain difference, 49.4, would round to
  // 49 and disagree with the "-0:50" on screen.
  bare->updateTimeLables(10.2);
  EXPECT_EQ(bare->labelTimeElapsed()->accessibilityLabel(), duration(10) + " elapsed");
  EXPECT_EQ(bare->labelTimeLeft()->accessibilityLabel(), duration(50) + " remaining");
  EXPECT_EQ(bare->labelTimeLeft()->text(), QStringLiteral("-0:50"));
  endScreen();
}

TEST_F(EDPlayerOverlaysTest, TheScrubberStepsBetweenNotesWithinATenthOfItsRange) {
  const auto screen = openVideoWithNotes(600, {10, 50, 200});
  ASSERT_TRUE(screen);
  const QVCustomSliderPtr thumb = screen->scrubberSliderThumb();
  // The cases below are worked out from this range: a tenth of 600 is the 60 s window.
  ASSERT_EQ(thumb->maximumValue(), 600);
  // Notes at 10, 50 and 200 s; the window is 60 s. The platform's step is also 60 s.
  const struct {
    float value;
    QString spoken;
    float afterIncrement, afterDecrement;
  } cases[] = {
      {45, duration(45) + ", next note in " + duration(5) + ", previous note " + duration(35) + " back", 50, 10},
      // 200 s lies 100 s behind, outside the window.
      {300, duration(300), 360, 240},
      // At a note: the one before is 40 s back; the next lies 150 s on, outside the window.
      {50, duration(50) + ", previous note " + duration(40) + " back", 110, 10},
      {10, duration(10) + ", next note in " + duration(40), 50, 0},
      // Before every note: the walk finds none at or before the position.
      {0, duration(0), 60, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    thumb->setValue(c.value);
    EXPECT_EQ(thumb->accessibilityValue(), c.spoken);
    thumb->accessibilityIncrement();
    EXPECT_FLOAT_EQ(thumb->value(), c.afterIncrement);
    // The increment has moved the thumb, so the position is put back before the other direction is
    // tried.
    thumb->setValue(c.value);
    thumb->accessibilityDecrement();
    EXPECT_FLOAT_EQ(thumb->value(), c.afterDecrement);
  }
  // A slider of no player steps as the platform does.
  const auto other = std::make_shared<QVCustomSlider>(CGRectMake(0, 0, 200, 20));
  other->setMaximumValue(600);
  other->setValue(45);
  other->setType(1);
  // The same position as the first case, but only the time is spoken: notes belong to a player's
  // slider.
  EXPECT_EQ(other->accessibilityValue(), duration(45));
  endScreen();
}

TEST_F(EDPlayerOverlaysTest, FineScrubbingIsAnnouncedAtMostOnceASecondAndAtRelease) {
  const auto screen = openVideoWithNotes(600, {});
  ASSERT_TRUE(screen);
  const QVCustomSliderPtr thumb = screen->scrubberSliderThumb();
  // Lets whatever the opening posted pass and then clears it, so that the list compared at the end
  // holds only what scrubbing says.
  advance(2);
  inspector->clearNotifications();
  thumb->setFineScrubbing(true);
  QStringList expected;
  for (int step = 0; step < 8; ++step) {
    thumb->setValue(float(100 + step));
    // Steps 1 and 2 come 0.4 and 0.8 s after the first announcement and are silent. Step 3 comes
    // after 1.2 s and speaks. The values spoken are therefore 100, 103 and 106.
    thumb->continueTrackingWithTouch(nullptr, nullptr);
    // Steps 0.4 s apart: spoken at 0, 1.2, 2.4.
    if (step % 3 == 0) expected << duration(100 + step);
    advance(0.4);
  }
  thumb->setValue(120);
  // The release comes at 3.2 s, only 0.8 s after the last announcement at 2.4. It speaks all the
  // same, so the listener learns the final position.
  thumb->endTrackingWithTouch(nullptr, nullptr);
  expected << duration(120);
  EXPECT_EQ(announcements(), expected);
  endScreen();
}

TEST_F(EDPlayerOverlaysTest, TheNotesPaneSpeaksItsRowsAndButtonsAndStaysWhereTheReaderIs) {
  // Gives this note a text and saves it before the player opens, so the pane has a written row to
  // speak.
  note(10)->setAnnotationNote(QStringLiteral("Tides follow the moon"));
  save();
  const auto screen = openVideoWithNotes(600, {75});
  ASSERT_TRUE(screen);
  at(12);
  tap(screen->btnBookmark());
  advance(0.6);
  ASSERT_TRUE(screen->showingNoteView());
  const auto notepad = screen->noteVC()->notepadVC();
  const auto list = notepad->noteListViewController();
  EXPECT_TRUE(list->preventAutoScroll());
  list->clearPreventAutoScroll();
  EXPECT_TRUE(list->preventAutoScroll()) << "the list never clears it while the reader runs";
  EXPECT_EQ(QV::qvaxIdentification(*notepad->noteNavigationController()), QStringLiteral("AVNoteNavigationController"));
  expectGoldenSequence(QStringLiteral("player-notes-pane"));
  endScreen();
}

TEST_F(EDPlayerOverlaysTest, ThePhonePlayerSpeaksOneTransportRowAndItsTitleButton) {
  // The device is set before the screen opens, because it decides which controller is made; the
  // cast below needs the phone's.
  onDevice("phone");
  const auto screen = std::dynamic_pointer_cast<EDAVViewController_iPhone>(openVideoWithNotes(600, {10}));
  ASSERT_TRUE(screen);
  engine->pause();
  advance(0.1);
  expectGoldenSequence(QStringLiteral("player-phone"));
  EXPECT_EQ(screen->alternatePlayButton()->accessibilityTraits(), UIAccessibilityTraitButton);

  tap(screen->btnBookmark());
  advance(0.6);
  window->layoutIfNeeded();
  ASSERT_TRUE(screen->showingNoteView());
  EXPECT_EQ(screen->alternateTransportControls()->alpha(), 1);
  // With the notes open the small panel carries the controls, so the large row is hidden from the
  // reader and only one of the two is met.
  EXPECT_TRUE(screen->transportControls()->accessibilityElementsHidden());
  engine->play();
  advance(0.1);
  EXPECT_EQ(screen->alternatePlayButton()->accessibilityLabel(), QStringLiteral("Pause"));
  screen->hideControls(false);
  EXPECT_EQ(screen->alternateTransportControls()->alpha(), 1) << "the small panel stays while the reader runs";
  engine->pause();
  advance(0.1);

  const auto notepad = screen->notePadVC();
  // The title's hint is read after a forced layout, here and again after enlarging, so that it
  // matches the pane's present size.
  notepad->view()->setNeedsLayout();
  window->layoutIfNeeded();
  // The list shows: the title hints at enlarging, and the title button is not an element.
  EXPECT_FALSE(notepad->titleButton()->isAccessibilityElement());
  EXPECT_EQ(notepad->titleLabel()->accessibilityHint(), QStringLiteral("Double-tap the title to enlarge the notes"));
  // The button is no element for the reader, but a touch on it still enlarges the pane.
  tap(notepad->titleButton());
  advance(0.6);
  ASSERT_TRUE(notepad->isExpanded());
  notepad->view()->setNeedsLayout();
  window->layoutIfNeeded();
  EXPECT_EQ(notepad->titleLabel()->accessibilityHint(), QStringLiteral("Double-tap the title to close the notes"));
  // Closes the notes and waits for that to end before the screen itself is taken down.
  screen->showNotesView(false, false);
  advance(0.5);
  endScreen();
}

TEST_F(EDPlayerOverlaysTest, SkipAndNowPlayingButtonsSpeakTheirIntervals) {
  // The interval is cut to whole seconds: 29.9 is spoken as 29, whereas the time labels round 29.6
  // up to 30. Zero is spoken like any other number.
  const struct {
    double interval;
    const char *back, *forward;
  } cases[] = {{0, "Skip back 0 seconds", "Skip forward 0 seconds"},
               {15, "Skip back 15 seconds", "Skip forward 15 seconds"},
               {29.9, "Skip back 29 seconds", "Skip forward 29 seconds"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.interval);
    const auto back = EDSkipBackButton::make(CGRectMake(0, 0, 40, 40));
    const auto forward = EDSkipForwardButton::make(CGRectMake(0, 0, 40, 40));
    back->setTimeInterval(c.interval);
    forward->setTimeInterval(c.interval);
    EXPECT_EQ(back->accessibilityLabel(), QString::fromUtf8(c.back));
    EXPECT_EQ(forward->accessibilityLabel(), QString::fromUtf8(c.forward));
  }
  EXPECT_EQ(EDNowPlayingButton::make(CGRectMake(0, 0, 40, 40))->accessibilityLabel(), QStringLiteral("Now playing"));
}

} // namespace

// The phone player's notes pane: half in portrait with the small transport panel, the whole
// screen in landscape or for a first note; expand, split and close through the phone notepad.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "OverlayProbe.h"
#include "PlayerNotesFixture.h"

#include "QuartzCore/CACompositor.h"

#include "Controllers/Player/EDAVNoteListViewController.h"
#include "Controllers/Player/EDAVNotepadViewController_iPhone.h"
#include "Controllers/Player/EDAVViewController_iPhone.h"
#include "Controllers/Player/EDSkipButtons.h"
#include "Views/QVCustomSlider.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"

using namespace lumora::test;

namespace {

class EDAVPhoneNotesPaneTest : public PlayerNotesTest {
protected:
  void SetUp() override {
    PlayerNotesTest::SetUp();
    onDevice("phone");
  }
  std::shared_ptr<EDAVViewController_iPhone> openPhone(bool video = true, double duration = 100) {
    if (video)
      fake().addMedia(videoURL, FakeMediaBackend::video(duration, CGSizeMake(640, 360), QColor(40, 90, 160)));
    else
      fake().addMedia(audioURL, FakeMediaBackend::audio(duration));
    auto screen = open(video ? videoURL : audioURL, {{QStringLiteral("isVideo"), video},
                                                     {QStringLiteral("title"), QStringLiteral("Lecture 1: Tides")},
                                                     {QStringLiteral("assetID"), QStringLiteral("m1")}});
    return std::dynamic_pointer_cast<EDAVViewController_iPhone>(screen);
  }
  void slide() {
    advance(0.6);
    window->layoutIfNeeded();
  }
  size_t storedNotes() {
    NSErrorPtr error;
    return provider->newManagedObjectContext()
        ->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName), &error)
        .size();
  }
  void closeScreen(const std::shared_ptr<EDAVViewController_iPhone> &screen) {
    if (screen->showingNoteView()) {
      screen->showNotesView(false, false);
      advance(0.5);
    }
    endScreen();
  }
  QImage shot() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  }
};

TEST_F(EDAVPhoneNotesPaneTest, InPortraitThePaneTakesTheLowerHalfWithTheSmallTransportAboveIt) {
  note(12);
  const auto screen = openPhone();
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->btnBookmark()->isHidden()) << "the phone's notes switch shows";
  const CGRect b = screen->view()->bounds();
  tap(screen->btnBookmark());
  ASSERT_TRUE(screen->noteViewTransitionInProgress());
  screen->onBookmark();
  EXPECT_TRUE(screen->showingNoteView()) << "a tap while the pane slides is dropped";
  slide();
  const auto pad = screen->notePadVC();
  EXPECT_EQ(pad->view()->frame(), CGRectMake(0, b.size.height / 2, b.size.width, b.size.height / 2));
  EXPECT_EQ(screen->fullscreenView()->frame(), CGRectMake(0, 0, b.size.width, b.size.height / 2));
  const CGRect alternate = screen->alternateTransportControls()->frame();
  EXPECT_EQ(screen->alternateTransportControls()->alpha(), 1);
  EXPECT_EQ(alternate.origin.y, b.size.height / 2 - alternate.size.height + 4);
  EXPECT_EQ(storedNotes(), 1u) << "a material with notes takes none on opening";
  EXPECT_TRUE(screen->btnBookmark()->isSelected());

  tap(screen->btnBookmark());
  slide();
  EXPECT_FALSE(screen->showingNoteView());
  EXPECT_EQ(pad->view()->superview(), nullptr);
  EXPECT_EQ(screen->fullscreenView()->frame(), b);
  EXPECT_EQ(screen->alternateTransportControls()->alpha(), 0);
  EXPECT_EQ(screen->alternateTransportControls()->frame().origin.y, b.size.height - alternate.size.height);
  closeScreen(screen);
}

TEST_F(EDAVPhoneNotesPaneTest, AFirstNoteOrLandscapeShowsTheNotepadFull) {
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape with notes" : "portrait, first note");
    onDevice("phone", landscape);
    if (landscape) note(12);
    const auto screen = openPhone();
    ASSERT_TRUE(screen);
    engine->pause();
    engine->setCurrentTime(12.3456);
    advance(0);
    screen->onBookmark();
    slide();
    const CGRect b = screen->view()->bounds();
    EXPECT_EQ(screen->notePadVC()->view()->frame(), CGRectMake(0, 20, b.size.width, b.size.height - 20));
    EXPECT_EQ(screen->fullscreenView()->superview(), nullptr);
    EXPECT_FALSE(screen->noteViewTransitionInProgress());
    EXPECT_EQ(storedNotes(), 1u);
    if (!landscape) {
      EXPECT_EQ(screen->notePadVC()->noteListViewController()->noteAtRow(0)->AVTimeStamp(), 12.345);
    }
    closeScreen(screen);
    removeAllNotes();
  }
}

TEST_F(EDAVPhoneNotesPaneTest, TheTitleExpandsDoneClosesAndBackSplitsAgain) {
  note(12);
  note(40);
  const auto screen = openPhone();
  screen->onBookmark();
  slide();
  const auto pad = screen->notePadVC();
  const CGRect b = screen->view()->bounds();
  EXPECT_FALSE(pad->isExpanded());
  EXPECT_EQ(pad->doneButton()->alpha(), 0);

  tap(pad->titleButton());
  slide();
  EXPECT_TRUE(pad->isExpanded());
  EXPECT_EQ(pad->view()->frame(), CGRectMake(0, 20, b.size.width, b.size.height - 20));
  EXPECT_EQ(pad->doneButton()->alpha(), 1) << "expanded with the list on top";

  // A note's page, then back: the split notification brings the half pane again.
  const auto list = pad->noteListViewController();
  list->takeNote(list->noteAtRow(0));
  slide();
  EXPECT_EQ(pad->doneButton()->alpha(), 0);
  pad->onBack();
  slide();
  EXPECT_EQ(pad->view()->frame(), CGRectMake(0, b.size.height / 2, b.size.width, b.size.height / 2));
  EXPECT_EQ(screen->fullscreenView()->superview(), screen->view());

  // Expanded, the title closes as Done does.
  tap(pad->titleButton());
  slide();
  ASSERT_TRUE(pad->isExpanded());
  tap(pad->titleButton());
  slide();
  EXPECT_FALSE(screen->showingNoteView());
  screen->onBookmark();
  slide();
  tap(pad->titleButton());
  slide();
  tap(pad->doneButton());
  slide();
  EXPECT_FALSE(screen->showingNoteView());
  EXPECT_EQ(pad->view()->superview(), nullptr);
  closeScreen(screen);
}

// From OS 8 through the size transition, before it through will- and did-rotate.
TEST_F(EDAVPhoneNotesPaneTest, TurningToLandscapeExpandsTheHalfPane) {
  note(12);
  for (const char *os : {"8.4", "7.1"}) {
    SCOPED_TRACE(os);
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.systemVersion = QString::fromLatin1(os);
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
    const auto screen = openPhone();
    screen->onBookmark();
    slide();
    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight, true);
    slide();
    const CGRect b = screen->view()->bounds();
    EXPECT_GT(b.size.width, b.size.height);
    EXPECT_EQ(screen->notePadVC()->view()->frame(), CGRectMake(0, 20, b.size.width, b.size.height - 20));
    // Before OS 8 the turn's own animation takes the pane's over (it does not finish), so the
    // player's view stays behind the full notepad.
    if (QVSystemVersionAtLeast8_0()) {
      EXPECT_EQ(screen->fullscreenView()->superview(), nullptr);
    }
    window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
    closeScreen(screen);
  }
}

TEST_F(EDAVPhoneNotesPaneTest, TheSmallPanelsButtonsSeekAndItsHoldsPairOnlyWithTheirTaps) {
  note(12);
  for (const double duration : {100.0, 1.0}) {
    SCOPED_TRACE(duration);
    const auto screen = openPhone(true, duration);
    screen->onBookmark();
    slide();
    engine->pause();
    engine->setCurrentTime(duration / 2);
    advance(0);
    tap(screen->alternateNextButton());
    advance(0.1);
    if (duration > 1) {
      EXPECT_EQ(position(), duration - 1);
      EXPECT_FALSE(engine->isPlaying());
      tap(screen->alternatePrevButton());
      advance(0.1);
      EXPECT_EQ(position(), 0);
    } else {
      EXPECT_EQ(position(), duration / 2) << "an item of a second or less stays";
    }
    tap(screen->alternatePlayButton());
    advance(0.1);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(screen->alternatePlayButton()->isSelected());
    closeScreen(screen);
  }
  const auto screen = openPhone();
  const auto rewindHold = std::static_pointer_cast<UIGestureRecognizer>(screen->alternateRewindButtonHoldRecognizer());
  const auto rewindTap = std::static_pointer_cast<UIGestureRecognizer>(screen->alternateRewindButtonTapRecognizer());
  const auto forwardHold = std::static_pointer_cast<UIGestureRecognizer>(screen->alternateForwardButtonHoldRecognizer());
  const auto forwardTap = std::static_pointer_cast<UIGestureRecognizer>(screen->alternateForwardButtonTapRecognizer());
  EXPECT_TRUE(screen->shouldRecognizeSimultaneouslyWithGestureRecognizer(rewindHold, rewindTap));
  EXPECT_TRUE(screen->shouldRecognizeSimultaneouslyWithGestureRecognizer(forwardHold, forwardTap));
  EXPECT_FALSE(screen->shouldRecognizeSimultaneouslyWithGestureRecognizer(rewindTap, rewindHold));
  EXPECT_FALSE(screen->shouldRecognizeSimultaneouslyWithGestureRecognizer(rewindHold, forwardTap));
  closeScreen(screen);
}

TEST_F(EDAVPhoneNotesPaneTest, WithThePaneOpenOnlyPlayingVideoHidesBothPanels) {
  note(12);
  for (const bool video : {true, false}) {
    SCOPED_TRACE(video ? "video" : "audio");
    const auto screen = openPhone(video);
    screen->onBookmark();
    slide();
    engine->play();
    advance(6);
    const CGFloat alpha = video ? 0 : 1;
    EXPECT_EQ(screen->alternateTransportControls()->alpha(), alpha);
    EXPECT_EQ(screen->transportControls()->alpha(), alpha);
    closeScreen(screen);
  }
}

TEST_F(EDAVPhoneNotesPaneTest, TheEndWithThePaneOpenReloadsAndKeepsTheScreen) {
  note(1);
  const auto screen = openPhone(true, 3);
  screen->onBookmark();
  slide();
  const int pipelines = fake().pipelineCount();
  engine->play();
  advance(4);
  EXPECT_EQ(top(), screen);
  EXPECT_GT(fake().pipelineCount(), pipelines);
  closeScreen(screen);
}

TEST_F(EDAVPhoneNotesPaneTest, ThePhonePaneGoldens) {
  // The full pane with the list: a first note's page would show a still frame that arrives from
  // another thread.
  for (const auto &[landscape, golden] :
       {std::pair{false, "player-phone-notes-half"}, std::pair{true, "player-phone-notes-full"}}) {
    SCOPED_TRACE(golden);
    onDevice("phone", landscape);
    auto first = note(12.7);
    first->setAnnotationNote(QStringLiteral("Spring tides come with the new and the full moon."));
    save();
    note(40);
    const auto screen = openPhone();
    engine->pause();
    engine->setCurrentTime(30);
    advance(0);
    screen->onBookmark();
    advance(1.5);
    EXPECT_TRUE(matchesGolden(shot(), QString::fromLatin1(golden), QStringLiteral("player")));
    closeScreen(screen);
    removeAllNotes();
  }
}

} // namespace

TEST_F(EDAVPhoneNotesPaneTest, AccessibilityKeysAndCallSites) {
  OverlayProbe probe;
  for (const char *selector : {"viewDidLoad", "updateControlStatus", "hideControls:"})
    ASSERT_TRUE(probe.watch<void()>("EDAVViewController_iPhone", selector)) << selector;
  ASSERT_TRUE(probe.watch<void(bool)>("EDAVViewController_iPhone", "showAlternateTransportControls:"));
  ASSERT_TRUE((probe.watch<void(UINavigationControllerPtr, UIViewControllerPtr, bool)>(
      "EDAVNotepadViewController_iPhone", "navigationController:willShowViewController:animated:")));
  ASSERT_TRUE(probe.watch<void()>("EDAVNotepadViewController_iPhone", "viewDidLayoutSubviews"));
  ASSERT_TRUE(probe.watch<void()>("EDAVNoteListViewController", "viewDidLoad"));
  ASSERT_TRUE(probe.watch<bool()>("QVCustomSlider", "continueTrackingWithTouch:withEvent:"));
  ASSERT_TRUE(probe.watch<void()>("QVCustomSlider", "endTrackingWithTouch:withEvent:"));

  note(12);
  const auto screen = openPhone();
  screen->onBookmark();
  slide();
  ASSERT_TRUE(screen->showingNoteView());
  const auto pad = screen->notePadVC();
  // With the pane open the phone's own path hides the panels, under the same call site.
  screen->hideControls(false);
  const QStringList calls = probe.take();
  for (const char *call :
       {"EDAVViewController_iPhone viewDidLoad", "EDAVViewController_iPhone updateControlStatus",
        "EDAVViewController_iPhone showAlternateTransportControls:", "EDAVViewController_iPhone hideControls:",
        "EDAVNotepadViewController_iPhone navigationController:willShowViewController:animated:",
        "EDAVNotepadViewController_iPhone viewDidLayoutSubviews", "EDAVNoteListViewController viewDidLoad"})
    EXPECT_TRUE(calls.contains(call)) << call;
  // Each call site runs its hook once: the inherited site is the phone's too.
  EXPECT_EQ(calls.count("EDAVViewController_iPhone viewDidLoad"), 1);
  screen->updateControlStatus();
  EXPECT_EQ(probe.take(), QStringList{"EDAVViewController_iPhone updateControlStatus"});
  // The alternate play button's state is set before the hook reads it.
  engine->play();
  advance(0.1);
  EXPECT_TRUE(screen->alternatePlayButton()->isSelected());
  engine->pause();
  advance(0.1);
  probe.take();

  const auto slider = screen->scrubberSliderThumb();
  slider->setFineScrubbing(true);
  slider->continueTrackingWithTouch(nullptr, nullptr);
  slider->endTrackingWithTouch(nullptr, nullptr);
  EXPECT_EQ(probe.take(), (QStringList{"QVCustomSlider continueTrackingWithTouch:withEvent:",
                                       "QVCustomSlider endTrackingWithTouch:withEvent:"}));

  expectKeyReads({
      {screen, "_alternatePlayButton", NSObjectVariant(screen->alternatePlayButton())},
      {screen, "_alternateNextButton", NSObjectVariant(screen->alternateNextButton())},
      {screen, "_alternatePrevButton", NSObjectVariant(screen->alternatePrevButton())},
      {screen, "_alternateSkipbackButton", NSObjectVariant(screen->alternateSkipbackButton())},
      {screen, "_transportControls", NSObjectVariant(screen->transportControls())},
      {pad, "_titleButton", NSObjectVariant(pad->titleButton())},
      {pad, "isExpanded", false},
      {slider, "fineScrubbing", true},
  });
  closeScreen(screen);
}

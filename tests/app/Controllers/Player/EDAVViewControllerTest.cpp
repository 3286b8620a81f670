#include "../../../platform/QuartzCore/GoldenImage.h"
#include "PlayerScreenFixture.h"

#include "QuartzCore/CACompositor.h"

#include "Controllers/Player/EDVolumeView.h"
#include "UIKit/UITableViewCell.h"
#include "ViewControllers/QVBackdropContentViewController.h"

#include "Controllers/Player/EDSkipButtons.h"
#include "Foundation/NSNotificationCenter.h"
#include "Shell/Root/EDPlayerStatus.h"
#include "UIKit/UIApplication.h"

using namespace lumora::test;

namespace {

class EDAVViewControllerTest : public PlayerScreenTest {};

TEST_F(EDAVViewControllerTest, OpeningHandsTheMaterialOverAndPlaysOnceTheScreenHasAppeared) {
  auto screen = openVideo(10, {{QStringLiteral("start"), 4.0}, {QStringLiteral("end"), 8.0}});
  ASSERT_TRUE(screen);
  EXPECT_EQ(host->opens, 1);
  EXPECT_EQ(top(), screen);
  EXPECT_EQ(engine->assetURL(), videoURL);
  EXPECT_EQ(engine->endTime(), 8.0);
  EXPECT_EQ(engine->delegate().get(), static_cast<QVAVPlayerDelegate *>(screen.get()));
  EXPECT_TRUE(screen->viewAppeared());
  EXPECT_EQ(engine->state(), QVAVPlayer::Playing);
  EXPECT_TRUE(screen->btnPlay()->isSelected());
  EXPECT_EQ(screen->labelName()->text(), QStringLiteral("Lecture 1: Tides"));
  EXPECT_TRUE(engine->videoView()->isDescendantOfView(screen->fullscreenView().get())) << "video shows";
  EXPECT_FALSE(screen->audioView()->superview()) << "the audio view is taken away for a video";

  advance(2);
  EXPECT_EQ(position(), 6);
  EXPECT_EQ(screen->labelTimeElapsed()->text(), QStringLiteral("0:06"));
  EXPECT_EQ(screen->labelTimeLeft()->text(), QStringLiteral("-0:04"));
  EXPECT_FLOAT_EQ(screen->scrubberSliderThumb()->value(), 6.f);
  EXPECT_FLOAT_EQ(screen->scrubberSliderThumb()->maximumValue(), 10.f);
  EXPECT_EQ(screen->navBar()->frame().size.height, 55) << "the short bar once playable";
  EXPECT_EQ(screen->loadingView()->alpha(), 0);

  // The root reads the same engine through the installed status.
  const EDPlayerStatus status = EDPlayerStatus::current();
  ASSERT_TRUE(status.state);
  EXPECT_EQ(status.state(), int(QVAVPlayer::Playing));
  EXPECT_EQ(status.currentTime(), engine->currentTime());
  EXPECT_EQ(status.duration(), 10);
  status.pause();
  EXPECT_EQ(engine->state(), QVAVPlayer::Paused);
}

TEST_F(EDAVViewControllerTest, TheLabelsAndNowPlayingInformationComeFromTheOptions) {
  const struct {
    const char *name;
    QVariantMap options;
    const char *artistLine;
    bool notesSwitch;
  } cases[] = {
      {"artist", {{"artist", "Dr. Ostlund"}, {"album", "Ocean Science"}}, "Dr. Ostlund", true},
      {"an empty attribution is not replaced by the album", {{"artist", ""}, {"album", "Ocean Science"}}, "", true},
      {"no artist: the album", {{"album", "Ocean Science"}}, "Ocean Science", true},
      {"a legacy course has no notes switch", {{"album", "Ocean Science"}, {"isLegacy", true}}, "Ocean Science",
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap options = c.options;
    options.insert(QStringLiteral("title"), QStringLiteral("Tides"));
    auto screen = openAudio(10, options);
    EXPECT_EQ(screen->labelArtistAlbum()->text(), QString::fromUtf8(c.artistLine));
    EXPECT_EQ(!screen->btnBookmark()->isHidden(), c.notesSwitch);
    const QVariantMap meta = engine->metaData();
    EXPECT_EQ(meta.value(QVAVPlayerMetaData_Title).toString(), QStringLiteral("Tides"));
    EXPECT_EQ(meta.contains(QVAVPlayerMetaData_Artist), c.options.contains(QStringLiteral("artist")));
    EXPECT_FALSE(meta.contains(QVAVPlayerMetaData_Artwork)) << "only options that are there";
    tap(screen->backButton());
    advance(0);
  }
}

TEST_F(EDAVViewControllerTest, TheBarShowsLoadingUntilTheMaterialIsPlayable) {
  auto media = FakeMediaBackend::audio(10);
  media.readinessDelay = 2;
  fake().addMedia(audioURL, media);
  auto screen = open(audioURL, {{QStringLiteral("isVideo"), false}});
  EXPECT_EQ(screen->loadingView()->alpha(), 1);
  EXPECT_EQ(screen->btn2xRate()->alpha(), 0);
  EXPECT_TRUE(screen->scrubberSliderThumb()->isHidden());
  EXPECT_TRUE(screen->labelTimeLeft()->isHidden());
  advance(2.5);
  EXPECT_EQ(screen->loadingView()->alpha(), 0);
  EXPECT_EQ(screen->btn2xRate()->alpha(), 1);
  EXPECT_FALSE(screen->scrubberSliderThumb()->isHidden());
  EXPECT_FLOAT_EQ(screen->scrubberSliderThumb()->maximumValue(), 10.f);
}

TEST_F(EDAVViewControllerTest, ReopeningTheHeldMaterialKeepsItsPlaceUnlessAStartIsAsked) {
  struct Case {
    const char *name;
    QVariantMap options;
    double position;
    QVAVPlayer::State state;
    double end;
  };
  const Case cases[] = {
      {"no start: position and pause kept, end cleared", {}, 6, QVAVPlayer::Paused, 0},
      {"a bookmark start without restart is ignored", {{"start", 2.0}, {"end", 9.0}}, 6, QVAVPlayer::Paused, 9},
      {"restart only seeks, and plays", {{"start", 2.0}, {"restart", true}, {"end", 9.0}}, 2, QVAVPlayer::Playing, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto first = openVideo(10, {{QStringLiteral("end"), 7.0}});
    advance(6);
    engine->pause();
    tap(first->backButton());
    advance(0);
    EXPECT_EQ(top(), host->navigation->viewControllers().front()) << "back closed the screen";
    EXPECT_EQ(engine->state(), QVAVPlayer::Paused) << "closing does not stop the engine";
    const int pipelines = fake().pipelineCount();
    NSUserDefaults::standardUserDefaults()->setBool(true, EDAVShowNotesInNowPlayingKey);

    auto again = open(videoURL, c.options);
    advance(0.5);
    EXPECT_EQ(fake().pipelineCount(), pipelines) << "the held material is not loaded again";
    EXPECT_NEAR(engine->currentTime(), c.position + (c.state == QVAVPlayer::Playing ? 0.5 : 0), 0.01);
    EXPECT_EQ(engine->state(), c.state);
    EXPECT_EQ(engine->endTime(), c.end);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(EDAVShowNotesInNowPlayingKey))
        << "the same material keeps the pane's remembered state";
    // With the pane open a stop keeps the screen: it is closed by its back button.
    tap(again->backButton());
    advance(0);
    EXPECT_EQ(top(), host->navigation->viewControllers().front());
    engine->stop();
    advance(0);
    engine->setAssetURL(NSURL());
    advance(0);
  }

  // Another material starts with the pane closed.
  NSUserDefaults::standardUserDefaults()->setBool(true, EDAVShowNotesInNowPlayingKey);
  openAudio();
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(EDAVShowNotesInNowPlayingKey));
}

TEST_F(EDAVViewControllerTest, BackBeforeTheScreenHasAppearedClosesItOnceItHas) {
  fake().addMedia(audioURL, FakeMediaBackend::audio(10));
  makeHost();
  auto asset = std::make_shared<AEAsset>(QStringLiteral("audiovideo"), QStringLiteral("a1"), audioURL);
  auto screen = EDAVViewController::make(asset, {});
  screen->onBack();
  EXPECT_FALSE(screen->pendingClose()) << "without a delegate nothing happens";
  screen->setAssetViewControllerDelegate(host);
  screen->onBack();
  EXPECT_TRUE(screen->pendingClose());
  EXPECT_EQ(host->closes, 0);
  screen->open(false);
  EXPECT_EQ(host->closes, 0) << "not before the next turn";
  processEvents();
  EXPECT_EQ(host->closes, 1);
  EXPECT_FALSE(screen->pendingClose());
  EXPECT_NE(top(), screen);
  EXPECT_EQ(host->willCloses, 1);
}

TEST_F(EDAVViewControllerTest, SkipsAndPreviousSeekWithinTheMaterial) {
  auto screen = openAudio(100);
  struct Case {
    double at;
    std::function<void()> act;
    double to;
  };
  const Case cases[] = {
      {10, [&] { tap(screen->btnSkipback()); }, 0},
      {40, [&] { tap(screen->btnSkipback()); }, 25},
      {40, [&] { tap(screen->skipForwardButton()); }, 55},
      {40, [&] { tap(screen->btnPrev()); }, 0},
  };
  engine->pause();
  for (const Case &c : cases) {
    engine->setCurrentTime(c.at);
    advance(0.5);
    c.act();
    advance(0.5);
    EXPECT_NEAR(engine->currentTime(), c.to, 0.01) << c.at;
  }
  EXPECT_EQ(screen->btnSkipback()->innerLabel()->text(), QStringLiteral("15"));
  EXPECT_TRUE(screen->btnSkipback()->isEnabled());
}

TEST_F(EDAVViewControllerTest, PlayPausesAndPlaysAgain) {
  auto screen = openAudio(100);
  tap(screen->btnPlay());
  EXPECT_EQ(engine->state(), QVAVPlayer::Paused);
  EXPECT_FALSE(screen->btnPlay()->isSelected());
  tap(screen->btnPlay());
  EXPECT_EQ(engine->state(), QVAVPlayer::Playing);
  EXPECT_TRUE(screen->btnPlay()->isSelected());
}

TEST_F(EDAVViewControllerTest, NextEndsTheMaterialAndClosesTheScreen) {
  auto screen = openAudio(100);
  tap(screen->btnNext());
  advance(0.5);
  EXPECT_EQ(engine->state(), QVAVPlayer::Stopped);
  EXPECT_EQ(host->closes, 1);
  EXPECT_NE(top(), screen);
}

TEST_F(EDAVViewControllerTest, TheEndOfTheMaterialClosesTheScreen) {
  auto screen = openAudio(2);
  advance(3);
  EXPECT_EQ(host->closes, 1);
  EXPECT_NE(top(), screen);
}

TEST_F(EDAVViewControllerTest, TheBarIsShortWhenPlayableAndTallWhileScrubbingByDevice) {
  for (const auto &[device, tall] : {std::pair{"tablet", 91.0}, std::pair{"phone", 90.0}}) {
    SCOPED_TRACE(device);
    onDevice(device);
    host.reset();
    auto screen = openAudio(10);
    const CGRect before = screen->navBar()->frame();
    screen->showTallNavbar(false);
    EXPECT_EQ(screen->navBar()->frame().size.height, tall);
    EXPECT_EQ(screen->navBar()->frame().origin, before.origin) << "origin and width kept";
    EXPECT_EQ(screen->navBar()->frame().size.width, before.size.width);
    EXPECT_EQ(screen->fineScrubView()->alpha(), 1);
    screen->showShortNavbar(false);
    EXPECT_EQ(screen->navBar()->frame().size.height, 55);
    EXPECT_EQ(screen->fineScrubView()->alpha(), 0);
    screen->showNormalNavbar();
    EXPECT_EQ(screen->navBar()->frame().size.height, 55) << "loading keeps the height";
    EXPECT_EQ(screen->loadingView()->alpha(), 1);
    EXPECT_EQ(screen->btn2xRate()->alpha(), 0);
    if (const auto phone = std::dynamic_pointer_cast<EDAVViewController_iPhone>(screen)) {
      // The phone's title line shows only once the material plays.
      EXPECT_EQ(phone->assetTitle()->alpha(), 0);
      phone->showShortNavbar(false);
      EXPECT_EQ(phone->assetTitle()->alpha(), 1);
      EXPECT_EQ(phone->labelArtistAlbum()->alpha(), 1);
    }
    engine->stop();
    advance(0);
    engine->setAssetURL(NSURL());
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

TEST_F(EDAVViewControllerTest, HoldingNextJumpsTenSecondsEveryEightTenthsAndSelectsTheButton) {
  auto screen = openAudio(100);
  engine->pause();
  const CGPoint centre =
      screen->btnNext()->convertPointToView(CGPointMake(22, 22), nullptr);
  UIEventGenerator gen(window);
  gen.touchDown(centre);
  advance(0.6);
  EXPECT_TRUE(screen->btnNext()->isSelected());
  EXPECT_FALSE(screen->dismissTimerRunning());
  const double began = engine->currentTime();
  advance(1.6);
  const double jumped = engine->currentTime() - began;
  EXPECT_GE(jumped, 20) << "two jumps of ten seconds";
  EXPECT_LT(jumped, 30);
  gen.touchUp(centre);
  advance(0.1);
  EXPECT_FALSE(screen->btnNext()->isSelected());
  const double ended = engine->currentTime();
  advance(1.6);
  EXPECT_LE(engine->currentTime() - ended, 1.61) << "the held seek ended: no more jumps";
  EXPECT_EQ(host->closes, 0) << "a hold is not a tap";
}

TEST_F(EDAVViewControllerTest, AHeldSeekLeavesTheMaterialPlayingOrPausedAsItWas) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    host.reset();
    auto screen = openAudio(100);
    if (!playing) engine->pause();
    const CGPoint centre = screen->btnNext()->convertPointToView(CGPointMake(22, 22), nullptr);
    UIEventGenerator gen(window);
    gen.touchDown(centre);
    advance(0.6);
    EXPECT_TRUE(engine->isPlaying()) << "the seek runs while held";
    advance(0.8);
    gen.touchUp(centre);
    advance(0.1);
    EXPECT_EQ(engine->isPlaying(), playing);
    EXPECT_EQ(screen->btnPlay()->isSelected(), playing);
    const double ended = engine->currentTime();
    advance(1);
    EXPECT_EQ(engine->currentTime() > ended, playing) << "a paused material does not move on";
    engine->stop();
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

TEST_F(EDAVViewControllerTest, TheRemainingTimeAddsUpToTheDuration) {
  auto screen = openAudio(100);
  const struct {
    double at;
    const char *elapsed, *left;
  } cases[] = {{0, "0:00", "-1:40"}, {50, "0:50", "-0:50"}, {49.6, "0:50", "-0:50"}, {100, "1:40", "-0:00"},
               {101, "1:41", "-0:00"}, {-3, "0:00", "-1:40"}};
  for (const auto &c : cases) {
    screen->updateTimeLables(c.at);
    EXPECT_EQ(screen->labelTimeElapsed()->text(), QString::fromLatin1(c.elapsed)) << c.at;
    EXPECT_EQ(screen->labelTimeLeft()->text(), QString::fromLatin1(c.left)) << c.at;
  }
  // Within one second, after a text set from elsewhere and with another duration: what the
  // labels show is always the time now.
  screen->updateTimeLables(50.2);
  screen->updateTimeLables(50.4);
  EXPECT_EQ(screen->labelTimeElapsed()->text(), QStringLiteral("0:50"));
  screen->labelTimeElapsed()->setText(QStringLiteral("9:99"));
  screen->labelTimeLeft()->setText(QString());
  screen->updateTimeLables(50.3);
  EXPECT_EQ(screen->labelTimeElapsed()->text(), QStringLiteral("0:50"));
  EXPECT_EQ(screen->labelTimeLeft()->text(), QStringLiteral("-0:50"));
  screen->scrubberSliderThumb()->setMaximumValue(130);
  screen->updateTimeLables(50.1);
  EXPECT_EQ(screen->labelTimeElapsed()->text(), QStringLiteral("0:50"));
  EXPECT_EQ(screen->labelTimeLeft()->text(), QStringLiteral("-1:20"));
}

TEST_F(EDAVViewControllerTest, ScrubbingSeeksShowsTheTallBarAndKeepsTheFingersPlace) {
  auto screen = openAudio(100);
  engine->pause();
  engine->setCurrentTime(50);
  advance(1);
  window->layoutIfNeeded();
  const auto thumb = screen->scrubberSliderThumb();
  const CGRect b = thumb->bounds();
  const CGRect knob = thumb->thumbRectForBoundsTrackRectValue(b, thumb->trackRectForBounds(b), thumb->value());
  const CGPoint start = thumb->convertPointToView(CGPointMake(CGRectGetMidX(knob), CGRectGetMidY(knob)), nullptr);
  const CGFloat width = thumb->trackRectForBounds(b).size.width;
  UIEventGenerator gen(window);
  gen.touchDown(start);
  EXPECT_EQ(screen->navBar()->frame().size.height, 91) << "tall while scrubbing on the tablet";
  EXPECT_EQ(screen->fineScrubView()->alpha(), 1);
  EXPECT_TRUE(engine->scrubbing());
  fake().clearSeeks();
  // A tenth of the track at full speed, along the track.
  gen.touchMove(CGPointMake(start.x + width / 10, start.y));
  EXPECT_NEAR(thumb->value(), 60, 0.5);
  EXPECT_NEAR(engine->currentTime(), 60, 0.5);
  EXPECT_EQ(screen->labelTimeElapsed()->text(), QStringLiteral("1:00"));
  // 300 pt below the track: the finest speed, announced once.
  gen.touchMove(CGPointMake(start.x + width / 10, start.y - 300));
  EXPECT_EQ(thumb->speed(), QVCustomSlider::FineSpeed);
  EXPECT_EQ(screen->labelScrubSpeed()->text(), QStringLiteral("Fine-scrubbing"));
  gen.touchUp(CGPointMake(start.x + width / 10, start.y - 300));
  EXPECT_EQ(screen->navBar()->frame().size.height, 55);
  EXPECT_FALSE(engine->scrubbing());

  // The first tick after a move keeps the finger's place; the next follows the engine.
  const float placed = thumb->value();
  engine->setCurrentTime(20);
  screen->updateTime();
  EXPECT_FLOAT_EQ(thumb->value(), placed);
  screen->updateTime();
  EXPECT_NEAR(thumb->value(), 20, 0.01);

  // A move of a tenth of a second or less does not seek.
  advance(1);
  fake().clearSeeks();
  thumb->setValue(float(engine->currentTime() + 0.09));
  screen->onScrubber();
  advance(0.1);
  EXPECT_TRUE(fake().seeks().empty());
  thumb->setValue(float(engine->currentTime() + 0.5));
  screen->onScrubber();
  advance(0.1);
  EXPECT_FALSE(fake().seeks().empty());
}

TEST_F(EDAVViewControllerTest, TheSpeedsSheetSetsTheSpeedAndCancelOrTheBackgroundKeepIt) {
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    onDevice(device);
    host.reset();
    auto screen = openAudio(100);
    const struct {
      NSInteger button;
      int speed;
    } cases[] = {{2, 4}, {3, 2}, {4, 3}, {1, 1}, {0, 0}};
    for (const auto &c : cases) {
      tap(screen->btn2xRate());
      advance(1);
      const auto sheet = screen->playbackSpeedActionSheet();
      ASSERT_TRUE(sheet && sheet->isVisible());
      EXPECT_EQ(sheet->title(), QStringLiteral("Playback Speed"));
      EXPECT_FALSE(screen->dismissTimerRunning());
      // On the tablet the sheet is in a popover of the screen's window, on the phone in the alert window.
      const auto button = sheet->buttonAtIndex(c.button);
      button->window()->layoutIfNeeded();
      UIEventGenerator(button->window()).tapView(button);
      advance(1);
      EXPECT_EQ(screen->playbackRate(), c.speed) << c.button;
      EXPECT_EQ(engine->playbackSpeed(), c.speed) << c.button;
    }
    screen->clickedButtonAtIndex(screen->playbackSpeedActionSheet(), 3);
    ASSERT_EQ(engine->playbackSpeed(), 2);
    tap(screen->btn2xRate());
    auto sheet = screen->playbackSpeedActionSheet();
    screen->clickedButtonAtIndex(sheet, sheet->cancelButtonIndex());
    sheet->dismissWithClickedButtonIndexAnimated(sheet->cancelButtonIndex(), false);
    EXPECT_EQ(engine->playbackSpeed(), 2) << "cancel";
    tap(screen->btn2xRate());
    sheet = screen->playbackSpeedActionSheet();
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(sheet->isVisible()) << "going to the background dismisses the sheet";
    EXPECT_EQ(engine->playbackSpeed(), 2);
    EXPECT_EQ(screen->playbackRate(), 2);
    advance(1);
    engine->stop();
    advance(0);
    engine->setPlaybackSpeed(0);
    engine->setAssetURL(NSURL());
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

TEST_F(EDAVViewControllerTest, OnlyPlayingVideoHidesItsControlsAfterFiveSeconds) {
  auto video = openVideo(100);
  advance(4.9);
  EXPECT_EQ(video->transportControls()->alpha(), 1);
  advance(0.5);
  EXPECT_EQ(video->transportControls()->alpha(), 0);
  EXPECT_EQ(video->navBar()->alpha(), 0);
  EXPECT_TRUE(video->prefersStatusBarHidden());
  // A tap brings them back; pausing keeps them.
  tap(video->gestureOverlay());
  advance(0.5);
  EXPECT_EQ(video->transportControls()->alpha(), 1);
  tap(video->btnPlay());
  advance(6);
  EXPECT_EQ(video->transportControls()->alpha(), 1) << "a paused video keeps its controls";
  // A double tap switches between fit and fill.
  const int before = engine->scale();
  UIEventGenerator(window).doubleTap(video->gestureOverlay()->convertPointToView(CGPointMake(300, 500), nullptr));
  advance(0.5);
  EXPECT_EQ(engine->scale(), before == 1 ? 0 : 1);
  UIEventGenerator(window).doubleTap(video->gestureOverlay()->convertPointToView(CGPointMake(300, 500), nullptr));
  advance(0.5);
  EXPECT_EQ(engine->scale(), before == 1 ? 1 : 0);
  EXPECT_EQ(video->transportControls()->alpha(), 1) << "double taps are not single taps";

  engine->stop();
  advance(0);
  engine->setAssetURL(NSURL());
  auto audio = openAudio(100);
  advance(8);
  EXPECT_EQ(engine->state(), QVAVPlayer::Playing);
  EXPECT_EQ(audio->transportControls()->alpha(), 1) << "audio never hides its controls";
}

TEST_F(EDAVViewControllerTest, APlaybackFailureShowsTheAlertStopsAndCloses) {
  AlertWindowProbe probe;
  auto screen = openVideo(100);
  advance(1);
  ::testing::internal::CaptureStderr();
  fake().fail(videoURL, -11800);
  advance(0.5);
  const QString log = QString::fromStdString(::testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(QStringLiteral("playerErrorDidOccur"))) << log.toStdString();
  const auto alert = AlertWindowProbe::alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), QStringLiteral("Cannot Play"));
  EXPECT_EQ(engine->state(), QVAVPlayer::Stopped);
  EXPECT_EQ(host->closes, 1);
  EXPECT_NE(top(), screen);
}

TEST_F(EDAVViewControllerTest, TheScreenLetsGoOfTheEngineWhenItGoes) {
  std::weak_ptr<EDAVViewController> weak;
  {
    auto screen = openAudio(10);
    weak = screen;
    tap(screen->backButton());
    advance(0);
  }
  processEvents();
  EXPECT_TRUE(weak.expired()) << "nothing keeps a closed screen";
  EXPECT_FALSE(engine->delegate());
  advance(2);
  EXPECT_EQ(engine->state(), QVAVPlayer::Playing) << "the engine plays on";
}

} // namespace


TEST_F(EDAVViewControllerTest, TheRouteButtonShowsOnlyWhileWirelessRoutesCanBePicked) {
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    onDevice(device);
    host.reset();
    auto screen = openAudio(100);
    const auto route = screen->btnRelaycast();
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->isHidden());
    EXPECT_FALSE(route->showsVolumeSlider());
    const CGFloat speedAlone = screen->btn2xRate()->frame().origin.x;
    MPAudioDeviceController::setWirelessRoutesAvailable(true);
    EXPECT_FALSE(route->isHidden());
    EXPECT_LE(CGRectGetMaxX(screen->btn2xRate()->frame()), CGRectGetMinX(route->frame()))
        << "the speed button moves left of the route button";
    EXPECT_LT(screen->btn2xRate()->frame().origin.x, speedAlone);
    MPAudioDeviceController::setWirelessRoutesAvailable(false);
    EXPECT_TRUE(route->isHidden());
    EXPECT_EQ(screen->btn2xRate()->frame().origin.x, speedAlone);
    engine->stop();
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

namespace {
class EDAVViewControllerSubtitlesTest : public PlayerScreenTest {
protected:
  // A video with an English and a French subtitle track.
  EDAVViewControllerPtr openSubtitledVideo(double duration = 100) {
    auto media = FakeMediaBackend::video(duration, CGSizeMake(640, 360), QColor(40, 90, 160));
    media.tracks.push_back({AVMediaTypeSubtitle, QStringLiteral("en"), QStringLiteral("English"), CGSizeZero});
    media.tracks.push_back({AVMediaTypeSubtitle, QStringLiteral("fr"), QStringLiteral("Français"), CGSizeZero});
    fake().addMedia(videoURL, media);
    auto screen = open(videoURL, {{QStringLiteral("isVideo"), true}});
    advance(0.1);
    window->layoutIfNeeded();
    return screen;
  }
  static MPAlternateTrackPtr current(const EDAVViewControllerPtr &screen) {
    return screen->mpavItem()->alternateTracks()->currentTrackForType(MPAlternateTrackTypeSubtitle);
  }
};
} // namespace

TEST_F(EDAVViewControllerSubtitlesTest, TheCaptionsButtonShowsWithTwoTracksAndMovesTheSpeedButtonLeft) {
  auto plain = openVideo(100);
  EXPECT_TRUE(plain->subtitles()->isHidden()) << "no subtitle tracks";
  const CGFloat speedAlone = plain->btn2xRate()->frame().origin.x;
  engine->stop();
  advance(0);
  window->setRootViewController(nullptr);
  window.reset();
  host.reset();

  auto screen = openSubtitledVideo();
  ASSERT_TRUE(screen->mpavItem());
  EXPECT_EQ(screen->mpavItem()->alternatesCountForTypes(MPAlternateTrackTypeSubtitle), 2);
  EXPECT_FALSE(screen->subtitles()->isHidden());
  EXPECT_LT(screen->btn2xRate()->frame().origin.x, speedAlone);
  EXPECT_LE(CGRectGetMaxX(screen->btn2xRate()->frame()), screen->subtitles()->frame().origin.x);
}

TEST_F(EDAVViewControllerSubtitlesTest, TheChooserPausesMarksTheTrackAppliesItOnDoneAndResumes) {
  auto screen = openSubtitledVideo();
  ASSERT_TRUE(engine->isPlaying());
  tap(screen->subtitles());
  advance(0.5);
  EXPECT_FALSE(engine->isPlaying()) << "the chooser pauses";
  ASSERT_TRUE(screen->subtitlesVC());
  EXPECT_TRUE(std::dynamic_pointer_cast<QVBackdropContentViewController>(screen->presentedViewController()));
  const auto chooser = screen->subtitlesVC();
  const auto table = chooser->tableView();
  ASSERT_EQ(chooser->numberOfRowsInSection(table, 0), 2);
  const MPAlternateTrackPtr before = current(screen);
  for (NSInteger row = 0; row < 2; ++row) {
    const auto cell = chooser->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(row, 0));
    EXPECT_EQ(cell->textLabel()->text(), row == 0 ? QStringLiteral("English") : QStringLiteral("Français"));
    EXPECT_EQ(cell->accessoryType() == UITableViewCellAccessoryCheckmark, before && before->index() == row);
  }

  chooser->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0));
  EXPECT_EQ(chooser->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0))->accessoryType(),
            UITableViewCellAccessoryCheckmark);
  EXPECT_EQ(chooser->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0))->accessoryType(),
            UITableViewCellAccessoryNone);
  chooser->doneButtonTapped();
  advance(0.5);
  ASSERT_TRUE(current(screen));
  EXPECT_EQ(current(screen)->index(), 1) << "read back from the item";
  EXPECT_TRUE(engine->isPlaying());
  EXPECT_FALSE(screen->presentedViewController());

  // Done without a change also resumes.
  tap(screen->subtitles());
  advance(0.5);
  EXPECT_FALSE(engine->isPlaying());
  screen->subtitlesVC()->doneButtonTapped();
  advance(0.5);
  EXPECT_EQ(current(screen)->index(), 1);
  EXPECT_TRUE(engine->isPlaying());
  EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(EDAVViewControllerSubtitlesTest, TheEndOfPlaybackDismissesTheChooser) {
  auto screen = openSubtitledVideo(3);
  tap(screen->subtitles());
  advance(0.5);
  ASSERT_TRUE(screen->presentedViewController());
  engine->play();
  advance(4);
  EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(EDAVViewControllerSubtitlesTest, TheChooserGoldens) {
  for (const auto &[device, golden] :
       {std::pair{"tablet", "player-tablet-subtitles"}, std::pair{"phone", "player-phone-subtitles"}}) {
    SCOPED_TRACE(golden);
    onDevice(device);
    host.reset();
    auto screen = openSubtitledVideo();
    tap(screen->subtitles());
    advance(1);
    screen->subtitlesVC()->didSelectRowAtIndexPath(screen->subtitlesVC()->tableView(), NSIndexPath::indexPathForRow(1, 0));
    advance(1);
    window->layoutIfNeeded();
    EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*window->layer(), window->bounds().size, 1),
                              QString::fromLatin1(golden), QStringLiteral("player")));
    screen->subtitlesVC()->doneButtonTapped();
    advance(1);
    engine->stop();
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

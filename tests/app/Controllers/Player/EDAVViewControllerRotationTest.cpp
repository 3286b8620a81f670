#include "../../../platform/QuartzCore/GoldenImage.h"
#include "PlayerNotesFixture.h"

#include "QuartzCore/CACompositor.h"

#include <optional>

using namespace lumora::test;

namespace {

class EDAVViewControllerRotationTest : public PlayerNotesTest {
protected:
  void onSystem(const char *device, const char *os) {
    onDevice(device);
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.systemVersion = QString::fromLatin1(os);
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
  }
  void rotate(UIInterfaceOrientation to) {
    window->rotateToInterfaceOrientation(to, true);
    advance(1);
    window->layoutIfNeeded();
  }
  QImage shot() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  }
  static UIImagePtr wideCover() {
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(QColor(214, 120, 60));
    return UIImage::imageWithCGImage(std::make_shared<CGImage>(image), 1);
  }
  void closeScreen() {
    endScreen();
  }
};

// The tablet's frames in both orientations, reached by turning the device, before OS 8 (will- and
// did-rotate) and after (the size transition).
TEST_F(EDAVViewControllerRotationTest, TheTabletLaysOutBothOrientationsWhenTurnedOnEitherSystem) {
  for (const char *os : {"8.4", "7.1"}) {
    SCOPED_TRACE(os);
    onSystem("tablet", os);
    const auto screen =
        openAudio(100, {{QStringLiteral("title"), QStringLiteral("Tone")},
                        {QStringLiteral("artwork"), QVariant::fromValue(wideCover())}});
    ASSERT_TRUE(screen);
    engine->pause();
    const auto expectFrames = [&](bool portrait) {
      const CGRect b = screen->fullscreenView()->bounds();
      EXPECT_EQ(b.size.width, portrait ? 768 : 1024);
      // A 2:1 artwork sits 105 points down in its 420-point square.
      EXPECT_EQ(screen->artworkView()->frame(),
                portrait ? CGRectMake(180, 240, 420, 420) : CGRectMake(304, 218, 420, 420));
      EXPECT_EQ(screen->labelName()->frame(), portrait ? CGRectMake(84, 577, 600, 29) : CGRectMake(60, 550, 904, 29));
      EXPECT_EQ(screen->transportControls()->frame(),
                portrait ? CGRectMake(0, b.size.height - 96, b.size.width, 96)
                         : CGRectMake(0, b.size.height - 86, b.size.width, 64));
      EXPECT_EQ(screen->transportButtons()->frame().origin,
                CGPointMake(std::ceil(b.size.width / 2 - 155), portrait ? 9 : 5));
      EXPECT_EQ(screen->btn2xRate()->frame().origin.y, portrait ? 52 : 8);
      EXPECT_EQ(screen->btnBookmark()->frame().origin,
                CGPointMake(screen->navBar()->frame().size.width - screen->btnBookmark()->frame().size.width - 15,
                            20));
    };
    expectFrames(true);
    rotate(UIInterfaceOrientationLandscapeRight);
    expectFrames(false);
    rotate(UIInterfaceOrientationPortrait);
    expectFrames(true);
    endScreen();
  }
}

// While the notes pane slides the turn leaves the transport panel alone; the pane's closing lays
// it out for the orientation it ends in.
TEST_F(EDAVViewControllerRotationTest, TurningWhileTheNotesPaneSlidesLeavesThePanelUntilThePaneCloses) {
  for (const char *os : {"8.4", "7.1"}) {
    SCOPED_TRACE(os);
    onSystem("tablet", os);
    note(12);
    auto screen = openWithNotes();
    ASSERT_TRUE(screen);
    const CGRect before = screen->transportControls()->frame();
    screen->onBookmark();
    ASSERT_TRUE(screen->noteViewTransitionInProgress());
    window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
    // The panel may ride along with its margins, but keeps its portrait layout.
    EXPECT_EQ(screen->transportControls()->frame().size.height, before.size.height);
    EXPECT_EQ(screen->transportButtons()->frame().origin.y, 9) << "still the portrait row";
    advance(1);
    ASSERT_FALSE(screen->noteViewTransitionInProgress());
    screen->onBookmark();
    advance(1);
    ASSERT_FALSE(screen->showingNoteView());
    const CGRect b = screen->fullscreenView()->bounds();
    EXPECT_EQ(screen->transportControls()->frame(), CGRectMake(0, b.size.height - 86, b.size.width, 64));
    EXPECT_EQ(screen->transportButtons()->frame().origin.y, 5);
    window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
    endScreen();
    screen.reset();
    removeAllNotes();
  }
}

// The system volume's slider with its knob, and its speakers beside it, by device, orientation and
// system (before 7.0.3 the tablet's speakers sit 2 points low).
TEST_F(EDAVViewControllerRotationTest, TheVolumeSliderAndItsSpeakersByDeviceAndOrientation) {
  const struct {
    const char *device, *os;
    bool landscape;
    CGFloat sliderY, speakerY;
    std::optional<CGRect> slider;
    float opacity;
  } cases[] = {
      {"tablet", "8.4", false, 65, 65, std::nullopt, 0.35f},
      {"tablet", "7.0", false, 65, 67, std::nullopt, 0.35f},
      {"tablet", "8.4", true, 22, 22, std::nullopt, 0.35f},
      {"phone", "8.4", false, 107, 109, CGRectMake(15, 107, 135, 30), 0},
      {"phone", "8.4", true, 58, 58, CGRectMake(30, 58, 135, 30), 0.35f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.device), QLatin1String(c.os)).arg(c.landscape).toStdString());
    onSystem(c.device, c.os);
    if (c.landscape) {
      UIDeviceProfile profile = UIDeviceProfile::current();
      profile.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
      useProfile(profile);
      QV::testing::resetDeviceAnswers();
    }
    const auto screen = openAudio(100);
    ASSERT_TRUE(screen);
    const auto volume = screen->volumeSlider();
    EXPECT_EQ(volume->superview(), screen->transportControls());
    EXPECT_FALSE(volume->showsRouteButton());
    EXPECT_EQ(volume->volumeThumbImageForState(UIControlStateNormal), UIImage::imageNamed(QStringLiteral("volume_knob")));
    const CGRect f = volume->frame();
    EXPECT_EQ(f.origin.y, c.sliderY);
    if (c.slider) {
      EXPECT_EQ(f, *c.slider);
    }
    const CGRect low = screen->minVolumeImage()->frame(), high = screen->maxVolumeImage()->frame();
    EXPECT_EQ(low.origin.y, c.speakerY);
    EXPECT_EQ(high.origin, CGPointMake(CGRectGetMaxX(f) + 5, c.speakerY));
    EXPECT_EQ(low.size, CGSizeMake(20, 20));
    EXPECT_EQ(screen->minVolumeImage()->layer()->opacity(), c.opacity);
    EXPECT_EQ(screen->maxVolumeImage()->layer()->opacity(), c.opacity);
    endScreen();
  }
}

TEST_F(EDAVViewControllerRotationTest, TurnedScreenGoldens) {
  struct Case {
    const char *device;
    bool video;
    UIInterfaceOrientation to;
    const char *golden;
  };
  const Case cases[] = {
      {"tablet", true, UIInterfaceOrientationLandscapeRight, "player-tablet-video-landscape"},
      {"tablet", false, UIInterfaceOrientationLandscapeLeft, "player-tablet-audio-turned"},
      {"phone", true, UIInterfaceOrientationLandscapeRight, "player-phone-video-landscape"},
      {"phone", false, UIInterfaceOrientationLandscapeLeft, "player-phone-audio-landscape"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    onDevice(c.device);
    const QVariantMap options{{QStringLiteral("title"), QStringLiteral("Lecture 1: Tides")},
                              {QStringLiteral("artist"), QStringLiteral("Dr. Amara Ostlund")},
                              {QStringLiteral("artwork"), QVariant::fromValue(wideCover())}};
    const auto screen = c.video ? openVideo(100, options) : openAudio(100, options);
    ASSERT_TRUE(screen);
    engine->pause();
    engine->setCurrentTime(30);
    advance(1.5);
    rotate(c.to);
    EXPECT_TRUE(matchesGolden(shot(), QString::fromLatin1(c.golden), QStringLiteral("player")));
    rotate(UIInterfaceOrientationPortrait);
    endScreen();
  }
}

} // namespace

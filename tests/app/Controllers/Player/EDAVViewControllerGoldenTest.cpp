#include "../../../platform/QuartzCore/GoldenImage.h"
#include "PlayerScreenFixture.h"

#include "QuartzCore/CACompositor.h"
#include "TestImages.h"

using namespace lumora::test;

namespace {

class EDAVViewControllerGoldenTest : public PlayerScreenTest {
protected:
  // The window at one pixel per point: the layout is what is checked, not the scale.
  QImage shot() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  }
  static UIImagePtr cover(CGSize size) {
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32);
    image.fill(QColor(214, 120, 60));
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width() / 3; ++x)
        image.setPixelColor(x, y, QColor(40, 70, 120));
    return UIImage::imageWithCGImage(std::make_shared<CGImage>(image), 1);
  }
};

TEST_F(EDAVViewControllerGoldenTest, VideoAndAudioOnTheTabletAndThePhone) {
  struct Case {
    const char *device;
    bool landscape, video;
    const char *golden;
  };
  const Case cases[] = {
      {"tablet", false, true, "player-tablet-video"},
      {"tablet", false, false, "player-tablet-audio"},
      {"tablet", true, false, "player-tablet-audio-landscape"},
      {"phone", false, true, "player-phone-video"},
      {"phone", false, false, "player-phone-audio"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    onDevice(c.device, c.landscape);
    host.reset();
    QVariantMap options{{QStringLiteral("title"), QStringLiteral("Lecture 1: Tides")},
                        {QStringLiteral("artist"), QStringLiteral("Dr. Amara Ostlund")},
                        {QStringLiteral("artwork"), QVariant::fromValue(cover(CGSizeMake(400, 200)))}};
    const auto screen = c.video ? openVideo(100, options) : openAudio(100, options);
    ASSERT_TRUE(screen);
    engine->pause();
    engine->setCurrentTime(30);
    advance(1.5);
    EXPECT_TRUE(matchesGolden(shot(), QString::fromLatin1(c.golden), QStringLiteral("player")));
    if (c.video && QString::fromLatin1(c.device) == u"tablet") {
      // While scrubbing: the tall bar with the speed and the hint.
      screen->beginTracking(screen->scrubberSliderThumb().get());
      advance(0.5);
      EXPECT_TRUE(matchesGolden(shot(), QStringLiteral("player-tablet-scrubbing"), QStringLiteral("player")));
      screen->endTracking(screen->scrubberSliderThumb().get());
    }
    engine->stop();
    advance(0);
    engine->setAssetURL(NSURL());
    advance(0);
    window->setRootViewController(nullptr);
    window.reset();
  }
}

TEST_F(EDAVViewControllerGoldenTest, TheLoadingBar) {
  auto media = FakeMediaBackend::audio(10);
  media.readinessDelay = 5;
  fake().addMedia(audioURL, media);
  ASSERT_TRUE(open(audioURL, {{QStringLiteral("isVideo"), false}, {QStringLiteral("title"), QStringLiteral("Tone")}}));
  EXPECT_TRUE(matchesGolden(shot(), QStringLiteral("player-tablet-loading"), QStringLiteral("player")));
}

} // namespace

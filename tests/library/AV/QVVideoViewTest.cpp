#include "../../platform/QuartzCore/GoldenImage.h"
#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "AV/QVAVPlayer.h"
#include "Device/QVDevice.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Views/UIImage+QVAdditions.h"

#include <cmath>

using namespace lumora::test;

namespace {

class QVVideoViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    backend = std::make_unique<ScopedFake<FakeMediaBackend>>();
    engine = std::make_shared<QVAVPlayer>();
  }
  void TearDown() override {
    platform::setRelaycastScreenActive(false);
    if (screen) platform::disconnectScreen(screen);
    window.reset();
    engine.reset();
    processEvents();
    backend.reset();
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void onDevice(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
  }

  // The engine's view in a window, playing a red 16:9 video.
  void showVideo(CGRect frame) {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    const auto view = engine->videoView();
    view->setFrame(frame);
    window->addSubview(view);
    (**backend).addMedia(url, FakeMediaBackend::video(6, {640, 360}, Qt::red));
    engine->setAssetURL(url);
    advance(0);
    advance(0.1);
    view->layoutIfNeeded();
  }
  QImage render() {
    const auto view = engine->videoView();
    view->layoutIfNeeded();
    return CACompositor::renderImage(*view->layer(), view->bounds().size, 1);
  }

  const NSURL url = NSURL::fileURLWithPath(QStringLiteral("/media/pattern.mp4"));
  std::unique_ptr<ScopedFake<FakeMediaBackend>> backend;
  std::shared_ptr<QVAVPlayer> engine;
  UIWindowPtr window;
  UIScreenPtr screen;
};

TEST_F(QVVideoViewTest, TheViewHostsThePlayerLayerAtItsBoundsInEachGravity) {
  onDevice("tablet");
  showVideo(CGRectMake(0, 0, 320, 320));
  const auto layer = engine->videoView()->videoLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->player(), engine->player());
  EXPECT_EQ(layer->frame(), engine->videoView()->bounds());
  EXPECT_TRUE(layer->isReadyForDisplay());

  // 640 x 360 in a 320-point square: fit leaves bands above and below, fill and stretch cover it.
  const struct {
    int scale;
    const char *gravity;
    bool topIsRed;
  } cases[] = {{0, "AVLayerVideoGravityResizeAspect", false},
               {1, "AVLayerVideoGravityResizeAspectFill", true},
               {2, "AVLayerVideoGravityResize", true},
               {7, "AVLayerVideoGravityResize", true}}; // unknown: left as it was
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scale);
    engine->setScale(c.scale);
    EXPECT_EQ(layer->videoGravity(), QString::fromLatin1(c.gravity));
    const QImage picture = render();
    EXPECT_EQ(picture.pixelColor(160, 160), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(160, 10) == QColor(Qt::red), c.topIsRed);
  }

  // A new asset takes the layer away; the rebuild in a window gives a new one.
  const NSURL other = NSURL::fileURLWithPath(QStringLiteral("/media/other.mp4"));
  (**backend).addMedia(other, FakeMediaBackend::video(6, {640, 360}, Qt::green));
  engine->setAssetURL(other);
  EXPECT_TRUE(engine->videoView()->videoLayer());
  EXPECT_NE(engine->videoView()->videoLayer(), layer);
  EXPECT_FALSE(layer->superlayer());
}

TEST_F(QVVideoViewTest, EachNewPictureShowsAtOnceWithoutAnImplicitAnimation) {
  onDevice("phone");
  showVideo(CGRectMake(0, 0, 320, 180));
  const auto layer = engine->videoView()->videoLayer();
  ASSERT_TRUE(layer);
  // Once drawn, a layer's changes animate implicitly unless told not to: an animated picture
  // change would keep the frame loop repainting while the video plays.
  (void)render();
  const CGImageRef first = layer->contents();
  layer->updateFrame(); // the fake backend hands out a new picture on each call
  ASSERT_TRUE(layer->contents());
  EXPECT_NE(layer->contents(), first);
  EXPECT_FALSE(layer->animationForKey(QStringLiteral("contents")));
  EXPECT_FALSE(layer->hasRunningAnimations());

  // Nor does the picture fade out when the layer lets go of the player.
  (void)render();
  layer->setPlayer(nullptr);
  EXPECT_FALSE(layer->contents());
  EXPECT_FALSE(layer->hasRunningAnimations());
}

TEST_F(QVVideoViewTest, RelaycastAndASecondScreenShowThePlaceholderWithTheirTexts) {
  onDevice("tablet");
  showVideo(CGRectMake(0, 0, 1024, 576));
  const auto view = engine->videoView();
  EXPECT_FALSE(view->relaycastBackgroundView());

  view->setRelaycastRouteName(QStringLiteral("Living Room"));
  platform::setRelaycastScreenActive(true);
  ASSERT_TRUE(engine->relaycastVideoActive());
  ASSERT_TRUE(view->relaycastBackgroundView());
  EXPECT_EQ(view->relaycastTVImageView()->image(), QVVideoView::noContentTVImage());
  EXPECT_EQ(view->relaycastHeadingLabel()->text(), QStringLiteral("Relaycast"));
  EXPECT_EQ(view->relaycastRouteLabel()->text(), QStringLiteral("The video is playing on “Living Room”."));
  EXPECT_FALSE(engine->externalDisplay()) << "Relaycast never opens the second-screen window";
  platform::setRelaycastScreenActive(false);
  EXPECT_FALSE(view->relaycastBackgroundView());
  EXPECT_FALSE(view->relaycastHeadingLabel());

  // A second screen takes the video only when the screens allow it.
  screen = platform::connectScreen({1920, 1080}, 1);
  EXPECT_FALSE(engine->externalDisplay());
  engine->setUseFullExternalScreen(true);
  ASSERT_TRUE(engine->externalDisplay());
  const auto external = engine->externalVideoWindow();
  ASSERT_TRUE(external);
  EXPECT_EQ(external->screen(), screen);
  ASSERT_TRUE(engine->externalVideoView()->videoLayer());
  EXPECT_EQ(engine->externalVideoView()->videoLayer()->player(), engine->player());
  EXPECT_TRUE(view->videoLayer()->isHidden());
  EXPECT_EQ(view->relaycastHeadingLabel()->text(), QStringLiteral("TV Connected"));
  EXPECT_EQ(view->relaycastRouteLabel()->text(), QStringLiteral("The video is playing on “TV”."));
  EXPECT_TRUE(window->isKeyWindow() == false);

  platform::disconnectScreen(screen);
  screen.reset();
  EXPECT_FALSE(engine->externalDisplay());
  EXPECT_FALSE(engine->externalVideoWindow());
  EXPECT_FALSE(view->videoLayer()->isHidden());
  EXPECT_FALSE(view->relaycastBackgroundView());
  EXPECT_TRUE(window->isKeyWindow()) << "keys go back to the application's window";
}

TEST_F(QVVideoViewTest, TheRouteTextIsRewrittenOnlyForAnotherString) {
  auto view = std::make_shared<QVVideoView>(CGRectMake(0, 0, 320, 180));
  view->setExternalDisplay(false);
  view->setRelaycastActive(true);
  const QString name = QStringLiteral("Kitchen");
  view->setRelaycastRouteName(name);
  EXPECT_EQ(view->relaycastRouteLabel()->text(), QStringLiteral("The video is playing on “Kitchen”."));
  view->relaycastRouteLabel()->setText(QStringLiteral("marker"));
  view->setRelaycastRouteName(name);
  EXPECT_EQ(view->relaycastRouteLabel()->text(), QStringLiteral("marker")) << "the very same string";
  view->setRelaycastRouteName(QString::fromLatin1("Kitchen"));
  EXPECT_EQ(view->relaycastRouteLabel()->text(), QStringLiteral("The video is playing on “Kitchen”."));

  // Taken down and built again, the placeholder shows the stored name.
  view->setRelaycastActive(false);
  view->setRelaycastActive(true);
  EXPECT_EQ(view->relaycastRouteLabel()->text(), QStringLiteral("The video is playing on “Kitchen”."));

  const auto custom = QV::imageWithSolidColor(UIColor::blueColor(), CGSizeMake(40, 30));
  view->setRelaycastActive(false);
  view->setCustomRelaycastTVImage(custom);
  view->setRelaycastActive(true);
  EXPECT_EQ(view->relaycastTVImageView()->image(), custom);
}

TEST_F(QVVideoViewTest, ThePlaceholderLayoutFollowsWidthIdiomAndOrientation) {
  const CGFloat tv = QVVideoView::noContentTVImage()->size().height;
  const struct {
    const char *device;
    CGSize size;
    bool portrait;
    bool small;
    CGFloat centre;
  } cases[] = {
      {"tablet", {700, 480}, true, true, 218.4},
      {"tablet", {1024, 480}, true, false, 218.4},
      {"tablet", {1024, 704}, false, false, 0.8 * 660 * 0.5 + 44},
      {"tablet", {700, 704}, false, true, 0.5 * 660 * 0.5 + 44},
      {"phone", {1024, 480}, true, true, 218.4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.size.width));
    onDevice(c.device);
    auto view = std::make_shared<QVVideoView>(CGRectMake(0, 0, c.size.width, c.size.height));
    view->setExternalDisplay(true);
    view->updateRelaycastNoContentView();
    view->layout(c.portrait);
    EXPECT_EQ(view->smallRelaycastBackground(), c.small);
    EXPECT_EQ(view->relaycastBackgroundView()->frame(), view->bounds());
    EXPECT_EQ(view->relaycastHeadingLabel()->font()->pointSize(), c.small ? 17 : 24);
    EXPECT_EQ(view->relaycastRouteLabel()->font()->pointSize(), c.small ? 12 : 17);
    const CGRect picture = view->relaycastTVImageView()->frame();
    EXPECT_NEAR(CGRectGetMidY(picture), c.centre, 1e-9);
    EXPECT_EQ(picture.size.height, tv * (c.small ? 0.5 : 1));
    EXPECT_EQ(picture.size.width, c.size.width);
    const CGFloat gap = c.small ? 0 : 15;
    EXPECT_NEAR(view->relaycastHeadingLabel()->frame().origin.y, CGRectGetMaxY(picture) + gap, 1e-9);
    EXPECT_NEAR(view->relaycastRouteLabel()->frame().origin.y,
                CGRectGetMaxY(view->relaycastHeadingLabel()->frame()) + gap, 1e-9);
    EXPECT_GT(view->relaycastRouteLabel()->frame().size.height, 0);
  }
}

TEST_F(QVVideoViewTest, PlaceholderGolden) {
  const struct {
    const char *device;
    CGSize size;
    bool relaycast;
    const char *name;
  } cases[] = {
      {"phone", {320, 180}, true, "video-placeholder-relaycast-phone"},
      {"tablet", {1024, 576}, true, "video-placeholder-relaycast-tablet"},
      {"tablet", {1024, 576}, false, "video-placeholder-tv-tablet"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    onDevice(c.device);
    engine = std::make_shared<QVAVPlayer>();
    showVideo(CGRectMake(0, 0, c.size.width, c.size.height));
    engine->videoView()->setRelaycastRouteName(QStringLiteral("Apartment TV"));
    if (c.relaycast) {
      platform::setRelaycastScreenActive(true);
    } else {
      screen = platform::connectScreen({1920, 1080}, 1);
      engine->setUseFullExternalScreen(true);
    }
    EXPECT_TRUE(matchesGolden(render(), QString::fromLatin1(c.name)));
    platform::setRelaycastScreenActive(false);
    if (screen) platform::disconnectScreen(screen);
    screen.reset();
  }
}

} // namespace

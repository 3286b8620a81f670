// Remote-control events through the platform's event path to the media engine, and what the lock
// screen shows meanwhile.

#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "AV/QVAVPlayer.h"
#include "Shell/App/EDApplication.h"

#include "MediaPlayer/MPNowPlayingInfoCenter.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIEvent.h"

#include <cmath>

using namespace lumora::test;

namespace {

class EDApplicationRemoteControlTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    backend = std::make_unique<ScopedFake<FakeMediaBackend>>();
    application = std::make_shared<EDApplication>();
    platform::setSharedApplication(application);
    engine = std::make_shared<QVAVPlayer>();
    QVAVPlayer::setSharedPlayerFactory([engine = engine] { return engine; });
    UIKit::beginReceivingRemoteControlEvents(*application);
  }
  void TearDown() override {
    UIKit::endReceivingRemoteControlEvents(*application);
    QVAVPlayer::setSharedPlayerFactory(nullptr);
    engine.reset();
    platform::setSharedApplication(nullptr);
    processEvents();
    backend.reset();
    LumoraTest::TearDown();
  }
  std::optional<QVariantMap> info() const { return MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo(); }

  std::unique_ptr<ScopedFake<FakeMediaBackend>> backend;
  std::shared_ptr<EDApplication> application;
  QVAVPlayerPtr engine;
};

TEST_F(EDApplicationRemoteControlTest, EventsDriveTheEngineAndTheNowPlayingInformationFollows) {
  const NSURL url = NSURL::URLWithString(QStringLiteral("https://media.example/lecture.m4a"));
  (*backend)->addMedia(url, FakeMediaBackend::audio(60));
  engine->setAssetURLWithStartTime(url, 30);
  advance(0);

  const struct {
    UIEventSubtype subtype;
    double advanceBy;
    QVAVPlayer::State state;
    std::optional<float> rate; // empty: no now-playing information
    double elapsed;
  } steps[] = {
      {UIEventSubtypeRemoteControlPlay, 1, QVAVPlayer::Playing, 1.0f, 31},
      {UIEventSubtypeRemoteControlBeginSeekingBackward, 0.8, QVAVPlayer::Playing, -1.0f, 21.8},
      {UIEventSubtypeRemoteControlEndSeekingBackward, 0, QVAVPlayer::Playing, 1.0f, 21.8},
      {UIEventSubtypeRemoteControlBeginSeekingForward, 0, QVAVPlayer::Playing, 2.0f, 21.8},
      {UIEventSubtypeRemoteControlEndSeekingForward, 0, QVAVPlayer::Playing, 1.0f, 21.8},
      {UIEventSubtypeRemoteControlTogglePlayPause, 0, QVAVPlayer::Paused, 0.0f, 21.8},
      {UIEventSubtypeRemoteControlNextTrack, 0, QVAVPlayer::Paused, 0.0f, 21.8},
      {UIEventSubtypeRemoteControlPause, 0, QVAVPlayer::Paused, 0.0f, 21.8},
      {UIEventSubtypeRemoteControlStop, 0, QVAVPlayer::Stopped, std::nullopt, 21.8},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(int(s.subtype));
    platform::sendRemoteControlEvent(s.subtype);
    advance(s.advanceBy);
    advance(0);
    EXPECT_EQ(engine->state(), s.state);
    EXPECT_NEAR(engine->currentTime(), s.elapsed, 1e-6);
    const auto now = info();
    ASSERT_EQ(now.has_value(), s.rate.has_value());
    if (now) {
      EXPECT_EQ(now->value(MPNowPlayingInfoPropertyPlaybackRate).toFloat(), *s.rate);
    }
  }
}

} // namespace

#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVURLAsset.h"

using namespace lumora::test;

namespace {

class AVPlayerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    backend = std::make_unique<ScopedFake<FakeMediaBackend>>();
    (*backend)->addMedia(url, FakeMediaBackend::audio(10));
    player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(url)));
    advance(0);
  }
  void TearDown() override {
    player.reset();
    backend.reset();
    LumoraTest::TearDown();
  }
  double seconds() const { return CMTimeGetSeconds(player->currentTime()); }

  const NSURL url = NSURL::URLWithString(QStringLiteral("https://media.example/a.m4a"));
  std::unique_ptr<ScopedFake<FakeMediaBackend>> backend;
  AVPlayerPtr player;
};

TEST_F(AVPlayerTest, ObserversMayRemoveEachOtherWhileCalled) {
  QStringList heard;
  AVKeyValueObservable::Token second = 0;
  const auto first =
      player->addObserverForKeyPath(QStringLiteral("rate"), 0, [&](const QString &, const NSKeyValueChange &) {
        heard << "first";
        player->removeObserver(second);
      });
  second = player->addObserverForKeyPath(QStringLiteral("rate"), 0,
                                         [&](const QString &, const NSKeyValueChange &) { heard << "second"; });
  player->play();
  player->removeObserver(first);
  player->pause();
  EXPECT_EQ(heard, QStringList{"first"});

  // The old item comes with a current-item change, nothing with the initial call.
  const auto old = player->currentItem();
  QList<bool> hadOld;
  player->addObserverForKeyPath(QStringLiteral("currentItem"),
                                NSKeyValueObservingOptionOld | NSKeyValueObservingOptionInitial,
                                [&](const QString &, const NSKeyValueChange &change) {
                                  hadOld << (NSObjectFromVariant<AVPlayerItem>(change.oldValue) == old);
                                });
  player->replaceCurrentItemWithPlayerItem(nullptr);
  EXPECT_EQ(hadOld, (QList<bool>{false, true}));
}

TEST_F(AVPlayerTest, BoundariesFireWhenPlaybackCrossesThemNotWhenASeekJumps) {
  int fired = 0;
  player->addBoundaryTimeObserverForTimes({CMTimeMake(2, 1), CMTimeMake(6, 1)}, dispatch_get_main_queue(),
                                          [&] { ++fired; });
  QList<double> ticks;
  player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 1), dispatch_get_main_queue(),
                                             [&](CMTime t) { ticks << CMTimeGetSeconds(t); });
  player->play();
  advance(2.5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(ticks, (QList<double>{1, 2}));
  player->seekToTime(CMTimeMake(7, 1), kCMTimeZero, kCMTimeZero);
  advance(0);
  advance(1);
  EXPECT_EQ(fired, 1) << "jumped over 6";
  EXPECT_EQ(seconds(), 8);

  // A stall drops the rate and freezes the position.
  (*backend)->stall(url);
  EXPECT_EQ(player->rate(), 0);
  EXPECT_TRUE(player->currentItem()->isPlaybackBufferEmpty());
  advance(3);
  EXPECT_EQ(seconds(), 8);
}

} // namespace

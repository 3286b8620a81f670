#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSNotificationCenter.h"
#include "MediaPlayer/MPAVItem.h"

using namespace lumora::test;

namespace {

class MPAVItemTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    backend = std::make_unique<ScopedFake<FakeMediaBackend>>();
    auto media = FakeMediaBackend::video(6, {64, 36}, Qt::darkBlue);
    media.tracks.push_back({AVMediaTypeSubtitle, QStringLiteral("eng"), QStringLiteral("English"), {}});
    media.tracks.push_back({AVMediaTypeSubtitle, QStringLiteral("fra"), {}, {}});
    media.tracks.push_back({AVMediaTypeSubtitle, {}, {}, {}});
    media.subtitleTexts = {QStringLiteral("One"), QStringLiteral("Un"), QStringLiteral("Eins")};
    (*backend)->addMedia(url, media);
    asset = AVURLAsset::URLAssetWithURL(url);
    player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithAsset(asset));
    layer = AVPlayerLayer::playerLayerWithPlayer(player);
    player->play();
    advance(0.1);
  }
  void TearDown() override {
    layer.reset();
    player.reset();
    backend.reset();
    LumoraTest::TearDown();
  }
  // The layer's text after its next frame.
  QString drawn() {
    layer->updateFrame();
    return layer->subtitleText();
  }
  // Pixels of the picture that are not the video's colour.
  int markedPixels() {
    const QImage image = layer->contents()->qImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += QColor(image.pixel(x, y)) != QColor(Qt::darkBlue);
    return count;
  }

  const NSURL url = NSURL::URLWithString(QStringLiteral("https://media.example/lecture.mp4"));
  std::unique_ptr<ScopedFake<FakeMediaBackend>> backend;
  AVURLAssetPtr asset;
  AVPlayerPtr player;
  AVPlayerLayerPtr layer;
};

TEST_F(MPAVItemTest, SubtitleTracksAreNamedAndTheChoiceShowsFromTheCommit) {
  const auto item = std::make_shared<MPAVItem>(asset);
  int announced = 0;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      MPAVItemAlternateTracksAvailableNotification, item, nullptr, [&](const NSNotification &) { ++announced; });
  EXPECT_EQ(item->alternatesCountForTypes(MPAlternateTrackTypeSubtitle), 0) << "not known yet";
  EXPECT_FALSE(item->alternateTracks());
  item->setupPlaybackInfo();
  item->setupPlaybackInfo();
  advance(0.1);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(item->alternatesCountForTypes(MPAlternateTrackTypeSubtitle), 3);
  EXPECT_EQ(item->alternatesCountForTypes(MPAlternateTrackTypeAudio), 0);
  const auto tracks = item->alternateTracks();
  ASSERT_TRUE(tracks);
  QStringList names;
  for (const auto &t : tracks->tracksForType(MPAlternateTrackTypeSubtitle))
    names << t->displayName();
  // The track's own name, else its language's, else its number.
  EXPECT_EQ(names, (QStringList{"English", "French", "3"}));
  EXPECT_FALSE(tracks->currentTrackForType(MPAlternateTrackTypeSubtitle)) << "none shows at first";
  EXPECT_EQ(drawn(), QString());
  const int plain = markedPixels();
  EXPECT_EQ(plain, 0);

  const auto french = tracks->tracksForType(MPAlternateTrackTypeSubtitle)[1];
  tracks->beginTrackChanges();
  tracks->setTrack(french, MPAlternateTrackTypeSubtitle);
  EXPECT_EQ(drawn(), QString()) << "nothing changes before the commit";
  EXPECT_FALSE(tracks->currentTrackForType(MPAlternateTrackTypeSubtitle));
  tracks->commitTrackChanges();
  EXPECT_EQ(player->currentItem()->subtitleText(), QStringLiteral("Un"));
  EXPECT_EQ(drawn(), QStringLiteral("Un"));
  EXPECT_GT(markedPixels(), 0) << "the text is drawn over the picture";
  EXPECT_TRUE(MPAlternateTracksEqual(tracks->currentTrackForType(MPAlternateTrackTypeSubtitle), french));

  // The choice is the asset's: a new item of it and a new player item of it show the same.
  const auto again = std::make_shared<MPAVItem>(asset);
  again->setupPlaybackInfo();
  advance(0.1);
  ASSERT_TRUE(again->alternateTracks());
  EXPECT_TRUE(MPAlternateTracksEqual(again->alternateTracks()->currentTrackForType(MPAlternateTrackTypeSubtitle), french));
  player->replaceCurrentItemWithPlayerItem(AVPlayerItem::playerItemWithAsset(asset));
  advance(0.1);
  EXPECT_EQ(drawn(), QStringLiteral("Un"));

  // Outside a begin/commit pair a change is at once; a null track turns subtitles off; a track
  // of another type or beyond the list is ignored.
  tracks->setTrack(tracks->tracksForType(MPAlternateTrackTypeSubtitle)[0], MPAlternateTrackTypeSubtitle);
  EXPECT_EQ(drawn(), QStringLiteral("One"));
  tracks->setTrack(std::make_shared<MPAlternateTrack>(MPAlternateTrackTypeSubtitle, 7, "x", ""),
                   MPAlternateTrackTypeSubtitle);
  tracks->setTrack(french, MPAlternateTrackTypeAudio);
  EXPECT_EQ(drawn(), QStringLiteral("One"));
  tracks->setTrack(nullptr, MPAlternateTrackTypeSubtitle);
  EXPECT_EQ(drawn(), QString());
  EXPECT_EQ(markedPixels(), 0);
  EXPECT_FALSE(tracks->currentTrackForType(MPAlternateTrackTypeSubtitle));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(MPAVItemTest, AMediumThatDoesNotLoadOffersNoTracksAndAnnouncesNothing) {
  const auto item = std::make_shared<MPAVItem>(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("https://media.example/none.mp4")));
  int announced = 0;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      MPAVItemAlternateTracksAvailableNotification, item, nullptr, [&](const NSNotification &) { ++announced; });
  item->setupPlaybackInfo();
  advance(0.1);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(item->alternatesCountForTypes(MPAlternateTrackTypeSubtitle | MPAlternateTrackTypeAudio), 0);
  EXPECT_FALSE(item->alternateTracks());
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

} // namespace

// Real decoding and playback of the media made at build time (tests/fixtures/media), offscreen and
// without a sound device. The decoder runs on real time: every wait is bounded and ends on what
// it waits for.

#include "FixtureServer.h"
#include "LumoraTest.h"
#include "MediaFixtureRoutes.h"

#include "AV/QVFileMediaItem.h"
#include "AV/QVAVPlayer.h"
#include "AV/QVMediaPlayer.h"
#include "AVFoundation/AVAssetImageGenerator.h"
#include "AVFoundation/AVAudioSession.h"
#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "AVFoundation/QtMultimediaBackend.h"
#include "MediaPlayer/MPAVItem.h"
#include "Foundation/NSHTTPCookie.h"
#include "Foundation/NSHTTPCookieStorage.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLError.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Services/ServiceRegistry.h"
#include "UIKit/UINetworkActivityIndicator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>

using namespace lumora::test;

namespace {

QString mediaSourceDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/fixtures/media/files"); }

class QtMultimediaBackendTest : public LumoraTest {
protected:
  static void SetUpTestSuite() {
    // The decoder's plug-in registry is kept in the build tree, not in the home folder.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
      qputenv("GST_REGISTRY", (QCoreApplication::applicationDirPath() + QStringLiteral("/gstreamer-registry.bin")).toUtf8());
  }
  void SetUp() override {
    LumoraTest::SetUp();
    // The suites run many decoders side by side: a sound file may take more than the usual limit
    // to open, and the cut-off file still fails well within the waits below.
    QtMultimediaBackend::setOpenLimitMs(20000);
    platform::ServiceRegistry::reset();
    QDir().mkpath(platform::dataDirectory() + QStringLiteral("/Media"));
  }
  void TearDown() override {
    players.clear();
    // The decoders go on the next turn of the loop (never inside their own signals).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::ServiceRegistry::reset();
    QtMultimediaBackend::setOpenLimitMs(QtMultimediaBackend::kOpenLimitMs);
    LumoraTest::TearDown();
  }
  // Runs events for `seconds` of real time (to see that nothing happens).
  static void runEventsFor(double seconds) {
    QElapsedTimer wall;
    wall.start();
    waitFor([&] { return wall.elapsed() >= seconds * 1000; });
  }

  // A copy of the made file inside the data folder (the only files the decoder is given).
  NSURL media(const QString &name) {
    const QString path = platform::dataDirectory() + QStringLiteral("/Media/") + name;
    if (!QFile::exists(path)) {
      EXPECT_TRUE(QFile::copy(mediaSourceDir() + QLatin1Char('/') + name, path)) << name.toStdString();
    }
    return NSURL::fileURLWithPath(path);
  }

  AVPlayerPtr playerFor(const NSURL &url) {
    auto player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(url)));
    players.push_back(player);
    return player;
  }

  // Runs events until `done`, for at most `seconds` of real time.
  static bool waitFor(const std::function<bool()> &done, double seconds = 45) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
      if (waited.elapsed() > seconds * 1000) return false;
      waitForOtherThreads();
    }
    return true;
  }
  static bool ready(const AVPlayerPtr &player) {
    return player->currentItem()->status() == AVPlayerItemStatusReadyToPlay;
  }
  static bool failed(const AVPlayerPtr &player) { return player->currentItem()->status() == AVPlayerItemStatusFailed; }
  static double position(const AVPlayerPtr &player) { return CMTimeGetSeconds(player->currentTime()); }

  void seek(const AVPlayerPtr &player, double seconds, CMTime tolerance = kCMTimeZero) {
    std::optional<bool> finished;
    player->seekToTime(CMTimeMakeWithSeconds(seconds, 600), tolerance, tolerance, [&](bool f) { finished = f; });
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
  }

  // The picture the player shows once the frame at its position has arrived.
  static QImage frameAfterSeek(const AVPlayerPtr &player) {
    QImage frame;
    waitFor([&] {
      frame = player->currentItem()->currentFrame();
      return !frame.isNull();
    });
    return frame;
  }

  std::vector<AVPlayerPtr> players;
};

TEST_F(QtMultimediaBackendTest, AssetsDescribeWhatTheFilesHold) {
  struct Case {
    QString file;
    double duration;
    QStringList tracks; // type:language:title:width
  };
  const std::vector<Case> cases = {
      {"tone.m4a", 10, {"soun:::0"}},
      {"tone.m4b", 10, {"soun:::0"}},
      {"tone.mp3", 10, {"soun:::0"}},
      // The chapter list's own text track is no subtitle.
      {"pattern.mp4", 6, {"vide:::640", "soun:::0", "sbtl:eng:English:0", QStringLiteral("sbtl:fra:Fran\u00e7ais:0")}},
      {"PATTERN.MP4", 6, {"vide:::640", "soun:::0", "sbtl:eng:English:0", QStringLiteral("sbtl:fra:Fran\u00e7ais:0")}},
  };
  std::vector<AVURLAssetPtr> assets;
  int loaded = 0;
  for (const auto &c : cases) {
    assets.push_back(AVURLAsset::URLAssetWithURL(media(c.file)));
    assets.back()->loadValuesAsynchronouslyForKeys({"tracks", "duration"}, [&] { ++loaded; });
  }
  ASSERT_TRUE(waitFor([&] { return loaded == int(cases.size()); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file.toStdString());
    ASSERT_EQ(assets[i]->statusOfValueForKey("tracks"), AVKeyValueStatusLoaded);
    EXPECT_NEAR(CMTimeGetSeconds(assets[i]->duration()), cases[i].duration, 0.1);
    QStringList tracks;
    for (const auto &t : assets[i]->tracks())
      tracks << QStringLiteral("%1:%2:%3:%4").arg(t.mediaType, t.languageCode, t.title).arg(t.naturalSize.width);
    EXPECT_EQ(tracks, cases[i].tracks);
  }
}

TEST_F(QtMultimediaBackendTest, OnlyDecodableFilesOfTheApplicationReachTheDecoder) {
  struct Case {
    NSURL url;
    QString domain;
    NSInteger code;
  };
  const QString outside = mediaSourceDir() + QStringLiteral("/tone.m4a");
  QFile::link(outside, platform::dataDirectory() + QStringLiteral("/Media/link.m4a"));
  const std::vector<Case> cases = {
      {media("cut-off.mp4"), AVFoundationErrorDomain, AVErrorFileFormatNotRecognized},
      {NSURL::fileURLWithPath(outside), NSURLErrorDomain, NSURLErrorResourceUnavailable},
      // A link out of the data folder counts as outside.
      {NSURL::fileURLWithPath(platform::dataDirectory() + QStringLiteral("/Media/link.m4a")), NSURLErrorDomain,
       NSURLErrorResourceUnavailable},
      {NSURL::fileURLWithPath(platform::dataDirectory() + QStringLiteral("/Media/missing.mp4")), NSURLErrorDomain,
       NSURLErrorResourceUnavailable},
      {NSURL::URLWithString("ipod-library://item/item.m4a?id=77"), NSURLErrorDomain, NSURLErrorResourceUnavailable},
      {NSURL::URLWithString("ftp://media.example/tone.m4a"), NSURLErrorDomain, NSURLErrorUnsupportedURL},
      {NSURL::URLWithString("data:audio/mp4;base64,AAAA"), NSURLErrorDomain, NSURLErrorUnsupportedURL},
  };
  std::vector<AVURLAssetPtr> assets;
  int loaded = 0;
  for (const auto &c : cases) {
    playerFor(c.url)->play();
    assets.push_back(AVURLAsset::URLAssetWithURL(c.url));
    assets.back()->loadValuesAsynchronouslyForKeys({"tracks"}, [&] { ++loaded; });
  }
  ASSERT_TRUE(waitFor([&] {
    return loaded == int(cases.size()) && std::all_of(players.begin(), players.end(), failed);
  }, 45)) << "assets loaded " << loaded << ", players failed "
      << std::count_if(players.begin(), players.end(), failed) << ", cut-off player failed " << failed(players[0]);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url.absoluteString().toStdString());
    NSErrorPtr assetError;
    EXPECT_EQ(assets[i]->statusOfValueForKey("tracks", &assetError), AVKeyValueStatusFailed);
    for (const NSErrorPtr &error : {players[i]->currentItem()->error(), assetError}) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain(), cases[i].domain);
      EXPECT_EQ(error->code(), cases[i].code);
    }
  }
  // No still frame either.
  NSErrorPtr error;
  EXPECT_EQ(AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::URLAssetWithURL(cases[1].url))
                ->copyCGImageAtTime(CMTimeMake(1, 1), nullptr, &error),
            nullptr);
  EXPECT_TRUE(error);
}

TEST_F(QtMultimediaBackendTest, PlaysAtEachRateInRealTimeWithoutASoundDevice) {
  // Rate 1 also shows that playback without a sound device keeps the wall clock's pace.
  const std::vector<float> rates = {1.0f, 0.5f, 1.25f, 1.5f, 2.0f};
  for (const float rate : rates) {
    auto player = playerFor(media("tone.m4a"));
    player->setRate(rate);
  }
  ASSERT_TRUE(waitFor([&] { return std::all_of(players.begin(), players.end(), ready); }));
  // Measured from when each is under way, over a little more than a second of real time.
  ASSERT_TRUE(waitFor([&] {
    return std::all_of(players.begin(), players.end(), [](const auto &p) { return position(p) > 0.1; });
  }));
  std::vector<double> start;
  for (const auto &player : players)
    start.push_back(position(player));
  QElapsedTimer wall;
  wall.start();
  waitFor([&] { return wall.elapsed() >= 1200; });
  const double elapsed = wall.elapsed() / 1000.0;
  for (size_t i = 0; i < rates.size(); ++i) {
    const double advance = position(players[i]) - start[i];
    EXPECT_NEAR(advance / elapsed, rates[i], rates[i] * 0.1) << "rate " << rates[i];
  }

  // Paused: the position holds.
  const auto &player = players.front();
  player->pause();
  runEventsFor(0.1);
  const double paused = position(player);
  runEventsFor(0.3);
  EXPECT_NEAR(position(player), paused, 0.005);
  player->play();
  EXPECT_TRUE(waitFor([&] { return position(player) > paused + 0.1; }));
}

TEST_F(QtMultimediaBackendTest, SeeksLandOnTheFrameAskedForWithAnyTolerance) {
  auto player = playerFor(media("pattern.mp4"));
  ASSERT_TRUE(waitFor([&] { return ready(player); }));
  EXPECT_EQ(player->currentItem()->presentationSize().width, 0) << "no frame yet";

  // The still frames of the same times are the references: each frame of the pattern differs.
  const auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(player->currentItem()->asset());
  const auto still = [&](double seconds) {
    NSErrorPtr error;
    const auto image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(seconds, 600), nullptr, &error);
    EXPECT_TRUE(image) << (error ? error->localizedDescription().toStdString() : "");
    return image ? image->qImage() : QImage();
  };
  const QImage at2500 = still(2.5), at2540 = still(2.54), at4000 = still(4.0);
  ASSERT_FALSE(at2500.isNull());
  EXPECT_EQ(at2500.size(), QSize(640, 360));
  EXPECT_NE(at2500, at2540);

  for (const CMTime tolerance : {kCMTimeZero, kCMTimePositiveInfinity}) {
    SCOPED_TRACE(tolerance.flags);
    seek(player, 2.5, tolerance);
    EXPECT_NEAR(position(player), 2.5, 0.04);
    EXPECT_TRUE(waitFor([&] { return player->currentItem()->currentFrame().convertToFormat(at2500.format()) == at2500; }));
    seek(player, 4.0, tolerance);
    EXPECT_NEAR(position(player), 4.0, 0.04);
    EXPECT_TRUE(waitFor([&] { return player->currentItem()->currentFrame().convertToFormat(at4000.format()) == at4000; }));
  }
  EXPECT_EQ(player->currentItem()->presentationSize().width, 640);
  EXPECT_EQ(player->currentItem()->presentationSize().height, 360);

  // A later seek ends the earlier one unfinished; playing goes on from the last.
  std::vector<bool> finished;
  player->seekToTime(CMTimeMakeWithSeconds(1, 600), kCMTimeZero, kCMTimeZero, [&](bool f) { finished.push_back(f); });
  player->seekToTime(CMTimeMakeWithSeconds(3, 600), kCMTimeZero, kCMTimeZero, [&](bool f) { finished.push_back(f); });
  ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
  EXPECT_EQ(finished, (std::vector<bool>{false, true}));
  player->setRate(2.0f);
  EXPECT_TRUE(waitFor([&] { return position(player) > 3.3; }));
  EXPECT_LT(position(player), 4.5);
}

// Between the decoder's answers the position runs on by the clock; a seek, a pause, a new rate and
// the end still show in the very next reading.
TEST_F(QtMultimediaBackendTest, ThePositionShowsASeekAPauseARateAndTheEndInTheNextReading) {
  auto player = playerFor(media("pattern.mp4"));
  int ends = 0;
  double atEnd = -1;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      AVPlayerItemDidPlayToEndTimeNotification, player->currentItem(), nullptr, [&](const NSNotification &) {
        ++ends;
        atEnd = position(player);
      });
  player->setRate(1.0f);
  ASSERT_TRUE(waitFor([&] { return ready(player) && position(player) > 0.5; }));
  // Read on every turn, as a screen does, so that there is always a recent answer to run on from.
  const auto readFor = [&](double seconds) {
    QElapsedTimer wall;
    wall.start();
    waitFor([&] {
      position(player);
      return wall.elapsed() >= seconds * 1000;
    });
    return wall.elapsed() / 1000.0;
  };

  std::optional<double> landed;
  player->seekToTime(CMTimeMakeWithSeconds(2, 600), kCMTimeZero, kCMTimeZero, [&](bool) { landed = position(player); });
  EXPECT_DOUBLE_EQ(position(player), 2.0) << "while seeking";
  ASSERT_TRUE(waitFor([&] { return landed.has_value(); }));
  EXPECT_NEAR(*landed, 2.0, 0.04) << "as it lands";

  readFor(0.3);
  player->setRate(0);
  const double paused = position(player);
  EXPECT_GT(paused, *landed);
  readFor(0.3);
  EXPECT_DOUBLE_EQ(position(player), paused) << "paused, it runs on no more";

  player->setRate(2.0f);
  readFor(0.3);
  const double from = position(player);
  const double elapsed = readFor(0.6);
  EXPECT_NEAR((position(player) - from) / elapsed, 2.0, 0.25) << "at the new rate";

  ASSERT_TRUE(waitFor([&] { return ends == 1; }));
  EXPECT_DOUBLE_EQ(atEnd, CMTimeGetSeconds(player->currentItem()->duration())) << "at the end as it is told";
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// Asked to play before the file is read, a player starts at once; its layer takes each picture as
// it comes, not at the next frame. A seek asked meanwhile still lands where asked.
TEST_F(QtMultimediaBackendTest, APlayerStartedEarlyShowsItsPicturesInItsLayerAsTheyCome) {
  auto player = playerFor(media("pattern.mp4"));
  const auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
  player->play();
  int pictures = 0;
  bool shownOnArrival = true;
  const auto token = player->currentItem()->addObserverForKeyPath(
      QStringLiteral("currentFrame"), 0, [&](const QString &, const NSKeyValueChange &) {
        ++pictures;
        shownOnArrival = shownOnArrival && layer->isReadyForDisplay() &&
                         layer->contents()->qImage().cacheKey() == player->currentItem()->currentFrame().cacheKey();
      });
  ASSERT_TRUE(waitFor([&] { return pictures >= 3; }));
  EXPECT_TRUE(shownOnArrival);
  player->currentItem()->removeObserver(token);

  auto seeking = playerFor(media("pattern.mp4"));
  seeking->play();
  std::optional<bool> finished;
  seeking->seekToTime(CMTimeMakeWithSeconds(3, 600), kCMTimeZero, kCMTimeZero, [&](bool f) { finished = f; });
  ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
  EXPECT_TRUE(*finished);
  EXPECT_NEAR(position(seeking), 3.0, 0.1);
  EXPECT_TRUE(waitFor([&] { return position(seeking) > 3.2; })) << "and plays on from there";
  EXPECT_LT(position(seeking), 4.5);
}

TEST_F(QtMultimediaBackendTest, StillFramesAreBoundedInSizeAndTime) {
  const auto asset = AVURLAsset::URLAssetWithURL(media("pattern.mp4"));
  auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
  generator->setMaximumSize({320, 320});
  NSErrorPtr error;
  const auto image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(1, 600), nullptr, &error);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->qImage().size(), QSize(320, 180));
  // Sound has no picture.
  generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::URLAssetWithURL(media("tone.m4a")));
  EXPECT_EQ(generator->copyCGImageAtTime(CMTimeMakeWithSeconds(1, 600), nullptr, &error), nullptr);
  EXPECT_TRUE(error);
}

TEST_F(QtMultimediaBackendTest, TheEndIsReportedOnceAndPlaybackCanLoop) {
  int ends = 0;
  auto player = playerFor(media("short.mp4"));
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      AVPlayerItemDidPlayToEndTimeNotification, player->currentItem(), nullptr, [&](const NSNotification &) { ++ends; });
  player->setRate(2.0f);
  ASSERT_TRUE(waitFor([&] { return ends == 1; }));
  EXPECT_EQ(player->rate(), 0.0f) << "paused at the end";
  EXPECT_NEAR(position(player), 0.8, 0.05);

  // Looping as the engine does: back to the start and on, with the player going on past the end.
  player->setActionAtItemEnd(AVPlayerActionAtItemEndNone);
  seek(player, 0);
  EXPECT_NEAR(position(player), 0, 0.04);
  player->setRate(2.0f);
  ASSERT_TRUE(waitFor([&] { return ends == 2; }));
  EXPECT_EQ(player->rate(), 2.0f);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(QtMultimediaBackendTest, PlaysAnItemOfTheMediaLibrary) {
  const quint64 pid = MPMediaLibrary::defaultMediaLibrary()->importItem(
      mediaSourceDir() + QStringLiteral("/tone.mp3"), {{MPMediaItemPropertyTitle, QStringLiteral("Tone")}});
  ASSERT_NE(pid, 0u);
  auto player = playerFor(NSURL::URLWithString(QStringLiteral("ipod-library://item/item.mp3?id=%1").arg(pid)));
  player->setRate(2.0f);
  ASSERT_TRUE(waitFor([&] { return position(player) > 0.5; }));
  EXPECT_NEAR(CMTimeGetSeconds(player->currentItem()->duration()), 10, 0.1);
}

TEST_F(QtMultimediaBackendTest, BothSubtitleTracksAreNamedFromTheFile) {
  const auto asset = AVURLAsset::URLAssetWithURL(media("pattern.mp4"));
  auto player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithAsset(asset));
  players.push_back(player);
  const auto item = std::make_shared<MPAVItem>(asset);
  item->setupPlaybackInfo();
  ASSERT_TRUE(waitFor([&] { return item->alternateTracks() && ready(player); }));
  ASSERT_EQ(item->alternatesCountForTypes(MPAlternateTrackTypeSubtitle), 2);
  const auto tracks = item->alternateTracks()->tracksForType(MPAlternateTrackTypeSubtitle);
  EXPECT_EQ(tracks[0]->displayName(), QStringLiteral("English"));
  EXPECT_EQ(tracks[1]->displayName(), QStringLiteral("Fran\u00e7ais"));

  EXPECT_FALSE(item->alternateTracks()->currentTrackForType(MPAlternateTrackTypeSubtitle)) << "none shows at first";
}

TEST_F(QtMultimediaBackendTest, ChaptersComeFromTheFilesOwnListAndStartAsPlaybackReachesThem) {
  struct Case {
    QString file;
    QStringList chapters;
  };
  const std::vector<Case> cases = {
      {"pattern.mp4", {"Opening 0-2", "Middle 2-4", "Closing 4-6"}},
      {"PATTERN.MP4", {"Opening 0-2", "Middle 2-4", "Closing 4-6"}},
      {"tone.m4b", {}},
      {"pattern-part1.mp4", {}},
  };
  std::vector<AVURLAssetPtr> assets;
  int loaded = 0;
  for (const auto &c : cases) {
    assets.push_back(AVURLAsset::URLAssetWithURL(media(c.file)));
    assets.back()->loadValuesAsynchronouslyForKeys({"tracks"}, [&] { ++loaded; });
  }
  ASSERT_TRUE(waitFor([&] { return loaded == int(cases.size()); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    QStringList chapters;
    for (const auto &c : assets[i]->chapters())
      chapters << QStringLiteral("%1 %2-%3")
                      .arg(c.title)
                      .arg(std::round(CMTimeGetSeconds(c.timeRange.start) * 10) / 10)
                      .arg(std::round(CMTimeGetSeconds(c.timeRange.start) * 10 + CMTimeGetSeconds(c.timeRange.duration) * 10) / 10);
    EXPECT_EQ(chapters, cases[i].chapters) << cases[i].file.toStdString();
  }

  // The manifest player picks them up from the item and reports each start it plays through.
  struct Recorder : QVMediaPlayerDelegate {
    void mediaPlayerChapterStarted(QVMediaPlayer *, const QVMediaChapterPtr &chapter) override { started << chapter->title(); }
    QStringList started;
  };
  const auto recorder = std::make_shared<Recorder>();
  const auto mediaPlayer = QVMediaPlayer::make();
  mediaPlayer->setMediaDelegate(recorder);
  const auto item = QVFileMediaItem::itemWithURL(media("pattern.mp4"), 1.5);
  mediaPlayer->setManifest(QVPlayerManifest::manifestWithItems({item}));
  item->loadChapters();
  ASSERT_TRUE(waitFor([&] { return item->chaptersLoaded(); }));
  EXPECT_EQ(item->timeChapters().size(), 3u);
  mediaPlayer->setPlaybackSpeed(3); // 2x
  mediaPlayer->play();
  ASSERT_TRUE(waitFor([&] { return recorder->started.contains(QStringLiteral("Closing")); }, 10));
  // The chapter under the start is said at once by both the observers' catch-up and the trigger.
  recorder->started.removeDuplicates();
  EXPECT_EQ(recorder->started, (QStringList{"Opening", "Middle", "Closing"}));
  EXPECT_EQ(mediaPlayer->currentChapter(), 2);
  mediaPlayer->stop();
}

TEST_F(QtMultimediaBackendTest, TheEngineResumesAfterAnInterruptionAndContinuesAfterAReset) {
  const auto engine = std::make_shared<QVAVPlayer>();
  engine->setAssetURLWithStartTime(media("pattern.mp4"), 0);
  engine->play();
  ASSERT_TRUE(waitFor([&] { return engine->isPlaying() && engine->currentTime() > 1.2; }));

  // An interruption pauses where it is; its end with the resume bit plays on from there.
  platform::beginAudioInterruption();
  EXPECT_FALSE(engine->isPlaying());
  ASSERT_TRUE(waitFor([&] { return engine->player()->rate() == 0.0f; }));
  runEventsFor(0.2);
  const double interrupted = engine->currentTime();
  runEventsFor(0.3);
  EXPECT_NEAR(engine->currentTime(), interrupted, 0.01) << "held while interrupted";
  platform::endAudioInterruption(true);
  ASSERT_TRUE(waitFor([&] { return engine->isPlaying() && engine->currentTime() > interrupted + 0.2; }));
  EXPECT_LT(engine->currentTime(), interrupted + 1.5) << "went on from where it stopped";

  // A reset: a new platform player with a new item at the whole second, playing again.
  ASSERT_TRUE(waitFor([&] { return engine->currentTime() > 2.3; }));
  const auto oldPlayer = engine->player();
  const double before = engine->currentTime();
  platform::resetMediaServices();
  ASSERT_TRUE(waitFor([&] { return engine->player() != oldPlayer; }));
  const double resumedFrom = std::floor(before);
  ASSERT_TRUE(waitFor([&] { return engine->isPlaying() && ready(engine->player()) && engine->currentTime() > resumedFrom; }));
  EXPECT_LT(engine->currentTime(), before + 1.0) << "from the whole second, not the start";
  const double t = engine->currentTime();
  EXPECT_TRUE(waitFor([&] { return engine->currentTime() > t + 0.3; })) << "decodes on";
  engine->stop();
}

// ---- streams: the fixture's media host over TLS, read through the platform's URL loading

class HTTPStreamPlaybackTest : public QtMultimediaBackendTest {
protected:
  void SetUp() override {
    QtMultimediaBackendTest::SetUp();
    std::tie(server, media) = startMediaFixtureServer();
  }
  void TearDown() override {
    server->releaseHeldBodies();
    QtMultimediaBackendTest::TearDown();
    media.reset();
    server.reset();
  }
  // Serves a made file as /media/<name>; its answers stop at `holdAt` of the file until released.
  QByteArray serve(const QString &file, const QString &name, double holdAt = -1) {
    QFile made(mediaSourceDir() + QLatin1Char('/') + file);
    EXPECT_TRUE(made.open(QIODevice::ReadOnly)) << file.toStdString();
    MediaFixtureFile served;
    served.content = made.readAll();
    if (holdAt >= 0) served.holdAt = (long long)(served.content.size() * holdAt);
    media->setFile(name, served);
    return served.content;
  }
  static NSURL streamURL(const QString &name) { return NSURL::URLWithString(mediaFixtureURL(name)); }
  std::vector<FixtureRequest> mediaRequests() const { return server->requestsTo(QLatin1String(FixtureHost::kMedia)); }

  std::unique_ptr<FixtureServer> server;
  std::shared_ptr<MediaFixture> media;
};

// A stream plays, and a seek past what has arrived asks for the rest with a Range request that
// carries the first answer's validator, which the server answers 206. The requests go encrypted,
// without the cookies the device holds for that host or any store identity.
TEST_F(HTTPStreamPlaybackTest, AStreamPlaysAndSeeksPastTheBufferAskForRangesWithIfRange) {
  NSHTTPCookieStorage::sharedHTTPCookieStorage().setCookie(NSHTTPCookie::cookieWithProperties(
      {{NSHTTPCookieName, "session"}, {NSHTTPCookieValue, "s3cret"}, {NSHTTPCookieDomain, FixtureHost::kMedia},
       {NSHTTPCookiePath, "/"}}));
  // The first answer stops a third of the way in: the seek lands past it.
  const QByteArray bytes = serve(QStringLiteral("long.mp4"), QStringLiteral("long.mp4"), 0.3);
  auto player = playerFor(streamURL(QStringLiteral("long.mp4")));
  player->setRate(2.0f);
  ASSERT_TRUE(waitFor([&] { return ready(player) || failed(player); }));
  ASSERT_TRUE(ready(player)) << (failed(player) ? player->currentItem()->error()->localizedDescription().toStdString() : "");
  EXPECT_NEAR(CMTimeGetSeconds(player->currentItem()->duration()), 60, 0.2);
  ASSERT_TRUE(waitFor([&] { return position(player) > 1.0 && !player->currentItem()->currentFrame().isNull(); }));
  EXPECT_EQ(player->currentItem()->presentationSize().width, 320);

  // 24 s of 60 lies past the held part and before what the decoder's look at the file's middle fetched.
  const size_t before = mediaRequests().size();
  player->setRate(0);
  seek(player, 24);
  player->setRate(2.0f);
  EXPECT_NEAR(position(player), 24, 0.1);
  ASSERT_TRUE(waitFor([&] { return position(player) > 25; }, 10)) << "plays on from the seek";
  EXPECT_FALSE(failed(player));

  const auto requests = mediaRequests();
  ASSERT_GT(requests.size(), before) << "the seek asked for more";
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests.front().header("Range").isEmpty()) << "the first asks for the whole file";
  int ranged = 0;
  for (const auto &r : requests) {
    SCOPED_TRACE(r.header("Range").toStdString());
    EXPECT_TRUE(r.tls);
    EXPECT_EQ(r.path, QStringLiteral("/media/long.mp4"));
    for (const QByteArray field : {"Cookie", "Authorization", "X-Store-DSID", "X-Store-Token"})
      EXPECT_TRUE(r.header(field).isEmpty()) << field.toStdString();
    if (r.header("Range").isEmpty()) continue;
    ++ranged;
    EXPECT_EQ(r.header("If-Range"), QByteArray("\"v1\""));
    EXPECT_EQ(media->answerMedia(r).status, 206);
  }
  // The seek's own: from about 24/60 of the file.
  EXPECT_TRUE(std::any_of(requests.begin() + long(before), requests.end(), [&](const FixtureRequest &r) {
    const long long from = r.header("Range").mid(6).split('-').value(0).toLongLong();
    return from > bytes.size() * 0.3 && from < bytes.size() * 0.5;
  }));
  EXPECT_GE(ranged, 1);
}

// The sample's lecture as ./run serves it (the library scenario's media whole) plays from the
// content host, as long as the course's record says it lasts.
TEST_F(HTTPStreamPlaybackTest, TheSampleLecturePlaysForTheLengthItsMaterialStates) {
  FixtureScenario scenario;
  scenario.setServesMediaFaults(false);
  QString error;
  ASSERT_TRUE(scenario.loadFromDirectory(fixturePath(QStringLiteral("scenarios/library")), &error))
      << error.toStdString();
  const auto lecture = scenario.course(QStringLiteral("c1")).snapshot().record(CourseList::Materials, "c1-m5");
  ASSERT_TRUE(lecture);
  const QString name =
      lecture->value(QStringLiteral("referenceLocation")).toString().section(QStringLiteral("/media/"), 1);
  ASSERT_EQ(name, QStringLiteral("c1/lecture1.m4v"));
  media->setFile(name, scenario.media()->file(name));

  auto player = playerFor(streamURL(name));
  player->setRate(2.0f);
  ASSERT_TRUE(waitFor([&] { return ready(player) || failed(player); }));
  ASSERT_TRUE(ready(player)) << (failed(player) ? player->currentItem()->error()->localizedDescription().toStdString()
                                                : "");
  EXPECT_NEAR(CMTimeGetSeconds(player->currentItem()->duration()),
              lecture->value(QStringLiteral("duration")).toDouble(), 0.2);
  ASSERT_TRUE(waitFor([&] { return position(player) > 1.0 && !player->currentItem()->currentFrame().isNull(); }));
  EXPECT_FALSE(failed(player));
}

// A body held mid-file stalls the engine (load state 2, the network activity indicator shown,
// paused); once it is released playback goes on by itself.
TEST_F(HTTPStreamPlaybackTest, AStallPausesWithTheIndicatorAndTheReleasePlaysOn) {
  serve(QStringLiteral("pattern.mp4"), QStringLiteral("pattern.mp4"), 0.55);
  const auto engine = std::make_shared<QVAVPlayer>();
  engine->setPlaybackSpeed(3); // 2x
  engine->setAssetURLWithStartTime(streamURL(QStringLiteral("pattern.mp4")), 0);
  engine->play();
  // The item opens in load state 2 as well: the stall is the one after playback began.
  ASSERT_TRUE(waitFor([&] { return engine->isPlaying() && engine->currentTime() > 0.3; }));
  ASSERT_TRUE(waitFor([&] { return engine->loadState() == QVAVPlayer::LoadStalled; }, 15))
      << "state " << engine->state() << ", load state " << engine->loadState() << ", at " << engine->currentTime();
  EXPECT_TRUE(UIApplicationIsNetworkActivityIndicatorVisible());
  EXPECT_FALSE(engine->isPlaying());
  const double stalledAt = engine->currentTime();
  EXPECT_GT(stalledAt, 0.5);
  EXPECT_LT(stalledAt, 4.0);
  runEventsFor(0.3);
  EXPECT_NEAR(engine->currentTime(), stalledAt, 0.1) << "held while stalled";

  server->releaseHeldBodies();
  ASSERT_TRUE(waitFor([&] { return engine->isPlaying() && engine->currentTime() > stalledAt + 0.8; }, 10))
      << "load state " << engine->loadState();
  EXPECT_EQ(engine->loadState(), QVAVPlayer::LoadPlayable);
  EXPECT_FALSE(UIApplicationIsNetworkActivityIndicatorVisible());
  engine->stop();
}

// Answers that are not the medium fail the item once, with nothing fetched after: an error page
// for the first request, the file gone when a later range is asked for, and an HTML page sent as
// video/mp4.
TEST_F(HTTPStreamPlaybackTest, AnswersThatAreNotTheMediumFailTheItemAndNothingMoreIsFetched) {
  serve(QStringLiteral("long.mp4"), QStringLiteral("going.mp4"), 0.3);
  MediaFixtureFile page;
  page.content = "<html><head><title>Sign in</title></head><body><p>Please sign in.</p></body></html>";
  page.contentType = "video/mp4";
  media->setFile(QStringLiteral("page.mp4"), page);
  MediaFixtureFile broken;
  broken.content = "x";
  broken.failures = 1000;
  media->setFile(QStringLiteral("broken.mp4"), broken);

  struct Case {
    QString name;
    QString domain;
    NSInteger code;
    bool goesMidStream = false;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("missing.mp4"), NSURLErrorDomain, NSURLErrorBadServerResponse},
      {QStringLiteral("broken.mp4"), NSURLErrorDomain, NSURLErrorBadServerResponse},
      {QStringLiteral("page.mp4"), AVFoundationErrorDomain, AVErrorFileFormatNotRecognized},
      {QStringLiteral("going.mp4"), NSURLErrorDomain, NSURLErrorBadServerResponse, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const size_t earlier = mediaRequests().size();
    auto player = playerFor(streamURL(c.name));
    player->setRate(2.0f);
    if (c.goesMidStream) {
      // The file goes once it plays; a seek past the held part then asks for a range that is gone.
      ASSERT_TRUE(waitFor([&] { return position(player) > 0.5 || failed(player); }));
      ASSERT_FALSE(failed(player)) << player->currentItem()->error()->localizedDescription().toStdString();
      media->removeFile(c.name);
      player->setRate(0);
      player->seekToTime(CMTimeMakeWithSeconds(24, 600), kCMTimeZero, kCMTimeZero, nullptr);
    }
    ASSERT_TRUE(waitFor([&] { return failed(player); }));
    const auto error = player->currentItem()->error();
    EXPECT_EQ(error->domain(), c.domain);
    EXPECT_EQ(error->code(), c.code) << error->localizedDescription().toStdString();
    const size_t fetched = mediaRequests().size();
    EXPECT_GT(fetched, earlier);
    runEventsFor(0.4);
    EXPECT_EQ(mediaRequests().size(), fetched) << "nothing fetched after the failure";
  }
  const auto requests = mediaRequests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const FixtureRequest &r) { return r.path == QStringLiteral("/media/broken.mp4"); }),
            1)
      << "a failure is not retried";
}

} // namespace

#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "AV/QVAVPlayer.h"
#include "Foundation/NSNotificationCenter.h"
#include "MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "UIKit/UIAccessibilityClosedCaptioning.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINetworkActivityIndicator.h"

#include <QRegularExpression>

#include <cmath>
#include <thread>

using namespace lumora::test;

namespace {

// The engine with the steps its subclass may call.
class Engine : public QVAVPlayer {
public:
  using QVAVPlayer::forceTriggerTimeObserverAt;
};

class Recorder : public QVAVPlayerDelegate {
public:
  void playerStateChanged(QVAVPlayer *p) override { calls << QStringLiteral("state %1").arg(int(p->state())); }
  void playerErrorDidOccur(QVAVPlayer *, const NSErrorPtr &e) override {
    calls << QStringLiteral("error %1").arg(e ? e->code() : 0);
  }
  void callbackForTime(QVAVPlayer *, double t) override { calls << QStringLiteral("time %1").arg(t); }
  void playerPeriodicUpdate(QVAVPlayer *, double elapsed, double duration, bool finished) override {
    calls << QStringLiteral("periodic %1 %2%3").arg(elapsed).arg(duration).arg(finished ? " finished" : "");
  }
  void playerCurrentItemStopped(QVAVPlayer *) override { calls << QStringLiteral("stopped"); }
  void playerCurrentItemEnded(QVAVPlayer *) override { calls << QStringLiteral("ended"); }
  std::optional<bool> playerShouldPlayMore(QVAVPlayer *) override { return playMore; }

  QStringList take() { return std::exchange(calls, {}); }
  QStringList matching(const QString &prefix) const { return calls.filter(QRegularExpression("^" + prefix)); }

  QStringList calls;
  std::optional<bool> playMore;
};

class QVAVPlayerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    backend = std::make_unique<ScopedFake<FakeMediaBackend>>();
    engine = std::make_shared<Engine>();
    recorder = std::make_shared<Recorder>();
    engine->setDelegate(recorder);
  }
  void TearDown() override {
    engine.reset();
    processEvents();
    backend.reset();
    LumoraTest::TearDown();
  }

  FakeMediaBackend &fake() { return **backend; }

  // Loads `media` and lets the item become ready.
  void load(FakeMediaBackend::Media media = FakeMediaBackend::audio(10), double start = 0) {
    fake().addMedia(url, media);
    engine->setAssetURLWithStartTime(url, start);
    advance(media.readinessDelay);
    advance(0);
  }
  void loadAndPlay(FakeMediaBackend::Media media = FakeMediaBackend::audio(10), double start = 0) {
    load(media, start);
    engine->play();
    ASSERT_TRUE(engine->isPlaying());
    recorder->take();
  }
  // The engine's position, rounded to a millisecond.
  double position() const { return std::round(engine->currentTime() * 1000) / 1000; }
  QVariantMap nowPlaying() const {
    return MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo().value_or(QVariantMap());
  }

  const NSURL url = NSURL::URLWithString(QStringLiteral("https://media.example/course/lecture.m4a?token=secret"));
  std::unique_ptr<ScopedFake<FakeMediaBackend>> backend;
  std::shared_ptr<Engine> engine;
  std::shared_ptr<Recorder> recorder;
};

TEST_F(QVAVPlayerTest, LoadingAppliesTheStartTimeOnceAndReportsStatesInOrder) {
  load(FakeMediaBackend::audio(10), 4);
  EXPECT_EQ(engine->state(), QVAVPlayer::None);
  EXPECT_EQ(engine->loadState(), QVAVPlayer::LoadPlayable);
  EXPECT_EQ(position(), 4);
  EXPECT_EQ(engine->duration(), 10);
  EXPECT_EQ(engine->loadedDuration(), 10);
  EXPECT_EQ(engine->lastPlayingURL(), url);

  // The URL already loaded: the new start time is not applied and nothing is rebuilt.
  const int pipelines = fake().pipelineCount();
  engine->setAssetURLWithStartTime(url, 7);
  advance(0);
  EXPECT_EQ(position(), 4);
  EXPECT_EQ(fake().pipelineCount(), pipelines);

  engine->play();
  advance(2);
  EXPECT_EQ(engine->state(), QVAVPlayer::Playing);
  EXPECT_EQ(position(), 6);
  engine->pause();
  EXPECT_EQ(engine->state(), QVAVPlayer::Paused);
  EXPECT_EQ(recorder->matching("state"), (QStringList{"state 2", "state 3"}));
}

// What is asked before the item is ready happens once it is.
TEST_F(QVAVPlayerTest, RequestsBeforeTheItemIsReadyAreAppliedWhenItIs) {
  const struct {
    const char *name;
    std::function<void(QVAVPlayer &)> ask;
    bool playing;
    double position;
  } cases[] = {
      {"play", [](QVAVPlayer &p) { p.play(); }, true, 0},
      {"setCurrentTime", [](QVAVPlayer &p) { p.setCurrentTime(4); }, false, 4},
      {"playFrom", [](QVAVPlayer &p) { p.playFrom(6); }, true, 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    engine = std::make_shared<Engine>();
    const NSURL slow = NSURL::URLWithString(QStringLiteral("https://media.example/slow/%1.m4a").arg(c.name));
    auto media = FakeMediaBackend::audio(10);
    media.readinessDelay = 1;
    fake().addMedia(slow, media);
    engine->setAssetURL(slow);
    advance(0);
    c.ask(*engine);
    advance(0.5);
    EXPECT_EQ(engine->state(), QVAVPlayer::None);
    EXPECT_EQ(engine->playbackPending(), c.playing);
    advance(0.5);
    advance(0);
    EXPECT_EQ(engine->isPlaying(), c.playing);
    EXPECT_EQ(engine->playbackPending(), false);
    EXPECT_EQ(position(), c.position);
  }
}

TEST_F(QVAVPlayerTest, SeeksDuringARunningSeekCoalesceIntoOneLaterSeekToTheNewest) {
  auto media = FakeMediaBackend::audio(60);
  media.seekLatency = 0.3;
  load(media);
  fake().clearSeeks();
  const double start = NSClock::monotonicNow();

  engine->setCurrentTime(2);
  for (double t : {3.0, 4.0, 5.0, 6.0, 7.0}) {
    advance(0.05);
    engine->setCurrentTime(t);
    EXPECT_EQ(engine->currentTime(), t) << "the newest target meanwhile";
  }
  advance(3);
  const auto seeks = fake().seeks();
  ASSERT_EQ(seeks.size(), 2u);
  EXPECT_EQ(seeks[0].target, 2);
  EXPECT_EQ(seeks[0].toleranceBefore, 0);
  EXPECT_EQ(seeks[1].target, 7);
  EXPECT_EQ(seeks[1].toleranceAfter, 0);
  // The first seek finished 0.3 s after it started; the next went out 0.5 s later.
  EXPECT_NEAR(seeks[1].at - start, 0.8, 1e-6);
  EXPECT_EQ(position(), 7);
  // Paused: the screen still hears of the new position.
  EXPECT_EQ(recorder->matching("periodic"), QStringList{"periodic 7 60"});

  // Targets that are no position change nothing.
  fake().clearSeeks();
  for (double bad : {-1.0, std::nan("")})
    engine->setCurrentTime(bad);
  advance(1);
  EXPECT_TRUE(fake().seeks().empty());
  EXPECT_EQ(position(), 7);
}

TEST_F(QVAVPlayerTest, LoopsRestartTheItemAndTheLastEndStops) {
  const struct {
    int loops;
    double playFor;
    bool playing;
    int loopsLeft;
  } cases[] = {{2, 2.5 * 3 + 0.1, false, 0}, {2, 2.5 * 2 + 0.1, true, 0}, {-1, 2.5 * 7, true, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.loops << " for " << c.playFor);
    engine->stop();
    loadAndPlay(FakeMediaBackend::audio(2.5));
    engine->setLoops(c.loops);
    for (double t = 0; t < c.playFor; t += 0.1)
      advance(0.1);
    EXPECT_EQ(engine->isPlaying(), c.playing);
    EXPECT_EQ(engine->loops(), c.loopsLeft);
    EXPECT_EQ(recorder->take().filter("ended").size(), c.playing ? 0 : 1);
    engine->setLoops(0);
  }
}

TEST_F(QVAVPlayerTest, AtTheEndTheDelegateMayKeepTheEngineGoing) {
  const struct {
    std::optional<bool> playMore;
    QVAVPlayer::State state;
  } cases[] = {{std::nullopt, QVAVPlayer::Stopped}, {false, QVAVPlayer::Stopped}, {true, QVAVPlayer::Playing}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.playMore ? (*c.playMore ? "YES" : "NO") : "no answer");
    engine->stop();
    loadAndPlay(FakeMediaBackend::audio(3));
    recorder->playMore = c.playMore;
    advance(3);
    EXPECT_EQ(engine->state(), c.state);
    const QStringList calls = recorder->take();
    const auto finished = calls.indexOf("periodic 3 3 finished");
    EXPECT_GE(finished, 0) << calls.join(", ").toStdString();
    EXPECT_EQ(calls.indexOf("ended"), finished + 1);
    EXPECT_EQ(calls.contains("stopped"), c.state == QVAVPlayer::Stopped);
  }
}

TEST_F(QVAVPlayerTest, SpeedsFollowTheirTableAndThresholds) {
  const std::pair<float, int> rates[] = {{0.5f, 1},  {0.75f, 1}, {1.0f, 0}, {1.25f, 4},      {1.5f, 2},
                                         {1.75f, 2}, {1.76f, 3}, {2.0f, 3}, {1.2499999f, 4}, {1.4999999f, 2}};
  for (const auto &[rate, speed] : rates)
    EXPECT_EQ(QVAVPlayer::playbackSpeedForRate(rate), speed) << rate;
  const float table[] = {1.0f, 0.5f, 1.5f, 2.0f, 1.25f};
  for (int s = 0; s < 5; ++s)
    EXPECT_EQ(QVAVPlayer::rateForPlaybackSpeed(s), table[s]);
  EXPECT_EQ(QVAVPlayer::rateForPlaybackSpeed(7), 1.0f);
  EXPECT_EQ(QVAVPlayer::rateForPlaybackSpeed(-1), 1.0f);

  load();
  engine->setPlaybackSpeed(3);
  EXPECT_FALSE(engine->isPlaying()) << "paused without the intent to play: only stored";
  EXPECT_EQ(engine->player()->rate(), 0);
  engine->play();
  EXPECT_EQ(engine->player()->rate(), 2.0f);
  engine->setPlaybackSpeed(1);
  EXPECT_EQ(engine->player()->rate(), 0.5f);
  EXPECT_EQ(nowPlaying().value(MPNowPlayingInfoPropertyPlaybackRate).toFloat(), 0.5f);
  engine->setPlaybackSpeed(9);
  EXPECT_EQ(engine->playbackSpeed(), 1);
  advance(4);
  EXPECT_EQ(position(), 2);
}

TEST_F(QVAVPlayerTest, ForcedTriggerReportsTheLatestTimeNotAfterThePosition) {
  for (double t : {10.0, 20.0, 30.0})
    engine->addTimeObserver(t);
  engine->addTimeObserver(-3);
  const std::pair<double, const char *> cases[] = {{25, "time 20"}, {5, nullptr}, {30, "time 30"}, {40, "time 30"}};
  for (const auto &[at, expected] : cases) {
    engine->forceTriggerTimeObserverAt(at);
    EXPECT_EQ(recorder->take(), expected ? QStringList{expected} : QStringList{}) << at;
  }
}

TEST_F(QVAVPlayerTest, BoundaryTimesFireWhenCrossedAndStopAtOnceWhenRemoved) {
  load();
  engine->addTimeObserver(1);
  engine->addTimeObserver(2);
  engine->addTimeObserver(3);
  engine->play();
  EXPECT_TRUE(recorder->take().filter("time").isEmpty()) << "nothing registered at or before 0";
  advance(1.5);
  EXPECT_EQ(recorder->take().filter("time"), QStringList{"time 1"});
  engine->removeTimeObserver(2);
  advance(2);
  EXPECT_EQ(recorder->take().filter("time"), QStringList{"time 3"});
}

TEST_F(QVAVPlayerTest, AnEndTimeTakesEffectAtTheNextRebuildOfTheObservers) {
  loadAndPlay();
  advance(1);
  engine->setEndTime(4);
  advance(4);
  EXPECT_TRUE(engine->isPlaying()) << "not yet installed";
  engine->setCurrentTime(2);
  advance(0);
  engine->play();
  advance(1.9);
  EXPECT_TRUE(engine->isPlaying());
  advance(0.2);
  EXPECT_EQ(engine->state(), QVAVPlayer::Stopped);
  EXPECT_EQ(recorder->take().filter(QRegularExpression("stopped|ended")), (QStringList{"stopped", "ended"}));
  // After the stop the position and the duration stay readable.
  EXPECT_EQ(position(), 4);
  EXPECT_EQ(engine->duration(), 10);
  EXPECT_FALSE(engine->asset());
}

TEST_F(QVAVPlayerTest, HeldSeeksStepTenSecondsEveryEightTenthsAndReportTheirRate) {
  const struct {
    bool forward;
    double start;
    float rate;
    float nowPlayingRate;
    double afterFirstStep;
  } cases[] = {{false, 4, 1.0f, -1.0f, 0}, {false, 30, 1.0f, -1.0f, 20.8}, {true, 0, 2.0f, 2.0f, 11.6}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.forward ? "forward" : "backward");
    engine->stop();
    loadAndPlay(FakeMediaBackend::audio(60), c.start);
    engine->startSeek(c.forward);
    EXPECT_EQ(engine->player()->rate(), c.rate);
    EXPECT_EQ(nowPlaying().value(MPNowPlayingInfoPropertyPlaybackRate).toFloat(), c.nowPlayingRate);
    advance(0.8);
    advance(0);
    EXPECT_EQ(position(), c.afterFirstStep);
    engine->endSeek();
    EXPECT_EQ(engine->player()->rate(), 1.0f);
    EXPECT_EQ(nowPlaying().value(MPNowPlayingInfoPropertyPlaybackRate).toFloat(), 1.0f);
    advance(0.8);
    EXPECT_NEAR(fake().seeks().back().target, c.afterFirstStep, 1e-6) << "no step after the end";
  }
}

TEST_F(QVAVPlayerTest, NowPlayingFollowsTheState) {
  loadAndPlay(FakeMediaBackend::audio(10));
  engine->setMetaData({{QVAVPlayerMetaData_Title, "Lecture 1"}, {QVAVPlayerMetaData_Album, "Biology"}});
  advance(2);
  engine->pause();
  QVariantMap info = nowPlaying();
  EXPECT_EQ(info.value(MPMediaItemPropertyTitle), "Lecture 1");
  EXPECT_EQ(info.value(MPMediaItemPropertyAlbumTitle), "Biology");
  EXPECT_FALSE(info.contains(MPMediaItemPropertyArtist));
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyElapsedPlaybackTime).toDouble(), 2);
  EXPECT_EQ(info.value(MPMediaItemPropertyPlaybackDuration).toDouble(), 10);
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyPlaybackRate).toFloat(), 0);
  EXPECT_EQ(info.value(MPNowPlayingInfoPropertyPlaybackQueueCount), 1);
  engine->play();
  EXPECT_EQ(nowPlaying().value(MPNowPlayingInfoPropertyPlaybackRate).toFloat(), 1.0f);
  engine->stop();
  EXPECT_FALSE(MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo().has_value());
}

TEST_F(QVAVPlayerTest, AStallPausesAndTheRefilledBufferPlaysOn) {
  loadAndPlay();
  advance(1);
  fake().stall(url);
  EXPECT_EQ(engine->state(), QVAVPlayer::Paused);
  EXPECT_EQ(engine->loadState(), QVAVPlayer::LoadStalled);
  advance(3);
  EXPECT_EQ(position(), 1);
  fake().resume(url);
  EXPECT_TRUE(engine->isPlaying());
  EXPECT_EQ(engine->loadState(), QVAVPlayer::LoadPlayable);
  advance(1);
  EXPECT_EQ(position(), 2);
}

TEST_F(QVAVPlayerTest, AFailedItemStopsReportsAndDropsThePlayerUnlessServicesWereReset) {
  const struct {
    NSInteger code;
    bool keepsPlayer;
  } cases[] = {{AVErrorDecodeFailed, false}, {AVErrorMediaServicesWereReset, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    loadAndPlay();
    testing::internal::CaptureStderr();
    fake().fail(url, c.code);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine->state(), QVAVPlayer::Stopped);
    EXPECT_EQ(bool(engine->player()), c.keepsPlayer);
    const QStringList calls = recorder->take();
    EXPECT_EQ(calls.filter(QRegularExpression("stopped|error")),
              (QStringList{"stopped", QStringLiteral("error %1").arg(c.code)}));
    if (c.keepsPlayer) {
      EXPECT_NE(log.find("We have a media reset with last url: https://media.example/course/lecture.m4a"),
                std::string::npos)
          << log;
      EXPECT_EQ(log.find("secret"), std::string::npos) << "query tokens stay out of the log";
    }
  }
}

TEST_F(QVAVPlayerTest, PausedLoadingKeepsThePositionAndPlayResumesIt) {
  loadAndPlay();
  advance(3);
  engine->pause();
  engine->pauseLoading(true);
  EXPECT_EQ(engine->loadState(), QVAVPlayer::LoadPaused);
  EXPECT_FALSE(engine->currentItem());
  EXPECT_EQ(position(), 3);
  EXPECT_EQ(engine->assetURL(), url);
  engine->play();
  advance(0);
  EXPECT_TRUE(engine->isPlaying());
  advance(1);
  EXPECT_EQ(position(), 4);

  // A local file keeps loading when only non-local loads are paused.
  const NSURL file = NSURL::fileURLWithPath(dataDir() + QStringLiteral("/tone.m4a"));
  fake().addMedia(file, FakeMediaBackend::audio(5));
  engine->setAssetURL(file);
  advance(0);
  engine->pauseLoading(true);
  EXPECT_TRUE(engine->currentItem());
}

TEST_F(QVAVPlayerTest, AOneSecondFadeTakesTwentyTicksAndASecondSleepIsIgnored) {
  loadAndPlay();
  bool done = false;
  engine->fadeOutWithDuration(1.0, [&] { done = true; });
  engine->fadeOutWithDuration(1.0, [] { ADD_FAILURE() << "a second fade while one runs"; });
  int ticks = 0;
  float last = 1.0f;
  while (!done && ticks < 40) {
    advance(ticks ? 0.05 : 0);
    if (!done) {
      EXPECT_LT(engine->player()->volume(), last);
    }
    last = engine->player()->volume();
    ++ticks;
  }
  EXPECT_EQ(ticks, 20);
  EXPECT_EQ(engine->player()->volume(), 1.0f) << "full again once the completion ran";
  EXPECT_TRUE(engine->isPlaying());

  engine->sleep();
  advance(1);
  engine->sleep();
  advance(1.05);
  EXPECT_EQ(engine->state(), QVAVPlayer::Paused);
  EXPECT_EQ(engine->player()->volume(), 1.0f);

  // Paused: the completion runs at once and the volume is left alone.
  engine->player()->setVolume(0.7f);
  bool atOnce = false;
  engine->fadeOutWithDuration(1.0, [&] { atOnce = true; });
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(engine->player()->volume(), 0.7f);
}

TEST_F(QVAVPlayerTest, InterruptionsResumeOnlyWithTheResumeBit) {
  for (bool shouldResume : {true, false}) {
    SCOPED_TRACE(shouldResume);
    engine->stop();
    loadAndPlay();
    advance(2);
    platform::beginAudioInterruption();
    EXPECT_EQ(engine->state(), QVAVPlayer::Paused);
    advance(5);
    platform::endAudioInterruption(shouldResume);
    EXPECT_EQ(engine->isPlaying(), shouldResume);
    EXPECT_TRUE(AVAudioSession::sharedInstance()->isActive());
    EXPECT_EQ(position(), 2);
  }
}

TEST_F(QVAVPlayerTest, AfterUnpluggingNothingResumesPlaybackByItself) {
  for (bool offMain : {false, true}) {
    SCOPED_TRACE(offMain ? "reported off the main thread" : "on the main thread");
    engine->stop();
    loadAndPlay();
    advance(2);
    if (offMain) {
      platform::pauseAllPlayers();
      std::thread([] {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance(),
            {{AVAudioSessionRouteChangeReasonKey, unsigned(AVAudioSessionRouteChangeReasonOldDeviceUnavailable)}});
      }).join();
      processEvents();
    } else {
      platform::changeAudioRoute(AVAudioSessionRouteChangeReasonOldDeviceUnavailable);
    }
    EXPECT_EQ(engine->state(), QVAVPlayer::Paused);
    engine->setCurrentTime(1);
    advance(0);
    EXPECT_FALSE(engine->isPlaying()) << "a seek does not resume";
    platform::beginAudioInterruption();
    platform::endAudioInterruption(true);
    EXPECT_FALSE(engine->isPlaying()) << "nor the end of an interruption";
  }
  // Headphones plugged in do not pause.
  engine->play();
  platform::changeAudioRoute(AVAudioSessionRouteChangeReasonNewDeviceAvailable);
  EXPECT_TRUE(engine->isPlaying());
}

TEST_F(QVAVPlayerTest, AMediaServicesResetContinuesFromTheWholeSecond) {
  for (bool playing : {true, false}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    engine->stop();
    loadAndPlay();
    engine->addTimeObserver(5);
    advance(3.7);
    if (!playing) engine->pause();
    const auto oldPlayer = engine->player();
    platform::resetMediaServices();
    advance(0);
    advance(0);
    EXPECT_NE(engine->player(), oldPlayer);
    EXPECT_EQ(engine->isPlaying(), playing);
    EXPECT_EQ(engine->state(), playing ? QVAVPlayer::Playing : QVAVPlayer::None);
    EXPECT_TRUE(recorder->take().filter("error").isEmpty()) << "the old item is no longer observed";
    EXPECT_EQ(position(), 3);
    if (!playing) {
      EXPECT_FALSE(engine->currentItem()) << "nothing loads until play";
      engine->play();
      advance(0);
      EXPECT_TRUE(engine->isPlaying());
      EXPECT_EQ(position(), 3);
    }
    // The boundary times move over to the new platform player.
    recorder->take();
    advance(2.5);
    EXPECT_EQ(recorder->take().filter("time"), QStringList{"time 5"});
    engine->removeAllTimeObservers();
  }
}

TEST_F(QVAVPlayerTest, TheApplicationSeesABackgroundTaskWhileStartingTheIndicatorWhileStalledAndCaptions) {
  platform::setApplicationExists(true);
  const auto before = platform::activeBackgroundTaskCount();
  auto media = FakeMediaBackend::audio(10);
  media.readinessDelay = 1;
  fake().addMedia(url, media);
  engine->setAssetURL(url);
  engine->play();
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before + 1);
  advance(1);
  EXPECT_TRUE(engine->isPlaying());
  EXPECT_EQ(platform::activeBackgroundTaskCount(), before) << "playback keeps the application alive now";

  fake().stall(url);
  EXPECT_TRUE(UIApplicationIsNetworkActivityIndicatorVisible());
  fake().resume(url);
  EXPECT_FALSE(UIApplicationIsNetworkActivityIndicatorVisible());

  platform::setClosedCaptioningEnabled(true);
  EXPECT_TRUE(engine->player()->isClosedCaptionDisplayEnabled());
  platform::setClosedCaptioningEnabled(false);
  EXPECT_FALSE(engine->player()->isClosedCaptionDisplayEnabled());
}

TEST_F(QVAVPlayerTest, StillFramesStayWithinTheMaximumSizeAtTheScreenScale) {
  useDevice(QStringLiteral("phone")); // 2x
  load(FakeMediaBackend::video(6, {640, 360}, Qt::blue));
  const auto image = engine->stillFrameAt(2, {100, 60}, 0);
  ASSERT_TRUE(image);
  const QImage pixels = image->uprightImage();
  EXPECT_LE(pixels.width(), 200);
  EXPECT_LE(pixels.height(), 120);
  EXPECT_EQ(pixels.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_TRUE(engine->isVideo());

  engine->setAssetURL(NSURL::URLWithString(QStringLiteral("https://media.example/missing.mp4")));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(engine->stillFrameAt(2, {100, 60}, 2));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("QVAVPlayer::stillFrameAt error:"), std::string::npos);
}

} // namespace

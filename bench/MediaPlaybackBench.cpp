// Playback of the media the tests make (tests/fixtures/media), on the Qt Multimedia backend, offscreen
// and without a sound device, against a bare QMediaPlayer in the same run:
// - opening a local video to its first decoded picture: the platform player with its player layer,
//   asked to play, until the layer shows a picture, against a bare player with a video sink until
//   the sink's first frame; one of each per iteration, taking turns at going first; medians of 20.
//   Goal: at most 1.2 times the baseline.
// - 10 s of steady video: the engine playing into its own view in a shown host window on the
//   phone's screen, against the bare player turning each frame into a QImage that QPainter draws
//   at the view's pixel size; the process's CPU time (all threads: decoding counts on both sides)
//   per second of playback, and how far each side raised the peak resident memory. Goal: CPU at
//   most 1.3 times the baseline.
// Both sides have an audio output, as the engine's players do, so that both decode the same streams.

#include "MediaBench.h"
#include "BenchMemory.h"
#include "HostWindowProbes.h"

#include "AV/QVAVPlayer.h"
#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "Device/QVDevice.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSPathUtilities.h"
#include "Services/ServiceRegistry.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kOpens = 20;
constexpr double kSteadySeconds = 10;
// The steady run starts once playback is this far in, past the decoder's start.
constexpr double kSteadyFrom = 1.0;

// User and system time of all the process's threads.
double MediaPlaybackBench_cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto s = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// The made media, copied into a fresh data folder: the only files the engine hands to the decoder.
class MediaPlaybackBench_Media {
public:
  MediaPlaybackBench_Media() {
    // The decoder's plug-in registry is kept in the build tree, not in the home folder.
    const QString here = QCoreApplication::applicationDirPath();
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
      qputenv("GST_REGISTRY", (here + QStringLiteral("/gstreamer-registry.bin")).toUtf8());
    NSClock::useRealClock();
    platform::setDataDirectory(m_data.path());
    platform::ServiceRegistry::reset();
    QDir().mkpath(m_data.filePath(QStringLiteral("Media")));
  }
  ~MediaPlaybackBench_Media() {
    MediaBench::drain();
    platform::ServiceRegistry::reset();
  }
  // The copy of `name`, or an empty path when the media were not made.
  QString path(const QString &name) const {
    const QString made =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/fixtures/media/files/") + name;
    const QString copy = m_data.filePath(QStringLiteral("Media/") + name);
    if (!QFile::exists(copy) && !QFile::copy(made, copy)) return {};
    return copy;
  }

private:
  QTemporaryDir m_data;
};

void BM_MediaOpenToFirstFrame(benchmark::State &state) {
  MediaPlaybackBench_Media media;
  const QString path = media.path(QStringLiteral("pattern.mp4"));
  const NSURL engineURL = NSURL::fileURLWithPath(path);
  const QUrl bareURL = QUrl::fromLocalFile(path);
  // The first opens load the decoder's plug-ins: not counted.
  if (path.isEmpty() || MediaBench::engineOpen(engineURL) < 0 || MediaBench::bareOpen(bareURL) < 0) {
    state.SkipWithError("the video did not open (are the test media made? target lumora_test_media)");
    return;
  }
  std::vector<double> engine, bare;
  for (auto _ : state) {
    // Each side goes first every other time, so that neither always finds the other's warm caches.
    const bool engineFirst = engine.size() % 2 == 0;
    double ours = -1, base = -1;
    if (engineFirst) ours = MediaBench::engineOpen(engineURL);
    base = MediaBench::bareOpen(bareURL);
    if (!engineFirst) ours = MediaBench::engineOpen(engineURL);
    if (ours < 0 || base < 0) {
      state.SkipWithError(ours < 0 ? "the engine showed no picture" : "the bare player gave no frame");
      break;
    }
    engine.push_back(ours);
    bare.push_back(base);
  }
  const double ours = MediaBench::median(engine), base = MediaBench::median(bare);
  state.counters["engine_median_ms"] = ours * 1000;
  state.counters["bare_median_ms"] = base * 1000;
  state.counters["ratio"] = base > 0 ? ours / base : 0;
}
BENCHMARK(BM_MediaOpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(kOpens);

// What one side of the steady run cost.
struct MediaPlaybackBench_Steady {
  double cpuPerSecond = 0; // CPU seconds per second of playback
  double peakMB = 0;       // above the resident memory at the start, open included
  int frames = 0;          // pictures shown in the view or drawn
  int paints = 0;          // the engine's window paints
  const char *failed = nullptr;
};

// Measures from kSteadyFrom for kSteadySeconds of playback, by `position` (seconds).
template <class Position, class Frames>
void MediaPlaybackBench_measureSteady(
    MediaPlaybackBench_Steady &cost, Position &&position, Frames &&frames,
    const std::function<int()> &paints = [] { return 0; }) {
  if (!MediaBench::runUntil([&] { return position() >= kSteadyFrom; }, 20)) {
    cost.failed = "playback did not start";
    return;
  }
  const double from = position(), cpu = MediaPlaybackBench_cpuSeconds();
  const int framesBefore = frames(), paintsBefore = paints();
  if (!MediaBench::runUntil([&] { return position() >= from + kSteadySeconds; }, kSteadySeconds * 2)) {
    cost.failed = "playback did not keep up";
    return;
  }
  cost.cpuPerSecond = (MediaPlaybackBench_cpuSeconds() - cpu) / (position() - from);
  cost.frames = frames() - framesBefore;
  cost.paints = paints() - paintsBefore;
}

// The engine's view, as wide as the phone's screen at 16:9, in a shown host window.
constexpr CGFloat kViewWidth = 375, kViewHeight = 211;

MediaPlaybackBench_Steady MediaPlaybackBench_engineSteady(const QString &path) {
  MediaPlaybackBench_Steady cost;
  auto host = std::make_unique<lumora::test::CountingHostWindow>();
  host->show();
  for (int i = 0; i < 100 && !host->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  auto engine = std::make_shared<QVAVPlayer>();
  const auto view = engine->videoView();
  view->setFrame(CGRectMake(0, 0, kViewWidth, kViewHeight));
  host->window()->addSubview(view);
  cost.peakMB = lumora::bench::measure([&] {
                  engine->setAssetURL(NSURL::fileURLWithPath(path));
                  engine->play();
                  // Pictures the layer took, looked at after each turn of the loop (one a frame at most).
                  CGImageRef shown;
                  int pictures = 0;
                  const auto position = [&] {
                    const auto layer = view->videoLayer();
                    if (layer && layer->contents() && layer->contents() != shown) {
                      shown = layer->contents();
                      ++pictures;
                    }
                    return engine->currentTime();
                  };
                  MediaPlaybackBench_measureSteady(
                      cost, position, [&] { return pictures; }, [&] { return host->paints; });
                }).peakMB;
  if (!cost.failed && !(view->videoLayer() && view->videoLayer()->isReadyForDisplay()))
    cost.failed = "the engine's view showed no picture";
  engine->stop();
  view->removeFromSuperview();
  engine.reset();
  host.reset();
  MediaBench::drain();
  return cost;
}

MediaPlaybackBench_Steady MediaPlaybackBench_bareSteady(const QString &path, QSize pixels) {
  MediaPlaybackBench_Steady cost;
  QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
  int drawn = 0;
  cost.peakMB =
      lumora::bench::measure([&] {
        MediaBench::Bare bare;
        auto &player = bare.player;
        QObject::connect(&bare.sink, &QVideoSink::videoFrameChanged, &bare.sink, [&](const QVideoFrame &frame) {
          if (!frame.isValid()) return;
          const QImage image = frame.toImage();
          QPainter painter(&picture);
          painter.setRenderHint(QPainter::SmoothPixmapTransform);
          painter.drawImage(QRectF(picture.rect()), image);
          ++drawn;
        });
        player.setSource(QUrl::fromLocalFile(path));
        player.play();
        MediaPlaybackBench_measureSteady(
            cost, [&] { return player.position() / 1000.0; }, [&] { return drawn; });
        player.stop();
      }).peakMB;
  benchmark::DoNotOptimize(picture.constBits());
  MediaBench::drain();
  return cost;
}

void BM_MediaSteadyPlaybackCPU(benchmark::State &state) {
  MediaPlaybackBench_Media media;
  const QString path = media.path(QStringLiteral("long.mp4"));
  // Loads the decoder's plug-ins: not counted.
  if (path.isEmpty() || MediaBench::bareOpen(QUrl::fromLocalFile(path)) < 0) {
    state.SkipWithError("the video did not open (are the test media made? target lumora_test_media)");
    return;
  }
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone")));
  QV::testing::resetDeviceAnswers();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const QSize pixels(int(std::lround(kViewWidth * scale)), int(std::lround(kViewHeight * scale)));
  double engineCPU = 0, bareCPU = 0, enginePeak = 0, barePeak = 0;
  int engineFrames = 0, bareFrames = 0, enginePaints = 0;
  for (auto _ : state) {
    const MediaPlaybackBench_Steady ours = MediaPlaybackBench_engineSteady(path);
    const MediaPlaybackBench_Steady base = MediaPlaybackBench_bareSteady(path, pixels);
    if (ours.failed || base.failed) {
      state.SkipWithError(ours.failed ? ours.failed : base.failed);
      break;
    }
    engineCPU += ours.cpuPerSecond;
    bareCPU += base.cpuPerSecond;
    enginePeak = std::max(enginePeak, ours.peakMB);
    barePeak = std::max(barePeak, base.peakMB);
    engineFrames += ours.frames;
    enginePaints += ours.paints;
    bareFrames += base.frames;
  }
  const double n = double(state.iterations());
  state.counters["engine_cpu_ms_per_s"] = engineCPU * 1000 / n;
  state.counters["bare_cpu_ms_per_s"] = bareCPU * 1000 / n;
  state.counters["ratio"] = bareCPU > 0 ? engineCPU / bareCPU : 0;
  state.counters["engine_peak_MB"] = enginePeak;
  state.counters["bare_peak_MB"] = barePeak;
  state.counters["engine_frames"] = engineFrames / n;
  state.counters["bare_frames"] = bareFrames / n;
  state.counters["engine_window_paints"] = enginePaints / n;
  UIDeviceProfile::setCurrent(saved);
  QV::testing::resetDeviceAnswers();
}
BENCHMARK(BM_MediaSteadyPlaybackCPU)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

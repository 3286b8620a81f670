// Opening the 6 s test video to its first decoded picture when it is streamed, on the Qt Multimedia
// backend, offscreen and without a sound device: the platform player and its layer, asked to play
// https://<media host>/media/pattern.mp4 from the fixture server (through its proxy and TLS, the
// platform's URL loading and the loopback relay to the decoder), until the layer shows a picture;
// against a bare QMediaPlayer with a video sink opening the same file from disk (the baseline) and,
// second, the bare player reading the same bytes over plain HTTP from a loopback server, so that
// what the relay and TLS add beside the network read itself shows. One of each per iteration,
// taking turns at going first; medians of 20.
// Both sides have an audio output, as the engine's players do, so that both decode the same streams.

#include "MediaBench.h"
#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSPathUtilities.h"
#include "LoopbackHTTPServer.h"
#include "MediaFixtureRoutes.h"
#include "Services/ServiceRegistry.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kOpens = 20;

void BM_MediaOpenToFirstFrameThroughTheFixture(benchmark::State &state) {
  // The decoder's plug-in registry is kept in the build tree, not in the home folder.
  const QString here = QCoreApplication::applicationDirPath();
  if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
    qputenv("GST_REGISTRY", (here + QStringLiteral("/gstreamer-registry.bin")).toUtf8());
  NSClock::useRealClock();
  QTemporaryDir data;
  platform::setDataDirectory(data.path());
  platform::ServiceRegistry::reset();

  const QString path = here + QStringLiteral("/../tests/fixtures/media/files/pattern.mp4");
  QFile made(path);
  if (!made.open(QIODevice::ReadOnly)) {
    state.SkipWithError("the video was not made (target lumora_test_media)");
    return;
  }
  lumora::test::MediaFixtureFile served;
  served.content = made.readAll();
  {
    // Both servers answer from the same file, with the same Range and validator handling.
    auto [fixture, media] = lumora::test::startMediaFixtureServer();
    media->setFile(QStringLiteral("pattern.mp4"), served);
    lumora::test::LoopbackHTTPServer plain;
    plain.setFallback([media = media](const lumora::test::HTTPRequestRecord &request) {
      return media->answerMedia(request);
    });
    const NSURL stream = NSURL::URLWithString(lumora::test::mediaFixtureURL(QStringLiteral("pattern.mp4")));
    const QUrl file = QUrl::fromLocalFile(path);
    const QUrl overHTTP = plain.url(QStringLiteral("/media/pattern.mp4"));

    // The first opens load the decoder's plug-ins and make the first TLS session: not counted.
    if (MediaBench::engineOpen(stream) < 0 || MediaBench::bareOpen(file) < 0 ||
        MediaBench::bareOpen(overHTTP) < 0) {
      state.SkipWithError("the video did not open on every side");
    } else {
      const std::array<const char *, 3> failures{"the engine showed no picture from the stream",
                                                 "the bare player gave no frame from the file",
                                                 "the bare player gave no frame over HTTP"};
      std::array<std::vector<double>, 3> times;
      const auto open = [&](int side) {
        switch (side) {
        case 0: return MediaBench::engineOpen(stream);
        case 1: return MediaBench::bareOpen(file);
        default: return MediaBench::bareOpen(overHTTP);
        }
      };
      int turn = 0;
      for (auto _ : state) {
        // Each side goes first in turn, so that none always finds another's warm caches.
        std::array<double, 3> took{};
        for (int k = 0; k < 3; ++k) {
          const int side = (turn + k) % 3;
          took[side] = open(side);
        }
        ++turn;
        const auto missed = std::find_if(took.begin(), took.end(), [](double s) { return s < 0; });
        if (missed != took.end()) {
          state.SkipWithError(failures[missed - took.begin()]);
          break;
        }
        for (int side = 0; side < 3; ++side) times[side].push_back(took[side]);
        fixture->clearRequests();
        plain.clearRequests();
      }
      const double ours = MediaBench::median(times[0]), disk = MediaBench::median(times[1]),
                   http = MediaBench::median(times[2]);
      state.counters["engine_stream_median_ms"] = ours * 1000;
      state.counters["bare_file_median_ms"] = disk * 1000;
      state.counters["bare_http_median_ms"] = http * 1000;
      state.counters["ratio"] = disk > 0 ? ours / disk : 0;
      state.counters["ratio_to_bare_http"] = http > 0 ? ours / http : 0;
    }
  }
  MediaBench::drain();
  platform::ServiceRegistry::reset();
}
BENCHMARK(BM_MediaOpenToFirstFrameThroughTheFixture)->Unit(benchmark::kMillisecond)->Iterations(kOpens);

} // namespace

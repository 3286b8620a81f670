#pragma once
// What the media benches share: the wall clock, waiting on the event loop without spinning, medians,
// and the two sides of an open (the platform's player and layer, the bare Qt player).

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "AVFoundation/AVURLAsset.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <vector>

namespace MediaBench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs events, sleeping in between (a spin would count as CPU), until `done`; false after
// `limit` seconds.
template <class Done> bool runUntil(Done &&done, double limit) {
  QElapsedTimer waited;
  waited.start();
  // Wakes the loop now and then to look at the clock when nothing else comes.
  QTimer wake;
  wake.start(100);
  while (!done()) {
    if (waited.elapsed() > limit * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Players go on a later turn of the loop (never inside their own signals).
inline void drain() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The platform player and its layer, asked to play `url`: seconds until the layer shows a picture;
// negative when it did not.
inline double engineOpen(const NSURL &url) {
  const auto t0 = Clock::now();
  auto player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(url)));
  auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
  player->play();
  const bool shown = runUntil(
      [&] { return layer->isReadyForDisplay() || player->currentItem()->status() == AVPlayerItemStatusFailed; }, 20);
  const double seconds = since(t0);
  const bool ok = shown && layer->isReadyForDisplay();
  layer->setPlayer(nullptr);
  player->pause();
  layer.reset();
  player.reset();
  drain();
  return ok ? seconds : -1;
}

// A bare Qt player with its sound and picture outputs, as the engine's players have.
struct Bare {
  Bare() {
    player.setAudioOutput(&output);
    player.setVideoSink(&sink);
  }
  QMediaPlayer player;
  QAudioOutput output;
  QVideoSink sink;
};

// The bare player asked to play `url`: seconds until the sink's first frame; negative when none came.
inline double bareOpen(const QUrl &url) {
  const auto t0 = Clock::now();
  double seconds = -1;
  {
    Bare bare;
    auto &player = bare.player;
    bool framed = false, failed = false;
    QObject::connect(&bare.sink, &QVideoSink::videoFrameChanged, &bare.sink, [&](const QVideoFrame &frame) {
      if (frame.isValid()) framed = true;
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player, [&](QMediaPlayer::Error code, const QString &) {
      if (code != QMediaPlayer::NoError) failed = true;
    });
    player.setSource(url);
    player.play();
    if (runUntil([&] { return framed || failed; }, 20) && framed) seconds = since(t0);
    player.stop();
  }
  drain();
  return seconds;
}

} // namespace MediaBench

#pragma once
// One item's playback on a QMediaPlayer with an audio output and a video sink. The player is made
// when the item first becomes active; the rate, a seek asked before it is ready, and the volume
// are applied once it is. Main thread.
// A stream reaches the player through a relay of its own (HTTPMediaRelay), which also tells when
// the decoder waits for bytes: once playback has stopped moving too, the item stalls.

#include "AVFoundation/MediaBackend.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QVariant>

class HTTPMediaRelay;
class QMediaPlayer;
class QTimer;
class QVideoSink;
class QAudioOutput;

class QtMediaPipeline final : public MediaPipeline {
public:
  explicit QtMediaPipeline(NSURL url);
  ~QtMediaPipeline() override;

  void setEvents(Events events) override { m_events = std::move(events); }
  void setActive(bool active) override;
  void setRate(double rate) override;
  void setVolume(float volume) override;
  double position() const override;
  void seek(double seconds, double toleranceBefore, double toleranceAfter, std::function<void(bool)> done) override;
  QImage currentFrame() const override;
  CGSize presentationSize() const override;
  void setSubtitleTrack(int index) override;
  QString subtitleText() const override;

private:
  void open();
  void openStream();
  void onRelayStarved(bool starved);
  void checkStalled();
  void setStalled(bool stalled);
  void onStatus(int status);
  void becomeReady();
  void fail(const NSErrorPtr &error);
  void applyPlayback();
  void startSeek();
  void finishSeek();
  double decoderPosition() const;
  void forgetAskedPosition() { m_askedAt.invalidate(); }

  NSURL m_url;
  Events m_events;
  QMediaPlayer *m_player = nullptr; // owns the sink and the output; deleted later, never in its own signal
  QVideoSink *m_sink = nullptr;
  QAudioOutput *m_output = nullptr;
  bool m_active = false;
  bool m_opened = false;
  bool m_prerolling = false;
  bool m_ready = false;
  bool m_failed = false;
  bool m_ended = false;
  bool m_stalled = false;
  double m_rate = 0;
  float m_volume = 1.0f;
  double m_duration = 0;
  int m_subtitleTrack = -1;
  struct PendingSeek {
    double seconds;
    std::function<void(bool)> done;
  };
  std::optional<PendingSeek> m_seek;   // asked, not yet sent to the player
  std::optional<PendingSeek> m_seeking; // sent, waiting for the player to land
  std::uint64_t m_seekGeneration = 0;
  QVariant m_frame; // the latest QVideoFrame
  mutable QImage m_frameImage;
  mutable qint64 m_frameImageTime = -1;
  // Asking the decoder where it is queries its whole pipeline: while it plays on, the position
  // asked last runs on by the clock at the player's rate for a while before it is asked again.
  // A seek, a pause or a new rate asks at once.
  static constexpr qint64 kPositionAskNs = 50'000'000;
  mutable double m_askedPosition = 0;
  mutable QElapsedTimer m_askedAt; // invalid: ask on the next query
  mutable bool m_askedPlaying = false;
  mutable double m_askedRate = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  // Streams only. Playback that has not moved over one check while the relay starves has stalled.
  static constexpr int kStallCheckMs = 250;
  std::shared_ptr<HTTPMediaRelay> m_relay;
  double m_loadedFraction = 0;
  bool m_relayStarved = false;
  QTimer *m_stallCheck = nullptr; // owned by the player
  qint64 m_stallCheckPosition = -1;
};

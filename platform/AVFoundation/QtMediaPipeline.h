#pragma once
// One item's playback on a QMediaPlayer with an audio output and a video sink. The player is made
// when the item first becomes active; the rate, a seek asked before it is ready, and the volume
// are applied once it is. Main thread.
// A file's player lives on the main thread. A stream's player lives on a thread of its own, since
// the decoder reads the stream from the player's thread and a read waits for the network: the
// pipeline tells it what to do there and keeps what it last heard from it.

#include "AVFoundation/MediaBackend.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QVariant>

class HTTPMediaStream;
class QMediaPlayer;
class QThread;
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
  // What the player said of the medium.
  struct Facts {
    QUrl source;
    double duration = 0;
    int videoTracks = 0, audioTracks = 0, subtitleTracks = 0;
    int activeSubtitleTrack = -1;
  };
  static Facts factsOf(const QMediaPlayer &player);

  void open();
  void openStream();
  void makePlayer();
  void connectPlayer();
  // Runs `work` with the player where it lives: now for a file, on its thread for a stream.
  void onPlayer(std::function<void(QMediaPlayer &)> work);
  // Runs `then` here once the player has done what it was told so far.
  void afterPlayer(std::function<void()> then);
  Facts facts() const;
  bool playerPlaying() const;
  void setPlayerPlaying(bool playing);
  void setStalled(bool stalled);
  void onReaderStarved(bool starved);
  void resumeAfterRunningDry();
  void onStatus(int status);
  void becomeReady();
  void fail(const NSErrorPtr &error);
  void applyPlayback();
  void startSeek();
  void finishSeek();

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
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  // Streams only.
  std::shared_ptr<HTTPMediaStream> m_stream;
  QThread *m_thread = nullptr;
  QObject *m_home = nullptr; // on the player's thread
  Facts m_facts;
  bool m_playing = false;
  double m_playerRate = 1;
  double m_positionAt = 0; // seconds, when m_positionClock started
  QElapsedTimer m_positionClock;
  double m_loadedFraction = 0;
  bool m_readerStarved = false; // the decoder's last read gave up waiting for the network
  bool m_dry = false;           // and playback has run out of what arrived
  QString m_subtitleText;
};

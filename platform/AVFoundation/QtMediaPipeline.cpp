#include "QtMediaPipeline.h"

#include "AVFoundation/HTTPMediaRelay.h"
#include "AVFoundation/QtMultimediaBackend.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

QtMediaPipeline::QtMediaPipeline(NSURL url) : m_url(std::move(url)) {}

QtMediaPipeline::~QtMediaPipeline() {
  *m_alive = false;
  if (m_seek && m_seek->done) m_seek->done(false);
  if (m_seeking && m_seeking->done) m_seeking->done(false);
  if (m_player) {
    // The pipeline may go from inside one of the player's own signals: silence it now, free it later.
    m_player->disconnect();
    m_sink->disconnect();
    if (m_stallCheck) m_stallCheck->disconnect();
    // Stopped before its relay closes, so that the decoder does not reconnect to a closed port.
    m_player->stop();
    m_player->deleteLater();
  }
  if (m_relay) m_relay->close();
}

void QtMediaPipeline::setActive(bool active) {
  m_active = active;
  if (active && !m_opened) open();
  applyPlayback();
}

void QtMediaPipeline::open() {
  m_opened = true;
  NSErrorPtr error;
  const QUrl source = QtMultimediaBackend::decoderSource(m_url, &error);
  if (source.isEmpty()) {
    NSLog(QStringLiteral("Media: not playing %@: %@"), QtMultimediaBackend::loggable(m_url),
          error->localizedDescription());
    // Reported on the next turn, as a decoder would: the item is still being set up.
    const std::weak_ptr<bool> alive = m_alive;
    dispatch_async(dispatch_get_main_queue(), [this, alive, error] {
      if (!alive.expired()) fail(error);
    });
    return;
  }
  m_player = new QMediaPlayer;
  m_output = new QAudioOutput(m_player);
  m_sink = new QVideoSink(m_player);
  m_output->setVolume(m_volume);
  m_player->setAudioOutput(m_output);
  m_player->setVideoSink(m_sink);
  QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player,
                   [this](QMediaPlayer::MediaStatus status) { onStatus(int(status)); });
  QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                   [this](QMediaPlayer::Error code, const QString &text) {
                     if (code == QMediaPlayer::NoError) return;
                     // A relay that failed says why the decoder's source did.
                     if (const auto relayed = m_relay ? m_relay->error() : nullptr) return fail(relayed);
                     fail(QtMultimediaBackend::decodeError(text, code == QMediaPlayer::FormatError ||
                                                                     code == QMediaPlayer::ResourceError));
                   });
  QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_player, [this](const QVideoFrame &frame) {
    if (!frame.isValid()) return;
    m_frame = QVariant::fromValue(frame);
    if (m_events.picture) m_events.picture();
  });
  // The player outlives the pipeline until its deletion runs: the timer checks it is still here.
  const std::weak_ptr<bool> alive = m_alive;
  QTimer::singleShot(QtMultimediaBackend::openLimitMs(), m_player, [this, alive] {
    if (!alive.expired() && !m_ready && !m_prerolling)
      fail(QtMultimediaBackend::decodeError(QStringLiteral("The file did not open in time"), true));
  });
  if (source.isLocalFile())
    m_player->setSource(source);
  else
    openStream();
}

void QtMediaPipeline::openStream() {
  const std::weak_ptr<bool> alive = m_alive;
  const auto guarded = [this, alive](auto work) {
    return [this, alive, work](auto &&...args) {
      if (!alive.expired()) (this->*work)(args...);
    };
  };
  HTTPMediaRelay::Events events;
  events.listening = [this, alive](const QUrl &local) {
    if (!alive.expired() && !m_failed) m_player->setSource(local);
  };
  events.failed = guarded(&QtMediaPipeline::fail);
  events.starved = guarded(&QtMediaPipeline::onRelayStarved);
  events.progress = [this, alive](long long contiguous, long long length) {
    if (alive.expired()) return;
    const double fraction = length > 0 ? double(contiguous) / double(length) : 0;
    if (fraction <= m_loadedFraction) return;
    m_loadedFraction = fraction;
    if (m_ready && m_events.loaded) m_events.loaded(m_duration * fraction);
  };
  m_stallCheck = new QTimer(m_player);
  m_stallCheck->setInterval(kStallCheckMs);
  QObject::connect(m_stallCheck, &QTimer::timeout, m_player, [this] { checkStalled(); });
  m_relay = HTTPMediaRelay::open(m_url, std::move(events));
}

void QtMediaPipeline::onRelayStarved(bool starved) {
  m_relayStarved = starved;
  if (starved) {
    // The decoder still plays what it holds: the item stalls once playback stops moving.
    m_stallCheckPosition = -1;
    m_stallCheck->start();
    return;
  }
  m_stallCheck->stop();
  setStalled(false);
}

void QtMediaPipeline::checkStalled() {
  if (!m_relayStarved || m_stalled || m_failed) {
    m_stallCheck->stop();
    return;
  }
  const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
  const qint64 now = m_player->position();
  if (m_ready && playing && !m_seeking && now == m_stallCheckPosition) {
    m_stallCheck->stop();
    setStalled(true);
    return;
  }
  m_stallCheckPosition = playing ? now : -1;
}

void QtMediaPipeline::setStalled(bool stalled) {
  if (!m_ready || m_failed || m_stalled == stalled) return;
  m_stalled = stalled;
  const std::weak_ptr<bool> alive = m_alive;
  if (m_events.buffering) m_events.buffering(stalled, !stalled);
  if (!stalled && !alive.expired()) applyPlayback();
}

void QtMediaPipeline::onStatus(int status) {
  if (m_failed) return;
  const std::weak_ptr<bool> alive = m_alive;
  switch (QMediaPlayer::MediaStatus(status)) {
  case QMediaPlayer::LoadedMedia:
    if (m_ready || m_prerolling) return;
    // Prerolled (paused) first, unless already started with nothing else asked: a position set
    // while the player is still starting is lost.
    m_prerolling = true;
    if (m_seek || m_player->playbackState() != QMediaPlayer::PlayingState) m_player->pause();
    dispatch_async(dispatch_get_main_queue(), [this, alive] {
      if (!alive.expired()) becomeReady();
    });
    return;
  case QMediaPlayer::StalledMedia:
    // A stream's stalls are told by its relay.
    if (!m_relay) setStalled(true);
    return;
  case QMediaPlayer::BufferingMedia:
  case QMediaPlayer::BufferedMedia:
    if (!m_relay) setStalled(false);
    return;
  case QMediaPlayer::EndOfMedia:
    if (!m_ready) return;
    m_ended = true;
    if (m_events.ended) m_events.ended();
    return;
  case QMediaPlayer::InvalidMedia:
    if (const auto relayed = m_relay ? m_relay->error() : nullptr) return fail(relayed);
    fail(QtMultimediaBackend::decodeError(m_player->errorString(), true));
    return;
  default:
    return;
  }
}

void QtMediaPipeline::becomeReady() {
  if (m_ready || m_failed) return;
  m_ready = true;
  m_duration = std::max<qint64>(m_player->duration(), 0) / 1000.0;
  const MediaAssetInfo info = QtMultimediaBackend::describe(
      m_player->source(), m_duration, int(m_player->videoTracks().size()), int(m_player->audioTracks().size()),
      int(m_player->subtitleTracks().size()));
  // The decoder may pick a subtitle track by itself: only the chosen one shows.
  m_player->setActiveSubtitleTrack(m_subtitleTrack);
  const std::weak_ptr<bool> alive = m_alive;
  if (m_events.ready) m_events.ready(info);
  if (alive.expired()) return;
  // A local file is loaded whole; a stream as far as it has arrived.
  if (m_events.loaded) m_events.loaded(m_relay ? m_duration * m_loadedFraction : m_duration);
  if (alive.expired()) return;
  startSeek();
  applyPlayback();
}

void QtMediaPipeline::fail(const NSErrorPtr &error) {
  if (m_failed) return;
  m_failed = true;
  // Nothing more is fetched for a failed stream.
  if (m_relay) m_relay->close();
  if (m_player) m_player->stop();
  NSLog(QStringLiteral("Media: %@ failed: %@"), QtMultimediaBackend::loggable(m_url), error->localizedDescription());
  if (m_events.failed) m_events.failed(error);
}

void QtMediaPipeline::applyPlayback() {
  if (!m_player || m_failed) return;
  const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
  if (!m_ready) {
    // Played at the normal rate from the start, the decoder goes straight to its first picture
    // while the file is read, as it does when told to play at once. Anything else waits until
    // the file is read and prerolled.
    if (m_prerolling) return;
    const bool start = m_active && m_rate == 1.0 && !m_seek;
    if (start && !playing)
      m_player->play();
    else if (!start && playing)
      m_player->pause();
    return;
  }
  if (!m_active || m_rate <= 0 || m_stalled || m_ended || m_seeking) {
    if (playing) m_player->pause();
    return;
  }
  if (!qFuzzyCompare(m_player->playbackRate(), m_rate)) m_player->setPlaybackRate(m_rate);
  if (!playing) m_player->play();
}

void QtMediaPipeline::setRate(double rate) {
  m_rate = std::isfinite(rate) ? rate : 0;
  forgetAskedPosition();
  applyPlayback();
}

void QtMediaPipeline::setVolume(float volume) {
  m_volume = volume;
  if (m_output) m_output->setVolume(volume);
}

double QtMediaPipeline::position() const {
  if (m_seeking) return m_seeking->seconds;
  if (!m_player || !m_ready) return m_seek ? m_seek->seconds : 0.0;
  if (m_ended) return m_duration;
  return std::clamp(decoderPosition(), 0.0, m_duration);
}

double QtMediaPipeline::decoderPosition() const {
  const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
  const double rate = playing ? m_rate : 0;
  if (m_askedAt.isValid() && playing == m_askedPlaying && rate == m_askedRate) {
    if (!playing) return m_askedPosition;
    const qint64 ns = m_askedAt.nsecsElapsed();
    if (ns < kPositionAskNs) return m_askedPosition + double(ns) / 1e9 * rate;
  }
  m_askedPosition = m_player->position() / 1000.0;
  m_askedAt.start();
  m_askedPlaying = playing;
  m_askedRate = rate;
  return m_askedPosition;
}

void QtMediaPipeline::seek(double seconds, double, double, std::function<void(bool)> done) {
  // The decoder lands every seek on the frame at the time asked, so any tolerance is met.
  if (m_seek && m_seek->done) m_seek->done(false);
  m_seek = PendingSeek{std::isfinite(seconds) ? seconds : 0.0, std::move(done)};
  if (m_ready && !m_failed && !m_seeking)
    startSeek();
  else
    applyPlayback();
}

void QtMediaPipeline::startSeek() {
  if (!m_seek) return;
  m_seeking = std::move(m_seek);
  m_seek.reset();
  m_seeking->seconds = std::clamp(m_seeking->seconds, 0.0, m_duration);
  m_ended = false;
  const bool wasPlaying = m_player->playbackState() == QMediaPlayer::PlayingState;
  if (wasPlaying) m_player->pause();
  m_player->setPosition(qint64(std::llround(m_seeking->seconds * 1000)));
  forgetAskedPosition();
  // The player takes the position at once; the seek ends on the next turn, after its flush.
  const std::weak_ptr<bool> alive = m_alive;
  const auto generation = ++m_seekGeneration;
  dispatch_async(dispatch_get_main_queue(), [this, alive, generation] {
    if (!alive.expired() && generation == m_seekGeneration) finishSeek();
  });
}

void QtMediaPipeline::finishSeek() {
  if (!m_seeking) return;
  forgetAskedPosition();
  auto done = std::move(m_seeking->done);
  m_seeking.reset();
  if (m_seek) {
    // A later seek waited for this one: this one counts as replaced.
    if (done) done(false);
    startSeek();
    return;
  }
  applyPlayback();
  if (done) done(true);
}

QImage QtMediaPipeline::currentFrame() const {
  if (!m_frame.isValid()) return {};
  const auto frame = m_frame.value<QVideoFrame>();
  if (frame.startTime() != m_frameImageTime || m_frameImage.isNull()) {
    m_frameImage = frame.toImage();
    m_frameImageTime = frame.startTime();
  }
  return m_frameImage;
}

CGSize QtMediaPipeline::presentationSize() const {
  if (!m_frame.isValid()) return {};
  const QSize size = m_frame.value<QVideoFrame>().size();
  return {CGFloat(size.width()), CGFloat(size.height())};
}

void QtMediaPipeline::setSubtitleTrack(int index) {
  m_subtitleTrack = index < 0 ? -1 : index;
  if (m_player && m_ready && !m_failed) m_player->setActiveSubtitleTrack(m_subtitleTrack);
}

QString QtMediaPipeline::subtitleText() const {
  if (!m_sink || m_subtitleTrack < 0 || m_player->activeSubtitleTrack() < 0) return {};
  return m_sink->subtitleText();
}

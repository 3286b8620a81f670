#include "QtMediaPipeline.h"

#include "AVFoundation/HTTPMediaStream.h"
#include "AVFoundation/QtMultimediaBackend.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QThread>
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
  if (m_stream) {
    // Reads return at once; the player goes on its own thread, then the thread ends.
    m_stream->abort();
    QMetaObject::invokeMethod(m_home, [home = m_home, player = m_player, stream = m_stream] {
      delete player;
      home->deleteLater();
      QThread::currentThread()->quit();
    });
    if (!m_thread->wait(5000)) {
      NSLog(QStringLiteral("Media: the player of %@ is slow to go"), QtMultimediaBackend::loggable(m_url));
      QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
      return;
    }
    delete m_thread;
    return;
  }
  if (!m_player) return;
  // The pipeline may go from inside one of the player's own signals: silence it now, free it later.
  m_player->disconnect();
  m_sink->disconnect();
  m_player->stop();
  m_player->deleteLater();
}

QtMediaPipeline::Facts QtMediaPipeline::factsOf(const QMediaPlayer &player) {
  return {player.source(), std::max<qint64>(player.duration(), 0) / 1000.0, int(player.videoTracks().size()),
          int(player.audioTracks().size()), int(player.subtitleTracks().size()), player.activeSubtitleTrack()};
}

QtMediaPipeline::Facts QtMediaPipeline::facts() const { return m_stream ? m_facts : factsOf(*m_player); }

void QtMediaPipeline::onPlayer(std::function<void(QMediaPlayer &)> work) {
  if (!m_player) return;
  if (!m_stream) {
    work(*m_player);
    return;
  }
  QMetaObject::invokeMethod(m_player, [player = m_player, work = std::move(work)] { work(*player); });
}

void QtMediaPipeline::afterPlayer(std::function<void()> then) {
  const std::weak_ptr<bool> alive = m_alive;
  auto guarded = [alive, then = std::move(then)] {
    if (!alive.expired()) then();
  };
  if (!m_stream) {
    dispatch_async(dispatch_get_main_queue(), std::move(guarded));
    return;
  }
  QMetaObject::invokeMethod(m_home, [guarded = std::move(guarded)] { dispatch_async(dispatch_get_main_queue(), guarded); });
}

bool QtMediaPipeline::playerPlaying() const {
  return m_stream ? m_playing : m_player->playbackState() == QMediaPlayer::PlayingState;
}

void QtMediaPipeline::setPlayerPlaying(bool playing) {
  if (m_stream) {
    m_positionAt = position();
    m_positionClock.restart();
    m_playing = playing;
  }
  onPlayer([playing](QMediaPlayer &p) { playing ? p.play() : p.pause(); });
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
  // The timer may outlive the pipeline: it checks the pipeline is still here.
  const std::weak_ptr<bool> alive = m_alive;
  QTimer::singleShot(QtMultimediaBackend::kOpenLimitMs, qApp, [this, alive] {
    if (!alive.expired() && !m_ready && !m_prerolling)
      fail(QtMultimediaBackend::decodeError(QStringLiteral("The file did not open in time"), true));
  });
  if (!source.isLocalFile()) {
    openStream();
    return;
  }
  makePlayer();
  connectPlayer();
  m_player->setSource(source);
}

void QtMediaPipeline::makePlayer() {
  m_player = new QMediaPlayer;
  m_output = new QAudioOutput(m_player);
  m_sink = new QVideoSink(m_player);
  m_output->setVolume(m_volume);
  m_player->setAudioOutput(m_output);
  m_player->setVideoSink(m_sink);
}

void QtMediaPipeline::openStream() {
  m_stream = std::make_shared<HTTPMediaStream>(m_url);
  const std::weak_ptr<bool> alive = m_alive;
  const auto onMain = [alive](std::function<void()> work) {
    dispatch_async(dispatch_get_main_queue(), [alive, work = std::move(work)] {
      if (!alive.expired()) work();
    });
  };
  HTTPMediaStream::Events events;
  events.starved = [this, onMain](bool starved) { onMain([this, starved] { onReaderStarved(starved); }); };
  events.failed = [this, onMain](const NSErrorPtr &error) { onMain([this, error] { fail(error); }); };
  events.progress = [this, onMain](long long contiguous, long long length) {
    onMain([this, contiguous, length] {
      const double fraction = length > 0 ? double(contiguous) / double(length) : 0;
      if (fraction <= m_loadedFraction) return;
      m_loadedFraction = fraction;
      if (m_ready && m_events.loaded) m_events.loaded(m_duration * fraction);
    });
  };
  m_stream->setEvents(std::move(events));

  m_thread = new QThread;
  m_thread->setObjectName(QStringLiteral("media-stream"));
  m_thread->start();
  m_home = new QObject;
  m_home->moveToThread(m_thread);
  // Made there, so that everything the player does happens on that thread.
  QMetaObject::invokeMethod(m_home, [this] { makePlayer(); }, Qt::BlockingQueuedConnection);
  connectPlayer();
  const auto player = m_player;
  QMetaObject::invokeMethod(m_home, [player, stream = m_stream, url = m_url] {
    // The first answer tells the length the decoder needs; a failure is reported by the stream.
    if (stream->start(nullptr)) player->setSourceDevice(stream.get(), url.toQUrl());
  });
}

void QtMediaPipeline::connectPlayer() {
  // The handlers run where the player lives; what they tell the pipeline reaches it here.
  const bool threaded = m_stream != nullptr;
  const std::weak_ptr<bool> alive = m_alive;
  const auto tell = [threaded, alive](std::function<void()> work) {
    if (!threaded) {
      work();
      return;
    }
    dispatch_async(dispatch_get_main_queue(), [alive, work = std::move(work)] {
      if (!alive.expired()) work();
    });
  };
  QMediaPlayer *const player = m_player;
  QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                   [this, tell, threaded, player](QMediaPlayer::MediaStatus status) {
                     const Facts facts = threaded ? factsOf(*player) : Facts{};
                     tell([this, threaded, facts, status] {
                       if (threaded) m_facts = facts;
                       onStatus(int(status));
                     });
                   });
  QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                   [this, tell](QMediaPlayer::Error code, const QString &text) {
                     if (code == QMediaPlayer::NoError) return;
                     tell([this, code, text] {
                       fail(QtMultimediaBackend::decodeError(text, code == QMediaPlayer::FormatError ||
                                                                       code == QMediaPlayer::ResourceError));
                     });
                   });
  QObject::connect(m_sink, &QVideoSink::videoFrameChanged, player, [this, tell](const QVideoFrame &frame) {
    if (frame.isValid()) tell([this, frame] { m_frame = QVariant::fromValue(frame); });
  });
  if (!threaded) return;
  QObject::connect(player, &QMediaPlayer::positionChanged, player, [this, tell](qint64 ms) {
    tell([this, ms] {
      // Past a read that gave up the player reports an end it has not reached: the clock goes on.
      if (m_seeking || m_readerStarved || m_dry) return;
      m_positionAt = ms / 1000.0;
      m_positionClock.restart();
    });
  });
  const auto factsChanged = [this, tell, player] {
    tell([this, facts = factsOf(*player)] { m_facts = facts; });
  };
  QObject::connect(player, &QMediaPlayer::durationChanged, player, factsChanged);
  QObject::connect(player, &QMediaPlayer::tracksChanged, player, factsChanged);
  QObject::connect(m_sink, &QVideoSink::subtitleTextChanged, player,
                   [this, tell](const QString &text) { tell([this, text] { m_subtitleText = text; }); });
}

void QtMediaPipeline::onStatus(int status) {
  if (m_failed) return;
  switch (QMediaPlayer::MediaStatus(status)) {
  case QMediaPlayer::LoadedMedia:
    if (m_ready || m_prerolling) return;
    // Prerolled (paused) first: a position set while the player is still starting is lost.
    m_prerolling = true;
    // A stream stays as it is: a pause from there flushes the decoder, and a flush may race its
    // device reads (a read queued before it is answered after it, with the old position's bytes).
    if (!m_stream) setPlayerPlaying(false);
    afterPlayer([this] { becomeReady(); });
    return;
  case QMediaPlayer::StalledMedia:
    setStalled(true);
    return;
  case QMediaPlayer::BufferingMedia:
  case QMediaPlayer::BufferedMedia:
    setStalled(false);
    return;
  case QMediaPlayer::EndOfMedia:
    // A stream that failed or went ends its reads: that is no end of the medium.
    if (!m_ready || (m_stream && m_stream->failed())) return;
    if (m_stream && m_stream->gaveUp()) {
      // Playback ran out of what has arrived.
      m_positionAt = position();
      m_positionClock.restart();
      m_playing = false;
      m_dry = true;
      if (m_readerStarved)
        setStalled(true);
      else
        resumeAfterRunningDry();
      return;
    }
    m_ended = true;
    if (m_stream) m_playing = false;
    if (m_events.ended) m_events.ended();
    return;
  case QMediaPlayer::InvalidMedia:
    fail(QtMultimediaBackend::decodeError(m_stream ? QString() : m_player->errorString(), true));
    return;
  default:
    return;
  }
}

void QtMediaPipeline::onReaderStarved(bool starved) {
  m_readerStarved = starved;
  if (!starved && m_dry) resumeAfterRunningDry();
}

void QtMediaPipeline::resumeAfterRunningDry() {
  m_dry = false;
  m_stream->clearGaveUp();
  // Back to where it ran dry: the one seek also takes the player out of its end.
  const qint64 ms = qint64(std::llround(position() * 1000));
  onPlayer([ms](QMediaPlayer &p) { p.setPosition(ms); });
  m_positionClock.restart();
  m_positionAt = ms / 1000.0;
  if (m_stalled)
    setStalled(false);
  else
    applyPlayback();
}

void QtMediaPipeline::setStalled(bool stalled) {
  if (!m_ready || m_failed || m_stalled == stalled) return;
  if (m_stream) {
    m_positionAt = position();
    m_positionClock.restart();
  }
  m_stalled = stalled;
  const std::weak_ptr<bool> alive = m_alive;
  if (m_events.buffering) m_events.buffering(stalled, !stalled);
  if (!stalled && !alive.expired()) applyPlayback();
}

void QtMediaPipeline::becomeReady() {
  if (m_ready || m_failed) return;
  m_ready = true;
  const Facts f = facts();
  m_duration = f.duration;
  if (m_stream) m_stream->setPatient(false);
  const MediaAssetInfo info =
      QtMultimediaBackend::describe(f.source, m_duration, f.videoTracks, f.audioTracks, f.subtitleTracks);
  // The decoder may pick a subtitle track by itself: only the chosen one shows. A change flushes
  // the decoder, and a stream's reads are better not raced by one needlessly.
  if (!m_stream || f.activeSubtitleTrack != m_subtitleTrack)
    onPlayer([track = m_subtitleTrack](QMediaPlayer &p) { p.setActiveSubtitleTrack(track); });
  const std::weak_ptr<bool> alive = m_alive;
  if (m_events.ready) m_events.ready(info);
  if (alive.expired()) return;
  // A local file is loaded whole; a stream as far as it has arrived.
  if (m_events.loaded) m_events.loaded(m_stream ? m_duration * m_loadedFraction : m_duration);
  if (alive.expired()) return;
  startSeek();
  applyPlayback();
}

void QtMediaPipeline::fail(const NSErrorPtr &error) {
  if (m_failed) return;
  m_failed = true;
  // Nothing more is fetched for a failed stream.
  if (m_stream) m_stream->abort();
  onPlayer([](QMediaPlayer &p) { p.stop(); });
  NSLog(QStringLiteral("Media: %@ failed: %@"), QtMultimediaBackend::loggable(m_url), error->localizedDescription());
  if (m_events.failed) m_events.failed(error);
}

void QtMediaPipeline::applyPlayback() {
  if (!m_player || !m_ready || m_failed) return;
  const bool playing = playerPlaying();
  if (!m_active || m_rate <= 0 || m_stalled || m_ended || m_seeking) {
    if (playing) setPlayerPlaying(false);
    return;
  }
  const double rate = m_stream ? m_playerRate : m_player->playbackRate();
  if (!qFuzzyCompare(rate, m_rate)) {
    if (m_stream) {
      m_positionAt = position();
      m_positionClock.restart();
      m_playerRate = m_rate;
    }
    onPlayer([rate = m_rate](QMediaPlayer &p) { p.setPlaybackRate(rate); });
  }
  if (!playing) setPlayerPlaying(true);
}

void QtMediaPipeline::setRate(double rate) {
  m_rate = std::isfinite(rate) ? rate : 0;
  applyPlayback();
}

void QtMediaPipeline::setVolume(float volume) {
  m_volume = volume;
  if (!m_output) return;
  if (m_stream)
    QMetaObject::invokeMethod(m_output, [output = m_output, volume] { output->setVolume(volume); });
  else
    m_output->setVolume(volume);
}

double QtMediaPipeline::position() const {
  if (m_seeking) return m_seeking->seconds;
  if (!m_player || !m_ready) return m_seek ? m_seek->seconds : 0.0;
  if (m_ended) return m_duration;
  if (m_stream) {
    const bool moving = m_playing && !m_stalled && m_positionClock.isValid();
    return std::clamp(m_positionAt + (moving ? m_positionClock.elapsed() / 1000.0 * m_playerRate : 0.0), 0.0,
                      m_duration);
  }
  return std::clamp(m_player->position() / 1000.0, 0.0, m_duration);
}

void QtMediaPipeline::seek(double seconds, double, double, std::function<void(bool)> done) {
  // The decoder lands every seek on the frame at the time asked, so any tolerance is met.
  if (m_seek && m_seek->done) m_seek->done(false);
  m_seek = PendingSeek{std::isfinite(seconds) ? seconds : 0.0, std::move(done)};
  if (m_ready && !m_failed && !m_seeking) startSeek();
}

void QtMediaPipeline::startSeek() {
  if (!m_seek) return;
  m_seeking = std::move(m_seek);
  m_seek.reset();
  m_seeking->seconds = std::clamp(m_seeking->seconds, 0.0, m_duration);
  m_ended = false;
  if (playerPlaying()) setPlayerPlaying(false);
  onPlayer([ms = qint64(std::llround(m_seeking->seconds * 1000))](QMediaPlayer &p) { p.setPosition(ms); });
  if (m_stream) {
    m_positionAt = m_seeking->seconds;
    m_positionClock.restart();
  }
  // The player takes the position at once; the seek ends on the next turn, after its flush.
  const auto generation = ++m_seekGeneration;
  afterPlayer([this, generation] {
    if (generation == m_seekGeneration) finishSeek();
  });
}

void QtMediaPipeline::finishSeek() {
  if (!m_seeking) return;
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
  if (m_player && m_ready && !m_failed)
    onPlayer([track = m_subtitleTrack](QMediaPlayer &p) { p.setActiveSubtitleTrack(track); });
}

QString QtMediaPipeline::subtitleText() const {
  if (m_stream) return m_subtitleTrack < 0 ? QString() : m_subtitleText;
  if (!m_sink || m_subtitleTrack < 0 || m_player->activeSubtitleTrack() < 0) return {};
  return m_sink->subtitleText();
}

// The times the engine watches: the end time, boundary times, the periodic event and the fade-out.
#include "AV/QVAVPlayer+Time.h"
#include "AV/QVAVPlayer.h"

#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kQVAVPlayer_fadeTick = 0.05;

} // namespace

void QVAVPlayer::setEndTime(double seconds) {
  if (seconds == m_endTime) return;
  if (seconds == 0) clearEndTimeObserver();
  m_endTime = seconds;
  m_timeObserverNeedsUpdate = true;
}

void QVAVPlayer::setupEndTimeObserver() {
  if (m_endTime <= 0 || !m_player) return;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  m_endTimeObserver =
      m_player->addBoundaryTimeObserverForTimes({QVAVPlayer_time(m_endTime)}, dispatch_get_main_queue(), [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->stop();
        self->sendItemEndedNotification();
      });
}

void QVAVPlayer::clearEndTimeObserver() {
  if (m_endTimeObserver && m_player) m_player->removeTimeObserver(m_endTimeObserver);
  m_endTimeObserver = 0;
}

// MARK: - Boundary time observers

void QVAVPlayer::addTimeObserver(double seconds) {
  if (seconds < 0) return;
  addCMTimeObserver(QVAVPlayer_time(seconds));
}

void QVAVPlayer::removeTimeObserver(double seconds) { removeCMTimeObserver(QVAVPlayer_time(seconds)); }

void QVAVPlayer::addCMTimeObserver(CMTime time) {
  if (!CMTIME_IS_VALID(time)) return;
  if (!m_observingTimes) m_observingTimes.emplace();
  m_observingTimes->push_back(time);
  m_timeObserverNeedsUpdate = true;
}

void QVAVPlayer::removeCMTimeObserver(CMTime time) {
  if (m_observingTimes) std::erase_if(*m_observingTimes, [&](const CMTime &t) { return t == time; });
  // The installed observer for that time goes at once too, so its callback stops now.
  std::erase_if(m_timeObservers, [&](const std::pair<CMTime, AVPlayer::TimeObserverToken> &entry) {
    if (!(entry.first == time)) return false;
    if (m_player) m_player->removeTimeObserver(entry.second);
    return true;
  });
}

void QVAVPlayer::removeAllTimeObservers() {
  clearTimeObservers();
  m_observingTimes.reset();
}

void QVAVPlayer::clearTimeObservers() {
  if (m_player)
    for (const auto &[time, token] : m_timeObservers)
      m_player->removeTimeObserver(token);
  m_timeObservers.clear();
}

void QVAVPlayer::setupTimeObserver(CMTime time) {
  if (!m_player) return;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  const auto token = m_player->addBoundaryTimeObserverForTimes({time}, dispatch_get_main_queue(), [weak, time] {
    if (const auto self = weak.lock()) self->triggerTimeObserverAt(time);
  });
  m_timeObservers.emplace_back(time, token);
}

void QVAVPlayer::updateTimeObservers() {
  if (!m_timeObserverNeedsUpdate || !m_player) return;
  clearEndTimeObserver();
  clearTimeObservers();
  setupEndTimeObserver();
  if (m_observingTimes)
    for (const auto &time : *m_observingTimes)
      setupTimeObserver(time);
  m_timeObserverNeedsUpdate = false;
  forceTriggerTimeObserverAt(currentTime());
}

void QVAVPlayer::triggerTimeObserverAt(CMTime time) {
  if (const auto d = delegate()) d->callbackForTime(this, QVAVPlayer_seconds(time));
}

void QVAVPlayer::forceTriggerTimeObserverAt(double seconds) {
  if (!m_observingTimes || m_observingTimes->empty()) return;
  const auto &times = *m_observingTimes;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double t = QVAVPlayer_seconds(times[i]);
    if (t == seconds) {
      triggerTimeObserverAt(times[i]);
      return;
    }
    if (t > seconds) {
      if (i > 0) triggerTimeObserverAt(times[i - 1]);
      return;
    }
  }
  triggerTimeObserverAt(times.back());
}

// MARK: - Periodic event

void QVAVPlayer::addPeriodicTimeObserver() {
  if (!m_player || m_periodicTimeObserver) return;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  m_periodicTimeObserver =
      m_player->addPeriodicTimeObserverForInterval(CMTimeMake(1, 1), dispatch_get_main_queue(), [weak](CMTime time) {
        const auto self = weak.lock();
        if (self && self->isPlaying()) self->sendPeriodicTimeEvent(QVAVPlayer_seconds(time), self->duration(), false);
      });
}

void QVAVPlayer::removePeriodicTimeObserver() {
  if (m_periodicTimeObserver && m_player) m_player->removeTimeObserver(m_periodicTimeObserver);
  m_periodicTimeObserver = 0;
}

void QVAVPlayer::sendPeriodicTimeEvent(double elapsed, double duration, bool finished) {
  if (const auto d = delegate()) d->playerPeriodicUpdate(this, elapsed, duration, finished);
}

// MARK: - Fade-out and sleep

void QVAVPlayer::fadeOut() { fadeOutWithDuration(2.0); }

void QVAVPlayer::sleep() {
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  fadeOutWithDuration(2.0, [weak] {
    if (const auto self = weak.lock()) self->pause();
  });
}

void QVAVPlayer::fadeOutWithDuration(double seconds, std::function<void()> completion) {
  if (m_fadeOutTimer) return;
  if (!currentItem() || !isPlaying() || !(seconds > DBL_EPSILON)) {
    if (completion) completion();
    return;
  }
  const float step = float(kQVAVPlayer_fadeTick / seconds);
  const int steps = int(std::ceil(1.0f / step));
  auto counter = std::make_shared<int>(0);
  const auto timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
  m_fadeOutTimer = timer;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  const std::weak_ptr<AVPlayer> weakPlayer = m_player;
  dispatch_source_set_event_handler(timer, [weak, weakPlayer, step, steps, counter, completion] {
    const auto self = weak.lock();
    const auto player = weakPlayer.lock();
    if (!self || !player) return;
    const float volume = player->volume() - step;
    *counter += 1;
    if (volume <= FLT_EPSILON || *counter >= steps) {
      player->setVolume(0);
      if (completion) completion();
      self->cancelFadeOut();
    } else {
      player->setVolume(volume);
    }
  });
  dispatch_source_set_cancel_handler(timer, [weakPlayer] {
    if (const auto player = weakPlayer.lock()) player->setVolume(1.0f);
  });
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, 0),
                            std::uint64_t(kQVAVPlayer_fadeTick * NSEC_PER_SEC), 0);
  dispatch_resume(timer);
}

void QVAVPlayer::cancelFadeOut() {
  if (!m_fadeOutTimer) return;
  const auto timer = std::exchange(m_fadeOutTimer, nullptr);
  dispatch_source_cancel(timer);
}

#include "AVPlayer.h"

#include <algorithm>
#include <cmath>

namespace {
// Crossing tests allow for the rounding of positions read at a deadline.
constexpr double kAVPlayer_timeSlack = 1e-6;

bool g_AVPlayer_relaycastScreenActive = false;

std::vector<std::weak_ptr<AVPlayer>> &AVPlayer_live() {
  static std::vector<std::weak_ptr<AVPlayer>> players;
  return players;
}

void AVPlayer_deliver(const dispatch_queue_t &queue, std::function<void()> call) {
  if (!queue || queue == dispatch_get_main_queue())
    call();
  else
    dispatch_async(queue, std::move(call));
}
} // namespace

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(const AVPlayerItemPtr &item) {
  auto player = std::make_shared<AVPlayer>();
  auto &live = AVPlayer_live();
  std::erase_if(live, [](const std::weak_ptr<AVPlayer> &p) { return p.expired(); });
  live.push_back(player);
  player->m_actionAtItemEnd = AVPlayerActionAtItemEndPause;
  player->replaceCurrentItemWithPlayerItem(item);
  player->updateRelaycastVideoActive();
  return player;
}

AVPlayer::~AVPlayer() {
  if (m_item) m_item->setPlayer(nullptr);
}

void AVPlayer::replaceCurrentItemWithPlayerItem(const AVPlayerItemPtr &item) {
  if (item == m_item) return;
  // An observer may let go of this player while it hears the change.
  const auto keepAlive = shared_from_this();
  const auto old = m_item;
  if (old) old->setPlayer(nullptr);
  m_item = item;
  if (m_item) {
    m_item->setPlayer(shared_from_this());
    m_item->applyVolume(m_volume);
    m_item->applyRate(m_rate);
  }
  m_boundaryFrom = position();
  restartTimers();
  didChangeValueForKey(QStringLiteral("currentItem"), NSObjectVariant(old));
}

void AVPlayer::setRate(float rate) {
  if (rate == m_rate) return;
  const auto keepAlive = weak_from_this().lock();
  m_rate = rate;
  if (m_item) m_item->applyRate(rate);
  m_boundaryFrom = position();
  restartTimers();
  didChangeValueForKey(QStringLiteral("rate"));
}

void AVPlayer::setVolume(float volume) {
  m_volume = volume;
  if (m_item) m_item->applyVolume(volume);
}

double AVPlayer::position() const {
  if (!m_item) return 0;
  const double s = CMTimeGetSeconds(m_item->currentTime());
  return std::isnan(s) ? 0 : s;
}

CMTime AVPlayer::currentTime() const { return m_item ? m_item->currentTime() : kCMTimeZero; }

void AVPlayer::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                          std::function<void(bool)> completion) {
  if (!m_item) {
    if (completion) completion(false);
    return;
  }
  m_item->seekToTime(time, toleranceBefore, toleranceAfter, std::move(completion));
}

AVPlayer::TimeObserverToken AVPlayer::addPeriodicTimeObserverForInterval(CMTime interval, const dispatch_queue_t &queue,
                                                                         std::function<void(CMTime)> block) {
  const TimeObserverToken token = m_nextToken++;
  const double seconds = CMTimeGetSeconds(interval);
  m_periodic[token] = {std::isnan(seconds) || seconds <= 0 ? 1.0 : seconds, queue,
                       std::make_shared<std::function<void(CMTime)>>(std::move(block))};
  schedulePeriodic(token);
  return token;
}

AVPlayer::TimeObserverToken AVPlayer::addBoundaryTimeObserverForTimes(const std::vector<CMTime> &times,
                                                                      const dispatch_queue_t &queue,
                                                                      std::function<void()> block) {
  const TimeObserverToken token = m_nextToken++;
  Boundary boundary{{}, queue, std::make_shared<std::function<void()>>(std::move(block))};
  for (const auto &t : times) {
    const double s = CMTimeGetSeconds(t);
    if (!std::isnan(s)) boundary.times.push_back(s);
  }
  m_boundaries[token] = std::move(boundary);
  scheduleBoundaries();
  return token;
}

void AVPlayer::removeTimeObserver(TimeObserverToken token) {
  m_periodic.erase(token);
  if (m_boundaries.erase(token)) scheduleBoundaries();
}

void AVPlayer::setAllowsRelaycastVideo(bool allows) {
  m_allowsRelaycastVideo = allows;
  updateRelaycastVideoActive();
}

void AVPlayer::updateRelaycastVideoActive() {
  const bool active = g_AVPlayer_relaycastScreenActive && m_allowsRelaycastVideo;
  if (active == m_relaycastVideoActive) return;
  const auto keepAlive = weak_from_this().lock();
  m_relaycastVideoActive = active;
  didChangeValueForKey(QStringLiteral("relaycastVideoActive"));
}

void AVPlayer::itemDidStall(const AVPlayerItem *item) {
  if (item == m_item.get()) setRate(0);
}

void AVPlayer::itemDidReachEnd(const AVPlayerItem *item) {
  if (item != m_item.get()) return;
  checkBoundaries();
  if (m_actionAtItemEnd != AVPlayerActionAtItemEndNone) setRate(0);
}

void AVPlayer::itemDidSeek(const AVPlayerItem *item) {
  if (item != m_item.get()) return;
  m_boundaryFrom = position();
  scheduleBoundaries();
}

void AVPlayer::restartTimers() {
  for (auto &[token, periodic] : m_periodic) {
    ++periodic.generation;
    schedulePeriodic(token);
  }
  scheduleBoundaries();
}

void AVPlayer::schedulePeriodic(TimeObserverToken token) {
  const auto it = m_periodic.find(token);
  if (it == m_periodic.end() || m_rate == 0 || !m_item) return;
  const double delay = it->second.interval / std::fabs(m_rate);
  const std::uint64_t generation = it->second.generation;
  const std::weak_ptr<AVPlayer> weak = weak_from_this();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(delay * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak, token, generation] {
                   const auto self = weak.lock();
                   if (!self) return;
                   const auto found = self->m_periodic.find(token);
                   if (found == self->m_periodic.end() || found->second.generation != generation) return;
                   const auto block = found->second.block;
                   const CMTime now = self->currentTime();
                   AVPlayer_deliver(found->second.queue, [block, now] { (*block)(now); });
                   self->schedulePeriodic(token);
                 });
}

void AVPlayer::scheduleBoundaries() {
  const std::uint64_t generation = ++m_boundaryGeneration;
  if (m_rate <= 0 || !m_item || m_boundaries.empty()) return;
  double next = std::numeric_limits<double>::infinity();
  for (const auto &[token, boundary] : m_boundaries)
    for (double t : boundary.times)
      if (t > m_boundaryFrom + kAVPlayer_timeSlack) next = std::min(next, t);
  if (std::isinf(next)) return;
  const double delay = std::max(0.0, (next - position()) / m_rate);
  const std::weak_ptr<AVPlayer> weak = weak_from_this();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(std::ceil(delay * NSEC_PER_SEC))),
                 dispatch_get_main_queue(), [weak, generation] {
                   const auto self = weak.lock();
                   if (self && self->m_boundaryGeneration == generation) self->checkBoundaries();
                 });
}

void AVPlayer::checkBoundaries() {
  const double from = m_boundaryFrom;
  const double to = position();
  m_boundaryFrom = std::max(from, to);
  std::vector<TimeObserverToken> due;
  for (const auto &[token, boundary] : m_boundaries)
    for (double t : boundary.times)
      if (t > from + kAVPlayer_timeSlack && t <= to + kAVPlayer_timeSlack) due.push_back(token);
  for (const auto token : due) {
    // An earlier block may have removed this observer.
    const auto found = m_boundaries.find(token);
    if (found == m_boundaries.end()) continue;
    const auto block = found->second.block;
    AVPlayer_deliver(found->second.queue, [block] { (*block)(); });
  }
  scheduleBoundaries();
}

namespace platform {
void setRelaycastScreenActive(bool active) {
  g_AVPlayer_relaycastScreenActive = active;
  const auto live = AVPlayer_live();
  for (const auto &weak : live)
    if (const auto player = weak.lock()) player->updateRelaycastVideoActive();
}
bool isRelaycastScreenActive() { return g_AVPlayer_relaycastScreenActive; }
void pauseAllPlayers() {
  const auto live = AVPlayer_live();
  for (const auto &weak : live)
    if (const auto player = weak.lock()) player->setRate(0);
}
std::vector<std::weak_ptr<AVPlayer>> livePlayers() { return AVPlayer_live(); }
} // namespace platform

#include "AVPlayerItem.h"

#include "AVFoundation/AVAudioSession.h"
#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "Foundation/NSNotificationCenter.h"
#include "Services/ServiceRegistry.h"

#include <cmath>
#include <limits>

namespace {
double AVPlayerItem_toleranceSeconds(const CMTime &time) {
  if (time.flags & kCMTimeFlags_PositiveInfinity) return std::numeric_limits<double>::infinity();
  const double s = CMTimeGetSeconds(time);
  return std::isnan(s) ? 0 : s;
}
} // namespace

AVPlayerItem::AVPlayerItem(AVAssetPtr asset) : m_asset(std::move(asset)) {}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const AVAssetPtr &asset) {
  auto item = std::make_shared<AVPlayerItem>(asset);
  item->attachPipeline();
  return item;
}

AVPlayerItem::~AVPlayerItem() {
  if (m_pipeline) m_pipeline->setActive(false);
}

void AVPlayerItem::attachPipeline() {
  const auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(m_asset);
  if (!urlAsset) return; // an item without a medium never becomes ready
  m_pipeline = platform::ServiceRegistry::service<MediaBackend>()->makePipeline(urlAsset->URL());
  if (!m_pipeline) return;
  const std::weak_ptr<AVPlayerItem> weak = weak_from_this();
  MediaPipeline::Events events;
  events.ready = [weak](const MediaAssetInfo &info) {
    if (const auto self = weak.lock()) self->onReady(info);
  };
  events.failed = [weak](const NSErrorPtr &error) {
    if (const auto self = weak.lock()) self->onFailed(error);
  };
  events.buffering = [weak](bool empty, bool keepUp) {
    if (const auto self = weak.lock()) self->onBuffering(empty, keepUp);
  };
  events.loaded = [weak](double seconds) {
    if (const auto self = weak.lock()) self->onLoaded(seconds);
  };
  events.ended = [weak] {
    if (const auto self = weak.lock()) self->onEnded();
  };
  events.picture = [weak] {
    if (const auto self = weak.lock()) self->didChangeValueForKey(QStringLiteral("currentFrame"));
  };
  m_pipeline->setEvents(std::move(events));
  m_asset->attachPipeline(m_pipeline);
}

std::vector<CMTimeRange> AVPlayerItem::loadedTimeRanges() const {
  if (m_loaded <= 0) return {};
  return {CMTimeRangeMake(kCMTimeZero, CMTimeMakeWithSeconds(m_loaded, 1000000000))};
}

CMTime AVPlayerItem::currentTime() const {
  return CMTimeMakeWithSeconds(m_pipeline ? m_pipeline->position() : 0.0, 1000000000);
}

CMTime AVPlayerItem::duration() const {
  if (m_status != AVPlayerItemStatusReadyToPlay) return {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
  return CMTimeMakeWithSeconds(m_duration, 1000000000);
}

CGSize AVPlayerItem::presentationSize() const { return m_pipeline ? m_pipeline->presentationSize() : CGSize{}; }

QImage AVPlayerItem::currentFrame() const { return m_pipeline ? m_pipeline->currentFrame() : QImage(); }

QString AVPlayerItem::subtitleText() const { return m_pipeline ? m_pipeline->subtitleText() : QString(); }

void AVPlayerItem::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                              std::function<void(bool)> completion) {
  const double seconds = CMTimeGetSeconds(time);
  if (!m_pipeline || std::isnan(seconds)) {
    if (completion) completion(false);
    return;
  }
  const std::weak_ptr<AVPlayerItem> weak = weak_from_this();
  m_pipeline->seek(seconds, AVPlayerItem_toleranceSeconds(toleranceBefore),
                   AVPlayerItem_toleranceSeconds(toleranceAfter), [weak, completion](bool finished) {
                     const auto self = weak.lock();
                     if (finished && self) {
                       if (const auto player = self->m_player.lock()) player->itemDidSeek(self.get());
                     }
                     if (completion) completion(finished && self);
                   });
}

void AVPlayerItem::setPlayer(const std::shared_ptr<AVPlayer> &player) {
  m_player = player;
  if (!m_pipeline) return;
  if (!player) m_pipeline->setRate(0);
  m_pipeline->setActive(player != nullptr);
}

void AVPlayerItem::applyRate(float rate) {
  if (m_pipeline) m_pipeline->setRate(rate);
}

void AVPlayerItem::applyVolume(float volume) {
  if (m_pipeline) m_pipeline->setVolume(volume * AVAudioSession::sharedInstance()->outputVolume());
}

void AVPlayerItem::failWithMediaServicesReset() {
  if (m_pipeline) m_pipeline->setActive(false);
  onFailed(NSError::errorWithDomain(
      AVFoundationErrorDomain, AVErrorMediaServicesWereReset,
      {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("Media services were reset")}}));
}

void AVPlayerItem::onReady(const MediaAssetInfo &info) {
  if (m_status != AVPlayerItemStatusUnknown) return;
  m_duration = info.duration;
  m_status = AVPlayerItemStatusReadyToPlay;
  didChangeValueForKey(QStringLiteral("status"));
  onBuffering(false, true);
}

void AVPlayerItem::onFailed(const NSErrorPtr &error) {
  if (m_status == AVPlayerItemStatusFailed) return;
  m_error = error;
  m_status = AVPlayerItemStatusFailed;
  didChangeValueForKey(QStringLiteral("status"));
}

void AVPlayerItem::onBuffering(bool bufferEmpty, bool likelyToKeepUp) {
  // The player stops first, as the platform does when the buffer runs dry.
  if (bufferEmpty && !m_bufferEmpty) {
    if (const auto player = m_player.lock()) player->itemDidStall(this);
  }
  if (bufferEmpty != m_bufferEmpty) {
    m_bufferEmpty = bufferEmpty;
    didChangeValueForKey(QStringLiteral("playbackBufferEmpty"));
  }
  if (likelyToKeepUp != m_likelyToKeepUp) {
    m_likelyToKeepUp = likelyToKeepUp;
    didChangeValueForKey(QStringLiteral("playbackLikelyToKeepUp"));
  }
}

void AVPlayerItem::onLoaded(double seconds) {
  if (seconds == m_loaded) return;
  m_loaded = seconds;
  didChangeValueForKey(QStringLiteral("loadedTimeRanges"));
}

void AVPlayerItem::onEnded() {
  const auto self = shared_from_this();
  if (const auto player = m_player.lock()) player->itemDidReachEnd(this);
  NSNotificationCenter::defaultCenter()->postNotificationName(AVPlayerItemDidPlayToEndTimeNotification, self);
}

#include "AV/QVAVPlayer.h"
#include "AV/QVAVPlayer+Time.h"

#include "AVFoundation/AVAssetImageGenerator.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIAccessibilityClosedCaptioning.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINetworkActivityIndicator.h"
#include "UIKit/UIScreen.h"

#include <limits>
#include <mutex>

namespace {

constexpr float kQVAVPlayer_speeds[] = {1.0f, 0.5f, 1.5f, 2.0f, 1.25f};
constexpr double kQVAVPlayer_seekRetryDelay = 0.5;
constexpr double kQVAVPlayer_heldSeekInterval = 0.8;
constexpr double kQVAVPlayer_heldSeekStep = 10.0;

// Scheme, host and path: what a log line may show of a media URL (queries carry tokens).
QString QVAVPlayer_loggable(const NSURL &url) {
  if (url.isNil()) return QStringLiteral("(null)");
  if (url.isFileURL()) return QStringLiteral("file://") + url.path();
  return url.scheme() + QStringLiteral("://") + url.host() + url.path();
}

std::mutex g_QVAVPlayer_mutex;
std::function<QVAVPlayerPtr()> g_QVAVPlayer_factory;
QVAVPlayerPtr g_QVAVPlayer_installed;

// The audio session holds its delegate weakly; the engine owns this relay for as long as it lives.
class QVAVPlayerSessionRelay final : public AVAudioSessionDelegate {
public:
  explicit QVAVPlayerSessionRelay(QVAVPlayer *engine) : m_engine(engine) {}
  void beginInterruption() override { m_engine->beginInterruption(); }
  void endInterruptionWithFlags(unsigned flags) override { m_engine->endInterruptionWithFlags(flags); }

private:
  QVAVPlayer *m_engine;
};

} // namespace

// MARK: - Creating the engine

QVAVPlayer::QVAVPlayer() : m_sessionDelegate(std::make_shared<QVAVPlayerSessionRelay>(this)) {
  m_videoView = std::make_shared<QVVideoView>(CGRectZero);
  m_videoView->setBackgroundColor(UIColor::blackColor());
  m_videoView->setPlayer(this);
  AVAudioSession::sharedInstance()->setDelegate(m_sessionDelegate);
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this, [this](const NSNotification &n) { onRouteChange(n); }, AVAudioSessionRouteChangeNotification,
      AVAudioSession::sharedInstance());
  center->addObserver(
      this, [this](const NSNotification &n) { onClosedCaptioningChanged(n); },
      UIAccessibilityClosedCaptioningStatusDidChangeNotification);
  center->addObserver(
      this, [this](const NSNotification &n) { resetPlayer(n); }, AVAudioSessionMediaServicesWereResetNotification);
  center->addObserver(
      this, [this](const NSNotification &n) { playerItemDidReachEnd(n); }, AVPlayerItemDidPlayToEndTimeNotification);
  const auto onScreens = [this](const NSNotification &) {
    if (m_videoView->window()) updateVideoLayer();
  };
  center->addObserver(this, onScreens, UIScreenDidConnectNotification);
  center->addObserver(this, onScreens, UIScreenDidDisconnectNotification);
}

QVAVPlayer::~QVAVPlayer() {
  const auto session = AVAudioSession::sharedInstance();
  if (session->delegate() == m_sessionDelegate) session->setDelegate({});
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_fadeOutTimer) dispatch_source_cancel(m_fadeOutTimer);
  if (m_seekTimer) m_seekTimer->invalidate();
  endBackgroundTask();
  stopObservingItem();
  if (m_player) {
    for (const auto token : m_playerObservations)
      m_player->removeObserver(token);
    clearEndTimeObserver();
    clearTimeObservers();
    removePeriodicTimeObserver();
    // Nothing plays on once the engine is gone.
    m_player->setRate(0);
  }
  m_videoView->setPlayer(nullptr);
  m_videoView->setVideoLayer(nullptr);
  clearExternalDisplay();
}

QVAVPlayerPtr QVAVPlayer::sharedPlayer() {
  std::function<QVAVPlayerPtr()> factory;
  {
    std::lock_guard lock(g_QVAVPlayer_mutex);
    factory = g_QVAVPlayer_factory;
  }
  if (factory) {
    std::lock_guard lock(g_QVAVPlayer_mutex);
    if (!g_QVAVPlayer_installed) g_QVAVPlayer_installed = factory();
    return g_QVAVPlayer_installed;
  }
  static const QVAVPlayerPtr engine = std::make_shared<QVAVPlayer>();
  return engine;
}

void QVAVPlayer::setSharedPlayerFactory(std::function<QVAVPlayerPtr()> factory) {
  std::lock_guard lock(g_QVAVPlayer_mutex);
  g_QVAVPlayer_factory = std::move(factory);
  g_QVAVPlayer_installed.reset();
}

// MARK: - Speeds

float QVAVPlayer::rateForPlaybackSpeed(int speed) {
  if (speed < 0 || speed > 4) {
    NSLog(QStringLiteral("QVAVPlayer: no rate for speed %d; playing at 1.0"), speed);
    return 1.0f;
  }
  return kQVAVPlayer_speeds[speed];
}

int QVAVPlayer::playbackSpeedForRate(float rate) {
  if (rate <= 0.75f) return 1;
  if (rate < std::nextafter(1.25f, 0.0f)) return 0;
  if (rate < std::nextafter(1.5f, 0.0f)) return 4;
  if (rate <= 1.75f) return 2;
  return 3;
}

void QVAVPlayer::setPlaybackSpeed(int speed) {
  if (speed < 0 || speed > 4) {
    NSLog(QStringLiteral("QVAVPlayer: ignoring playback speed %d"), speed);
    return;
  }
  m_playbackSpeed = speed;
  if (isPlaying()) {
    if (m_player) m_player->setRate(rateForSpeed(speed));
    updateNowPlayingInfo();
  } else if (m_wasPlaying) {
    play();
  }
}

// MARK: - Loading an asset

NSURL QVAVPlayer::assetURL() const {
  const auto item = m_pausedItem ? m_pausedItem : currentItem();
  if (!item) return {};
  const auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(item->asset());
  return urlAsset ? urlAsset->URL() : NSURL();
}

AVPlayerItemPtr QVAVPlayer::currentItem() const { return m_player ? m_player->currentItem() : nullptr; }

void QVAVPlayer::setAssetURL(const NSURL &url) {
  if (url == assetURL()) return;
  AVAssetPtr asset;
  if (!url.isNil()) {
    m_lastPlayingURL = NSURL::URLWithString(url.absoluteString());
    asset = AVURLAsset::URLAssetWithURL(url);
  }
  setAsset(asset);
}

void QVAVPlayer::setAssetURLWithStartTime(const NSURL &url, double start) {
  if (url == assetURL()) return;
  m_preloadingTime = start;
  setAssetURL(url);
}

void QVAVPlayer::setAsset(const AVAssetPtr &asset) {
  if (asset == m_asset) return;
  {
    std::lock_guard lock(m_assetMutex);
    m_asset = asset;
  }
  updatePlayer();
}

void QVAVPlayer::updatePlayer() {
  m_lastSeekedTime = m_lastSeekingTime = -1;
  m_seeking = false;
  m_videoView->setVideoLayer(nullptr);
  clearExternalDisplay();
  m_pausedItem.reset();
  removePeriodicTimeObserver();
  if (!m_asset) {
    if (m_player) m_player->replaceCurrentItemWithPlayerItem(nullptr);
    return;
  }
  setState(None);
  m_lastTime = 0;
  const auto item = AVPlayerItem::playerItemWithAsset(m_asset);
  if (m_preloadingTime > 0) {
    item->seekToTime(QVAVPlayer_time(m_preloadingTime), kCMTimeZero, kCMTimeZero);
    m_preloadingTime = 0;
  }
  if (m_player) {
    // The new item waits for play: a rate kept from the old one would play it with the state
    // still 0 (the rate does not change, so nothing reports playing).
    m_player->setRate(0);
    m_player->replaceCurrentItemWithPlayerItem(nullptr);
    m_player->replaceCurrentItemWithPlayerItem(item);
  } else {
    setPlayer(AVPlayer::playerWithPlayerItem(item));
    // The engine handles the end itself (playerItemDidReachEnd).
    m_player->setActionAtItemEnd(AVPlayerActionAtItemEndNone);
  }
  if (m_videoView->window()) updateVideoLayer();
  addPeriodicTimeObserver();
}

void QVAVPlayer::setPlayer(const AVPlayerPtr &player) {
  if (player == m_player) return;
  if (m_player) {
    stopObservingItem();
    for (const auto token : m_playerObservations)
      m_player->removeObserver(token);
    m_playerObservations.clear();
    removePeriodicTimeObserver();
    clearTimeObservers();
    clearEndTimeObserver();
  }
  // Observers installed on the old player are gone: the new one needs them again.
  if ((m_observingTimes && !m_observingTimes->empty()) || m_endTime > 0) m_timeObserverNeedsUpdate = true;
  m_player = player;
  if (!m_player) return;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  const void *source = m_player.get();
  const auto relay = [weak, source](const QString &key, const NSKeyValueChange &change) {
    if (const auto self = weak.lock()) self->observeValueForKeyPath(key, source, change);
  };
  m_playerObservations.push_back(m_player->addObserverForKeyPath(
      QStringLiteral("relaycastVideoActive"), NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, relay));
  m_playerObservations.push_back(m_player->addObserverForKeyPath(
      QStringLiteral("currentItem"),
      NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld | NSKeyValueObservingOptionInitial, relay));
  m_playerObservations.push_back(m_player->addObserverForKeyPath(QStringLiteral("rate"), 0, relay));
}

// MARK: - Observation

void QVAVPlayer::observeItem(const AVPlayerItemPtr &item) {
  stopObservingItem();
  m_observedItem = item;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  const void *source = item.get();
  for (const char *key : {"status", "playbackLikelyToKeepUp", "playbackBufferEmpty", "loadedTimeRanges"}) {
    m_itemObservations.push_back(item->addObserverForKeyPath(
        QString::fromLatin1(key), 0, [weak, source](const QString &keyPath, const NSKeyValueChange &change) {
          if (const auto self = weak.lock()) self->observeValueForKeyPath(keyPath, source, change);
        }));
  }
}

void QVAVPlayer::stopObservingItem() {
  if (m_observedItem)
    for (const auto token : m_itemObservations)
      m_observedItem->removeObserver(token);
  m_itemObservations.clear();
  m_observedItem.reset();
}

void QVAVPlayer::observeValueForKeyPath(const QString &keyPath, const void *object, const NSKeyValueChange &change) {
  if (m_player && object == m_player.get()) {
    if (keyPath == QLatin1String("currentItem")) {
      onCurrentItemChanged();
    } else if (keyPath == QLatin1String("relaycastVideoActive")) {
      m_videoView->setRelaycastActive(relaycastVideoActive());
      if (m_videoView->window()) updateVideoLayer();
    } else if (keyPath == QLatin1String("rate")) {
      if (m_player->rate() != 0) {
        setState(Playing);
        setLoadState(LoadPlayable);
        m_wasPlaying = true;
        endBackgroundTask();
      } else if (m_state != Stopped && m_state != None) {
        setState(Paused);
      }
    }
    (void)change;
    return;
  }
  const auto item = currentItem();
  if (!item || object != item.get()) return;
  if (keyPath == QLatin1String("status")) {
    switch (item->status()) {
    case AVPlayerItemStatusFailed: {
      const NSErrorPtr error = item->error();
      stop();
      if (error && error->code() == AVErrorMediaServicesWereReset) {
        NSLog(QStringLiteral("*** We have a media reset with last url: %@"), QVAVPlayer_loggable(m_lastPlayingURL));
      } else {
        setPlayer(nullptr);
      }
      if (const auto d = delegate()) d->playerErrorDidOccur(this, error);
      break;
    }
    case AVPlayerItemStatusReadyToPlay:
      setLoadState(LoadPlayable);
      if (m_playbackPending) {
        if (m_lastSeekingTime >= 0)
          playFrom(m_lastSeekingTime);
        else
          play();
      } else if (m_lastSeekingTime != m_lastSeekedTime) {
        // A seek asked for before the item was ready.
        updateSeekTime(m_lastSeekingTime);
      }
      break;
    case AVPlayerItemStatusUnknown: setLoadState(LoadUnknown); break;
    }
  } else if (keyPath == QLatin1String("playbackBufferEmpty")) {
    if (item->isPlaybackBufferEmpty() && !isPlaying()) setLoadState(LoadStalled);
  } else if (keyPath == QLatin1String("playbackLikelyToKeepUp")) {
    if (item->isPlaybackLikelyToKeepUp()) {
      if (m_loadState == LoadStalled && m_wasPlaying && !isPlaying()) play();
      setLoadState(LoadPlayable);
    }
  } else if (keyPath == QLatin1String("loadedTimeRanges")) {
    if (const auto d = delegate()) d->playerLoadedDurationChanged(this);
  }
}

void QVAVPlayer::onCurrentItemChanged() {
  stopObservingItem();
  if (const auto d = delegate()) d->playerCurrentItemChanged(this);
  const auto item = currentItem();
  if (!item) return;
  updateTimeObservers();
  observeItem(item);
  // The handlers run at once for the new item's present values.
  for (const char *key : {"status", "playbackLikelyToKeepUp", "playbackBufferEmpty", "loadedTimeRanges"}) {
    if (currentItem() != item) return; // a handler replaced it
    observeValueForKeyPath(QString::fromLatin1(key), item.get(), {});
  }
  const auto asset = item->asset();
  if (!asset) return;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  asset->loadValuesAsynchronouslyForKeys({QStringLiteral("tracks"), QStringLiteral("duration")}, [weak] {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      const auto self = weak.lock();
      if (!self) return;
      if (self->m_player) {
        const bool video = self->isVideo();
        self->m_player->setAllowsRelaycastVideo(video);
        self->m_player->setUsesRelaycastVideoWhileRelaycastScreenIsActive(video);
      }
      if (const auto d = self->delegate()) {
        d->playerMediaTypeAvailable(self.get());
        d->playerDurationAvailable(self.get());
      }
    });
  });
}

bool QVAVPlayer::itemIsReady() const {
  const auto item = currentItem();
  return (item && item->status() == AVPlayerItemStatusReadyToPlay) || relaycastVideoActive();
}

// MARK: - State

void QVAVPlayer::setState(State state) {
  if (state == m_state) return;
  m_state = state;
  if (const auto d = delegate()) d->playerStateChanged(this);
  NSNotificationCenter::defaultCenter()->postNotificationName(QVAVPlayerNotification_StateChanged, this);
  updateNowPlayingInfo();
}

void QVAVPlayer::setLoadState(LoadState state) {
  if (state == m_loadState) return;
  m_loadState = state;
  setNetworkActivityIndicatorVisible(state != LoadPlayable);
  if (const auto d = delegate()) d->playerLoadStateChanged(this);
}

void QVAVPlayer::setNetworkActivityIndicatorVisible(bool visible) {
  UIApplicationSetNetworkActivityIndicatorVisible(visible);
}

void QVAVPlayer::setDelegate(const std::weak_ptr<QVAVPlayerDelegate> &delegate) { m_delegate = delegate; }

// MARK: - Transport

void QVAVPlayer::play() {
  beginBackgroundTask();
  resumeLoading();
  cancelFadeOut();
  if (itemIsReady()) {
    updateTimeObservers();
    if (m_player) m_player->setRate(rateForSpeed(m_playbackSpeed));
    m_playbackPending = false;
  } else {
    m_playbackPending = true;
  }
}

void QVAVPlayer::playFrom(double seconds) {
  resumeLoading();
  if (!itemIsReady() || !m_player) {
    m_playbackPending = true;
    m_lastSeekingTime = seconds;
    return;
  }
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  m_player->seekToTime(QVAVPlayer_time(seconds), kCMTimePositiveInfinity, kCMTimePositiveInfinity,
                       [weak, seconds](bool finished) {
                         const auto self = weak.lock();
                         if (!self || !finished) return;
                         self->m_lastSeekedTime = self->m_lastSeekingTime = seconds;
                         self->play();
                         self->seekFinished(seconds);
                       });
}

void QVAVPlayer::pause() {
  cancelSeek();
  if (m_player) m_player->setRate(0);
  m_playbackPending = false;
  m_wasPlaying = false;
  cancelFadeOut();
  endBackgroundTask();
}

void QVAVPlayer::stop() {
  if (!m_player) return;
  if (m_state != Stopped) {
    setState(Stopped);
    m_player->setRate(0);
    m_lastTime = currentTime();
    sendItemStoppedNotification();
    if (m_player) m_player->seekToTime(CMTimeMake(0, 1), kCMTimePositiveInfinity, kCMTimePositiveInfinity);
    setAsset(nullptr);
  }
  m_lastSeekedTime = m_lastSeekingTime = -1;
  m_seeking = false;
  endBackgroundTask();
  cancelSeek();
  cancelFadeOut();
  setNetworkActivityIndicatorVisible(false);
}

void QVAVPlayer::togglePlayPause() {
  if (isPlaying())
    pause();
  else
    play();
}

void QVAVPlayer::sendItemStoppedNotification() {
  NSNotificationCenter::defaultCenter()->postNotificationName(QVAVPlayerNotification_PlaybackStopped, this);
  if (const auto d = delegate()) d->playerCurrentItemStopped(this);
}

void QVAVPlayer::sendItemEndedNotification() {
  const double d = duration();
  sendPeriodicTimeEvent(d, d, true);
  if (const auto del = delegate()) del->playerCurrentItemEnded(this);
}

void QVAVPlayer::playerItemDidReachEnd(const NSNotification &notification) {
  const auto item = currentItem();
  if (!item || !(notification.object() == NSNotificationObject(item))) return;
  if (m_loops != 0) {
    playFrom(0);
    if (m_loops > 0) --m_loops;
    return;
  }
  if (m_scrubbing) return;
  const auto d = delegate();
  const std::optional<bool> more = d ? d->playerShouldPlayMore(this) : std::nullopt;
  if (!more || !*more) stop();
  sendItemEndedNotification();
}

// MARK: - Seeking

void QVAVPlayer::setCurrentTime(double seconds) {
  if (!(seconds >= 0)) return;
  m_lastSeekingTime = seconds;
  const auto item = currentItem();
  if (!item || item->status() != AVPlayerItemStatusReadyToPlay) return;
  if (m_seeking) return;
  m_seeking = true;
  updateSeekTime(seconds);
}

void QVAVPlayer::updateSeekTime(double seconds) {
  if (seconds < 0 || !m_player) return;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  m_player->seekToTime(QVAVPlayer_time(seconds), kCMTimeZero, kCMTimeZero, [weak, seconds](bool finished) {
    const auto self = weak.lock();
    if (!self || !finished) return;
    self->seekFinished(seconds);
    if (self->m_wasPlaying && !self->isPlaying()) self->play();
  });
}

void QVAVPlayer::seekFinished(double seconds) {
  m_lastSeekedTime = seconds;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  if (m_lastSeekingTime == seconds) {
    m_seeking = false;
    forceTriggerTimeObserverAt(seconds);
    updateNowPlayingInfo();
    if (!isPlaying()) {
      dispatch_async(dispatch_get_main_queue(), [weak, seconds] {
        if (const auto self = weak.lock()) self->sendPeriodicTimeEvent(seconds, self->duration(), false);
      });
    }
    return;
  }
  // A newer target came while this seek ran: only the newest is sought, a little later.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kQVAVPlayer_seekRetryDelay * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak] {
                   if (const auto self = weak.lock()) self->updateSeekTime(self->m_lastSeekingTime);
                 });
}

double QVAVPlayer::currentTime() const {
  if (m_seeking) return m_lastSeekingTime;
  if (m_pausedItem) return QVAVPlayer_seconds(m_pausedItem->currentTime());
  if (const auto item = currentItem()) return QVAVPlayer_seconds(item->currentTime());
  return m_lastTime;
}

void QVAVPlayer::startSeek(bool forward) {
  cancelFadeOut();
  endSeek();
  m_seekForward = forward;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  m_seekTimer = NSTimer::scheduledTimerWithTimeInterval(kQVAVPlayer_heldSeekInterval, true, [weak](const NSTimerPtr &) {
    if (const auto self = weak.lock()) self->onSeekTimer();
  });
  if (m_player) m_player->setRate(forward ? 2.0f : 1.0f);
  updateNowPlayingInfo();
}

void QVAVPlayer::onSeekTimer() {
  if (m_seekForward)
    setCurrentTime(currentTime() + kQVAVPlayer_heldSeekStep);
  else
    setCurrentTime(std::max(0.0, currentTime() - kQVAVPlayer_heldSeekStep));
}

void QVAVPlayer::endSeek() {
  cancelSeek();
  play();
  updateNowPlayingInfo();
}

void QVAVPlayer::cancelSeek() {
  if (m_seekTimer) m_seekTimer->invalidate();
  m_seekTimer.reset();
}

void QVAVPlayer::setScrubbing(bool scrubbing) {
  if (scrubbing == m_scrubbing) return;
  m_scrubbing = scrubbing;
  if (!scrubbing && m_wasPlaying) play();
}

// MARK: - Times

double QVAVPlayer::duration() {
  if (m_asset && m_asset->statusOfValueForKey(QStringLiteral("duration")) == AVKeyValueStatusLoaded)
    m_cachedDuration = QVAVPlayer_seconds(m_asset->duration());
  return m_cachedDuration;
}

double QVAVPlayer::loadedDuration() const {
  const auto item = currentItem();
  if (!item) return 0;
  double end = 0;
  for (const auto &range : item->loadedTimeRanges())
    end = std::max(end, QVAVPlayer_seconds(range.start) + QVAVPlayer_seconds(range.duration));
  return end;
}

// MARK: - Pausing the network load

void QVAVPlayer::pauseLoading(bool onlyWhenNotLocal) {
  const auto item = currentItem();
  if (!item) return;
  const NSURL url = assetURL();
  const bool local = url.isFileURL() || url.scheme() == QLatin1String("ipod-library");
  if (onlyWhenNotLocal && local) return;
  m_pausedItem = item;
  setLoadState(LoadPaused);
  m_player->replaceCurrentItemWithPlayerItem(nullptr);
}

void QVAVPlayer::resumeLoading() {
  if (!m_pausedItem) return;
  const auto item = m_pausedItem;
  if (m_player) m_player->replaceCurrentItemWithPlayerItem(item);
  m_pausedItem.reset();
}

// MARK: - Audio session

void QVAVPlayer::beginInterruption() { m_wasPlaying = isPlaying(); }

void QVAVPlayer::endInterruptionWithFlags(unsigned flags) {
  AVAudioSession::sharedInstance()->setActive(true);
  if ((flags & AVAudioSessionInterruptionFlags_ShouldResume) && m_wasPlaying) play();
}

void QVAVPlayer::onRouteChange(const NSNotification &notification) {
  if (notification.userInfo().value(AVAudioSessionRouteChangeReasonKey).toUInt() !=
      AVAudioSessionRouteChangeReasonOldDeviceUnavailable)
    return;
  // The notification may come on any thread; the engine's state belongs to the main one.
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  const auto clear = [weak] {
    if (const auto self = weak.lock()) self->m_wasPlaying = false;
  };
  platform::runOnMain(clear);
}

void QVAVPlayer::onClosedCaptioningChanged(const NSNotification &) {
  if (m_player) m_player->setClosedCaptionDisplayEnabled(UIAccessibilityIsClosedCaptioningEnabled());
}

void QVAVPlayer::resetPlayer(const NSNotification &) {
  const bool playing = isPlaying();
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, playing] {
    const auto self = weak.lock();
    if (!self) return;
    AVAudioSession::sharedInstance()->setActive(true);
    self->resetHelper(playing);
    if (playing) self->play();
  });
}

void QVAVPlayer::resetHelper(bool resume) {
  NSLog(QStringLiteral("Last known URL is %@"), QVAVPlayer_loggable(m_lastPlayingURL));
  setState(None);
  const auto oldItem = m_pausedItem ? m_pausedItem : currentItem();
  const auto oldAsset = oldItem ? oldItem->asset() : nullptr;
  const bool hadVideo = oldAsset && !oldAsset->tracksWithMediaCharacteristic(AVMediaCharacteristicVisual).empty();
  const double position = oldItem ? QVAVPlayer_seconds(oldItem->currentTime()) : 0;
  AVAssetPtr asset;
  if (const auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(oldAsset))
    asset = AVURLAsset::URLAssetWithURL(urlAsset->URL());
  else if (!m_lastPlayingURL.isNil())
    asset = AVURLAsset::URLAssetWithURL(m_lastPlayingURL);
  else
    NSLog(QStringLiteral("assetURL is %@"), QVAVPlayer_loggable(assetURL()));
  const auto item = AVPlayerItem::playerItemWithAsset(asset);
  item->seekToTime(CMTimeMake(CMTimeValue(std::trunc(position)), 1), kCMTimeZero, kCMTimeZero);
  m_pausedItem.reset();
  setPlayer(AVPlayer::playerWithPlayerItem(item));
  m_player->setActionAtItemEnd(AVPlayerActionAtItemEndNone);
  if (hadVideo) {
    const auto layer = AVPlayerLayer::playerLayerWithPlayer(m_player);
    if (m_externalDisplay && m_externalVideoView)
      m_externalVideoView->setVideoLayer(layer);
    else
      m_videoView->setVideoLayer(layer);
    if (const auto local = m_videoView->videoLayer()) local->setHidden(m_externalDisplay);
    updateVideoLayer();
  }
  if (!resume) {
    // Nothing loads until play puts the item back.
    m_pausedItem = item;
    m_player->replaceCurrentItemWithPlayerItem(nullptr);
  }
  addPeriodicTimeObserver();
}

// MARK: - Video placement

void QVAVPlayer::setUseFullExternalScreen(bool use) {
  m_useFullExternalScreen = use;
  if (m_player) m_player->setUsesRelaycastVideoWhileRelaycastScreenIsActive(use);
  if (m_videoView->window()) updateVideoLayer();
}

void QVAVPlayer::setScale(int scale) {
  if (scale == m_scale) return;
  m_scale = scale;
  updateScale();
}

void QVAVPlayer::updateScale() {
  QString gravity;
  switch (m_scale) {
  case 0: gravity = AVLayerVideoGravityResizeAspect; break;
  case 1: gravity = AVLayerVideoGravityResizeAspectFill; break;
  case 2: gravity = AVLayerVideoGravityResize; break;
  default: return;
  }
  if (const auto layer = m_videoView->videoLayer()) layer->setVideoGravity(gravity);
  if (m_externalVideoView)
    if (const auto layer = m_externalVideoView->videoLayer()) layer->setVideoGravity(gravity);
}

void QVAVPlayer::updateVideoLayer() {
  if (!m_player) return;
  const auto screens = UIScreen::screens();
  if (screens.size() < 2 || !m_asset || relaycastVideoActive() || !m_useFullExternalScreen)
    clearExternalDisplay();
  else
    createExternalDisplayOnScreen(screens[1]);
  m_videoView->setExternalDisplay(m_externalDisplay);
  m_videoView->updateRelaycastNoContentView();
  if (m_externalDisplay) {
    if (m_externalVideoView && !m_externalVideoView->videoLayer())
      m_externalVideoView->setVideoLayer(AVPlayerLayer::playerLayerWithPlayer(m_player));
    // The local view shows its placeholder instead of the picture.
    if (const auto local = m_videoView->videoLayer()) local->setHidden(true);
  } else {
    if (!m_videoView->videoLayer()) m_videoView->setVideoLayer(AVPlayerLayer::playerLayerWithPlayer(m_player));
    m_videoView->videoLayer()->setHidden(false);
  }
  updateScale();
}

void QVAVPlayer::createExternalDisplayOnScreen(const UIScreenPtr &screen) {
  if (!m_externalVideoView && !m_externalVideoWindow) {
    const CGRect bounds = screen->bounds();
    m_externalVideoWindow = std::make_shared<UIWindow>(bounds);
    m_externalVideoWindow->setScreen(screen);
    m_externalVideoView = std::make_shared<QVExternalVideoView>(bounds);
    m_externalVideoView->setBackgroundColor(UIColor::blackColor());
    m_externalVideoWindow->addSubview(m_externalVideoView);
    m_keyWindowBeforeExternal = UIWindow::keyWindow();
    m_externalVideoWindow->makeKeyAndVisible();
  }
  m_externalDisplay = true;
}

void QVAVPlayer::clearExternalDisplay() {
  if (m_externalVideoView) {
    m_externalVideoView->setVideoLayer(nullptr);
    m_externalVideoView->removeFromSuperview();
  }
  m_externalVideoView.reset();
  if (m_externalVideoWindow) {
    const bool wasKey = m_externalVideoWindow->isKeyWindow();
    m_externalVideoWindow->setHidden(true);
    m_externalVideoWindow->resignKeyWindow();
    // Keys and nil-target actions go back to the window that had them.
    if (const auto previous = m_keyWindowBeforeExternal.lock(); wasKey && previous) previous->makeKeyWindow();
  }
  m_keyWindowBeforeExternal.reset();
  m_externalVideoWindow.reset();
  m_externalDisplay = false;
}

// MARK: - Media type and still frames

bool QVAVPlayer::isVideo() const {
  const auto item = currentItem();
  return item && item->asset() && !item->asset()->tracksWithMediaCharacteristic(AVMediaCharacteristicVisual).empty();
}

UIImagePtr QVAVPlayer::stillFrameAt(double seconds, CGSize maxSize, CGFloat scale) {
  AVAssetPtr asset;
  {
    std::lock_guard lock(m_assetMutex);
    asset = m_asset;
  }
  const auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
  const CGFloat screenScale = UIScreen::mainScreen()->scale();
  if (scale < 1) scale = screenScale;
  generator->setMaximumSize({maxSize.width * scale, maxSize.height * scale});
  generator->setRequestedTimeToleranceBefore(kCMTimePositiveInfinity);
  generator->setRequestedTimeToleranceAfter(kCMTimePositiveInfinity);
  NSErrorPtr error;
  const CGImageRef image = generator->copyCGImageAtTime(QVAVPlayer_time(seconds), nullptr, &error);
  if (!image) {
    NSLog(QStringLiteral("QVAVPlayer::stillFrameAt error: %@"), error ? error->localizedDescription() : QString());
    return nullptr;
  }
  return UIImage::imageWithCGImage(image, screenScale, UIImageOrientationUp);
}

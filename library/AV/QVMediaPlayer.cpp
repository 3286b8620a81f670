#include "AV/QVMediaPlayer.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Services/MediaLibrary/MPMediaItem.h"

#include <cmath>

namespace {
double QVMediaPlayer_seconds(const CMTime &time) {
  const double s = CMTimeGetSeconds(time);
  return std::isnan(s) ? 0 : s;
}

QString QVMediaPlayer_userInfo(const NSErrorPtr &error) {
  QStringList pairs;
  if (error)
    for (auto it = error->userInfo().cbegin(); it != error->userInfo().cend(); ++it)
      pairs << it.key() + QStringLiteral("=") + it.value().toString();
  return QStringLiteral("{") + pairs.join(QStringLiteral(", ")) + QStringLiteral("}");
}
} // namespace

std::shared_ptr<QVMediaPlayer> QVMediaPlayer::make() {
  auto player = std::make_shared<QVMediaPlayer>();
  player->setDelegate(std::shared_ptr<QVAVPlayerDelegate>(player));
  return player;
}

QVMediaPlayer::QVMediaPlayer() {
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [this](const NSNotification &n) { onChaptersLoaded(n); }, QVMediaItemDidLoadChaptersNotification);
}

QVMediaPlayer::~QVMediaPlayer() {
  NSNotificationCenter::defaultCenter()->removeObserver(this, QVMediaItemDidLoadChaptersNotification);
  setDelegate({});
  m_currentMediaItem.reset();
  m_manifest.reset();
}

void QVMediaPlayer::callDelegate(const std::function<void(QVMediaPlayerDelegate &)> &call) {
  const auto delegate = mediaDelegate();
  if (!delegate) return;
  dispatch_sync(dispatch_get_main_queue(), [&] { call(*delegate); });
}

// MARK: - Items

void QVMediaPlayer::setManifest(const QVPlayerManifestPtr &manifest) {
  if (QVPlayerManifestsEqual(manifest, m_manifest) && manifest &&
      QVMediaItemsEqual(manifest->currentItem(), m_currentMediaItem))
    return;
  m_manifest = manifest;
  if (!m_manifest)
    stop();
  else
    setCurrentMediaItem(m_manifest->currentItem());
}

void QVMediaPlayer::setCurrentMediaItem(const QVMediaItemPtr &item) {
  if (item == m_currentMediaItem) return;
  QVariantMap info;
  if (m_currentMediaItem) info.insert(QVMediaPlayerKey_OldMediaItem, QVariant::fromValue(m_currentMediaItem));
  if (item) info.insert(QVMediaPlayerKey_NewMediaItem, QVariant::fromValue(item));
  NSNotificationCenter::defaultCenter()->postNotificationName(QVMediaPlayerNotification_MediaItemWillChange,
                                                              NSNotificationObject(static_cast<QVAVPlayer *>(this)),
                                                              info);
  m_currentMediaItem = item;
  m_seekingChapterIndex = -1;
  m_seekingChapterTimeOffset = -1;
  if (item) {
    if (m_manifest) m_manifest->setCurrentItem(item);
    if (!item->timeChapters().empty()) {
      setCurrentMediaTime(item->bookmarkTime());
    } else {
      setAssetURLWithStartTime(item->assetURL(), item->bookmarkTime());
      setCachedDuration(item->duration());
    }
    // The new asset does not load until play.
    pauseLoading(false);
    if (wasPlaying()) play();
  }
  callDelegate([&](QVMediaPlayerDelegate &d) { d.mediaPlayerCurrentItemChanged(this, item); });
  if (item) callDelegate([&](QVMediaPlayerDelegate &d) { d.mediaPlayerStateChanged(this); });
}

void QVMediaPlayer::nextMediaItemUserDriven(bool userDriven) {
  setCurrentMediaItem(m_manifest ? m_manifest->nextItemUserDriven(userDriven) : nullptr);
}

void QVMediaPlayer::previousMediaItem() { setCurrentMediaItem(m_manifest ? m_manifest->previousItem() : nullptr); }

bool QVMediaPlayer::hasNextItem() const { return m_manifest && m_manifest->currentIndex() + 1 < m_manifest->count(); }

// MARK: - Playing

void QVMediaPlayer::play() {
  if (m_currentMediaItem) {
    std::optional<bool> answer;
    callDelegate([&](QVMediaPlayerDelegate &d) { answer = d.mediaPlayerShouldPlayItem(this, m_currentMediaItem); });
    if (answer && !*answer) return;
  }
  const auto session = AVAudioSession::sharedInstance();
  NSErrorPtr error;
  if (!session->setCategory(AVAudioSessionCategoryPlayback, &error)) {
    NSLog(QStringLiteral("Error setting AVAudioSession Category to Playback: [%d %@] %@"), error ? error->code() : 0,
          error ? error->domain() : QString(), QVMediaPlayer_userInfo(error));
  } else if (!session->setActive(true, &error)) {
    NSLog(QStringLiteral("Error setting AVAudioSession to Active: [%d %@] %@"), error ? error->code() : 0,
          error ? error->domain() : QString(), QVMediaPlayer_userInfo(error));
  }
  QVAVPlayer::play();
}

// MARK: - Chapters

NSURL QVMediaPlayer::chapterAssetURL(const QVMediaChapterPtr &chapter) const {
  const NSURL own = chapter->assetURL();
  if (!own.isNil() || !m_currentMediaItem) return own;
  return m_currentMediaItem->assetURL();
}

int QVMediaPlayer::timeChapterIndex(const QVMediaChapterPtr &chapter,
                                    const std::vector<QVMediaChapterPtr> &timeChapters) const {
  for (std::size_t i = 0; i < timeChapters.size(); ++i)
    if (timeChapters[i] == chapter) return int(i);
  return -1;
}

void QVMediaPlayer::loadChaptersInAssetURL(const NSURL &url) {
  m_currentChapterRange = {};
  removeAllTimeObservers();
  if (!m_currentMediaItem) return;
  const auto chapters = m_currentMediaItem->chapters();
  if (chapters.empty()) return;
  const auto timeChapters = m_currentMediaItem->timeChapters();
  for (const auto &chapter : chapters) {
    if (!(chapterAssetURL(chapter) == url)) continue;
    if (chapter->type() == 0) {
      if (m_currentChapterRange.length == 0)
        m_currentChapterRange.location = unsigned(std::max(0, timeChapterIndex(chapter, timeChapters)));
      ++m_currentChapterRange.length;
    }
    addCMTimeObserver(chapter->assetTimeRange().start);
  }
}

bool QVMediaPlayer::loadChapterOffset(int index, double offset) {
  if (!m_currentMediaItem) return false;
  const auto timeChapters = m_currentMediaItem->timeChapters();
  if (index < 0 || index >= int(timeChapters.size())) return false;
  const auto &chapter = timeChapters[std::size_t(index)];
  const NSURL url = chapterAssetURL(chapter);
  const double target = QVMediaPlayer_seconds(chapter->assetTimeRange().start) + offset;
  if (!(url == assetURL())) {
    loadChaptersInAssetURL(url);
    m_ignorePlayStatusUpdate = true;
    setAssetURLWithStartTime(url, target);
    m_ignorePlayStatusUpdate = false;
    m_currentChapterIndex = index;
    if (wasPlaying()) play();
  } else {
    m_currentChapterIndex = index;
    if (wasPlaying() && !isPlaying())
      playFrom(target);
    else
      setCurrentTime(target);
  }
  return m_currentChapterRange.length > 0;
}

void QVMediaPlayer::triggerChapterAt(double seconds) {
  if (scrubbing() || !m_currentMediaItem) return;
  const auto chapters = m_currentMediaItem->chapters();
  if (chapters.empty()) return;
  const auto timeChapters = m_currentMediaItem->timeChapters();
  const NSURL loaded = assetURL();
  for (const auto &chapter : chapters) {
    const NSURL own = chapter->assetURL();
    if (!own.isNil() && !(own == loaded)) continue;
    const double start = QVMediaPlayer_seconds(chapter->assetTimeRange().start);
    const double length = QVMediaPlayer_seconds(chapter->assetTimeRange().duration);
    if (!(start - 0.001 < seconds && seconds < start + length)) continue;
    if (chapter->type() == 0) {
      const int index = timeChapterIndex(chapter, timeChapters);
      if (index >= 0) m_currentChapterIndex = index;
    }
    callDelegate([&](QVMediaPlayerDelegate &d) { d.mediaPlayerChapterStarted(this, chapter); });
  }
}

void QVMediaPlayer::onChaptersLoaded(const NSNotification &notification) {
  if (!m_currentMediaItem || notification.object().identity() != dynamic_cast<const void *>(m_currentMediaItem.get()))
    return;
  if (!asset()) return;
  loadChaptersInAssetURL(assetURL());
  updateTimeObservers();
  triggerChapterAt(currentTime());
}

// MARK: - Media time

double QVMediaPlayer::mediaDuration() const { return m_currentMediaItem ? m_currentMediaItem->duration() : 0; }

void QVMediaPlayer::setCurrentMediaTime(double seconds) {
  const auto timeChapters = m_currentMediaItem ? m_currentMediaItem->timeChapters() : std::vector<QVMediaChapterPtr>();
  if (timeChapters.empty()) {
    setCurrentTime(seconds);
    return;
  }
  const double duration = mediaDuration();
  if (seconds >= duration) seconds = duration - 0.001;
  seconds = std::round(seconds * 1000) / 1000;
  for (std::size_t i = 0; i < timeChapters.size(); ++i) {
    const CMTimeRange range = timeChapters[i]->mediaTimeRange();
    const double start = QVMediaPlayer_seconds(range.start);
    if (seconds < start || seconds >= start + QVMediaPlayer_seconds(range.duration)) continue;
    m_seekingChapterIndex = int(i);
    m_seekingChapterTimeOffset = seconds - start;
    const NSURL own = timeChapters[i]->assetURL();
    // Scrubbing across files: the other file loads once the scrub ends.
    if (scrubbing() && !own.isNil() && !(own == assetURL())) return;
    loadChapterOffset(m_seekingChapterIndex, m_seekingChapterTimeOffset);
    return;
  }
}

double QVMediaPlayer::currentMediaTime() const {
  const auto timeChapters = m_currentMediaItem ? m_currentMediaItem->timeChapters() : std::vector<QVMediaChapterPtr>();
  if (timeChapters.empty() || m_currentChapterRange.location >= timeChapters.size()) return currentTime();
  return QVMediaPlayer_seconds(timeChapters[m_currentChapterRange.location]->mediaTimeRange().start) + currentTime();
}

void QVMediaPlayer::setScrubbing(bool scrubbing) {
  if (!scrubbing) {
    const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      const auto self = std::static_pointer_cast<QVMediaPlayer>(weak.lock());
      if (self && self->m_seekingChapterIndex >= 0)
        self->loadChapterOffset(self->m_seekingChapterIndex, self->m_seekingChapterTimeOffset);
    });
  }
  QVAVPlayer::setScrubbing(scrubbing);
}

// MARK: - Now playing

void QVMediaPlayer::updateNowPlayingInfo() {
  const auto &center = MPNowPlayingInfoCenter::defaultCenter();
  if (state() == Stopped) {
    center->setNowPlayingInfo(std::nullopt);
    return;
  }
  QVariantMap info;
  if (m_currentMediaItem) {
    if (const auto ready = m_currentMediaItem->nowPlayingInfo(); ready && !ready->isEmpty()) {
      info = *ready;
    } else {
      if (const QString t = m_currentMediaItem->title(); !t.isNull()) info.insert(MPMediaItemPropertyTitle, t);
      if (const QString a = m_currentMediaItem->author(); !a.isNull()) info.insert(MPMediaItemPropertyArtist, a);
      if (const auto art = m_currentMediaItem->artwork())
        info.insert(MPMediaItemPropertyArtwork, QVariant::fromValue(art));
    }
  }
  const float rate = nowPlayingRate();
  info.insert(MPNowPlayingInfoPropertyElapsedPlaybackTime, currentTime());
  info.insert(MPMediaItemPropertyPlaybackDuration, duration());
  info.insert(MPNowPlayingInfoPropertyPlaybackRate, rate);
  info.insert(MPNowPlayingInfoPropertyDefaultPlaybackRate, rate);
  info.insert(MPNowPlayingInfoPropertyPlaybackQueueIndex, m_manifest ? m_manifest->currentIndex() : 0u);
  info.insert(MPNowPlayingInfoPropertyPlaybackQueueCount, m_manifest ? m_manifest->count() : 0u);
  info.insert(MPNowPlayingInfoPropertyChapterNumber, m_currentChapterIndex);
  info.insert(MPNowPlayingInfoPropertyChapterCount,
              m_currentMediaItem ? int(m_currentMediaItem->timeChapters().size()) : 0);
  center->setNowPlayingInfo(info);
}

// MARK: - The engine's callbacks

void QVMediaPlayer::playerStateChanged(QVAVPlayer *engine) {
  if (!m_ignorePlayStatusUpdate) callDelegate([&](QVMediaPlayerDelegate &d) { d.mediaPlayerStateChanged(this); });
  callDelegate([&](QVMediaPlayerDelegate &d) { d.playerStateChanged(engine); });
}

void QVMediaPlayer::playerCurrentItemEnded(QVAVPlayer *engine) {
  callDelegate([&](QVMediaPlayerDelegate &d) { d.playerCurrentItemEnded(engine); });
  // The first time chapter after the loaded asset, else the next item.
  if (!loadChapterOffset(int(m_currentChapterRange.location + m_currentChapterRange.length), 0))
    nextMediaItemUserDriven(false);
}

std::optional<bool> QVMediaPlayer::playerShouldPlayMore(QVAVPlayer *) {
  // The item goes on in its next asset: stopping here would end it halfway.
  const std::size_t following = m_currentChapterRange.location + m_currentChapterRange.length;
  if (m_currentMediaItem && m_currentChapterRange.length > 0 && following < m_currentMediaItem->timeChapters().size())
    return true;
  return hasNextItem();
}

void QVMediaPlayer::playerErrorDidOccur(QVAVPlayer *, const NSErrorPtr &error) {
  // The engine recovers from a media-services reset by itself.
  if (error && error->code() == AVErrorMediaServicesWereReset) return;
  NSLog(QStringLiteral("playerErrorDidOccur: %@"), error ? error->localizedDescription() : QString());
  callDelegate([&](QVMediaPlayerDelegate &d) { d.mediaPlayerErrorDidOccur(this, error); });
}

void QVMediaPlayer::playerDurationAvailable(QVAVPlayer *engine) {
  if (m_currentMediaItem && m_currentMediaItem->timeChapters().size() < 2) {
    m_currentMediaItem->setDuration(duration());
    const auto item = m_currentMediaItem;
    callDelegate([&](QVMediaPlayerDelegate &d) { d.mediaPlayerCurrentItemInfoChanged(this, item); });
  }
  callDelegate([&](QVMediaPlayerDelegate &d) { d.playerDurationAvailable(engine); });
}

void QVMediaPlayer::callbackForTime(QVAVPlayer *, double seconds) { triggerChapterAt(seconds); }

void QVMediaPlayer::playerPeriodicUpdate(QVAVPlayer *engine, double elapsed, double duration, bool isFinished) {
  callDelegate([&](QVMediaPlayerDelegate &d) {
    d.mediaPlayerPeriodicUpdate(this, elapsed, duration, isFinished);
    d.playerPeriodicUpdate(engine, elapsed, duration, isFinished);
  });
}

void QVMediaPlayer::playerMediaTypeAvailable(QVAVPlayer *engine) {
  callDelegate([&](QVMediaPlayerDelegate &d) { d.playerMediaTypeAvailable(engine); });
}

void QVMediaPlayer::playerLoadStateChanged(QVAVPlayer *engine) {
  callDelegate([&](QVMediaPlayerDelegate &d) { d.playerLoadStateChanged(engine); });
}

void QVMediaPlayer::playerCurrentItemStopped(QVAVPlayer *engine) {
  callDelegate([&](QVMediaPlayerDelegate &d) { d.playerCurrentItemStopped(engine); });
}

void QVMediaPlayer::playerLoadedDurationChanged(QVAVPlayer *engine) {
  callDelegate([&](QVMediaPlayerDelegate &d) { d.playerLoadedDurationChanged(engine); });
}

// What the system shows of the engine while it plays: the now-playing information and the
// background task that keeps playback going.
#include "AV/QVAVPlayer.h"

#include "MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Services/MediaLibrary/MPMediaItem.h"

// MARK: - Now playing

float QVAVPlayer::nowPlayingRate() const {
  float rate = 0;
  if (isPlaying() && m_player) {
    rate = m_player->rate();
    if (m_seekTimer && !m_seekForward) rate = -rate;
  }
  return rate;
}

void QVAVPlayer::updateNowPlayingInfo() {
  const auto &center = MPNowPlayingInfoCenter::defaultCenter();
  if (m_state == Stopped) {
    center->setNowPlayingInfo(std::nullopt);
    return;
  }
  QVariantMap info;
  const std::pair<QString, QString> keys[] = {{QVAVPlayerMetaData_Title, MPMediaItemPropertyTitle},
                                              {QVAVPlayerMetaData_Artist, MPMediaItemPropertyArtist},
                                              {QVAVPlayerMetaData_Album, MPMediaItemPropertyAlbumTitle},
                                              {QVAVPlayerMetaData_Artwork, MPMediaItemPropertyArtwork}};
  for (const auto &[from, to] : keys)
    if (m_metaData.contains(from)) info.insert(to, m_metaData.value(from));
  info.insert(MPNowPlayingInfoPropertyElapsedPlaybackTime, currentTime());
  info.insert(MPMediaItemPropertyPlaybackDuration, duration());
  info.insert(MPNowPlayingInfoPropertyPlaybackRate, nowPlayingRate());
  info.insert(MPNowPlayingInfoPropertyPlaybackQueueIndex, 0);
  info.insert(MPNowPlayingInfoPropertyPlaybackQueueCount, 1);
  center->setNowPlayingInfo(info);
}

// MARK: - Background task

void QVAVPlayer::beginBackgroundTask() {
  const auto application = UIApplication::sharedApplication();
  if (!application || m_backgroundTask || application->backgroundTimeRemaining() <= 1.0) return;
  const std::weak_ptr<QVAVPlayer> weak = weak_from_this();
  m_backgroundTask = application->beginBackgroundTaskWithExpirationHandler([weak] {
    if (const auto self = weak.lock()) self->endBackgroundTask();
  });
}

void QVAVPlayer::endBackgroundTask() {
  if (!m_backgroundTask) return;
  if (const auto application = UIApplication::sharedApplication()) application->endBackgroundTask(m_backgroundTask);
  m_backgroundTask = 0;
}

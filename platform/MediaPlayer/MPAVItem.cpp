#include "MediaPlayer/MPAVItem.h"

#include "Foundation/NSNotificationCenter.h"

void MPAVItem::setupPlaybackInfo() {
  if (!m_asset || m_settingUp || m_tracks) return;
  m_settingUp = true;
  const std::weak_ptr<MPAVItem> weak = weak_from_this();
  m_asset->loadValuesAsynchronouslyForKeys({QStringLiteral("tracks")}, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    self->m_settingUp = false;
    // A medium that failed to load has no tracks to offer.
    if (self->m_asset->statusOfValueForKey(QStringLiteral("tracks")) != AVKeyValueStatusLoaded) return;
    self->m_tracks = std::make_shared<MPAlternateTracks>(self->m_asset);
    NSNotificationCenter::defaultCenter()->postNotificationName(MPAVItemAlternateTracksAvailableNotification, self);
  });
}

int MPAVItem::alternatesCountForTypes(int types) const {
  if (!m_tracks) return 0;
  int count = 0;
  for (int type : {MPAlternateTrackTypeAudio, MPAlternateTrackTypeSubtitle})
    if (types & type) count += int(m_tracks->tracksForType(type).size());
  return count;
}

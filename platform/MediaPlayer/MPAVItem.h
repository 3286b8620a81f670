#pragma once
// A media item over an asset, for its alternate (subtitle) tracks: setupPlaybackInfo loads the
// asset's tracks and then posts MPAVItemAlternateTracksAvailableNotification (object: the item).
// Main thread.

#include "AVFoundation/AVAsset.h"
#include "MediaPlayer/MPAlternateTracks.h"

#include <memory>

inline const QString MPAVItemAlternateTracksAvailableNotification =
    QStringLiteral("MPAVItemAlternateTracksAvailableNotification");

class MPAVItem : public std::enable_shared_from_this<MPAVItem> {
public:
  explicit MPAVItem(AVAssetPtr asset) : m_asset(std::move(asset)) {}

  AVAssetPtr asset() const { return m_asset; }
  void setupPlaybackInfo();
  // How many tracks of the types in the mask (MPAlternateTrackType… bits) there are; 0 until known.
  int alternatesCountForTypes(int types) const;
  // Null until the tracks are known.
  MPAlternateTracksPtr alternateTracks() const { return m_tracks; }

private:
  AVAssetPtr m_asset;
  MPAlternateTracksPtr m_tracks;
  bool m_settingUp = false;
};

using MPAVItemPtr = std::shared_ptr<MPAVItem>;

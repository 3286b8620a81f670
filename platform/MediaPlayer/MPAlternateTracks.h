#pragma once
// The subtitle tracks of an asset and the one shown. Changes made between beginTrackChanges and
// commitTrackChanges take effect together at the commit; a change outside such a pair at once.
// The choice is the asset's, so it reaches every item playing it. Main thread.

#include "AVFoundation/AVAsset.h"
#include "MediaPlayer/MPAlternateTrack.h"

#include <optional>
#include <vector>

class MPAlternateTracks {
public:
  // The asset's tracks must have loaded.
  explicit MPAlternateTracks(AVAssetPtr asset);

  std::vector<MPAlternateTrackPtr> tracksForType(int type) const;
  // Null: none shown (or no tracks of the type).
  MPAlternateTrackPtr currentTrackForType(int type) const;
  void beginTrackChanges();
  // A null track turns the type's tracks off; a track of another type or place is ignored.
  void setTrack(const MPAlternateTrackPtr &track, int type);
  void commitTrackChanges();

private:
  void apply(int index);

  AVAssetPtr m_asset;
  std::vector<MPAlternateTrackPtr> m_subtitles;
  int m_changes = 0;
  std::optional<int> m_pending;
};

using MPAlternateTracksPtr = std::shared_ptr<MPAlternateTracks>;

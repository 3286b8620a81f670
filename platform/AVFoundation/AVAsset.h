#pragma once
// A timed medium: its tracks and duration, loaded from the media backend on request
// (loadValuesAsynchronouslyForKeys) and readable once loaded. Main thread.

#include "AVFoundation/MediaBackend.h"
#include "CoreMedia/CMTime.h"
#include "Foundation/NSObject.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

inline const QString AVMediaCharacteristicVisual = QStringLiteral("MCvisual");
inline const QString AVMediaCharacteristicAudible = QStringLiteral("MCaudible");
inline const QString AVMediaCharacteristicLegible = QStringLiteral("MClegible");

enum AVKeyValueStatus {
  AVKeyValueStatusUnknown = 0,
  AVKeyValueStatusLoading = 1,
  AVKeyValueStatusLoaded = 2,
  AVKeyValueStatusFailed = 3,
  AVKeyValueStatusCancelled = 4,
};

struct AVAssetTrack {
  QString mediaType;
  QString languageCode;
  QString title;
  CGSize naturalSize;
  bool hasMediaCharacteristic(const QString &characteristic) const;
};

// A chapter of the medium's own chapter list.
struct AVAssetChapter {
  QString title;
  CMTimeRange timeRange;
};

class AVAsset : public NSObject, public std::enable_shared_from_this<AVAsset> {
public:
  // Loads "tracks" and "duration" (the keys it knows) and then calls `done` on the main queue.
  void loadValuesAsynchronouslyForKeys(const QStringList &keys, std::function<void()> done);
  AVKeyValueStatus statusOfValueForKey(const QString &key, NSErrorPtr *error = nullptr) const;

  // Both empty until loaded.
  CMTime duration() const;
  std::vector<AVAssetTrack> tracks() const;
  std::vector<AVAssetTrack> tracksWithMediaCharacteristic(const QString &characteristic) const;
  std::vector<AVAssetTrack> tracksWithMediaType(const QString &mediaType) const;
  // In time order, each up to the next one's start (the last to the duration); loaded with the
  // tracks; empty when the medium lists none.
  std::vector<AVAssetChapter> chapters() const;

  // The subtitle track that items of this asset show: an index into the subtitle tracks, -1 none
  // (the default). It reaches every item playing the asset at once.
  int selectedSubtitleTrack() const { return m_subtitleTrack; }
  void selectSubtitleTrack(int index);
  // Platform layer: an item's pipeline follows the selection from now on.
  void attachPipeline(const MediaPipelinePtr &pipeline);

protected:
  explicit AVAsset(NSURL url) : m_url(std::move(url)) {}
  NSURL m_url;

private:
  AVKeyValueStatus m_status = AVKeyValueStatusUnknown;
  NSErrorPtr m_error;
  MediaAssetInfo m_info;
  std::vector<std::function<void()>> m_waiting;
  int m_subtitleTrack = -1;
  std::vector<std::weak_ptr<MediaPipeline>> m_pipelines;
};

using AVAssetPtr = std::shared_ptr<AVAsset>;

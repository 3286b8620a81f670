#pragma once
// One asset's presentation state: status, position, buffering and loaded ranges, observable by key
// ("status", "playbackLikelyToKeepUp", "playbackBufferEmpty", "loadedTimeRanges", and
// "currentFrame" as each new picture comes from a decoder that tells). It loads and
// plays only while it is a player's current item; the media backend does the work. Main thread.

#include "AVFoundation/AVAsset.h"
#include "AVFoundation/AVKeyValueObservable.h"

#include <QImage>

class AVPlayer;

inline const QString AVPlayerItemDidPlayToEndTimeNotification =
    QStringLiteral("AVPlayerItemDidPlayToEndTimeNotification");

enum AVPlayerItemStatus {
  AVPlayerItemStatusUnknown = 0,
  AVPlayerItemStatusReadyToPlay = 1,
  AVPlayerItemStatusFailed = 2,
};

class AVPlayerItem : public NSObject, public AVKeyValueObservable, public std::enable_shared_from_this<AVPlayerItem> {
public:
  static std::shared_ptr<AVPlayerItem> playerItemWithAsset(const AVAssetPtr &asset);
  ~AVPlayerItem() override;

  AVAssetPtr asset() const { return m_asset; }
  AVPlayerItemStatus status() const { return m_status; }
  NSErrorPtr error() const { return m_error; }
  bool isPlaybackLikelyToKeepUp() const { return m_likelyToKeepUp; }
  bool isPlaybackBufferEmpty() const { return m_bufferEmpty; }
  std::vector<CMTimeRange> loadedTimeRanges() const;
  CMTime currentTime() const;
  // Indefinite until ready.
  CMTime duration() const;
  CGSize presentationSize() const;

  // Before the item is ready the target is kept and taken up once it is. A later seek ends an
  // earlier one with finished NO.
  void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                  std::function<void(bool finished)> completion = {});

  // The picture at the position (null without video), for the player layers.
  QImage currentFrame() const;
  // The text of the asset's selected subtitle track at the position; empty: none showing.
  QString subtitleText() const;

  // Platform layer: the player this item is current in (null: none), the rate and volume it
  // plays at, and a media-services reset (the item fails with AVErrorMediaServicesWereReset).
  void setPlayer(const std::shared_ptr<AVPlayer> &player);
  void applyRate(float rate);
  void applyVolume(float volume);
  void failWithMediaServicesReset();

  explicit AVPlayerItem(AVAssetPtr asset);

private:
  void attachPipeline();
  void onReady(const MediaAssetInfo &info);
  void onFailed(const NSErrorPtr &error);
  void onBuffering(bool bufferEmpty, bool likelyToKeepUp);
  void onLoaded(double seconds);
  void onEnded();

  AVAssetPtr m_asset;
  MediaPipelinePtr m_pipeline;
  std::weak_ptr<AVPlayer> m_player;
  AVPlayerItemStatus m_status = AVPlayerItemStatusUnknown;
  NSErrorPtr m_error;
  bool m_likelyToKeepUp = false;
  bool m_bufferEmpty = true;
  double m_loaded = 0;
  double m_duration = 0;
};

using AVPlayerItemPtr = std::shared_ptr<AVPlayerItem>;

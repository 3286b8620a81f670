#pragma once
// A layer showing a player's picture: it takes the current item's latest picture as its contents
// as the picture comes, and looks again each frame, placed by the video gravity, with the shown
// subtitle text drawn over its foot. Main thread.

#include "AVFoundation/AVPlayer.h"
#include "QuartzCore/CADisplayLink.h"
#include "QuartzCore/CALayer.h"

#include <memory>

inline const QString AVLayerVideoGravityResizeAspect = QStringLiteral("AVLayerVideoGravityResizeAspect");
inline const QString AVLayerVideoGravityResizeAspectFill = QStringLiteral("AVLayerVideoGravityResizeAspectFill");
inline const QString AVLayerVideoGravityResize = QStringLiteral("AVLayerVideoGravityResize");

class AVPlayerLayer;
using AVPlayerLayerPtr = std::shared_ptr<AVPlayerLayer>;

class AVPlayerLayer : public CALayer {
public:
  static AVPlayerLayerPtr playerLayerWithPlayer(const AVPlayerPtr &player);
  AVPlayerLayer();
  ~AVPlayerLayer() override;

  AVPlayerPtr player() const { return m_player; }
  void setPlayer(const AVPlayerPtr &player);
  // Fit (the default), fill or stretch; an unknown name is ignored.
  QString videoGravity() const { return m_videoGravity; }
  void setVideoGravity(const QString &gravity);
  // A picture of the current item is showing.
  bool isReadyForDisplay() const { return contents() != nullptr; }

  // Takes the current item's latest picture and subtitle text when either changed (the layer's
  // display link calls it every frame).
  void updateFrame();
  // The subtitle text drawn now; empty: none.
  QString subtitleText() const { return m_subtitle; }

private:
  void showPicture(const CGImageRef &picture);
  // Follows the player's current item's pictures.
  void observeItem();
  void stopObserving();

  AVPlayerPtr m_player;
  AVKeyValueObservable::Token m_playerToken = 0;
  std::weak_ptr<AVPlayerItem> m_observedItem;
  AVKeyValueObservable::Token m_itemToken = 0;
  QString m_videoGravity = AVLayerVideoGravityResizeAspect;
  CADisplayLinkPtr m_link;
  qint64 m_frameKey = 0;
  QString m_subtitle;
};

#pragma once
// The full-screen view of the window the media engine opens on a second screen: it only hosts a
// player layer.

#include "AVFoundation/AVPlayerLayer.h"
#include "UIKit/UIView.h"

#include <memory>

class QVExternalVideoView : public UIView {
public:
  using UIView::UIView;
  ~QVExternalVideoView() override;

  AVPlayerLayerPtr videoLayer() const { return m_videoLayer; }
  void setVideoLayer(const AVPlayerLayerPtr &layer);
  void layoutSublayersOfLayer(CALayer &layer) override;

private:
  AVPlayerLayerPtr m_videoLayer;
};

using QVExternalVideoViewPtr = std::shared_ptr<QVExternalVideoView>;

#pragma once
// The media engine's own video view: it hosts the engine's player layer and, while the video plays
// over Relaycast or on a second screen, shows a placeholder instead (a television picture on a
// dark gradient, a heading and the name of the device showing the video).

#include "AVFoundation/AVPlayerLayer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class QVAVPlayer;
class QVVideoView;
using QVVideoViewPtr = std::shared_ptr<QVVideoView>;

class QVVideoView : public UIView {
public:
  explicit QVVideoView(const CGRect &frame = CGRectZero);
  ~QVVideoView() override;

  AVPlayerLayerPtr videoLayer() const { return m_videoLayer; }
  // A different layer replaces the old one as a sublayer of the view's layer.
  void setVideoLayer(const AVPlayerLayerPtr &layer);
  // The engine that owns the view (not retained; it detaches itself when it goes).
  QVAVPlayer *player() const { return m_player; }
  void setPlayer(QVAVPlayer *player) { m_player = player; }

  bool relaycastActive() const { return m_relaycastActive; }
  void setRelaycastActive(bool active);
  bool externalDisplay() const { return m_externalDisplay; }
  // Stored only: the engine updates the placeholder right after.
  void setExternalDisplay(bool external) { m_externalDisplay = external; }
  QString relaycastRouteName() const { return m_relaycastRouteName; }
  void setRelaycastRouteName(const QString &name);
  UIImagePtr customRelaycastTVImage() const { return m_customRelaycastTVImage; }
  void setCustomRelaycastTVImage(const UIImagePtr &image) { m_customRelaycastTVImage = image; }
  // Narrower than 768 points, or any width on a phone.
  bool smallRelaycastBackground() const;

  // Shows the placeholder while Relaycast or a second screen has the video; removes it otherwise.
  void updateRelaycastNoContentView();
  void layout(bool portrait);

  // The placeholder's parts; null while it is not shown.
  UIViewPtr relaycastBackgroundView() const { return m_background; }
  std::shared_ptr<UIImageView> relaycastTVImageView() const { return m_tvImageView; }
  std::shared_ptr<UILabel> relaycastHeadingLabel() const { return m_headingLabel; }
  std::shared_ptr<UILabel> relaycastRouteLabel() const { return m_routeLabel; }

  void layoutSubviews() override;
  void layoutSublayersOfLayer(CALayer &layer) override;
  void willMoveToWindow(const std::shared_ptr<UIWindow> &window) override;

  // The built-in pictures, drawn in code: the dark gradient (a pattern tile) and the television.
  static UIImagePtr noContentBackgroundImage();
  static UIImagePtr noContentTVImage();

private:
  AVPlayerLayerPtr m_videoLayer;
  QVAVPlayer *m_player = nullptr;
  bool m_relaycastActive = false;
  bool m_externalDisplay = false;
  QString m_relaycastRouteName;
  UIImagePtr m_customRelaycastTVImage;
  UIViewPtr m_background;
  std::shared_ptr<UIImageView> m_tvImageView;
  std::shared_ptr<UILabel> m_headingLabel;
  std::shared_ptr<UILabel> m_routeLabel;
};

// Sizes a hosted player layer to the bounds of the view whose layer is `layer`; its first sizing
// does not animate from zero.
void QVVideoView_sizeVideoLayer(UIView &view, CALayer &layer, const AVPlayerLayerPtr &videoLayer);

#pragma once
// A tint-coloured pie of two shape layers, a filled sector and a one-point round outline, that
// fills (or empties) clockwise or counter-clockwise from twelve o'clock.

#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIView.h"

class QVPieProgressView;
using QVPieProgressViewPtr = std::shared_ptr<QVPieProgressView>;

class QVPieProgressView : public UIView {
public:
  // initWithFrame:: fills, direction 0, the two layers. Layers are set up once the view is shared.
  static QVPieProgressViewPtr viewWithFrame(const CGRect &frame = CGRectZero);
  explicit QVPieProgressView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  // YES (default): the sector grows with the progress; NO: it shows the part not yet done. Shown
  // at the next path update, as is the direction.
  bool fills() const { return m_fills; }
  void setFills(bool fills) { m_fills = fills; }
  // 1: counter-clockwise; anything else (default 0): clockwise.
  NSInteger direction() const { return m_direction; }
  void setDirection(NSInteger direction) { m_direction = direction; }
  float progress() const { return m_progress; }
  void setProgress(float progress) { setProgressAnimated(progress, false); }
  // Animated over |new - old| seconds.
  void setProgressAnimated(float progress, bool animated);

  CALayerPtr shapeLayer() const { return layer(); }
  CAShapeLayerPtr fill() const { return m_fill; }
  void setFill(const CAShapeLayerPtr &fill) { m_fill = fill; }
  CAShapeLayerPtr border() const { return m_border; }
  void setBorder(const CAShapeLayerPtr &border) { m_border = border; }

  void updateFillPath();

  void setFrame(const CGRect &frame) override;
  void layoutSubviews() override;
  void tintColorDidChange() override;

private:
  void makeLayers();
  // The layers take the bounds' size and their paths are rebuilt.
  void followBounds();

  bool m_fills = true;
  NSInteger m_direction = 0;
  float m_progress = 0;
  CAShapeLayerPtr m_fill, m_border;
  CGRect m_laidOutBounds = CGRectNull;
};

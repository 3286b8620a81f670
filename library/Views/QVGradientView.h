#pragma once
// A view whose layer is a gradient layer, on which subclasses set colours and end points.

#include "QuartzCore/CAGradientLayer.h"
#include "UIKit/UIView.h"

class QVGradientView : public UIView {
public:
  explicit QVGradientView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  // The view's layer.
  std::shared_ptr<CAGradientLayer> gradientLayer() const { return std::static_pointer_cast<CAGradientLayer>(layer()); }

protected:
  CALayerPtr makeLayer() const override { return std::make_shared<CAGradientLayer>(); }
};

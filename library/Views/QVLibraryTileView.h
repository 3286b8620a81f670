#pragma once
// One shelf row of the flat style: a view painted by its gradient layer.

#include "QuartzCore/CAGradientLayer.h"
#include "UIKit/UIView.h"

class QVLibraryTileView : public UIView {
public:
  explicit QVLibraryTileView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  // The view's layer.
  std::shared_ptr<CAGradientLayer> gradientLayer() const { return std::static_pointer_cast<CAGradientLayer>(layer()); }

protected:
  CALayerPtr makeLayer() const override { return std::make_shared<CAGradientLayer>(); }
};
using QVLibraryTileViewPtr = std::shared_ptr<QVLibraryTileView>;

#pragma once
// A button that shows a pressed-indicator image over its content while highlighted, fading it out
// over a quarter of a second afterwards. The platform's touch glow is never turned on.

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"

class QVForegroundTouchHighlightedButton : public UIButton {
public:
  explicit QVForegroundTouchHighlightedButton(const CGRect &frame = CGRectZero);

  void layoutSubviews() override;
  void setHighlighted(bool highlighted) override;
  void setShowsTouchWhenHighlighted(bool) override {}

  // The indicator ("QVButtonPressedIndicator"), made on first use; alpha 0 at rest.
  const UIImageViewPtr &foregroundTouch();

  static constexpr double kFadeDuration = 0.25;

private:
  UIImageViewPtr m_foregroundTouch;
};

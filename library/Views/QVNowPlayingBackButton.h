#pragma once
// The player's back button in the look of a black bar's back button: an arrow over a stretchable
// background 14 points shorter than the button and centred in it.

#include "UIKit/UIButton.h"

#include <memory>

class QVNowPlayingBackButton : public UIButton {
public:
  // A new back button, 42 × 44 points.
  static std::shared_ptr<QVNowPlayingBackButton> button();
  static std::shared_ptr<QVNowPlayingBackButton> ownButton();
  CGRect backgroundRectForBounds(const CGRect &bounds) const override;

protected:
  QVNowPlayingBackButton() : UIButton(CGRectZero) {}
};

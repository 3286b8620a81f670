#pragma once
// A button that shrinks in the kit toolbar's mini state (a phone in landscape): 23 points high
// there, 30 otherwise, and reporting the application's state bits so that the theme's mini images
// show.

#include "UIKit/UIButton.h"

#include "Views/UIView+QVToolbar.h"

class EDToolbarButton : public UIButton, public QVToolbarMiniBarStateUpdating {
public:
  using UIButton::UIButton;

  bool inMiniBar() const { return m_inMiniBar; }
  void QVToolbarUpdateForMiniBarState(bool mini) override;
  // The base state, with all of bits 16 to 23 while in the mini bar.
  UIControlState state() const override;

  static constexpr CGFloat kHeight = 30;
  static constexpr CGFloat kMiniHeight = 23;

private:
  bool m_inMiniBar = false;
};

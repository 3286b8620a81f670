#pragma once
// The info card's toggle between "Mark as Viewed" (with the unviewed dot) and "Mark as Unviewed".
// It only toggles and draws its state; selected means viewed. Its owner adds its own action, which
// sees the new state because the button's toggle was registered first.

#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"

#include <memory>

class EDMarkAsViewedButton;
using EDMarkAsViewedButtonPtr = std::shared_ptr<EDMarkAsViewedButton>;

class EDMarkAsViewedButton : public UIButton {
public:
  explicit EDMarkAsViewedButton(const CGRect &frame = CGRectZero);
  // A set-up button (the toggle needs the shared button as its target).
  static EDMarkAsViewedButtonPtr make(const CGRect &frame = CGRectZero);

  void setUpButton();
  // The toggle: selected becomes not selected and back.
  void setState();
  void setSelected(bool selected) override;
  // No pressed look.
  void setHighlighted(bool) override {}

  UIFontPtr font() const;
  void setFont(const UIFontPtr &font);
  bool isLeftAligned() const;
  void setIsLeftAligned(bool left);

  // Wide enough for either title, so the width never changes with the state.
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;
};

#pragma once
// A tint-coloured image button that can stay selected: selected, it sits on a light wash of its
// tint with rounded corners. Its selected flag is its own; the control's selected state stays
// unset, so the images of the normal state keep showing.

#include "UIKit/UIButton.h"

class EDSimpleButton : public UIButton {
public:
  explicit EDSimpleButton(const CGRect &frame = CGRectZero) : EDSimpleButton(UIButtonTypeCustom, frame) {}
  EDSimpleButton(UIButtonType type, const CGRect &frame);

  bool isSelected() const override { return m_isSelected; }
  void setSelected(bool selected) override;
  UIControlState state() const override { return UIButton::state() & ~UIControlStateSelected; }

  UIColorPtr selectedColor() const { return m_selectedColor; }
  void setSelectedColor(const UIColorPtr &color) { m_selectedColor = color; }
  UIColorPtr unselectedColor() const { return m_unselectedColor; }
  void setUnselectedColor(const UIColorPtr &color) { m_unselectedColor = color; }
  UIColorPtr tintedColor() const { return m_tintedColor; }
  void setTintedColor(const UIColorPtr &color) { m_tintedColor = color; }

  // A normal image becomes a template, and (unless the caller gave one) the highlighted image
  // that template at 30 %.
  void setImageForState(const UIImagePtr &image, UIControlState state) override;
  void tintColorDidChange() override;
  // The given size plus 5 points each way.
  CGSize sizeThatFits(const CGSize &size) const override;

protected:
  // Rounded corners of radius 4.
  CALayerPtr makeLayer() const override;

  static constexpr double kSelectionDuration = 0.2;
  static constexpr CGFloat kSelectedAlpha = 0.12;
  static constexpr CGFloat kHighlightedImageAlpha = 0.3;

private:
  bool m_isSelected = false;
  bool m_controlStateHighlightedSetByUser = false;
  UIColorPtr m_selectedColor, m_unselectedColor, m_tintedColor;
};

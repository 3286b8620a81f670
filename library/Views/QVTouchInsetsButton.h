#pragma once
// A button whose touch area differs from its bounds by a set of insets (negative ones enlarge it).

#include "UIKit/UIButton.h"

class QVTouchInsetsButton : public UIButton {
public:
  explicit QVTouchInsetsButton(const CGRect &frame = CGRectZero) : UIButton(UIButtonTypeCustom, frame) {}
  QVTouchInsetsButton(UIButtonType type, const CGRect &frame) : UIButton(type, frame) {}
  static std::shared_ptr<QVTouchInsetsButton> buttonWithType(UIButtonType type) {
    return std::make_shared<QVTouchInsetsButton>(type, CGRectZero);
  }

  UIEdgeInsets touchInsets() const { return m_touchInsets; }
  void setTouchInsets(const UIEdgeInsets &insets) { m_touchInsets = insets; }

  // Inside the bounds inset by the touch insets; the base class is not asked.
  bool pointInsideWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) const override;

private:
  UIEdgeInsets m_touchInsets{};
};

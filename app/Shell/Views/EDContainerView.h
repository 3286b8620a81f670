#pragma once
// A white rounded box that stacks its subviews at full width and sizes itself to them: the
// grouped form boxes of the teacher editors.

#include "UIKit/UIView.h"

#include <memory>

class EDContainerView;
using EDContainerViewPtr = std::shared_ptr<EDContainerView>;

// The corner radius of the teacher forms' boxes.
inline constexpr CGFloat kEDFormCornerRadius = 6;

class EDContainerView : public UIView {
public:
  // init. Views are set up once shared: make them through the factory.
  static EDContainerViewPtr viewWithFrame(const CGRect &frame = CGRectZero);
  explicit EDContainerView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  void layoutSubviews() override;
  // No intrinsic width; the height is the sum of the subviews'.
  CGSize intrinsicContentSize() const override;
  // Also while any subview is first responder.
  bool isFirstResponder() const override;
  // The container and every subview that is first responder; YES when any of them resigned.
  bool resignFirstResponder() override;
};

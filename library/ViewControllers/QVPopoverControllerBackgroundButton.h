#pragma once
// The transparent layer under the kit's own popover: it takes every tap outside the chrome, except
// on the passthrough views, which get their taps themselves.

#include "UIKit/UIButton.h"

#include <vector>

class QVPopoverControllerBackgroundButton;
using QVPopoverControllerBackgroundButtonPtr = std::shared_ptr<QVPopoverControllerBackgroundButton>;

class QVPopoverControllerBackgroundButton : public UIButton {
public:
  explicit QVPopoverControllerBackgroundButton(const CGRect &frame = CGRectZero)
      : UIButton(UIButtonTypeCustom, frame) {}

  const std::vector<UIViewPtr> &passthroughViews() const { return m_passthroughViews; }
  void setPassthroughViews(const std::vector<UIViewPtr> &views) { m_passthroughViews = views; }

  // The first passthrough view whose frame holds the point (the view itself, not one inside it);
  // otherwise the button's own hit test.
  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override;

private:
  std::vector<UIViewPtr> m_passthroughViews;
};

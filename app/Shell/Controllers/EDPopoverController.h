#pragma once
// A popover that remembers where it was shown from, so it can be shown there again (after a
// rotation).

#include "UIKit/UIPopoverController.h"

#include <memory>

class EDPopoverController;
using EDPopoverControllerPtr = std::shared_ptr<EDPopoverController>;

class EDPopoverController : public UIPopoverController {
public:
  using UIPopoverController::UIPopoverController;

  CGRect targetRect() const { return m_targetRect; }
  // Not retained.
  UIViewPtr targetView() const { return m_targetView.lock(); }

  void presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const CGRect &rect, const UIViewPtr &view,
                                                                    NSUInteger arrowDirections, bool animated) override;
  // Records the item's custom view and its bounds (no view and the zero rectangle without one).
  void presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(const std::shared_ptr<UIBarButtonItem> &item,
                                                                       NSUInteger arrowDirections,
                                                                       bool animated) override;
  // Forgets the view; the rectangle stays.
  void dismissPopoverAnimated(bool animated) override;

private:
  CGRect m_targetRect = CGRectZero;
  std::weak_ptr<UIView> m_targetView;
};

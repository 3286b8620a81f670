#include "Shell/Controllers/EDPopoverController.h"

#include "UIKit/UIBarButtonItem.h"

void EDPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const CGRect &rect,
                                                                                       const UIViewPtr &view,
                                                                                       NSUInteger arrowDirections,
                                                                                       bool animated) {
  m_targetRect = rect;
  m_targetView = view;
  UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view, arrowDirections,
                                                                                    animated);
}

void EDPopoverController::presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
    const std::shared_ptr<UIBarButtonItem> &item, NSUInteger arrowDirections, bool animated) {
  const UIViewPtr custom = item ? item->customView() : nullptr;
  m_targetRect = custom ? custom->bounds() : CGRectZero;
  m_targetView = custom;
  UIPopoverController::presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, arrowDirections, animated);
}

void EDPopoverController::dismissPopoverAnimated(bool animated) {
  m_targetView.reset();
  UIPopoverController::dismissPopoverAnimated(animated);
}

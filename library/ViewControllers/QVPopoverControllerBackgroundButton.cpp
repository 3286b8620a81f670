#include "ViewControllers/QVPopoverControllerBackgroundButton.h"

UIViewPtr QVPopoverControllerBackgroundButton::hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) {
  const auto views = m_passthroughViews;
  for (const UIViewPtr &view : views) {
    const UIViewPtr superview = view ? view->superview() : nullptr;
    if (!superview) continue;
    if (CGRectContainsPoint(view->frame(), convertPointToView(point, superview))) return view;
  }
  return UIButton::hitTestWithEvent(point, event);
}

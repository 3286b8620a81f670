#include "UIPopoverController.h"

#include "UIBarButtonItem.h"

// Stub bodies: the popover itself follows.
class _UIPopover {};

UIPopoverController::UIPopoverController(const UIViewControllerPtr &contentViewController)
    : m_content(contentViewController) {}

UIPopoverController::~UIPopoverController() = default;

void UIPopoverController::setContentViewControllerAnimated(const UIViewControllerPtr &controller, bool animated) {
  (void)animated;
  m_content = controller;
}

CGSize UIPopoverController::popoverContentSize() const { return kDefaultContentSize; }

void UIPopoverController::setPopoverContentSizeAnimated(const CGSize &size, bool animated) {
  (void)size, (void)animated;
}

void UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const CGRect &rect,
                                                                                       const UIViewPtr &view,
                                                                                       NSUInteger arrowDirections,
                                                                                       bool animated) {
  (void)rect, (void)view, (void)arrowDirections, (void)animated;
}

void UIPopoverController::presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
    const std::shared_ptr<UIBarButtonItem> &item, NSUInteger arrowDirections, bool animated) {
  (void)item, (void)arrowDirections, (void)animated;
}

void UIPopoverController::dismissPopoverAnimated(bool animated) { (void)animated; }

bool UIPopoverController::isPopoverVisible() const { return false; }

UIPopoverArrowDirection UIPopoverController::popoverArrowDirection() const { return UIPopoverArrowDirectionUnknown; }

void UIPopoverController::setPassthroughViews(const std::vector<UIViewPtr> &views) { m_passthroughViews = views; }

void UIPopoverController::setBackgroundColor(const UIColorPtr &color) { m_backgroundColor = color; }

void UIPopoverController::setPopoverBackgroundViewClass(const UIPopoverBackgroundViewClass &cls) {
  m_backgroundViewClass = cls;
}

void UIPopoverController::setPopoverBackgroundStyle(UIPopoverBackgroundStyle style) { m_backgroundStyle = style; }

UIViewPtr UIPopoverController::dimmingView() const { return nullptr; }
UIViewPtr UIPopoverController::popoverView() const { return nullptr; }
UIPopoverBackgroundViewPtr UIPopoverController::backgroundView() const { return nullptr; }

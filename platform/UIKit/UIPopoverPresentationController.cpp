#include "UIPopoverPresentationController.h"

#include "UIBarButtonItem.h"

// Stub bodies: the popover itself follows.
class _UIPopover {};

UIPopoverPresentationController::UIPopoverPresentationController(const UIViewControllerPtr &presentedViewController)
    : m_presented(presentedViewController) {}

UIPopoverPresentationController::~UIPopoverPresentationController() = default;

UIViewControllerPtr UIPopoverPresentationController::presentingViewController() const {
  const auto presented = m_presented.lock();
  return presented ? presented->presentingViewController() : nullptr;
}

void UIPopoverPresentationController::setBarButtonItem(const std::shared_ptr<UIBarButtonItem> &item) {
  m_barButtonItem = item;
}

void UIPopoverPresentationController::setSourceView(const UIViewPtr &view) { m_sourceView = view; }

void UIPopoverPresentationController::setSourceRect(const CGRect &rect) { m_sourceRect = rect; }

UIPopoverArrowDirection UIPopoverPresentationController::arrowDirection() const {
  return UIPopoverArrowDirectionUnknown;
}

void UIPopoverPresentationController::setPassthroughViews(const std::vector<UIViewPtr> &views) {
  m_passthroughViews = views;
}

void UIPopoverPresentationController::setBackgroundColor(const UIColorPtr &color) { m_backgroundColor = color; }

UIViewPtr UIPopoverPresentationController::dimmingView() const { return nullptr; }
UIViewPtr UIPopoverPresentationController::popoverView() const { return nullptr; }
UIPopoverBackgroundViewPtr UIPopoverPresentationController::backgroundView() const { return nullptr; }

std::shared_ptr<UIPopoverPresentationController> UIViewController::popoverPresentationController() {
  if (m_modalPresentationStyle != UIModalPresentationPopover) return nullptr;
  if (!m_popoverPresentationController)
    m_popoverPresentationController = std::make_shared<UIPopoverPresentationController>(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
  return m_popoverPresentationController;
}

#include "UIPopoverPresentationController.h"

#include "UIBarButtonItem.h"
#include "UIBarCommon.h"
#include "UIPopoverController.h"
#include "_UIPopover.h"

UIPopoverPresentationController::UIPopoverPresentationController(const UIViewControllerPtr &presentedViewController)
    : m_presented(presentedViewController) {}

UIPopoverPresentationController::~UIPopoverPresentationController() {
  if (m_sizeObserver)
    if (const auto presented = m_presented.lock()) presented->removeContentSizeForViewInPopoverObserver(m_sizeObserver);
}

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
  return m_popover ? m_popover->arrowDirection() : UIPopoverArrowDirectionUnknown;
}

void UIPopoverPresentationController::setPassthroughViews(const std::vector<UIViewPtr> &views) {
  m_passthroughViews = views;
  if (m_popover) m_popover->setPassthroughViews(views);
}

void UIPopoverPresentationController::setBackgroundColor(const UIColorPtr &color) {
  m_backgroundColor = color;
  if (m_popover) m_popover->setBackgroundColor(color);
}

UIViewPtr UIPopoverPresentationController::dimmingView() const {
  return m_popover && m_popover->isShown() ? m_popover->dimmingView() : nullptr;
}
UIViewPtr UIPopoverPresentationController::popoverView() const {
  return m_popover && m_popover->isShown() ? m_popover->popoverView() : nullptr;
}
UIPopoverBackgroundViewPtr UIPopoverPresentationController::backgroundView() const {
  return m_popover && m_popover->isShown() ? m_popover->backgroundView() : nullptr;
}

void UIPopoverPresentationController::observeContentSize(const UIViewControllerPtr &presented) {
  if (m_sizeObserver) return;
  const std::weak_ptr<UIPopoverPresentationController> weak = weak_from_this();
  m_sizeObserver = presented->addContentSizeForViewInPopoverObserver([weak](CGSize size) {
    const auto self = weak.lock();
    if (!self || !self->m_popover || size.width <= 0 || size.height <= 0) return;
    self->m_popover->setContentSize(size, self->m_popover->isShown());
  });
}

std::shared_ptr<_UIPopover> UIPopoverPresentationController::popoverForPresentation() {
  const UIViewControllerPtr presented = m_presented.lock();
  if (!presented) return nullptr;
  const auto self = shared_from_this();
  if (const auto delegate = this->delegate()) delegate->prepareForPopoverPresentation(self);
  if (!m_popover) m_popover = std::make_shared<_UIPopover>();
  observeContentSize(presented);
  const std::weak_ptr<UIPopoverPresentationController> weak = self;
  m_popover->onTapOutside = [weak] {
    if (const auto self = weak.lock()) self->userTappedOutside();
  };
  m_popover->willReposition = [weak](CGRect *rect, UIViewPtr *view) {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) delegate->willRepositionPopoverToRectInView(self, rect, view);
    self->m_sourceRect = *rect;
    if (*view) self->m_sourceView = *view;
  };
  if (const auto item = barButtonItem()) {
    m_popover->setAnchorItem(item);
    // The bar the item is on stays touchable, as the system does; callers clear it when they
    // want every tap outside to close the popover.
    for (UIViewPtr v = item->view(); v; v = v->superview())
      if (dynamic_cast<UIBarPositioning *>(v.get())) {
        m_passthroughViews = {v};
        break;
      }
  } else {
    m_popover->setAnchor(m_sourceRect, sourceView());
  }
  m_popover->setPermittedArrowDirections(m_permittedArrowDirections);
  m_popover->setPassthroughViews(m_passthroughViews);
  m_popover->setBackgroundViewClass(m_backgroundViewClass);
  m_popover->setBackgroundColor(m_backgroundColor);
  const CGSize preferred = presented->preferredContentSize();
  m_popover->setContentSize(
      preferred.width > 0 && preferred.height > 0 ? preferred : UIPopoverController::kDefaultContentSize, false);
  return m_popover;
}

void UIPopoverPresentationController::userTappedOutside() {
  const auto keep = shared_from_this();
  const UIViewControllerPtr presented = m_presented.lock();
  if (!presented) return;
  if (const auto delegate = this->delegate();
      delegate && !delegate->popoverPresentationControllerShouldDismissPopover(keep))
    return;
  const std::weak_ptr<UIPopoverPresentationController> weak = keep;
  presented->dismissViewControllerAnimatedCompletion(true, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) delegate->popoverPresentationControllerDidDismissPopover(self);
    if (const auto handler = self->m_userDismissalHandler) handler();
  });
}

std::shared_ptr<UIPopoverPresentationController> UIViewController::popoverPresentationController() {
  if (m_modalPresentationStyle != UIModalPresentationPopover) return nullptr;
  if (!m_popoverPresentationController)
    m_popoverPresentationController = std::make_shared<UIPopoverPresentationController>(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
  return m_popoverPresentationController;
}

#include "UIPopoverController.h"

#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIWindow.h"
#include "_UIPopover.h"

#include "Foundation/NSLog.h"

namespace {

// What a content controller asks for: its preferred size, or for a navigation controller that
// has none of its own, its top controller's with the bar's height on top. Zero: nothing asked.
CGSize preferredSizeOf(const UIViewControllerPtr &content) {
  if (!content) return CGSizeZero;
  const CGSize own = content->preferredContentSize();
  if (own.width > 0 && own.height > 0) return own;
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(content);
  if (!navigation) return own;
  const UIViewControllerPtr top = navigation->topViewController();
  if (!top) return own;
  CGSize size = top->preferredContentSize();
  if (size.width <= 0 || size.height <= 0) return own;
  if (!navigation->isNavigationBarHidden()) size.height += UINavigationBar::kDefaultHeight;
  return size;
}

} // namespace

UIPopoverController::UIPopoverController(const UIViewControllerPtr &contentViewController)
    : m_popover(std::make_shared<_UIPopover>()) {
  setContentViewController(contentViewController);
}

UIPopoverController::~UIPopoverController() { observeContent(nullptr); }

void UIPopoverController::observeContent(const UIViewControllerPtr &content) {
  for (const auto &[controller, token] : m_sizeObservers)
    if (const auto c = controller.lock()) c->removeContentSizeForViewInPopoverObserver(token);
  m_sizeObservers.clear();
  if (!content) return;
  std::vector<UIViewControllerPtr> watched{content};
  if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(content))
    if (const UIViewControllerPtr top = navigation->topViewController()) watched.push_back(top);
  for (const UIViewControllerPtr &c : watched) {
    const std::weak_ptr<UIPopoverController> weak = weak_from_this();
    const NSInteger token = c->addContentSizeForViewInPopoverObserver([weak](CGSize) {
      if (const auto self = weak.lock()) self->contentSizeDidChange();
    });
    m_sizeObservers.emplace_back(c, token);
  }
}

void UIPopoverController::contentSizeDidChange() {
  const CGSize size = preferredSizeOf(m_content);
  if (size.width <= 0 || size.height <= 0) return;
  setPopoverContentSizeAnimated(size, isPopoverVisible());
}

void UIPopoverController::setContentViewControllerAnimated(const UIViewControllerPtr &controller, bool animated) {
  if (controller == m_content) return;
  m_content = controller;
  // The observers hold this controller weakly; before it is shared they wait for the first show.
  if (!weak_from_this().expired()) observeContent(controller);
  if (!isPopoverVisible()) return;
  m_popover->setContentView(controller ? controller->view() : nullptr);
  const CGSize size = preferredSizeOf(controller);
  if (size.width > 0 && size.height > 0) setPopoverContentSizeAnimated(size, animated);
}

CGSize UIPopoverController::popoverContentSize() const {
  if (m_contentSize) return *m_contentSize;
  const CGSize preferred = preferredSizeOf(m_content);
  return preferred.width > 0 && preferred.height > 0 ? preferred : kDefaultContentSize;
}

void UIPopoverController::setPopoverContentSizeAnimated(const CGSize &size, bool animated) {
  m_contentSize = size;
  m_popover->setContentSize(size, animated && isPopoverVisible());
}

void UIPopoverController::prepare() {
  if (m_sizeObservers.empty() && m_content) observeContent(m_content);
  m_popover->setContentView(m_content ? m_content->view() : nullptr);
  m_popover->setContentSize(popoverContentSize(), false);
  m_popover->setBackgroundViewClass(m_backgroundViewClass);
  m_popover->setBackgroundColor(m_backgroundColor);
  m_popover->setBackgroundStyle(m_backgroundStyle);
  m_popover->setPassthroughViews(m_passthroughViews);
  const std::weak_ptr<UIPopoverController> weak = weak_from_this();
  m_popover->onTapOutside = [weak] {
    if (const auto self = weak.lock()) self->userTappedOutside();
  };
  m_popover->willReposition = [weak](CGRect *rect, UIViewPtr *view) {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) delegate->willRepositionPopoverToRectInView(self, rect, view);
  };
}

void UIPopoverController::userTappedOutside() {
  const auto keep = shared_from_this();
  if (const auto delegate = this->delegate(); delegate && !delegate->popoverControllerShouldDismissPopover(keep))
    return;
  const std::weak_ptr<UIPopoverController> weak = keep;
  m_popover->hide(true, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) delegate->popoverControllerDidDismissPopover(self);
  });
}

void UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const CGRect &rect,
                                                                                       const UIViewPtr &view,
                                                                                       NSUInteger arrowDirections,
                                                                                       bool animated) {
  if (!m_content) {
    NSLog(QStringLiteral("A popover cannot be presented without a content view controller."));
    return;
  }
  if (!view) {
    NSLog(QStringLiteral("A popover cannot be presented from a nil view."));
    return;
  }
  prepare();
  m_popover->setAnchor(rect, view);
  m_popover->setPermittedArrowDirections(arrowDirections);
  (void)m_popover->show(view->window(), animated);
}

void UIPopoverController::presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
    const std::shared_ptr<UIBarButtonItem> &item, NSUInteger arrowDirections, bool animated) {
  if (!m_content) {
    NSLog(QStringLiteral("A popover cannot be presented without a content view controller."));
    return;
  }
  const UIViewPtr view = item ? item->view() : nullptr;
  if (!view || !view->window()) {
    NSLog(QStringLiteral("A popover cannot be presented from a bar button item that is not on a bar."));
    return;
  }
  prepare();
  m_popover->setAnchorItem(item);
  m_popover->setPermittedArrowDirections(arrowDirections);
  (void)m_popover->show(view->window(), animated);
}

void UIPopoverController::dismissPopoverAnimated(bool animated) { m_popover->hide(animated); }

bool UIPopoverController::isPopoverVisible() const { return m_popover->isShown(); }

UIPopoverArrowDirection UIPopoverController::popoverArrowDirection() const { return m_popover->arrowDirection(); }

void UIPopoverController::setPassthroughViews(const std::vector<UIViewPtr> &views) {
  m_passthroughViews = views;
  m_popover->setPassthroughViews(views);
}

void UIPopoverController::setBackgroundColor(const UIColorPtr &color) {
  m_backgroundColor = color;
  m_popover->setBackgroundColor(color);
}

void UIPopoverController::setPopoverBackgroundViewClass(const UIPopoverBackgroundViewClass &cls) {
  m_backgroundViewClass = cls;
}

void UIPopoverController::setPopoverBackgroundStyle(UIPopoverBackgroundStyle style) {
  m_backgroundStyle = style;
  m_popover->setBackgroundStyle(style);
}

UIViewPtr UIPopoverController::dimmingView() const { return isPopoverVisible() ? m_popover->dimmingView() : nullptr; }
UIViewPtr UIPopoverController::popoverView() const { return isPopoverVisible() ? m_popover->popoverView() : nullptr; }
UIPopoverBackgroundViewPtr UIPopoverController::backgroundView() const {
  return isPopoverVisible() ? m_popover->backgroundView() : nullptr;
}

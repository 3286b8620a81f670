#include "StoreUI/KUOverlayBackgroundViewController.h"

#include "UIKit/UIColor.h"
#include "UIKit/UISwipeGestureRecognizer.h"

#include <algorithm>
#include <cmath>

void KUOverlayBackgroundViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
  auto swipe = std::make_shared<UISwipeGestureRecognizer>(std::static_pointer_cast<UIActionTarget>(shared_from_this()), QString::fromLatin1(kSwipeAction));
  swipe->setDirection(UISwipeGestureRecognizerDirectionRight);
  view()->addGestureRecognizer(swipe);
  showSelected();
}

void KUOverlayBackgroundViewController::setViewControllers(
    const std::vector<std::shared_ptr<KUOverlayViewController>> &overlays) {
  m_overlays = overlays;
  if (isViewLoaded()) showSelected();
}

std::shared_ptr<KUOverlayViewController> KUOverlayBackgroundViewController::selectedViewController() const {
  return m_overlays.empty() ? nullptr : m_overlays.back();
}

void KUOverlayBackgroundViewController::showSelected() {
  const auto selected = selectedViewController();
  if (selected == m_shown) return;
  // While on screen the overlays hear their own coming and going.
  const bool onScreen = view()->window() != nullptr;
  if (m_shown) {
    m_shown->willMoveToParentViewController(nullptr);
    if (onScreen) m_shown->beginAppearanceTransitionAnimated(false, false);
    if (m_shown->isViewLoaded()) m_shown->view()->removeFromSuperview();
    if (onScreen) m_shown->endAppearanceTransition();
    m_shown->removeFromParentViewController();
  }
  m_shown = selected;
  if (!selected) return;
  addChildViewController(selected);
  if (onScreen) selected->beginAppearanceTransitionAnimated(true, false);
  view()->addSubview(selected->view());
  if (onScreen) selected->endAppearanceTransition();
  selected->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  view()->setNeedsLayout();
}

void KUOverlayBackgroundViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  if (!m_shown) return;
  const CGRect b = view()->bounds();
  const CGSize size = m_shown->overlaySize();
  m_shown->view()->setFrame(CGRectMake(std::floor((b.size.width - size.width) / 2),
                                       std::floor((b.size.height - size.height) / 2), size.width, size.height));
}

void KUOverlayBackgroundViewController::dismissOverlayAnimated(const std::shared_ptr<KUOverlayViewController> &overlay,
                                                               bool animated) {
  const auto it = std::find(m_overlays.begin(), m_overlays.end(), overlay);
  if (it == m_overlays.end()) return;
  m_overlays.erase(it);
  if (!m_overlays.empty() || !presentingViewController()) {
    if (isViewLoaded()) showSelected();
    return;
  }
  dismissViewControllerAnimatedCompletion(animated);
}

bool KUOverlayBackgroundViewController::performActionWithSenderForEvent(const QString &action,
                                                                        const std::shared_ptr<UIActionTarget> &sender,
                                                                        const std::shared_ptr<UIEvent> &event) {
  if (action != QLatin1String(kSwipeAction)) return UIViewController::performActionWithSenderForEvent(action, sender, event);
  const auto swipe = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
  if (swipe && swipe->state() == UIGestureRecognizerStateEnded) dismissOverlayAnimated(selectedViewController(), true);
  return true;
}

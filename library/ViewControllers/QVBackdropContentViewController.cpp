#include "ViewControllers/QVBackdropContentViewController.h"

#include "UIKit/UIScreen.h"

QVBackdropContentViewControllerPtr
QVBackdropContentViewController::initWithContentViewController(const UIViewControllerPtr &content) {
  auto controller = std::make_shared<QVBackdropContentViewController>();
  controller->setContentViewController(content);
  return controller;
}

QVBackdropContentViewController::QVBackdropContentViewController() {
  setModalPresentationStyle(UIModalPresentationOverFullScreenPrivate);
}

QVBackdropContentViewController::~QVBackdropContentViewController() { setTransitioningDelegate({}); }

std::shared_ptr<_UIBackdropView> QVBackdropContentViewController::backdropView() const {
  return isViewLoaded()
             ? std::dynamic_pointer_cast<_UIBackdropView>(const_cast<QVBackdropContentViewController *>(this)->view())
             : nullptr;
}

void QVBackdropContentViewController::loadView() {
  auto backdrop = std::make_shared<_UIBackdropView>(UIScreen::mainScreen()->bounds(), m_backdropViewPrivateStyle);
  backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  backdrop->setUserInteractionEnabled(true);
  setView(backdrop);
}

void QVBackdropContentViewController::setBackdropViewPrivateStyle(NSInteger style) {
  if (style == m_backdropViewPrivateStyle) return;
  m_backdropViewPrivateStyle = style;
  if (const auto backdrop = backdropView()) backdrop->transitionToPrivateStyle(style);
}

void QVBackdropContentViewController::detach(const UIViewControllerPtr &controller) {
  if (!controller || controller->parentViewController().get() != this) return;
  controller->willMoveToParentViewController(nullptr);
  if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
  controller->removeFromParentViewController();
}

void QVBackdropContentViewController::setContentViewController(const UIViewControllerPtr &controller) {
  if (controller == m_contentViewController) return;
  detach(m_contentViewController);
  detach(controller);
  m_contentViewController = controller;
  if (!controller) return;
  const auto self = std::static_pointer_cast<QVBackdropContentViewController>(shared_from_this());
  addChildViewController(controller);
  (void)view();
  const auto backdrop = backdropView();
  const UIViewPtr content = backdrop ? backdrop->contentView() : view();
  controller->view()->setFrame(content->bounds());
  content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  content->addSubview(controller->view());
  controller->didMoveToParentViewController(self);
}

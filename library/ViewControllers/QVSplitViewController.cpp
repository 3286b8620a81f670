#include "ViewControllers/QVSplitViewController.h"

#include "Device/QVDevice.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <utility>

QVSplitViewController::QVSplitViewController(Token token, const QString &nibName,
                                             const std::shared_ptr<NSBundle> &bundle)
    : QVViewController(token, nibName, bundle) {}

QVSplitViewController::~QVSplitViewController() = default;

void QVSplitViewController::initCommon() {
  QVViewController::initCommon();
  m_distance = 216;
  m_dividerWidth = 1;
  m_leftViewControllerWidth = 320;
}

void QVSplitViewController::releaseViews() {
  m_leftView.reset();
  m_rightView.reset();
  m_divider.reset();
  m_backdropView.reset();
  QVViewController::releaseViews();
}

void QVSplitViewController::setDistance(CGFloat distance) {
  if (distance == m_distance) return;
  m_distance = distance;
  _layout();
}

void QVSplitViewController::replaceChild(UIViewControllerPtr &slot, const UIViewControllerPtr &controller,
                                         const UIViewPtr &pane) {
  if (controller == slot) return;
  if (const UIViewControllerPtr old = std::exchange(slot, nullptr)) {
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    // A child already taken out (into a popover) is not removed twice.
    if (QV::qv_parentViewController(*old).get() == this) {
      old->willMoveToParentViewController(nullptr);
      QV::qv_removeFromParentViewController(*old);
    }
  }
  slot = controller;
  if (!controller) return;
  const auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
  controller->setEditing(isEditing());
  QV::qv_addChildViewController(*this, controller);
  if (isViewLoaded() && pane) {
    controller->view()->setFrame(pane->bounds());
    pane->addSubview(controller->view());
  }
  controller->didMoveToParentViewController(self);
}

void QVSplitViewController::setLeftViewController(const UIViewControllerPtr &controller) {
  replaceChild(m_leftViewController, controller, m_leftView);
}

void QVSplitViewController::setRightViewController(const UIViewControllerPtr &controller) {
  replaceChild(m_rightViewController, controller, m_rightView);
}

void QVSplitViewController::setEditingAnimated(bool editing, bool animated) {
  QVViewController::setEditingAnimated(editing, animated);
  if (m_leftViewController) m_leftViewController->setEditingAnimated(editing, animated);
  if (m_rightViewController) m_rightViewController->setEditingAnimated(editing, animated);
}

bool QVSplitViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
  const bool left = !m_leftViewController || m_leftViewController->shouldAutorotateToInterfaceOrientation(orientation);
  const bool right =
      !m_rightViewController || m_rightViewController->shouldAutorotateToInterfaceOrientation(orientation);
  return left && right;
}

void QVSplitViewController::loadView() {
  auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const CGRect bounds = root->bounds();
  // The left pane starts without width: a pane never laid out parks leftViewControllerWidth out.
  m_leftView = std::make_shared<UIView>(CGRectMake(0, 0, 0, bounds.size.height));
  m_leftView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleRightMargin);
  m_rightView = std::make_shared<UIView>(bounds);
  m_rightView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->addSubview(m_leftView);
  root->addSubview(m_rightView);
  if (QVSystemVersionAtLeast7_0() && m_usesBackdropView) {
    m_backdropView = std::make_shared<_UIBackdropView>(bounds, 0);
    m_backdropView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_backdropView->setUserInteractionEnabled(true);
    root->insertSubviewAtIndex(m_backdropView, 0);
  }
  setView(root);
}

void QVSplitViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const auto place = [](const UIViewControllerPtr &child, const UIViewPtr &pane) {
    if (!child) return;
    child->view()->setFrame(pane->bounds());
    pane->addSubview(child->view());
  };
  place(m_leftViewController, m_leftView);
  place(m_rightViewController, m_rightView);
  layoutUnlessDeferred();
}

void QVSplitViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  layoutUnlessDeferred();
}

void QVSplitViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  if (m_divider) m_divider->setHidden(false);
}

void QVSplitViewController::viewDidLayoutSubviews() {
  QVViewController::viewDidLayoutSubviews();
  if (m_usesDidLayoutSubviews) _layout();
}

void QVSplitViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                     double duration) {
  QVViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (m_backdropView) m_backdropView->setHidden(true);
  if (m_divider) m_divider->setHidden(true);
  layoutUnlessDeferred();
}

void QVSplitViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                              double duration) {
  QVViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  if (m_divider) m_divider->setHidden(true);
  layoutUnlessDeferred();
}

void QVSplitViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  QVViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (m_backdropView) m_backdropView->setHidden(false);
  if (m_divider) m_divider->setHidden(false);
  layoutUnlessDeferred();
}

void QVSplitViewController::_layout() {
  if (!isViewLoaded() || !m_leftView || !m_rightView) return;
  const UIViewPtr &root = view();
  const CGRect b = root->bounds();
  const bool portrait = QVStatusBarIsPortrait();
  if (m_backdropView) m_backdropView->setFrame(b);

  CGFloat first = 0;
  if (!(portrait && m_ignoresDistanceInPortrait))
    first = std::clamp(m_distance, CGFloat(0), portrait ? b.size.height : b.size.width);
  const CGFloat thickness = std::max(m_dividerWidth, CGFloat(0));
  const CGFloat offset = std::floor(first + thickness);

  if (!m_divider) {
    m_divider = std::make_shared<UIImageView>();
    m_divider->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_divider);
  }
  m_divider->setBackgroundColor(m_dividerColor);
  m_divider->setImage(m_dividerImage);

  CGRect right, divider;
  if (!portrait || m_showLeftViewInPortrait) {
    const CGRect own = m_leftView->bounds();
    m_leftView->setFrame(CGRectMake(own.origin.x, own.origin.y, first, m_leftView->frame().size.height));
    right = CGRectMake(b.origin.x + offset, b.origin.y, b.size.width - offset, b.size.height);
    divider = CGRectMake(b.origin.x + first, b.origin.y, thickness, b.size.height);
  } else {
    const CGRect current = m_leftView->frame();
    const CGFloat width = current.size.width == 0 ? m_leftViewControllerWidth : current.size.width;
    m_leftView->setFrame(CGRectMake(-width, m_leftView->bounds().origin.y, width, current.size.height));
    right = CGRectMake(b.origin.x, b.origin.y + offset, b.size.width, b.size.height - offset);
    divider = CGRectMake(b.origin.x, b.origin.y + first, b.size.width, thickness);
  }
  if (m_leftViewController && m_leftViewController->isViewLoaded())
    m_leftViewController->view()->setFrame(m_leftView->bounds());
  m_rightView->setFrame(right);
  if (m_rightViewController && m_rightViewController->isViewLoaded())
    m_rightViewController->view()->setFrame(m_rightView->bounds());
  m_divider->setFrame(divider);
}

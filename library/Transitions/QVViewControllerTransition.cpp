#include "Transitions/QVViewControllerTransition.h"

#include "Foundation/NSException.h"
#include "Foundation/NSStringFormat.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "ViewControllers/UIViewController+QVAdditions.h"
#include "Views/UIView+QVAdditions.h"

QVViewControllerTransition::QVViewControllerTransition() {
  // The plain swap never animates; subclasses keep the base default.
  setAnimated(false);
}

void QVViewControllerTransition::copySettingsTo(QVTransition &copy) const {
  QVTransition::copySettingsTo(copy);
  auto &c = static_cast<QVViewControllerTransition &>(copy);
  c.m_fromViewController = m_fromViewController;
  c.m_toViewController = m_toViewController;
  c.m_fromViewSnapshot = m_fromViewSnapshot;
  c.m_toViewSnapshot = m_toViewSnapshot;
}

std::shared_ptr<UIImageView> QVViewControllerTransition::snapshotOf(const UIViewControllerPtr &controller) const {
  if (!controller) return nullptr;
  const UIViewPtr &view = controller->view();
  const UIImagePtr image = QV::imageSnapshot(view);
  if (!image) return nullptr;
  auto snapshot = std::make_shared<UIImageView>(image);
  snapshot->setFrame(view->frame());
  return snapshot;
}

std::shared_ptr<UIImageView> QVViewControllerTransition::fromViewSnapshot() {
  if (!m_fromViewSnapshot) m_fromViewSnapshot = snapshotOf(m_fromViewController);
  return m_fromViewSnapshot;
}

std::shared_ptr<UIImageView> QVViewControllerTransition::toViewSnapshot() {
  if (!m_toViewSnapshot) m_toViewSnapshot = snapshotOf(m_toViewController);
  return m_toViewSnapshot;
}

UIViewPtr QVViewControllerTransition::fromView() {
  if (useSnapshots()) return fromViewSnapshot();
  return m_fromViewController ? m_fromViewController->view() : nullptr;
}

UIViewPtr QVViewControllerTransition::toView() {
  if (useSnapshots()) return toViewSnapshot();
  return m_toViewController ? m_toViewController->view() : nullptr;
}

void QVViewControllerTransition::setReverse(bool reverse) {
  if (reverse != this->reverse()) {
    m_fromViewSnapshot.reset();
    m_toViewSnapshot.reset();
  }
  QVTransition::setReverse(reverse);
}

CGRect QVViewControllerTransition::fillBoundsTargetRect() const { return view() ? view()->bounds() : CGRectZero; }

CATransform3D QVViewControllerTransition::fillBoundsScaleTransformFromTransform(const CATransform3D &transform,
                                                                                const CGRect &sourceRect) const {
  const CGRect target = fillBoundsTargetRect();
  return CATransform3DScale(transform, target.size.width / sourceRect.size.width,
                            target.size.height / sourceRect.size.height, 1);
}

QString QVViewControllerTransition::description() const {
  const auto name = [](const UIViewControllerPtr &c) { return c ? QV::description(*c) : QStringLiteral("(null)"); };
  return QStringLiteral("<%1: %2>\nfromViewController:%3\ntoViewController:%4")
      .arg(className(), QVLogAddress(this), name(m_fromViewController), name(m_toViewController));
}

void QVViewControllerTransition::beginTransition() {
  NSAssert(m_fromViewController != nullptr, "Invalid parameter not satisfying: %s", "fromViewController");
  NSAssert(m_toViewController != nullptr, "Invalid parameter not satisfying: %s", "toViewController");
  QVTransition::beginTransition();
}

QVTransitionRole QVViewControllerTransition::roleForViewController(const UIViewControllerPtr &controller) const {
  if (!controller) return QVTransitionRoleNone;
  if (controller == m_fromViewController) return QVTransitionRoleDisappearing;
  if (controller == m_toViewController) return QVTransitionRoleAppearing;
  return QVTransition::roleForViewController(controller);
}

void QVViewControllerTransition::loadToView() {
  NSAssert(m_toViewController && m_toViewController->view(), "Invalid parameter not satisfying: %s",
           "toViewController.view");
}

void QVViewControllerTransition::prepareTransition() {
  QVTransition::prepareTransition();
  const UIViewPtr parent = parentView();
  const UIViewPtr from = fromView();
  if (from && parent && from->superview() == parent) parent->insertSubviewAboveSubview(view(), from);
  loadToView();
  const UIViewPtr &fromControllerView = m_fromViewController->view();
  view()->setFrame(fromControllerView->frame());
  const CGRect converted = view()->convertRectFromView(fromControllerView->frame(), parent);
  fromControllerView->setFrame(converted);
  m_toViewController->view()->setFrame(converted);
  beginAppearanceTransition();
  if (from != fromControllerView) fromControllerView->removeFromSuperview();
  if (from) view()->addSubview(from);
  if (const UIViewPtr to = toView()) view()->addSubview(to);
}

void QVViewControllerTransition::cleanupTransition() {
  const UIViewPtr parent = parentView();
  const UIViewPtr &toControllerView = m_toViewController->view();
  toControllerView->setFrame(view()->convertRectToView(view()->bounds(), parent));
  if (m_fromViewSnapshot) m_fromViewSnapshot->removeFromSuperview();
  if (m_toViewSnapshot) m_toViewSnapshot->removeFromSuperview();
  if (parent) {
    if (view()->superview() == parent)
      parent->insertSubviewAboveSubview(toControllerView, view());
    else
      parent->addSubview(toControllerView);
  }
  QVTransition::cleanupTransition();
  endAppearanceTransition();
}

void QVViewControllerTransition::performNonAnimatedTransition() {
  const UIViewControllerPtr parentController = parentViewController();
  if (parentController && parentController->isViewLoaded()) {
    const UIViewPtr parent = parentController->view();
    beginAppearanceTransition();
    const UIViewPtr &fromControllerView = m_fromViewController->view();
    const UIViewPtr &toControllerView = m_toViewController->view();
    toControllerView->setFrame(fromControllerView->frame());
    if (fromControllerView->superview() == parent)
      parent->insertSubviewAboveSubview(toControllerView, fromControllerView);
    else
      parent->addSubview(toControllerView);
    fromControllerView->removeFromSuperview();
    endAppearanceTransition();
  }
  QVTransition::performNonAnimatedTransition();
}

void QVViewControllerTransition::transitionDidEnd() {
  QVTransition::transitionDidEnd();
  m_fromViewController.reset();
  m_toViewController.reset();
  m_fromViewSnapshot.reset();
  m_toViewSnapshot.reset();
}

bool QVViewControllerTransition::sendsAppearance() const {
  const UIViewControllerPtr parent = parentViewController();
  return parent && parent->isViewLoaded() && parent->view()->window();
}

void QVViewControllerTransition::beginAppearanceTransition() {
  if (!sendsAppearance()) return;
  const bool a = animated();
  if (parentViewController()->automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers()) {
    m_fromViewController->beginAppearanceTransitionAnimated(false, a);
    m_toViewController->beginAppearanceTransitionAnimated(true, a);
  } else {
    m_fromViewController->viewWillDisappear(a);
    m_toViewController->viewWillAppear(a);
  }
}

void QVViewControllerTransition::endAppearanceTransition() {
  if (!sendsAppearance()) return;
  const bool a = animated();
  if (parentViewController()->automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers()) {
    m_fromViewController->endAppearanceTransition();
    m_toViewController->endAppearanceTransition();
  } else {
    m_fromViewController->viewDidDisappear(a);
    m_toViewController->viewDidAppear(a);
  }
}

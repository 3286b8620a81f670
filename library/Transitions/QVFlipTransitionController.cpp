#include "Transitions/QVFlipTransitionController.h"

#include "UIKit/UIImageView.h"
#include "Views/QVGeometry.h"

namespace {
constexpr CGFloat kLeftMargin = 26;
constexpr CGFloat kRightMargin = 36;
constexpr CGFloat kBottomMargin = 12;
constexpr CGFloat kTopLimit = 12;
constexpr CGFloat kTopMargin = 26;
} // namespace

QVFlipViewTransitionPtr QVFlipTransitionController::flipView() {
  return std::dynamic_pointer_cast<QVFlipViewTransition>(view());
}

void QVFlipTransitionController::loadView() {
  auto flip = std::make_shared<QVFlipViewTransition>(m_startFrame);
  flip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  flip->setNoShadow(m_noShadow);
  setView(flip);
}

CGRect QVFlipTransitionController::modifyRectInView(const CGRect &rect, const UIViewPtr &view) const {
  const CGRect v = view ? view->frame() : CGRectZero;
  CGRect r = rect;
  if (CGRectGetMaxX(r) > CGRectGetMaxX(v) - kRightMargin)
    r.origin.x = CGRectGetMaxX(v) - kRightMargin - r.size.width;
  else if (CGRectGetMinX(r) < CGRectGetMinX(v) + kLeftMargin)
    r.origin.x = CGRectGetMinX(v) + kLeftMargin;
  if (CGRectGetMaxY(r) > CGRectGetMaxY(v) - kBottomMargin)
    r.origin.y = CGRectGetMaxY(v) - kBottomMargin - r.size.height;
  else if (CGRectGetMinY(r) < CGRectGetMinY(v) + kTopLimit)
    r.origin.y = CGRectGetMinY(v) + kTopMargin;
  return r;
}

void QVFlipTransitionController::openInView(const UIViewPtr &container) {
  if (!container) return;
  const QVFlipViewTransitionPtr flip = flipView();
  flip->setFromFrame(m_startFrame);
  flip->setTransitionDuration(m_duration);
  flip->setToFrame(modifyRectInView(m_endFrame, container));
  flip->setUserInteractionEnabled(true);
  flip->setDelegate(self());
  flip->setNoShadow(m_noShadow);
  flip->setBackgroundViewColor(m_backgroundColor);
  auto picture = std::make_shared<UIImageView>(m_startImage);
  picture->setContentMode(UIViewContentModeScaleToFill);
  flip->setStartView(picture);
  if (m_endViewController) {
    addChildViewController(m_endViewController);
    m_endViewController->didMoveToParentViewController(self());
  }
  flip->setEndViewController(m_endViewController);
  container->addSubview(flip);
  flip->flipOpen();
}

void QVFlipTransitionController::close() {
  flipView()->flipClosed();
  detachEndViewController();
}

void QVFlipTransitionController::detachEndViewController() {
  if (!m_endViewController || m_endViewController->parentViewController().get() != this) return;
  m_endViewController->willMoveToParentViewController(nullptr);
  m_endViewController->removeFromParentViewController();
}

void QVFlipTransitionController::updateStartFrame(const CGRect &rect) {
  const QVFlipViewTransitionPtr flip = flipView();
  flip->setFromFrame(rect);
  flip->setToFrame(modifyRectInView(QVRectCenteredInRect(flip->toFrame(), rect), flip->superview()));
}

void QVFlipTransitionController::centerFlip() {
  const QVFlipViewTransitionPtr flip = flipView();
  const CGRect b = flip->bounds();
  flip->updateCenterPoint({CGRectGetMidX(b), CGRectGetMidY(b)});
}

bool QVFlipTransitionController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
  (void)orientation;
  return true;
}

void QVFlipTransitionController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                          double duration) {
  if (const auto d = delegate()) d->willRotateToInterfaceOrientationDuration(self(), orientation, duration);
}

void QVFlipTransitionController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                   double duration) {
  (void)orientation, (void)duration;
  if (m_keepCenteredOnRotation) centerFlip();
}

void QVFlipTransitionController::flipViewOpenTransitionMidpoint(const QVFlipViewTransitionPtr &) {
  if (const auto d = delegate()) d->flipTransitionDidReachHalfOpen(self());
}

void QVFlipTransitionController::flipViewOpenTransitionFinished(const QVFlipViewTransitionPtr &) {
  if (const auto d = delegate()) d->flipTransitionDidOpen(self());
}

void QVFlipTransitionController::flipViewClosedTransitionMidpoint(const QVFlipViewTransitionPtr &) {
  if (const auto d = delegate()) d->flipTransitionDidReachHalfClosed(self());
}

void QVFlipTransitionController::flipViewClosedTransitionFinished(const QVFlipViewTransitionPtr &view) {
  if (view) view->removeFromSuperview();
  // Closed by a touch rather than by close: the end controller leaves with its view.
  detachEndViewController();
  if (const auto d = delegate()) d->flipTransitionDidClose(self());
}

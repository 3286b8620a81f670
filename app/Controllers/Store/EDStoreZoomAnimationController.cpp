#include "Controllers/Store/EDStoreZoomAnimationController.h"

double EDStoreZoomAnimationController::transitionDuration(const UIViewControllerContextTransitioningPtr &) {
  return m_duration;
}

void EDStoreZoomAnimationController::animateTransition(const UIViewControllerContextTransitioningPtr &context) {
  const auto container = context->containerView();
  const auto from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
  const auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
  if (!container || !from || !to) {
    context->completeTransition(true);
    return;
  }
  const auto fromView = from->view();
  const auto toView = to->view();
  if (m_presenting) {
    container->insertSubviewBelowSubview(toView, fromView);
    fromView->setTransform(CGAffineTransformIdentity);
    UIView::animateWithDuration(
        m_duration,
        [fromView] {
          fromView->setTransform(CGAffineTransformMakeScale(2.0, 2.0));
          fromView->setAlpha(0);
        },
        [fromView, context](bool) {
          fromView->setTransform(CGAffineTransformIdentity);
          context->completeTransition(true);
        });
  } else {
    container->addSubview(toView);
    toView->setTransform(CGAffineTransformMakeScale(2.0, 2.0));
    toView->setAlpha(0);
    UIView::animateWithDuration(
        m_duration,
        [toView] {
          toView->setTransform(CGAffineTransformIdentity);
          toView->setAlpha(1.0);
        },
        [context](bool) { context->completeTransition(true); });
  }
}

#include "Transitions/QVTransitionAnimator.h"

double QVTransitionAnimator::transitionDuration(const UIViewControllerContextTransitioningPtr &transitionContext) {
  (void)transitionContext;
  return m_duration == 0 ? 0.4 : m_duration;
}

void QVTransitionAnimator::animateTransition(const UIViewControllerContextTransitioningPtr &context) {
  const UIViewControllerPtr toController = context->viewControllerForKey(UITransitionContextToViewControllerKey);
  const UIViewControllerPtr fromController = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
  const UIViewPtr to = toController ? toController->view() : nullptr;
  const UIViewPtr from = fromController ? fromController->view() : nullptr;
  const UIViewPtr container = context->containerView();
  const double d = context->isAnimated() ? transitionDuration(context) : 0;
  if (!to || !from || !container) {
    context->completeTransition(true);
    return;
  }
  if (m_appearing && context->presentationStyle() == UIModalPresentationCustom)
    to->setFrame(from->frame());
  else
    to->setFrame(context->finalFrameForViewController(toController));

  if (m_appearing) {
    const CGAffineTransform t0 = to->transform();
    to->setTransform(CGAffineTransformConcat(t0, CGAffineTransformMakeTranslation(0, to->frame().size.height)));
    container->addSubview(to);
    willStartAnimation();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        d, 0, 0, [to, t0] { to->setTransform(t0); }, [context](bool) { context->completeTransition(true); });
  } else {
    container->insertSubviewBelowSubview(to, from);
    const CGAffineTransform t0 = from->transform();
    willStartAnimation();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        d, 0, 0,
        [from, t0] {
          from->setTransform(
              CGAffineTransformConcat(t0, CGAffineTransformMakeTranslation(0, from->frame().size.height)));
        },
        [context, from, t0](bool) {
          from->setTransform(t0);
          context->completeTransition(true);
        });
  }
}

void QVTransitionAnimator::willStartAnimation() {
  if (const auto d = delegate()) d->transitionAnimationWillStart(*this);
}

void QVTransitionAnimator::animationEnded(bool transitionCompleted) {
  (void)transitionCompleted;
  if (const auto d = delegate()) d->transitionAnimationEnded(*this);
}

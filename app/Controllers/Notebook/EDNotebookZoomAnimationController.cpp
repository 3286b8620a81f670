#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"

#include "Library/EDUtil.h"
#include "UIKit/UIView.h"

#include <algorithm>
#include <cmath>

namespace {

bool EDNotebookZoomAnimationController_isUsable(const CGRect &rect) {
  for (const CGFloat v : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height})
    if (!std::isfinite(v)) return false;
  return rect.size.width > 0 && rect.size.height > 0;
}

} // namespace

EDNotebookZoomAnimationControllerPtr EDNotebookZoomAnimationController::make(const Settings &settings) {
  auto zoom = std::make_shared<EDNotebookZoomAnimationController>();
  zoom->setDuration(settings.duration);
  zoom->setPresenting(settings.presenting);
  zoom->setDelegate(settings.delegate);
  return zoom;
}

double EDNotebookZoomAnimationController::transitionDuration(const UIViewControllerContextTransitioningPtr &) {
  return m_duration;
}

CGAffineTransform EDNotebookZoomAnimationController::shrunkTransform(const CGRect &source, const CGRect &bounds) {
  const CGRect fit = EDUtil::rectCenteredAndFitWithFrame(source, bounds.size);
  const CGFloat scale = fit.size.width / bounds.size.width;
  return CGAffineTransformScale(CGAffineTransformMakeTranslation(CGRectGetMidX(fit) - CGRectGetMidX(bounds),
                                                                 CGRectGetMidY(fit) - CGRectGetMidY(bounds)),
                                scale, scale);
}

CGAffineTransform EDNotebookZoomAnimationController::enlargedTransform(const CGRect &cover, const CGRect &bounds) {
  const CGFloat scale = std::max(bounds.size.width / cover.size.width, bounds.size.height / cover.size.height);
  return CGAffineTransformScale(CGAffineTransformMakeTranslation(CGRectGetMidX(bounds) - CGRectGetMidX(cover),
                                                                 CGRectGetMidY(bounds) - CGRectGetMidY(cover)),
                                scale, scale);
}

bool EDNotebookZoomAnimationController::canZoom(const CGRect &source, const UIViewPtr &cover, const CGRect &bounds) {
  // A zero source or cover would scale by zero or infinity; the fitted rectangle must be real too.
  if (!cover || !EDNotebookZoomAnimationController_isUsable(source) ||
      !EDNotebookZoomAnimationController_isUsable(bounds) ||
      !EDNotebookZoomAnimationController_isUsable(cover->frame()))
    return false;
  return EDNotebookZoomAnimationController_isUsable(EDUtil::rectCenteredAndFitWithFrame(source, bounds.size));
}

void EDNotebookZoomAnimationController::animateTransition(const UIViewControllerContextTransitioningPtr &context) {
  if (!context) return;
  const UIViewPtr container = context->containerView();
  const UIViewControllerPtr from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
  const UIViewControllerPtr to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
  const UIViewControllerPtr notebook = m_presenting ? to : from;
  const UIViewControllerPtr other = m_presenting ? from : to;
  if (!container || !notebook || !other) {
    context->completeTransition(true);
    return;
  }
  const UIViewPtr notebookView = notebook->view(), otherView = other->view();
  if (m_presenting) {
    const CGRect final = context->finalFrameForViewController(notebook);
    if (!CGRectIsEmpty(final)) notebookView->setFrame(final);
    container->addSubview(notebookView);
  } else {
    const CGRect final = context->finalFrameForViewController(other);
    if (!CGRectIsEmpty(final)) otherView->setFrame(final);
    container->insertSubviewBelowSubview(otherView, notebookView);
  }

  const auto delegate = m_delegate.lock();
  const UIViewPtr cover = delegate ? delegate->coverViewForNotebookZoom(from, to) : nullptr;
  const CGRect source = delegate ? delegate->sourceBoundingFrameForNotebookZoom(from, to) : CGRectZero;
  const CGRect bounds = container->bounds();
  if (!canZoom(source, cover, bounds)) {
    crossFade(context, notebookView, otherView);
    return;
  }

  const CGAffineTransform shrunk = shrunkTransform(source, bounds);
  const CGAffineTransform enlarged = enlargedTransform(cover->frame(), bounds);
  const bool presenting = m_presenting;
  UIView::performWithoutAnimation([&] {
    notebookView->setTransform(presenting ? shrunk : CGAffineTransformIdentity);
    container->addSubview(cover);
    cover->setTransform(presenting ? CGAffineTransformIdentity : enlarged);
    cover->setAlpha(presenting ? 1 : 0);
  });
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      transitionDuration(context), 0, 0,
      [&] {
        notebookView->setTransform(presenting ? CGAffineTransformIdentity : shrunk);
        cover->setTransform(presenting ? enlarged : CGAffineTransformIdentity);
        cover->setAlpha(presenting ? 0 : 1);
      },
      [context, cover, notebookView](bool) {
        cover->removeFromSuperview();
        // A popped notebook may be pushed again: it leaves full size.
        notebookView->setTransform(CGAffineTransformIdentity);
        context->completeTransition(true);
      });
}

void EDNotebookZoomAnimationController::crossFade(const UIViewControllerContextTransitioningPtr &context,
                                                  const UIViewPtr &notebookView, const UIViewPtr &otherView) {
  const bool presenting = m_presenting;
  // The arriving screen fades in over the leaving one, which fades out beneath it.
  const UIViewPtr arriving = presenting ? notebookView : otherView;
  const UIViewPtr leaving = presenting ? otherView : notebookView;
  UIView::performWithoutAnimation([&] {
    if (!presenting) context->containerView()->bringSubviewToFront(otherView);
    arriving->setAlpha(0);
    leaving->setAlpha(1);
  });
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      transitionDuration(context), 0, 0,
      [&] {
        arriving->setAlpha(1);
        leaving->setAlpha(0);
      },
      [context, leaving](bool) {
        leaving->setAlpha(1);
        context->completeTransition(true);
      });
}

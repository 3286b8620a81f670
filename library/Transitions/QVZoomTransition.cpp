#include "Transitions/QVZoomTransition.h"

#include "Transitions/QVAnimationDurationFactor.h"
#include "Transitions/QVBookCoverTransition.h"

#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransform3D.h"

#include <algorithm>

namespace {
const QString kZoomTransform = QStringLiteral("transform");
const QString kZoomOpacity = QStringLiteral("opacity");
} // namespace

QVZoomTransition::QVZoomTransition() : QVViewControllerTransition(Animating{}) {
  setDuration(0.75 * QVAnimationDurationFactor());
}

void QVZoomTransition::copySettingsTo(QVTransition &copy) const {
  QVViewControllerTransition::copySettingsTo(copy);
  auto &c = static_cast<QVZoomTransition &>(copy);
  c.m_coverImage = m_coverImage;
  c.m_insideViewBeginScaleFactor = m_insideViewBeginScaleFactor;
}

template <class Animation> std::shared_ptr<Animation> QVZoomTransition::animationWithClass(const QString &keyPath) {
  return QVCoverTransitionAnimation<Animation>(*this, keyPath);
}

CATransform3D QVZoomTransition::bookCoverTransform() const {
  const CGRect r = view()->convertRectFromView(transitionRect(), parentView());
  const CGRect b = fillBoundsTargetRect();
  const CGFloat s = std::max(r.size.width / b.size.width, r.size.height / b.size.height);
  return CATransform3DTranslate(CATransform3DMakeScale(s, s, 1), (CGRectGetMidX(r) - CGRectGetMidX(b)) / s,
                                (CGRectGetMidY(r) - CGRectGetMidY(b)) / s, 0);
}

void QVZoomTransition::prepareTransition() {
  QVViewControllerTransition::prepareTransition();
  // The layer needs a thumbnail to start from and a picture to size the content by; without them
  // the views cross-fade over the same time.
  const CGImageRef picture = m_coverImage ? m_coverImage->CGImage() : CGImageRef();
  m_fallback = !QVTransitionRectIsUsable(view()->convertRectFromView(transitionRect(), parentView())) ||
               !QVTransitionRectIsUsable(fillBoundsTargetRect()) || CGImageGetWidth(picture) == 0 ||
               CGImageGetHeight(picture) == 0;
  if (m_fallback) {
    if (const UIViewPtr to = toView()) to->setAlpha(0);
    return;
  }
  loadBookCover();
  if (!reverse()) removeContentView();
}

void QVZoomTransition::loadBookCover() {
  m_bookCover = QVZoomLayer::layer();
  m_bookCover->setFrame(fillBoundsTargetRect());
  setupBookCover();
  m_bookCover->setupLayers();
  m_bookCover->setTransform(bookCoverTransform());
  m_bookCover->setInsideViewBeginScaleFactor(m_insideViewBeginScaleFactor);
  // Laid out now, so that the content's starting scale is what the zoom animates from.
  m_bookCover->layoutIfNeeded();
  view()->layer()->addSublayer(m_bookCover);
}

void QVZoomTransition::setupBookCover() {
  m_bookCover->loadLayers();
  m_bookCover->setBookContent(snapshotView()->layer());
  m_bookCover->front()->setContents(m_coverImage ? m_coverImage->CGImage() : CGImageRef());
}

UIViewPtr QVZoomTransition::snapshotView() {
  const UIViewPtr v = reverse() ? fromView() : toView();
  CGRect frame = v->frame();
  frame.origin.x -= CGRectGetMinX(fillBoundsTargetRect());
  v->setFrame(frame);
  m_contentSnapshotView = v->snapshotViewAfterScreenUpdates(true);
  m_contentSnapshotView->setAutoresizesSubviews(false);
  return m_contentSnapshotView;
}

void QVZoomTransition::removeContentView() {
  if (const UIViewPtr opened = reverse() ? fromView() : toView()) opened->removeFromSuperview();
}

void QVZoomTransition::performTransition() {
  if (m_fallback) {
    if (const UIViewPtr to = toView()) to->setAlpha(1);
    if (const UIViewPtr from = fromView()) from->setAlpha(0);
    return;
  }
  const auto timing = CAMediaTimingFunction::functionWithControlPoints(0.33f, 0, 0.66f, 1);
  auto zoom = animationWithClass<CABasicAnimation>(kZoomTransform);
  zoom->setToValue(QVariant::fromValue(CATransform3DIdentity));
  zoom->setTimingFunction(timing);
  auto fade = animationWithClass<CAKeyframeAnimation>(kZoomOpacity);
  fade->setValues({1.0, 0.0, 0.0});
  fade->setKeyTimes({0, 0.75, 1});
  fade->setTimingFunction(timing);
  addCountedAnimation(m_bookCover, zoom, kZoomTransform);
  if (const CALayerPtr &content = m_bookCover->bookContent()) addCountedAnimation(content, zoom, kZoomTransform);
  addCountedAnimation(m_bookCover->front(), fade, kZoomOpacity);
}

void QVZoomTransition::cleanupTransition() {
  if (m_fallback) {
    if (const UIViewPtr from = fromView()) from->setAlpha(1);
    QVViewControllerTransition::cleanupTransition();
    return;
  }
  QVViewControllerTransition::cleanupTransition();
  if (m_bookCover) m_bookCover->removeFromSuperlayer();
}

void QVZoomTransition::transitionDidEnd() {
  QVViewControllerTransition::transitionDidEnd();
  m_bookCover.reset();
  // Its layer holds the zoom, whose delegate is this transition.
  m_contentSnapshotView.reset();
}

#include "Transitions/QVBookCoverTransition.h"

#include "Transitions/QVAnimationDurationFactor.h"

#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "Views/QVNotebookCover.h"

#include <cmath>

namespace {

const QString kCoverOpeningProgress = QStringLiteral("openingProgress");
const QString kCoverTransform = QStringLiteral("transform");
const QString kCoverOpacity = QStringLiteral("opacity");

CAMediaTimingFunctionPtr coverTiming() { return CAMediaTimingFunction::functionWithControlPoints(0.33f, 0, 0.66f, 1); }

} // namespace

bool QVTransitionRectIsUsable(const CGRect &rect) {
  const CGFloat values[] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
  for (const CGFloat v : values)
    if (!std::isfinite(v)) return false;
  return rect.size.width > 0 && rect.size.height > 0;
}

QVBookCoverTransition::QVBookCoverTransition() : QVViewControllerTransition(Animating{}) {
  setDuration(0.75 * QVAnimationDurationFactor());
}

void QVBookCoverTransition::copySettingsTo(QVTransition &copy) const {
  QVViewControllerTransition::copySettingsTo(copy);
  auto &c = static_cast<QVBookCoverTransition &>(copy);
  c.m_coverImage = m_coverImage;
  c.m_insideCoverImage = m_insideCoverImage;
  c.m_contentImage = m_contentImage;
  c.m_hiddingView = m_hiddingView;
  c.m_bookShadow = m_bookShadow;
  c.m_showSpirals = m_showSpirals;
}

UIImagePtr QVBookCoverTransition::bookCoverContentImage() {
  if (m_contentImage) return m_contentImage;
  const auto snapshot = reverse() ? fromViewSnapshot() : toViewSnapshot();
  return snapshot ? snapshot->image() : nullptr;
}

CATransform3D QVBookCoverTransition::bookCoverTransform() const {
  const CGRect r = view()->convertRectFromView(transitionRect(), parentView());
  const CGRect b = fillBoundsTargetRect();
  const CGFloat sx = r.size.width / b.size.width;
  const CGFloat sy = r.size.height / b.size.height;
  return CATransform3DTranslate(CATransform3DMakeScale(sx, sy, 1), (CGRectGetMidX(r) - CGRectGetMidX(b)) / sx,
                                (CGRectGetMidY(r) - CGRectGetMidY(b)) / sy, 0);
}

void QVBookCoverTransition::prepareTransition() {
  QVViewControllerTransition::prepareTransition();
  // A zero or undefined rectangle would give a zero scale and a division by zero: the views
  // cross-fade instead, over the same time.
  m_fallback = !QVTransitionRectIsUsable(view()->convertRectFromView(transitionRect(), parentView())) ||
               !QVTransitionRectIsUsable(fillBoundsTargetRect());
  if (m_hiddingView) m_hiddingView->setHidden(true);
  if (m_fallback) {
    if (const UIViewPtr to = toView()) to->setAlpha(0);
    return;
  }
  const CALayerPtr &parentLayer = parentView()->layer();
  m_parentScale = parentLayer->rasterizationScale();
  parentLayer->setShouldRasterize(true);
  parentLayer->setRasterizationScale(UIScreen::mainScreen()->scale());
  loadShade();
  if (m_bookShadow) view()->addSubview(m_bookShadow);
  loadBookCover();
  if (m_bookShadow) {
    CGRect r = transitionRect();
    r.origin.x += 5;
    r.size.width -= 10;
    m_bookShadow->setFrame(r);
  }
  removeContentView();
}

void QVBookCoverTransition::loadShade() {
  m_shade = std::make_shared<UIView>(view()->bounds());
  m_shade->setBackgroundColor(UIColor::blackColor());
  m_shade->setAlpha(reverse() ? 1 : 0);
  view()->addSubview(m_shade);
}

void QVBookCoverTransition::loadBookCover() {
  m_bookCover = m_showSpirals ? QVNotebookCover::layer() : QVBookCover::layer();
  m_bookCover->setFrame(fillBoundsTargetRect());
  setupBookCover();
  m_bookCover->setupLayers();
  m_bookCover->setTransform(bookCoverTransform());
  view()->layer()->addSublayer(m_bookCover);
}

void QVBookCoverTransition::setupBookCover() {
  m_bookCover->loadLayers();
  if (m_showSpirals)
    if (const auto notebook = std::dynamic_pointer_cast<QVNotebookCover>(m_bookCover)) notebook->setSpirals(spirals());
  const auto bitmap = [](const UIImagePtr &image) { return image ? image->CGImage() : CGImageRef(); };
  m_bookCover->bookContent()->setContents(bitmap(bookCoverContentImage()));
  m_bookCover->front()->setContents(bitmap(m_coverImage));
  m_bookCover->inside()->setContents(bitmap(m_insideCoverImage));
  m_bookCover->setOpeningProgress(0);
}

QVSpiralsPtr QVBookCoverTransition::spirals() {
  auto spirals = std::make_shared<QVSpirals>();
  const UIViewPtr to = toView();
  CGRect r = to ? to->bounds() : fillBoundsTargetRect();
  const CGRect tile = spirals->leftSpiral()->bounds();
  r.origin.x -= tile.size.width / 2;
  r.origin.y += tile.size.height - tile.size.width / 2;
  spirals->setLayersFrame(r);
  return spirals;
}

void QVBookCoverTransition::removeContentView() {
  if (const UIViewPtr opened = reverse() ? fromView() : toView()) opened->removeFromSuperview();
}

void QVBookCoverTransition::performShadeTransition() {
  if (m_shade) m_shade->setAlpha(reverse() ? 0 : 0.8);
}

void QVBookCoverTransition::performTransition() {
  if (m_fallback) {
    if (const UIViewPtr to = toView()) to->setAlpha(1);
    if (const UIViewPtr from = fromView()) from->setAlpha(0);
    return;
  }
  performShadeTransition();

  auto opening = animationWithClass<CAKeyframeAnimation>(kCoverOpeningProgress);
  opening->setValues({0.0, 0.3, 0.7, 1.0});
  opening->setKeyTimes({0, 0.3, 0.7, 1});
  opening->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));

  auto coverTransform = animationWithClass<CABasicAnimation>(kCoverTransform);
  coverTransform->setToValue(QVariant::fromValue(CATransform3DIdentity));
  coverTransform->setTimingFunction(coverTiming());

  m_bookCover->addAnimationForKey(opening, kCoverOpeningProgress);
  countAnimationsOfLayerTree(m_bookCover);
  addCountedAnimation(m_bookCover, coverTransform, kCoverTransform);

  if (!m_bookShadow) return;
  auto shadowOpacity = animationWithClass<CAKeyframeAnimation>(kCoverOpacity);
  shadowOpacity->setValues({1.0, 0.0});
  shadowOpacity->setKeyTimes({0, 1});
  const auto shadowTransform = std::static_pointer_cast<CABasicAnimation>(coverTransform->copy());
  const CGRect s = view()->convertRectFromView(m_bookShadow->frame(), m_bookShadow->superview());
  const CGRect b = view()->bounds();
  shadowTransform->setToValue(QVariant::fromValue(
      CATransform3DTranslate(CATransform3DMakeScale(1.5, 1.5, 1), 0.5 * (CGRectGetMidX(b) - CGRectGetMidX(s)),
                             0.5 * (CGRectGetMidY(b) - CGRectGetMidY(s)), 0)));
  addCountedAnimation(m_bookShadow->layer(), shadowTransform, kCoverTransform);
  addCountedAnimation(m_bookShadow->layer(), shadowOpacity, kCoverOpacity);
}

void QVBookCoverTransition::countAnimationsOfLayerTree(const CALayerPtr &layer) {
  if (!layer) return;
  for (const QString &key : layer->animationKeys())
    if (const CAAnimationPtr animation = layer->animationForKey(key); animation && animation->delegate().get() == this)
      animationStarted(animation);
  countAnimationsOfLayerTree(layer->mask());
  for (const CALayerPtr &sublayer : layer->sublayers())
    countAnimationsOfLayerTree(sublayer);
}

void QVBookCoverTransition::cleanupTransition() {
  if (m_fallback) {
    if (const UIViewPtr from = fromView()) from->setAlpha(1);
    if (m_hiddingView) m_hiddingView->setHidden(false);
    QVViewControllerTransition::cleanupTransition();
    return;
  }
  const CALayerPtr &parentLayer = parentView()->layer();
  parentLayer->setShouldRasterize(false);
  parentLayer->setRasterizationScale(m_parentScale);
  if (m_hiddingView) m_hiddingView->setHidden(false);
  QVViewControllerTransition::cleanupTransition();
  if (m_bookShadow) {
    // The held end state goes with the transition view, and the shadow's animations no longer
    // keep the transition alive through their delegate.
    m_bookShadow->layer()->removeAnimationForKey(kCoverTransform);
    m_bookShadow->layer()->removeAnimationForKey(kCoverOpacity);
  }
  if (m_bookCover) m_bookCover->removeFromSuperlayer();
  if (m_shade) m_shade->removeFromSuperview();
}

void QVBookCoverTransition::transitionDidEnd() {
  QVViewControllerTransition::transitionDidEnd();
  m_bookCover.reset();
  m_shade.reset();
  m_contentImage.reset();
}

#include "Transitions/QVFlipTransition.h"

#include "QuartzCore/CATransform3D.h"

#include <cmath>

// Each view turns between flat and edge-on on its front side: the old one away from 0, the new
// one towards 0 from the opposite quarter, so neither shows its mirrored back.
namespace {
constexpr CGFloat kQuarter = M_PI_2;
}

CAKeyframeAnimationPtr QVFlipTransition::YRotationAnimationFromAngleToAngle(CGFloat from, CGFloat to) const {
  auto animation = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("transform"));
  animation->setValues({QVariant::fromValue(CATransform3DMakeRotation(from, 0, 1, 0)),
                        QVariant::fromValue(CATransform3DMakeRotation(to, 0, 1, 0))});
  animation->setDuration(duration());
  animation->setRemovedOnCompletion(false);
  animation->setFillMode(kCAFillModeForwards);
  return animation;
}

void QVFlipTransition::prepareTransition() {
  QVViewControllerTransition::prepareTransition();
  if (const UIViewPtr to = toView()) to->setHidden(true);
}

void QVFlipTransition::performTransition() {
  const UIViewPtr from = fromView();
  if (!from) return;
  const CALayerPtr &layer = from->layer();
  addCountedAnimation(layer, YRotationAnimationFromAngleToAngle(0, reverse() ? -kQuarter : kQuarter),
                      QStringLiteral("transform"));
  m_fromViewRotationAnimation = layer->animationForKey(QStringLiteral("transform"));
}

void QVFlipTransition::animationDidStop(const CAAnimationPtr &animation, bool finished) {
  if (animation && animation == m_fromViewRotationAnimation) {
    m_fromViewRotationAnimation.reset();
    const UIViewPtr from = fromView();
    const UIViewPtr to = toView();
    if (to) {
      to->setHidden(false);
      // Counted before the first half is discounted, so the transition does not end between.
      addCountedAnimation(to->layer(), YRotationAnimationFromAngleToAngle(reverse() ? kQuarter : -kQuarter, 0),
                          QStringLiteral("transform"));
    }
    if (from) from->setHidden(true);
  }
  QVViewControllerTransition::animationDidStop(animation, finished);
}

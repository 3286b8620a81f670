#pragma once
// Turns the old view edge-on about the vertical axis, then the new view from edge-on to flat:
// two halves of `duration` each. The old view stays hidden afterwards.

#include "Transitions/QVViewControllerTransition.h"

#include "QuartzCore/CAKeyframeAnimation.h"

class QVFlipTransition : public QVViewControllerTransition {
public:
  QVFlipTransition() : QVViewControllerTransition(Animating{}) {}
  static std::shared_ptr<QVFlipTransition> transition() { return std::make_shared<QVFlipTransition>(); }
  static bool allowsReverseTransition() { return true; }

  // The running first half, while it runs.
  const CAAnimationPtr &fromViewRotationAnimation() const { return m_fromViewRotationAnimation; }
  // A keyframe rotation about (0, 1, 0) between the two angles, held at its end.
  CAKeyframeAnimationPtr YRotationAnimationFromAngleToAngle(CGFloat from, CGFloat to) const;

  void animationDidStop(const CAAnimationPtr &animation, bool finished) override;

protected:
  void prepareTransition() override;
  void performTransition() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVFlipTransition>(); }

private:
  CAAnimationPtr m_fromViewRotationAnimation;
};

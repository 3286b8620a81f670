#pragma once
// The zoom between the library and the store: going in, the library grows to twice its size and
// fades away over the store; coming back, the library shrinks from twice its size and fades in.

#include "UIKit/UIViewControllerTransitioning.h"

class EDStoreZoomAnimationController : public UIViewControllerAnimatedTransitioning {
public:
  double duration() const { return m_duration; }
  void setDuration(double duration) { m_duration = duration; }
  bool isPresenting() const { return m_presenting; }
  void setPresenting(bool presenting) { m_presenting = presenting; }

  double transitionDuration(const UIViewControllerContextTransitioningPtr &transitionContext) override;
  void animateTransition(const UIViewControllerContextTransitioningPtr &transitionContext) override;

private:
  double m_duration = 0.33;
  bool m_presenting = false;
};

#pragma once
// The animator of the kit's custom modal presentation: the presented view slides up from the
// bottom edge, and back down when it is dismissed.

#include "UIKit/UIViewControllerTransitioning.h"

#include <memory>

class QVTransitionAnimator;

class QVTransitionAnimatorDelegate {
public:
  virtual ~QVTransitionAnimatorDelegate() = default;
  virtual void transitionAnimationWillStart(QVTransitionAnimator &animator) { (void)animator; }
  virtual void transitionAnimationEnded(QVTransitionAnimator &animator) { (void)animator; }
};

class QVTransitionAnimator : public UIViewControllerAnimatedTransitioning {
public:
  // Seconds; 0 means 0.4.
  double duration() const { return m_duration; }
  void setDuration(double duration) { m_duration = duration; }
  // YES while presenting, NO while dismissing.
  bool isAppearing() const { return m_appearing; }
  void setAppearing(bool appearing) { m_appearing = appearing; }
  std::shared_ptr<QVTransitionAnimatorDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVTransitionAnimatorDelegate> &delegate) { m_delegate = delegate; }

  double transitionDuration(const UIViewControllerContextTransitioningPtr &transitionContext) override;
  void animateTransition(const UIViewControllerContextTransitioningPtr &transitionContext) override;
  void animationEnded(bool transitionCompleted) override;
  virtual void willStartAnimation();

private:
  double m_duration = 0;
  bool m_appearing = false;
  std::weak_ptr<QVTransitionAnimatorDelegate> m_delegate;
};

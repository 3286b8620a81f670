#pragma once
// A transitioning delegate for the custom modal presentation: it vends a QVTransitionAnimator
// that slides the presented view up and back down, and runs the caller's blocks around those
// animations.

#include "Transitions/QVTransitionAnimator.h"

#include <functional>
#include <memory>

class QVTransitionController : public UIViewControllerTransitioningDelegate,
                               public QVTransitionAnimatorDelegate,
                               public std::enable_shared_from_this<QVTransitionController> {
public:
  double duration() const { return m_duration; }
  // Passed on to the kept animator.
  void setDuration(double duration);
  void setWillOpenHandler(std::function<void()> handler) { m_willOpenHandler = std::move(handler); }
  void setDidOpenHandler(std::function<void()> handler) { m_didOpenHandler = std::move(handler); }
  void setWillCloseHandler(std::function<void()> handler) { m_willCloseHandler = std::move(handler); }
  void setDidCloseHandler(std::function<void()> handler) { m_didCloseHandler = std::move(handler); }
  const std::shared_ptr<QVTransitionAnimator> &animator() const { return m_animator; }

  UIViewControllerAnimatedTransitioningPtr
  animationControllerForPresentedControllerPresentingControllerSourceController(
      const UIViewControllerPtr &presented, const UIViewControllerPtr &presenting,
      const UIViewControllerPtr &source) override;
  // Null when nothing was presented through this controller: the platform's dismissal runs.
  UIViewControllerAnimatedTransitioningPtr
  animationControllerForDismissedController(const UIViewControllerPtr &dismissed) override;

  // Subclasses vend their own animator class.
  virtual std::shared_ptr<QVTransitionAnimator> classforTransitionAnimator() const {
    return std::make_shared<QVTransitionAnimator>();
  }
  std::shared_ptr<QVTransitionAnimator> newTransitionAnimator();

  void transitionAnimationWillStart(QVTransitionAnimator &animator) override;
  void transitionAnimationEnded(QVTransitionAnimator &animator) override;

private:
  double m_duration = 0;
  std::function<void()> m_willOpenHandler, m_didOpenHandler, m_willCloseHandler, m_didCloseHandler;
  std::shared_ptr<QVTransitionAnimator> m_animator;
};

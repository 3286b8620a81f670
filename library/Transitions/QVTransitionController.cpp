#include "Transitions/QVTransitionController.h"

void QVTransitionController::setDuration(double duration) {
  m_duration = duration;
  if (m_animator) m_animator->setDuration(duration);
}

std::shared_ptr<QVTransitionAnimator> QVTransitionController::newTransitionAnimator() {
  std::shared_ptr<QVTransitionAnimator> animator = classforTransitionAnimator();
  animator->setDelegate(std::weak_ptr<QVTransitionAnimatorDelegate>(shared_from_this()));
  animator->setDuration(m_duration);
  return animator;
}

UIViewControllerAnimatedTransitioningPtr
QVTransitionController::animationControllerForPresentedControllerPresentingControllerSourceController(
    const UIViewControllerPtr &presented, const UIViewControllerPtr &presenting, const UIViewControllerPtr &source) {
  (void)presented, (void)presenting, (void)source;
  m_animator = newTransitionAnimator();
  m_animator->setAppearing(true);
  return m_animator;
}

UIViewControllerAnimatedTransitioningPtr
QVTransitionController::animationControllerForDismissedController(const UIViewControllerPtr &dismissed) {
  (void)dismissed;
  if (!m_animator) return nullptr;
  m_animator->setAppearing(false);
  return m_animator;
}

void QVTransitionController::transitionAnimationWillStart(QVTransitionAnimator &animator) {
  const auto &handler = animator.isAppearing() ? m_willOpenHandler : m_willCloseHandler;
  if (handler) handler();
}

void QVTransitionController::transitionAnimationEnded(QVTransitionAnimator &animator) {
  const auto &handler = animator.isAppearing() ? m_didOpenHandler : m_didCloseHandler;
  if (handler) handler();
}

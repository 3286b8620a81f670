#include "UIViewControllerTransitioning.h"

#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"

// Context.

void _UIViewControllerTransitionContext::completeTransition(bool didComplete) {
  if (m_complete) return;
  m_complete = true;
  m_cancelled = !didComplete;
  // The completion may drop the last reference to this context.
  const auto keep = shared_from_this();
  if (auto completion = std::move(m_completion)) completion(didComplete);
}

void _UIViewControllerTransitionContext::setFrom(const UIViewControllerPtr &controller, const UIViewPtr &view,
                                                 const CGRect &initial, const CGRect &final) {
  m_from = {controller, view, initial, final};
}

void _UIViewControllerTransitionContext::setTo(const UIViewControllerPtr &controller, const UIViewPtr &view,
                                               const CGRect &initial, const CGRect &final) {
  m_to = {controller, view, initial, final};
}

UIViewControllerPtr _UIViewControllerTransitionContext::viewControllerForKey(const QString &key) const {
  if (key == UITransitionContextFromViewControllerKey) return m_from.controller.lock();
  if (key == UITransitionContextToViewControllerKey) return m_to.controller.lock();
  return nullptr;
}

UIViewPtr _UIViewControllerTransitionContext::viewForKey(const QString &key) const {
  if (key == UITransitionContextFromViewKey) return m_from.view;
  if (key == UITransitionContextToViewKey) return m_to.view;
  return nullptr;
}

const _UIViewControllerTransitionContext::Side *
_UIViewControllerTransitionContext::sideOf(const UIViewControllerPtr &controller) const {
  if (!controller) return nullptr;
  if (m_from.controller.lock() == controller) return &m_from;
  if (m_to.controller.lock() == controller) return &m_to;
  return nullptr;
}

CGRect _UIViewControllerTransitionContext::initialFrameForViewController(const UIViewControllerPtr &controller) const {
  const Side *side = sideOf(controller);
  return side ? side->initial : CGRectZero;
}

CGRect _UIViewControllerTransitionContext::finalFrameForViewController(const UIViewControllerPtr &controller) const {
  const Side *side = sideOf(controller);
  return side ? side->final : CGRectZero;
}

void _UIViewControllerTransitionContext::startCompletionTimeout(const QString &what) {
  const std::weak_ptr<_UIViewControllerTransitionContext> weak = weak_from_this();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kCompletionTimeout * double(NSEC_PER_SEC))),
                 dispatch_get_main_queue(), [weak, what] {
                   const auto self = weak.lock();
                   if (!self || self->m_complete) return;
                   NSLog(QStringLiteral("%@: the animator did not call completeTransition: within %g s; completing it"),
                         what, kCompletionTimeout);
                   self->completeTransition(true);
                 });
}

// Coordinator.

bool _UIViewControllerTransitionCoordinator::animateAlongsideTransitionCompletion(Block animation, Block completion) {
  if (m_over) return false;
  const auto self = shared_from_this();
  if (animation) {
    // Added while the animations run: it joins them now.
    if (m_animationsRan)
      animation(self);
    else
      m_animations.push_back(std::move(animation));
  }
  if (completion) m_completions.push_back(std::move(completion));
  return true;
}

void _UIViewControllerTransitionCoordinator::setControllers(const UIViewControllerPtr &from,
                                                            const UIViewControllerPtr &to) {
  m_from = from;
  m_to = to;
}

UIViewControllerPtr _UIViewControllerTransitionCoordinator::viewControllerForKey(const QString &key) const {
  if (key == UITransitionContextFromViewControllerKey) return m_from.lock();
  if (key == UITransitionContextToViewControllerKey) return m_to.lock();
  return nullptr;
}

UIViewPtr _UIViewControllerTransitionCoordinator::viewForKey(const QString &key) const {
  const UIViewControllerPtr c = viewControllerForKey(
      key == UITransitionContextFromViewKey
          ? UITransitionContextFromViewControllerKey
          : (key == UITransitionContextToViewKey ? UITransitionContextToViewControllerKey : QString()));
  return c && c->isViewLoaded() ? c->view() : nullptr;
}

void _UIViewControllerTransitionCoordinator::runAlongsideAnimations() {
  if (m_animationsRan) return;
  m_animationsRan = true;
  const auto self = shared_from_this();
  // Index loop: a block may add another.
  for (std::size_t i = 0; i < m_animations.size(); ++i) {
    const Block block = m_animations[i];
    block(self);
  }
  m_animations.clear();
}

void _UIViewControllerTransitionCoordinator::runCompletions() {
  if (m_over) return;
  runAlongsideAnimations();
  m_over = true;
  const auto self = shared_from_this();
  for (std::size_t i = 0; i < m_completions.size(); ++i) {
    const Block block = m_completions[i];
    block(self);
  }
  m_completions.clear();
}

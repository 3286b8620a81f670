#include "Transitions/UIViewController+QVTransition.h"

#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

namespace QV {

namespace {

// Over a copy: a hook must not change the children, but a copy keeps a change from breaking the
// walk.
template <class Send> void eachChild(UIViewController &controller, Send send) {
  const std::vector<UIViewControllerPtr> children = qv_childViewControllers(controller);
  for (const UIViewControllerPtr &child : children)
    send(*child);
}

} // namespace

void prepareForTransition(UIViewController &controller, const QVTransitionPtr &transition) {
  if (auto *preparing = dynamic_cast<QVTransitionPreparing *>(&controller))
    preparing->prepareForTransition(transition);
  else
    prepareChildrenForTransition(controller, transition);
}

void cleanupAfterTransition(UIViewController &controller, const QVTransitionPtr &transition) {
  if (auto *preparing = dynamic_cast<QVTransitionPreparing *>(&controller))
    preparing->cleanupAfterTransition(transition);
  else
    cleanupChildrenAfterTransition(controller, transition);
}

void prepareChildrenForTransition(UIViewController &controller, const QVTransitionPtr &transition) {
  eachChild(controller, [&](UIViewController &child) { prepareForTransition(child, transition); });
}

void cleanupChildrenAfterTransition(UIViewController &controller, const QVTransitionPtr &transition) {
  eachChild(controller, [&](UIViewController &child) { cleanupAfterTransition(child, transition); });
}

} // namespace QV

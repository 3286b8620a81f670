#pragma once
// Lets every controller of a parent's child tree prepare for a transition and clean up after it.
// A controller that wants to take part derives from QVTransitionPreparing and, in its overrides,
// calls QV::prepareChildrenForTransition / cleanupChildrenAfterTransition to reach its children.

#include "Transitions/QVTransition.h"

class QVTransitionPreparing {
public:
  virtual ~QVTransitionPreparing() = default;
  virtual void prepareForTransition(const QVTransitionPtr &transition) = 0;
  virtual void cleanupAfterTransition(const QVTransitionPtr &transition) = 0;
};

namespace QV {

// The controller's own hook when it has one, else the children's.
void prepareForTransition(UIViewController &controller, const QVTransitionPtr &transition);
void cleanupAfterTransition(UIViewController &controller, const QVTransitionPtr &transition);
// The category's default: the same message to each containment child in order.
void prepareChildrenForTransition(UIViewController &controller, const QVTransitionPtr &transition);
void cleanupChildrenAfterTransition(UIViewController &controller, const QVTransitionPtr &transition);

} // namespace QV

#include "CAAnimationGroup.h"

CAAnimationPtr CAAnimationGroup::copy() const {
  auto group = std::make_shared<CAAnimationGroup>(*this);
  for (CAAnimationPtr &a : group->m_animations) {
    if (!a) continue;
    a = a->copy();
    if (a->duration() <= 0) a->setDuration(duration());
  }
  return group;
}

void CAAnimationGroup::applyTo(CALayer &presentation, double progress) const {
  const double d = duration() > 0 ? duration() : 0.25;
  const double groupTime = progress * d;
  for (const CAAnimationPtr &a : m_animations)
    if (a)
      if (const std::optional<double> p = a->progressAt(groupTime - a->beginTime())) a->applyTo(presentation, *p);
}

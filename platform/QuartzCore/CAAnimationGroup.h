#pragma once
// Animations run together in the group's time: each child's begin time counts from the group's
// start, a child without a duration takes the group's, and nothing of a child runs past the group.

#include "CAAnimation.h"

#include <vector>

class CAAnimationGroup;
using CAAnimationGroupPtr = std::shared_ptr<CAAnimationGroup>;

class CAAnimationGroup : public CAAnimation {
public:
  static CAAnimationGroupPtr animation() { return std::make_shared<CAAnimationGroup>(); }
  // Copies the children too: adding the group to a layer freezes them.
  CAAnimationPtr copy() const override;

  const std::vector<CAAnimationPtr> &animations() const { return m_animations; }
  void setAnimations(const std::vector<CAAnimationPtr> &animations) { m_animations = animations; }

  void applyTo(CALayer &presentation, double progress) const override;

  CAAnimationGroup() = default;
  CAAnimationGroup(const CAAnimationGroup &) = default;

private:
  std::vector<CAAnimationPtr> m_animations;
};

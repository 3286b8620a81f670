#pragma once
// An animation of one key path through a list of values: at key times (evenly spread when none
// or not one per value are given), each segment eased by its own timing function when given.

#include "CAAnimation.h"

#include <QVariantList>

#include <vector>

class CAKeyframeAnimation;
using CAKeyframeAnimationPtr = std::shared_ptr<CAKeyframeAnimation>;

class CAKeyframeAnimation : public CAPropertyAnimation {
public:
  static CAKeyframeAnimationPtr animationWithKeyPath(const QString &keyPath);
  CAAnimationPtr copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }

  const QVariantList &values() const { return m_values; }
  void setValues(const QVariantList &values) { m_values = values; }
  const std::vector<double> &keyTimes() const { return m_keyTimes; }
  void setKeyTimes(const std::vector<double> &times) { m_keyTimes = times; }
  // One per segment (values − 1); others are linear.
  const std::vector<CAMediaTimingFunctionPtr> &timingFunctions() const { return m_timingFunctions; }
  void setTimingFunctions(const std::vector<CAMediaTimingFunctionPtr> &functions) { m_timingFunctions = functions; }

  // The value at `progress` (0...1); invalid without values.
  QVariant valueAt(double progress) const;
  void applyTo(CALayer &presentation, double progress) const override;

  CAKeyframeAnimation() = default;
  CAKeyframeAnimation(const CAKeyframeAnimation &) = default;

private:
  QVariantList m_values;
  std::vector<double> m_keyTimes;
  std::vector<CAMediaTimingFunctionPtr> m_timingFunctions;
};

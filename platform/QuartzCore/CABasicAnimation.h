#pragma once
// An animation of one key path between two values: from and to, from and by, by and to, or only
// one of them with the layer's value for the rest.

#include "CAAnimation.h"

class CABasicAnimation;
using CABasicAnimationPtr = std::shared_ptr<CABasicAnimation>;

class CABasicAnimation : public CAPropertyAnimation {
public:
  static CABasicAnimationPtr animationWithKeyPath(const QString &keyPath);
  CAAnimationPtr copy() const override { return std::make_shared<CABasicAnimation>(*this); }

  QVariant fromValue() const { return m_from; }
  void setFromValue(const QVariant &v) { m_from = v; }
  QVariant toValue() const { return m_to; }
  void setToValue(const QVariant &v) { m_to = v; }
  QVariant byValue() const { return m_by; }
  void setByValue(const QVariant &v) { m_by = v; }

  void applyTo(CALayer &presentation, double progress) const override;
  // A missing from value is the layer's value before the change that ran this action.
  void runActionForKey(const QString &key, CALayer &layer) override;

  CABasicAnimation() = default;
  CABasicAnimation(const CABasicAnimation &) = default;

private:
  QVariant m_from, m_to, m_by;
};

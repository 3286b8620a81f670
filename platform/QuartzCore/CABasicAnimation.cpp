#include "CABasicAnimation.h"

CABasicAnimationPtr CABasicAnimation::animationWithKeyPath(const QString &keyPath) {
  auto a = std::make_shared<CABasicAnimation>();
  a->setKeyPath(keyPath);
  return a;
}

void CABasicAnimation::applyTo(CALayer &presentation, double progress) const {
  const QVariant current = presentation.valueForKeyPath(keyPath());
  QVariant from = m_from, to = m_to;
  if (from.isValid() && !to.isValid())
    to = m_by.isValid() ? CAAddValues(from, m_by) : current;
  else if (!from.isValid() && to.isValid())
    from = current;
  else if (!from.isValid() && !to.isValid()) {
    from = current;
    to = m_by.isValid() ? CAAddValues(current, m_by) : current;
  }
  applyValue(presentation, CAInterpolate(from, to, progress));
}

void CABasicAnimation::runActionForKey(const QString &key, CALayer &layer) {
  auto a = std::make_shared<CABasicAnimation>(*this);
  if (a->keyPath().isEmpty()) a->setKeyPath(key);
  if (!m_from.isValid() && !m_to.isValid() && !m_by.isValid()) a->m_from = layer.actionOldValue();
  layer.addAnimationForKey(a, key);
}

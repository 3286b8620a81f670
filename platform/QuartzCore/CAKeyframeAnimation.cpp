#include "CAKeyframeAnimation.h"

#include <algorithm>

CAKeyframeAnimationPtr CAKeyframeAnimation::animationWithKeyPath(const QString &keyPath) {
  auto a = std::make_shared<CAKeyframeAnimation>();
  a->setKeyPath(keyPath);
  return a;
}

QVariant CAKeyframeAnimation::valueAt(double progress) const {
  const auto n = std::size_t(m_values.size());
  if (n == 0) return {};
  if (n == 1) return m_values.front();
  const bool given = m_keyTimes.size() == n;
  const auto timeOf = [&](std::size_t i) { return given ? m_keyTimes[i] : double(i) / double(n - 1); };
  if (progress <= timeOf(0)) return m_values.front();
  if (progress >= timeOf(n - 1)) return m_values.back();
  std::size_t i = 0;
  while (i + 2 < n && progress >= timeOf(i + 1))
    ++i;
  const double span = timeOf(i + 1) - timeOf(i);
  double t = span > 0 ? (progress - timeOf(i)) / span : 1;
  if (i < m_timingFunctions.size() && m_timingFunctions[i]) t = m_timingFunctions[i]->evaluate(t);
  return CAInterpolate(m_values[qsizetype(i)], m_values[qsizetype(i + 1)], t);
}

void CAKeyframeAnimation::applyTo(CALayer &presentation, double progress) const {
  if (m_values.isEmpty()) return;
  applyValue(presentation, valueAt(progress));
}

#include "CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>

CAMediaTimingFunctionPtr CAMediaTimingFunction::functionWithName(const QString &name) {
  if (name == kCAMediaTimingFunctionEaseIn) return functionWithControlPoints(0.42f, 0, 1, 1);
  if (name == kCAMediaTimingFunctionEaseOut) return functionWithControlPoints(0, 0, 0.58f, 1);
  if (name == kCAMediaTimingFunctionEaseInEaseOut) return functionWithControlPoints(0.42f, 0, 0.58f, 1);
  if (name == kCAMediaTimingFunctionDefault) return functionWithControlPoints(0.25f, 0.1f, 0.25f, 1);
  return functionWithControlPoints(0, 0, 1, 1);
}

double CAMediaTimingFunction::evaluate(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  const auto bez = [](double a, double b, double s) {
    return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
  };
  // Solve x(s) = t by bisection (x is monotonic for control x in 0...1), then read y(s).
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    if (bez(m_c1.x, m_c2.x, s) < t)
      lo = s;
    else
      hi = s;
  }
  return bez(m_c1.y, m_c2.y, s);
}

CGPoint CAMediaTimingFunction::controlPointAtIndex(int index) const {
  switch (index) {
  case 1: return m_c1;
  case 2: return m_c2;
  case 3: return {1, 1};
  default: return {0, 0};
  }
}

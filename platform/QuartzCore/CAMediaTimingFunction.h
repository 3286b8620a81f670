#pragma once
// Timing curves: cubic Béziers from (0, 0) to (1, 1) through two control points.

#include "CoreGraphics/CGGeometry.h"

#include <QString>

#include <memory>

inline const QString kCAMediaTimingFunctionLinear = QStringLiteral("linear");
inline const QString kCAMediaTimingFunctionEaseIn = QStringLiteral("easeIn");
inline const QString kCAMediaTimingFunctionEaseOut = QStringLiteral("easeOut");
inline const QString kCAMediaTimingFunctionEaseInEaseOut = QStringLiteral("easeInEaseOut");
inline const QString kCAMediaTimingFunctionDefault = QStringLiteral("default");

class CAMediaTimingFunction;
using CAMediaTimingFunctionPtr = std::shared_ptr<const CAMediaTimingFunction>;

class CAMediaTimingFunction {
public:
  CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y) : m_c1{c1x, c1y}, m_c2{c2x, c2y} {}
  // Linear for an unknown name.
  static CAMediaTimingFunctionPtr functionWithName(const QString &name);
  static CAMediaTimingFunctionPtr functionWithControlPoints(float c1x, float c1y, float c2x, float c2y) {
    return std::make_shared<CAMediaTimingFunction>(c1x, c1y, c2x, c2y);
  }
  // The curve's y at x = t (0...1).
  double evaluate(double t) const;
  // The control point of index 0 ((0, 0)), 1, 2 or 3 ((1, 1)); (0, 0) for another index.
  CGPoint controlPointAtIndex(int index) const;

private:
  CGPoint m_c1, m_c2;
};

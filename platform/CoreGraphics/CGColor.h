#pragma once
// Colours: components in a colour space, alpha last.

#include "CGColorSpace.h"

#include <QColor>

#include <memory>
#include <vector>

class CGColor;
using CGColorRef = std::shared_ptr<const CGColor>;

class CGColor {
public:
  // `components` holds the space's components followed by alpha, each clamped to 0...1.
  CGColor(CGColorSpaceRef space, std::vector<double> components);

  const CGColorSpaceRef &colorSpace() const { return m_space; }
  const std::vector<double> &components() const { return m_components; }
  double alpha() const { return m_components.back(); }
  // The colour as Qt paints it (grey spreads to red, green and blue).
  QColor toQColor() const;

  friend bool operator==(const CGColor &a, const CGColor &b) {
    return a.m_space->model() == b.m_space->model() && a.m_components == b.m_components;
  }

private:
  CGColorSpaceRef m_space;
  std::vector<double> m_components;
};

// Null when the number of components does not fit the space.
CGColorRef CGColorCreate(const CGColorSpaceRef &space, const std::vector<double> &components);
CGColorRef CGColorCreateGenericRGB(double red, double green, double blue, double alpha);
CGColorRef CGColorCreateGenericGray(double gray, double alpha);
CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef &color, double alpha);
inline CGColorSpaceRef CGColorGetColorSpace(const CGColorRef &c) { return c ? c->colorSpace() : nullptr; }
inline size_t CGColorGetNumberOfComponents(const CGColorRef &c) { return c ? c->components().size() : 0; }
inline const double *CGColorGetComponents(const CGColorRef &c) { return c ? c->components().data() : nullptr; }
inline double CGColorGetAlpha(const CGColorRef &c) { return c ? c->alpha() : 0; }
inline bool CGColorEqualToColor(const CGColorRef &a, const CGColorRef &b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

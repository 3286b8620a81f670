#pragma once
// Colours: components in a colour space, alpha last; or a pattern, an image tiled over what is
// filled, with alpha as its one component.

#include "CGColorSpace.h"
#include "CGGeometry.h"
#include "CGImage.h"

#include <QBrush>
#include <QColor>

#include <memory>
#include <vector>

class CGColor;
using CGColorRef = std::shared_ptr<const CGColor>;

class CGColor {
public:
  // `components` holds the space's components followed by alpha, each clamped to 0...1.
  CGColor(CGColorSpaceRef space, std::vector<double> components);
  // A pattern of `image` at `scale` pixels a point, faded to `alpha`.
  CGColor(CGImageRef image, CGFloat scale, double alpha);

  const CGColorSpaceRef &colorSpace() const { return m_space; }
  const std::vector<double> &components() const { return m_components; }
  double alpha() const { return m_components.back(); }
  // The colour as Qt paints it (grey spreads to red, green and blue); a pattern's mean colour
  // where only a plain colour can be used.
  QColor toQColor() const;

  // Null unless a pattern.
  const CGImageRef &patternImage() const { return m_pattern; }
  CGFloat patternScale() const { return m_patternScale; }
  // What Qt fills with, in a space of `pixelsPerPoint` pixels a point: the colour, or the pattern
  // tiled upright from the space's origin.
  QBrush brush(CGFloat pixelsPerPoint) const;

  friend bool operator==(const CGColor &a, const CGColor &b) {
    return a.m_space->model() == b.m_space->model() && a.m_components == b.m_components && a.m_pattern == b.m_pattern &&
           a.m_patternScale == b.m_patternScale;
  }

private:
  CGColorSpaceRef m_space;
  std::vector<double> m_components;
  CGImageRef m_pattern;
  CGFloat m_patternScale = 1;
  QImage m_tile; // the pattern's pixels with its alpha applied
  QColor m_mean;
};

// Null when the number of components does not fit the space.
CGColorRef CGColorCreate(const CGColorSpaceRef &space, const std::vector<double> &components);
CGColorRef CGColorCreateGenericRGB(double red, double green, double blue, double alpha);
CGColorRef CGColorCreateGenericGray(double gray, double alpha);
CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef &color, double alpha);
// A colour that tiles `image` (`scale` pixels a point); null without an image.
CGColorRef CGColorCreateWithPattern(const CGImageRef &image, CGFloat scale);
inline CGColorSpaceRef CGColorGetColorSpace(const CGColorRef &c) { return c ? c->colorSpace() : nullptr; }
inline size_t CGColorGetNumberOfComponents(const CGColorRef &c) { return c ? c->components().size() : 0; }
inline const double *CGColorGetComponents(const CGColorRef &c) { return c ? c->components().data() : nullptr; }
inline double CGColorGetAlpha(const CGColorRef &c) { return c ? c->alpha() : 0; }
inline bool CGColorEqualToColor(const CGColorRef &a, const CGColorRef &b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

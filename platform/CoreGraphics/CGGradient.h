#pragma once
// Gradients: colours at locations from 0 to 1.

#include "CGColor.h"

#include <QBrush>

#include <memory>
#include <vector>

class CGGradient {
public:
  explicit CGGradient(QGradientStops stops) : m_stops(std::move(stops)) {}
  const QGradientStops &stops() const { return m_stops; }

private:
  QGradientStops m_stops;
};
using CGGradientRef = std::shared_ptr<const CGGradient>;

using CGGradientDrawingOptions = uint32_t;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsBeforeStartLocation = 1 << 0;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsAfterEndLocation = 1 << 1;

// `components` holds `count` colours of the space's components plus alpha; empty `locations` spreads
// the colours evenly. Null when the counts do not fit.
CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef &space, const std::vector<double> &components,
                                                  const std::vector<double> &locations, size_t count);
CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef &space, const std::vector<CGColorRef> &colors,
                                         const std::vector<double> &locations);

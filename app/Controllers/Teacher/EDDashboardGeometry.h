#pragma once
// Frame arithmetic shared by the dashboard's rows and header: both cut their count columns off
// the right edge one after the other, so they line up.

#include "CoreGraphics/CGGeometry.h"

#include <cmath>

namespace ED {

// Each value rounded to a whole point.
inline CGRect dashboardWholePoints(const CGRect &r) {
  return CGRectMake(std::round(r.origin.x), std::round(r.origin.y), std::round(r.size.width),
                    std::round(r.size.height));
}

// The slice of `width` at the right of `rest`, which keeps what is left at the left.
inline CGRect dashboardCutFromRight(CGRect &rest, CGFloat width) {
  const CGFloat w = std::min(width, std::max<CGFloat>(0, rest.size.width));
  const CGRect slice = CGRectMake(rest.origin.x + rest.size.width - w, rest.origin.y, w, rest.size.height);
  rest.size.width -= w;
  return slice;
}

} // namespace ED

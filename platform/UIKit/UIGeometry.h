#pragma once
// Edge insets and the text forms of geometry values.

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGGeometry.h"

#include <QString>

struct UIEdgeInsets {
  CGFloat top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const UIEdgeInsets &, const UIEdgeInsets &) = default;
};

inline constexpr UIEdgeInsets UIEdgeInsetsZero{};

inline constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
  return {top, left, bottom, right};
}
inline bool UIEdgeInsetsEqualToEdgeInsets(const UIEdgeInsets &a, const UIEdgeInsets &b) { return a == b; }
inline CGRect UIEdgeInsetsInsetRect(const CGRect &r, const UIEdgeInsets &i) {
  return {{r.origin.x + i.left, r.origin.y + i.top},
          {r.size.width - (i.left + i.right), r.size.height - (i.top + i.bottom)}};
}

// "{x, y}", "{w, h}", "{{x, y}, {w, h}}", "{top, left, bottom, right}", "[a, b, c, d, tx, ty]", numbers as %g.
QString NSStringFromCGPoint(const CGPoint &p);
QString NSStringFromCGSize(const CGSize &s);
QString NSStringFromCGRect(const CGRect &r);
QString NSStringFromUIEdgeInsets(const UIEdgeInsets &i);
QString NSStringFromCGAffineTransform(const CGAffineTransform &t);

#pragma once
// Geometry value types and the functions on them.
//
// Rectangles follow the platform's rules: a negative width or height is read as extending the other
// way (every function works on the standardized rectangle), and the null rectangle (origin at
// infinity) stands for "no rectangle": intersections of disjoint rectangles give it, unions ignore it.

#include <algorithm>
#include <cmath>
#include <limits>

using CGFloat = double;

inline constexpr CGFloat CGFLOAT_MAX = std::numeric_limits<CGFloat>::max();
inline constexpr CGFloat CGFLOAT_MIN = std::numeric_limits<CGFloat>::min();

struct CGPoint {
  CGFloat x = 0, y = 0;
  friend bool operator==(const CGPoint &, const CGPoint &) = default;
};

struct CGSize {
  CGFloat width = 0, height = 0;
  friend bool operator==(const CGSize &, const CGSize &) = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect &, const CGRect &) = default;
};

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline constexpr CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
inline constexpr CGRect CGRectNull{{std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()},
                                   {0, 0}};
inline constexpr CGRect CGRectInfinite{{-CGFLOAT_MAX / 2, -CGFLOAT_MAX / 2}, {CGFLOAT_MAX, CGFLOAT_MAX}};

inline bool CGRectIsNull(const CGRect &r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
inline bool CGRectIsInfinite(const CGRect &r) { return r == CGRectInfinite; }

// The same rectangle with a non-negative width and height.
inline CGRect CGRectStandardize(const CGRect &r) {
  if (CGRectIsNull(r)) return CGRectNull;
  CGRect s = r;
  if (s.size.width < 0) {
    s.origin.x += s.size.width;
    s.size.width = -s.size.width;
  }
  if (s.size.height < 0) {
    s.origin.y += s.size.height;
    s.size.height = -s.size.height;
  }
  return s;
}

inline bool CGRectIsEmpty(const CGRect &r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

inline CGFloat CGRectGetWidth(const CGRect &r) { return std::fabs(r.size.width); }
inline CGFloat CGRectGetHeight(const CGRect &r) { return std::fabs(r.size.height); }
inline CGFloat CGRectGetMinX(const CGRect &r) { return CGRectStandardize(r).origin.x; }
inline CGFloat CGRectGetMinY(const CGRect &r) { return CGRectStandardize(r).origin.y; }
inline CGFloat CGRectGetMaxX(const CGRect &r) {
  const CGRect s = CGRectStandardize(r);
  return s.origin.x + s.size.width;
}
inline CGFloat CGRectGetMaxY(const CGRect &r) {
  const CGRect s = CGRectStandardize(r);
  return s.origin.y + s.size.height;
}
inline CGFloat CGRectGetMidX(const CGRect &r) {
  const CGRect s = CGRectStandardize(r);
  return s.origin.x + s.size.width / 2;
}
inline CGFloat CGRectGetMidY(const CGRect &r) {
  const CGRect s = CGRectStandardize(r);
  return s.origin.y + s.size.height / 2;
}

inline bool CGPointEqualToPoint(const CGPoint &a, const CGPoint &b) { return a == b; }
inline bool CGSizeEqualToSize(const CGSize &a, const CGSize &b) { return a == b; }
// Equal position and extent, whichever way their sizes point; all null rectangles are equal.
inline bool CGRectEqualToRect(const CGRect &a, const CGRect &b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
  return CGRectStandardize(a) == CGRectStandardize(b);
}

inline CGRect CGRectOffset(const CGRect &r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return CGRectNull;
  CGRect s = CGRectStandardize(r);
  s.origin.x += dx;
  s.origin.y += dy;
  return s;
}

// Shrinks (or, with negative values, grows) each side; the null rectangle once nothing is left.
inline CGRect CGRectInset(const CGRect &r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return CGRectNull;
  CGRect s = CGRectStandardize(r);
  s.origin.x += dx;
  s.origin.y += dy;
  s.size.width -= 2 * dx;
  s.size.height -= 2 * dy;
  if (s.size.width < 0 || s.size.height < 0) return CGRectNull;
  return s;
}

// The smallest rectangle of whole numbers that contains the rectangle.
inline CGRect CGRectIntegral(const CGRect &r) {
  if (CGRectIsNull(r)) return CGRectNull;
  const CGRect s = CGRectStandardize(r);
  if (CGRectIsInfinite(r)) return s;
  const CGFloat x = std::floor(s.origin.x), y = std::floor(s.origin.y);
  const CGFloat maxX = std::ceil(s.origin.x + s.size.width), maxY = std::ceil(s.origin.y + s.size.height);
  return {{x, y}, {maxX - x, maxY - y}};
}

// The common part; the null rectangle when they do not meet (touching edges give a zero-sized one).
inline CGRect CGRectIntersection(const CGRect &a, const CGRect &b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  const CGRect s = CGRectStandardize(a), t = CGRectStandardize(b);
  const CGFloat x = std::max(s.origin.x, t.origin.x), y = std::max(s.origin.y, t.origin.y);
  const CGFloat maxX = std::min(s.origin.x + s.size.width, t.origin.x + t.size.width);
  const CGFloat maxY = std::min(s.origin.y + s.size.height, t.origin.y + t.size.height);
  if (maxX < x || maxY < y) return CGRectNull;
  return {{x, y}, {maxX - x, maxY - y}};
}

// The smallest rectangle holding both; a null rectangle does not count.
inline CGRect CGRectUnion(const CGRect &a, const CGRect &b) {
  if (CGRectIsNull(a)) return CGRectStandardize(b);
  if (CGRectIsNull(b)) return CGRectStandardize(a);
  const CGRect s = CGRectStandardize(a), t = CGRectStandardize(b);
  const CGFloat x = std::min(s.origin.x, t.origin.x), y = std::min(s.origin.y, t.origin.y);
  const CGFloat maxX = std::max(s.origin.x + s.size.width, t.origin.x + t.size.width);
  const CGFloat maxY = std::max(s.origin.y + s.size.height, t.origin.y + t.size.height);
  return {{x, y}, {maxX - x, maxY - y}};
}

// The far edges belong to the neighbouring rectangle, so they are outside.
inline bool CGRectContainsPoint(const CGRect &r, const CGPoint &p) {
  if (CGRectIsNull(r)) return false;
  const CGRect s = CGRectStandardize(r);
  return p.x >= s.origin.x && p.x < s.origin.x + s.size.width && p.y >= s.origin.y && p.y < s.origin.y + s.size.height;
}

inline bool CGRectContainsRect(const CGRect &outer, const CGRect &inner) {
  if (CGRectIsNull(outer)) return false;
  return CGRectEqualToRect(CGRectUnion(outer, inner), outer);
}

inline bool CGRectIntersectsRect(const CGRect &a, const CGRect &b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }

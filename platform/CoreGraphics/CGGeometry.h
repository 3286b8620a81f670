#pragma once
// Geometry value types.

#include <cmath>

using CGFloat = double;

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
inline bool CGRectEqualToRect(const CGRect &a, const CGRect &b) { return a == b; }
inline bool CGSizeEqualToSize(const CGSize &a, const CGSize &b) { return a == b; }
inline bool CGPointEqualToPoint(const CGPoint &a, const CGPoint &b) { return a == b; }
inline CGFloat CGRectGetWidth(const CGRect &r) { return std::fabs(r.size.width); }
inline CGFloat CGRectGetHeight(const CGRect &r) { return std::fabs(r.size.height); }

#pragma once
// Affine transforms as the platform writes them: a point (x, y) becomes
// (a x + c y + tx, b x + d y + ty); concatenation applies the first transform, then the second.

#include "CGGeometry.h"

#include <algorithm>

struct CGAffineTransform {
  CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const CGAffineTransform &, const CGAffineTransform &) = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline constexpr CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                                         CGFloat ty) {
  return {a, b, c, d, tx, ty};
}
inline constexpr CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
  return {1, 0, 0, 1, tx, ty};
}
inline constexpr CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  const CGFloat c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}

inline bool CGAffineTransformIsIdentity(const CGAffineTransform &t) { return t == CGAffineTransformIdentity; }
inline bool CGAffineTransformEqualToTransform(const CGAffineTransform &t1, const CGAffineTransform &t2) {
  return t1 == t2;
}

// t1 then t2.
inline constexpr CGAffineTransform CGAffineTransformConcat(const CGAffineTransform &t1, const CGAffineTransform &t2) {
  return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The translation, scale or rotation happens first, then t.
inline CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform &t, CGFloat tx, CGFloat ty) {
  return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
inline CGAffineTransform CGAffineTransformScale(const CGAffineTransform &t, CGFloat sx, CGFloat sy) {
  return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformRotate(const CGAffineTransform &t, CGFloat angle) {
  return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

// A transform that cannot be inverted comes back unchanged.
inline CGAffineTransform CGAffineTransformInvert(const CGAffineTransform &t) {
  const CGFloat det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return t;
  const CGFloat a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
  return {a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}

inline CGPoint CGPointApplyAffineTransform(const CGPoint &p, const CGAffineTransform &t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// Sizes are vectors: the translation does not apply.
inline CGSize CGSizeApplyAffineTransform(const CGSize &s, const CGAffineTransform &t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
// The bounding box of the transformed corners.
inline CGRect CGRectApplyAffineTransform(const CGRect &r, const CGAffineTransform &t) {
  if (CGRectIsNull(r)) return CGRectNull;
  const CGRect s = CGRectStandardize(r);
  const CGPoint p[4] = {CGPointApplyAffineTransform(s.origin, t),
                        CGPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y}, t),
                        CGPointApplyAffineTransform({s.origin.x, s.origin.y + s.size.height}, t),
                        CGPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y + s.size.height}, t)};
  CGFloat minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const CGPoint &q : p) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  return {{minX, minY}, {maxX - minX, maxY - minY}};
}

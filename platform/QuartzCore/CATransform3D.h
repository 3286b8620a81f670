#pragma once
// 4×4 transforms as the platform writes them: a point is a row vector (x, y, z, 1) multiplied on the
// left, so concatenation applies the first transform, then the second. m34 carries perspective.

#include "CoreGraphics/CGAffineTransform.h"

#include <QMetaType>

struct CATransform3D {
  CGFloat m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  CGFloat m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  CGFloat m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  CGFloat m41 = 0, m42 = 0, m43 = 0, m44 = 1;
  friend bool operator==(const CATransform3D &, const CATransform3D &) = default;
};

inline constexpr CATransform3D CATransform3DIdentity{};

inline bool CATransform3DIsIdentity(const CATransform3D &t) { return t == CATransform3DIdentity; }
inline bool CATransform3DEqualToTransform(const CATransform3D &a, const CATransform3D &b) { return a == b; }

inline constexpr CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
  CATransform3D t;
  t.m41 = tx;
  t.m42 = ty;
  t.m43 = tz;
  return t;
}
inline constexpr CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
  CATransform3D t;
  t.m11 = sx;
  t.m22 = sy;
  t.m33 = sz;
  return t;
}
// Rotation by `angle` radians about the vector (x, y, z); identity for the zero vector.
CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z);
// Linear entries within 1e-12 of -1, 0 or 1 set to it: turns by multiples of 90° made elsewhere
// (an affine rotation's cos and sin) become exact, so points through them keep whole values.
CATransform3D CATransform3DSnapQuarterTurns(const CATransform3D &t);

// a, then b.
CATransform3D CATransform3DConcat(const CATransform3D &a, const CATransform3D &b);

// The translation, scale or rotation happens first, then t.
inline CATransform3D CATransform3DTranslate(const CATransform3D &t, CGFloat tx, CGFloat ty, CGFloat tz) {
  return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}
inline CATransform3D CATransform3DScale(const CATransform3D &t, CGFloat sx, CGFloat sy, CGFloat sz) {
  return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}
inline CATransform3D CATransform3DRotate(const CATransform3D &t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
  return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

// A transform that cannot be inverted comes back unchanged.
CATransform3D CATransform3DInvert(const CATransform3D &t);

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform &m);
bool CATransform3DIsAffine(const CATransform3D &t);
// The x/y part; meaningful when the transform is affine.
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D &t);

struct CAPoint3D {
  CGFloat x = 0, y = 0, z = 0, w = 1;
};
// The homogeneous image of (x, y, z, 1); not divided by w.
CAPoint3D CATransform3DApply(const CATransform3D &t, CGFloat x, CGFloat y, CGFloat z);

Q_DECLARE_METATYPE(CATransform3D)

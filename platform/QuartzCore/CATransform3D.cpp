#include "CATransform3D.h"

#include <cmath>

namespace {

using Rows = CGFloat[4][4];

void toRows(const CATransform3D &t, Rows m) {
  const CGFloat v[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                         t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
  for (int i = 0; i < 16; ++i)
    m[i / 4][i % 4] = v[i];
}

CATransform3D fromRows(const Rows m) {
  return {m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
          m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]};
}

} // namespace

CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
  const CGFloat len = std::sqrt(x * x + y * y + z * z);
  if (len == 0 || !std::isfinite(len)) return CATransform3DIdentity;
  x /= len;
  y /= len;
  z /= len;
  // Quarter turns are exact: cos(π/2) in doubles is 6e-17, which would drift every point
  // carried through the turn.
  const double quarters = angle / (M_PI / 2), whole = std::round(quarters);
  CGFloat c = std::cos(angle), s = std::sin(angle);
  if (std::abs(quarters - whole) < 1e-12) {
    constexpr CGFloat kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const int q = int(std::fmod(std::fmod(whole, 4) + 4, 4));
    c = kCos[q];
    s = kSin[q];
  }
  const CGFloat k = 1 - c;
  CATransform3D t;
  t.m11 = c + k * x * x;
  t.m12 = k * x * y + s * z;
  t.m13 = k * x * z - s * y;
  t.m21 = k * x * y - s * z;
  t.m22 = c + k * y * y;
  t.m23 = k * y * z + s * x;
  t.m31 = k * x * z + s * y;
  t.m32 = k * y * z - s * x;
  t.m33 = c + k * z * z;
  return t;
}

CATransform3D CATransform3DConcat(const CATransform3D &a, const CATransform3D &b) {
  Rows x, y, r;
  toRows(a, x);
  toRows(b, y);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j] + x[i][3] * y[3][j];
  return fromRows(r);
}

CATransform3D CATransform3DInvert(const CATransform3D &t) {
  Rows m, inv;
  toRows(t, m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      inv[i][j] = i == j ? 1 : 0;
  // Without perspective only the 3×3 part is inverted and the translation follows from it: a
  // pivot on the translation row would divide whole points into fractions (a turned root view).
  const bool linear = m[0][3] == 0 && m[1][3] == 0 && m[2][3] == 0 && m[3][3] == 1;
  const int n = linear ? 3 : 4;
  // Gauss-Jordan with partial pivoting.
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    if (std::fabs(m[pivot][col]) < 1e-12) return t;
    for (int j = 0; j < n; ++j) {
      std::swap(m[col][j], m[pivot][j]);
      std::swap(inv[col][j], inv[pivot][j]);
    }
    const CGFloat p = m[col][col];
    for (int j = 0; j < n; ++j) {
      m[col][j] /= p;
      inv[col][j] /= p;
    }
    for (int r = 0; r < n; ++r) {
      if (r == col || m[r][col] == 0) continue;
      const CGFloat f = m[r][col];
      for (int j = 0; j < n; ++j) {
        m[r][j] -= f * m[col][j];
        inv[r][j] -= f * inv[col][j];
      }
    }
  }
  if (linear)
    for (int j = 0; j < 3; ++j)
      inv[3][j] = -(m[3][0] * inv[0][j] + m[3][1] * inv[1][j] + m[3][2] * inv[2][j]);
  return fromRows(inv);
}

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform &m) {
  CATransform3D t;
  t.m11 = m.a;
  t.m12 = m.b;
  t.m21 = m.c;
  t.m22 = m.d;
  t.m41 = m.tx;
  t.m42 = m.ty;
  return t;
}

bool CATransform3DIsAffine(const CATransform3D &t) {
  return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 && t.m34 == 0 &&
         t.m43 == 0 && t.m44 == 1;
}

CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D &t) {
  return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

CAPoint3D CATransform3DApply(const CATransform3D &t, CGFloat x, CGFloat y, CGFloat z) {
  return {x * t.m11 + y * t.m21 + z * t.m31 + t.m41, x * t.m12 + y * t.m22 + z * t.m32 + t.m42,
          x * t.m13 + y * t.m23 + z * t.m33 + t.m43, x * t.m14 + y * t.m24 + z * t.m34 + t.m44};
}

CATransform3D CATransform3DSnapQuarterTurns(const CATransform3D &t) {
  CATransform3D r = t;
  for (CGFloat *v : {&r.m11, &r.m12, &r.m13, &r.m21, &r.m22, &r.m23, &r.m31, &r.m32, &r.m33}) {
    const CGFloat whole = std::round(*v);
    if (std::abs(whole) <= 1 && std::abs(*v - whole) < 1e-12) *v = whole;
  }
  return r;
}

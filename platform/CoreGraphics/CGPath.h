#pragma once
// Paths: lines, curves, arcs, rectangles, ellipses and rounded rectangles (over QPainterPath).
// Every add takes an optional transform that is applied to its points.

#include "CGAffineTransform.h"
#include "CGGeometry.h"

#include <QPainterPath>

#include <memory>

class CGPath {
public:
  CGPath() = default;
  explicit CGPath(QPainterPath path) : m_path(std::move(path)) {}

  const QPainterPath &qPath() const { return m_path; }
  bool isEmpty() const { return m_path.elementCount() == 0; }
  bool hasCurrentPoint() const { return m_path.elementCount() > 0; }
  CGPoint currentPoint() const;

  void moveTo(const CGAffineTransform *m, CGPoint p);
  void lineTo(const CGAffineTransform *m, CGPoint p);
  void quadTo(const CGAffineTransform *m, CGPoint c, CGPoint p);
  void curveTo(const CGAffineTransform *m, CGPoint c1, CGPoint c2, CGPoint p);
  void close();
  void addRect(const CGAffineTransform *m, const CGRect &r);
  void addEllipse(const CGAffineTransform *m, const CGRect &r);
  void addRoundedRect(const CGAffineTransform *m, const CGRect &r, CGFloat cornerWidth, CGFloat cornerHeight);
  // Angles in radians from the positive x axis towards positive y; `clockwise` means decreasing angles.
  void addArc(const CGAffineTransform *m, CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
              bool clockwise);
  // An arc of the radius tangent to the lines current point -> p1 and p1 -> p2.
  void addArcToPoint(const CGAffineTransform *m, CGPoint p1, CGPoint p2, CGFloat radius);
  void addPath(const CGAffineTransform *m, const QPainterPath &other);
  void clear() { m_path = QPainterPath(); }

private:
  // Elliptical arc with the radii along x and y, starting with a line or a move to its first point.
  void ellipticalArc(const CGAffineTransform *m, CGPoint c, CGFloat rx, CGFloat ry, CGFloat a0, CGFloat sweep);

  QPainterPath m_path;
};

using CGPathRef = std::shared_ptr<const CGPath>;
using CGMutablePathRef = std::shared_ptr<CGPath>;

inline CGMutablePathRef CGPathCreateMutable() { return std::make_shared<CGPath>(); }
inline CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef &p) {
  return p ? std::make_shared<CGPath>(*p) : nullptr;
}
inline CGPathRef CGPathCreateCopy(const CGPathRef &p) { return p ? std::make_shared<CGPath>(*p) : nullptr; }
CGPathRef CGPathCreateWithRect(const CGRect &rect, const CGAffineTransform *m);
CGPathRef CGPathCreateWithEllipseInRect(const CGRect &rect, const CGAffineTransform *m);
CGPathRef CGPathCreateWithRoundedRect(const CGRect &rect, CGFloat cornerWidth, CGFloat cornerHeight,
                                      const CGAffineTransform *m);

inline void CGPathMoveToPoint(const CGMutablePathRef &p, const CGAffineTransform *m, CGFloat x, CGFloat y) {
  if (p) p->moveTo(m, {x, y});
}
inline void CGPathAddLineToPoint(const CGMutablePathRef &p, const CGAffineTransform *m, CGFloat x, CGFloat y) {
  if (p) p->lineTo(m, {x, y});
}
inline void CGPathAddQuadCurveToPoint(const CGMutablePathRef &p, const CGAffineTransform *m, CGFloat cpx, CGFloat cpy,
                                      CGFloat x, CGFloat y) {
  if (p) p->quadTo(m, {cpx, cpy}, {x, y});
}
inline void CGPathAddCurveToPoint(const CGMutablePathRef &p, const CGAffineTransform *m, CGFloat cp1x, CGFloat cp1y,
                                  CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
  if (p) p->curveTo(m, {cp1x, cp1y}, {cp2x, cp2y}, {x, y});
}
inline void CGPathCloseSubpath(const CGMutablePathRef &p) {
  if (p) p->close();
}
inline void CGPathAddRect(const CGMutablePathRef &p, const CGAffineTransform *m, const CGRect &r) {
  if (p) p->addRect(m, r);
}
inline void CGPathAddEllipseInRect(const CGMutablePathRef &p, const CGAffineTransform *m, const CGRect &r) {
  if (p) p->addEllipse(m, r);
}
inline void CGPathAddRoundedRect(const CGMutablePathRef &p, const CGAffineTransform *m, const CGRect &r,
                                 CGFloat cornerWidth, CGFloat cornerHeight) {
  if (p) p->addRoundedRect(m, r, cornerWidth, cornerHeight);
}
inline void CGPathAddArc(const CGMutablePathRef &p, const CGAffineTransform *m, CGFloat x, CGFloat y, CGFloat radius,
                         CGFloat startAngle, CGFloat endAngle, bool clockwise) {
  if (p) p->addArc(m, {x, y}, radius, startAngle, endAngle, clockwise);
}
inline void CGPathAddArcToPoint(const CGMutablePathRef &p, const CGAffineTransform *m, CGFloat x1, CGFloat y1,
                                CGFloat x2, CGFloat y2, CGFloat radius) {
  if (p) p->addArcToPoint(m, {x1, y1}, {x2, y2}, radius);
}
inline void CGPathAddPath(const CGMutablePathRef &p, const CGAffineTransform *m, const CGPathRef &other) {
  if (p && other) p->addPath(m, other->qPath());
}
inline bool CGPathIsEmpty(const CGPathRef &p) { return !p || p->isEmpty(); }
inline CGPoint CGPathGetCurrentPoint(const CGPathRef &p) { return p ? p->currentPoint() : CGPointZero; }
// Including control points; the null rectangle for an empty path.
CGRect CGPathGetBoundingBox(const CGPathRef &p);
// The curves' own extent; the null rectangle for an empty path.
CGRect CGPathGetPathBoundingBox(const CGPathRef &p);
bool CGPathContainsPoint(const CGPathRef &p, const CGAffineTransform *m, CGPoint point, bool eoFill);
bool CGPathEqualToPath(const CGPathRef &a, const CGPathRef &b);

#include "CGPath.h"

#include <numbers>

namespace {

QPointF map(const CGAffineTransform *m, CGPoint p) {
  if (m) p = CGPointApplyAffineTransform(p, *m);
  return {p.x, p.y};
}

CGRect fromQ(const QRectF &r) { return {{r.x(), r.y()}, {r.width(), r.height()}}; }

constexpr CGFloat kTwoPi = 2 * std::numbers::pi;

} // namespace

CGPoint CGPath::currentPoint() const {
  const QPointF p = m_path.currentPosition();
  return {p.x(), p.y()};
}

void CGPath::moveTo(const CGAffineTransform *m, CGPoint p) { m_path.moveTo(map(m, p)); }

void CGPath::lineTo(const CGAffineTransform *m, CGPoint p) {
  if (!hasCurrentPoint())
    m_path.moveTo(map(m, p));
  else
    m_path.lineTo(map(m, p));
}

void CGPath::quadTo(const CGAffineTransform *m, CGPoint c, CGPoint p) { m_path.quadTo(map(m, c), map(m, p)); }

void CGPath::curveTo(const CGAffineTransform *m, CGPoint c1, CGPoint c2, CGPoint p) {
  m_path.cubicTo(map(m, c1), map(m, c2), map(m, p));
}

void CGPath::close() {
  if (hasCurrentPoint()) m_path.closeSubpath();
}

void CGPath::addRect(const CGAffineTransform *m, const CGRect &r) {
  const CGRect s = CGRectStandardize(r);
  if (CGRectIsNull(s)) return;
  const CGFloat x = s.origin.x, y = s.origin.y, w = s.size.width, h = s.size.height;
  m_path.moveTo(map(m, {x, y}));
  m_path.lineTo(map(m, {x + w, y}));
  m_path.lineTo(map(m, {x + w, y + h}));
  m_path.lineTo(map(m, {x, y + h}));
  m_path.closeSubpath();
}

void CGPath::ellipticalArc(const CGAffineTransform *m, CGPoint c, CGFloat rx, CGFloat ry, CGFloat a0, CGFloat sweep) {
  const CGPoint start{c.x + rx * std::cos(a0), c.y + ry * std::sin(a0)};
  lineTo(m, start);
  // Cubic pieces of at most a quarter turn.
  const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  const CGFloat step = sweep / pieces;
  const CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
  CGFloat a = a0;
  for (int i = 0; i < pieces; ++i) {
    const CGFloat b = a + step;
    const CGFloat ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const CGPoint p0{c.x + rx * ca, c.y + ry * sa};
    const CGPoint p3{c.x + rx * cb, c.y + ry * sb};
    const CGPoint c1{p0.x - k * rx * sa, p0.y + k * ry * ca};
    const CGPoint c2{p3.x + k * rx * sb, p3.y - k * ry * cb};
    m_path.cubicTo(map(m, c1), map(m, c2), map(m, p3));
    a = b;
  }
}

void CGPath::addEllipse(const CGAffineTransform *m, const CGRect &r) {
  const CGRect s = CGRectStandardize(r);
  if (CGRectIsNull(s)) return;
  const CGPoint c{s.origin.x + s.size.width / 2, s.origin.y + s.size.height / 2};
  m_path.moveTo(map(m, {s.origin.x + s.size.width, c.y}));
  ellipticalArc(m, c, s.size.width / 2, s.size.height / 2, 0, kTwoPi);
  m_path.closeSubpath();
}

void CGPath::addRoundedRect(const CGAffineTransform *m, const CGRect &r, CGFloat cw, CGFloat ch) {
  const CGRect s = CGRectStandardize(r);
  if (CGRectIsNull(s)) return;
  cw = std::clamp(cw, CGFloat(0), s.size.width / 2);
  ch = std::clamp(ch, CGFloat(0), s.size.height / 2);
  if (cw == 0 || ch == 0) {
    addRect(m, s);
    return;
  }
  const CGFloat x = s.origin.x, y = s.origin.y, maxX = x + s.size.width, maxY = y + s.size.height;
  const CGFloat q = std::numbers::pi / 2;
  m_path.moveTo(map(m, {x + cw, y}));
  ellipticalArc(m, {maxX - cw, y + ch}, cw, ch, -q, q);
  ellipticalArc(m, {maxX - cw, maxY - ch}, cw, ch, 0, q);
  ellipticalArc(m, {x + cw, maxY - ch}, cw, ch, q, q);
  ellipticalArc(m, {x + cw, y + ch}, cw, ch, 2 * q, q);
  m_path.closeSubpath();
}

void CGPath::addArc(const CGAffineTransform *m, CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                    bool clockwise) {
  if (radius < 0) return;
  CGFloat sweep = endAngle - startAngle;
  if (std::fabs(sweep) >= kTwoPi) {
    sweep = clockwise ? -kTwoPi : kTwoPi;
  } else if (clockwise) {
    while (sweep > 0)
      sweep -= kTwoPi;
  } else {
    while (sweep < 0)
      sweep += kTwoPi;
  }
  ellipticalArc(m, center, radius, radius, startAngle, sweep);
}

void CGPath::addArcToPoint(const CGAffineTransform *m, CGPoint p1, CGPoint p2, CGFloat radius) {
  if (!hasCurrentPoint()) return;
  // The current point is already transformed; work back in the caller's space.
  const CGAffineTransform inv = m ? CGAffineTransformInvert(*m) : CGAffineTransformIdentity;
  const CGPoint p0 = CGPointApplyAffineTransform(currentPoint(), inv);
  const CGFloat ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
  const CGFloat lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  const CGFloat cross = ux * vy - uy * vx;
  if (radius <= 0 || lu == 0 || lv == 0 || std::fabs(cross) < 1e-12) {
    lineTo(m, p1);
    return;
  }
  const CGFloat cosTheta = std::clamp((ux * vx + uy * vy) / (lu * lv), CGFloat(-1), CGFloat(1));
  const CGFloat theta = std::acos(cosTheta);
  const CGFloat tangent = radius / std::tan(theta / 2);
  const CGPoint t0{p1.x + ux / lu * tangent, p1.y + uy / lu * tangent};
  const CGPoint t1{p1.x + vx / lv * tangent, p1.y + vy / lv * tangent};
  // The centre lies along the bisector, at radius / sin(theta / 2) from p1.
  const CGFloat bx = ux / lu + vx / lv, by = uy / lu + vy / lv, bl = std::hypot(bx, by);
  const CGFloat dist = radius / std::sin(theta / 2);
  const CGPoint c{p1.x + bx / bl * dist, p1.y + by / bl * dist};
  const CGFloat a0 = std::atan2(t0.y - c.y, t0.x - c.x);
  // The short way round, from one tangent point to the other.
  CGFloat sweep = std::atan2(t1.y - c.y, t1.x - c.x) - a0;
  if (sweep > std::numbers::pi) sweep -= kTwoPi;
  if (sweep < -std::numbers::pi) sweep += kTwoPi;
  ellipticalArc(m, c, radius, radius, a0, sweep);
}

void CGPath::addPath(const CGAffineTransform *m, const QPainterPath &other) {
  if (!m) {
    m_path.addPath(other);
    return;
  }
  m_path.addPath(QTransform(m->a, m->b, m->c, m->d, m->tx, m->ty).map(other));
}

CGPathRef CGPathCreateWithRect(const CGRect &rect, const CGAffineTransform *m) {
  auto p = std::make_shared<CGPath>();
  p->addRect(m, rect);
  return p;
}

CGPathRef CGPathCreateWithEllipseInRect(const CGRect &rect, const CGAffineTransform *m) {
  auto p = std::make_shared<CGPath>();
  p->addEllipse(m, rect);
  return p;
}

CGPathRef CGPathCreateWithRoundedRect(const CGRect &rect, CGFloat cornerWidth, CGFloat cornerHeight,
                                      const CGAffineTransform *m) {
  auto p = std::make_shared<CGPath>();
  p->addRoundedRect(m, rect, cornerWidth, cornerHeight);
  return p;
}

CGRect CGPathGetBoundingBox(const CGPathRef &p) {
  if (CGPathIsEmpty(p)) return CGRectNull;
  return fromQ(p->qPath().controlPointRect());
}

CGRect CGPathGetPathBoundingBox(const CGPathRef &p) {
  if (CGPathIsEmpty(p)) return CGRectNull;
  return fromQ(p->qPath().boundingRect());
}

bool CGPathContainsPoint(const CGPathRef &p, const CGAffineTransform *m, CGPoint point, bool eoFill) {
  if (CGPathIsEmpty(p)) return false;
  QPainterPath path = p->qPath();
  if (m) path = QTransform(m->a, m->b, m->c, m->d, m->tx, m->ty).map(path);
  path.setFillRule(eoFill ? Qt::OddEvenFill : Qt::WindingFill);
  return path.contains(QPointF(point.x, point.y));
}

bool CGPathEqualToPath(const CGPathRef &a, const CGPathRef &b) {
  if (!a || !b) return a == b;
  return a->qPath() == b->qPath();
}

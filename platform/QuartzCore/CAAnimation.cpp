#include "CAAnimation.h"

#include "CATransaction.h"

#include "Foundation/NSClock.h"

#include <cmath>

double CACurrentMediaTime() { return NSClock::monotonicNow(); }

namespace platform {
namespace {
double &durationScale() {
  static double scale = 1;
  return scale;
}
} // namespace
void setAnimationDurationScale(double scale) { durationScale() = std::isfinite(scale) ? std::max(0.0, scale) : 1; }
double animationDurationScale() { return durationScale(); }
} // namespace platform

double CAAnimation::activeDuration() const {
  const double d = m_duration > 0 ? m_duration : 0.25;
  const double cycle = d * (m_autoreverses ? 2 : 1);
  if (std::isinf(m_repeatCount)) return std::numeric_limits<double>::infinity();
  return cycle * (m_repeatCount > 0 ? double(m_repeatCount) : 1.0);
}

std::optional<double> CAAnimation::progressAt(double t) const {
  const double d = m_duration > 0 ? m_duration : 0.25;
  t = t * m_speed;
  const bool backwards = m_fillMode == kCAFillModeBackwards || m_fillMode == kCAFillModeBoth;
  const bool forwards = m_fillMode == kCAFillModeForwards || m_fillMode == kCAFillModeBoth || !m_removedOnCompletion;
  const double total = activeDuration();
  if (t < 0 && !backwards) return std::nullopt;
  if (t >= total && !forwards) return std::nullopt;
  // The offset moves the start within the cycles and wraps round; the active span stays as long.
  t = std::clamp(t, 0.0, total) + m_timeOffset;
  const double cycle = d * (m_autoreverses ? 2 : 1);
  double pos = std::fmod(t, cycle);
  if (pos < 0) pos += cycle;
  // The very end of a whole cycle is its last value, not the next cycle's first.
  if (pos == 0 && t > 0) pos = cycle;
  double p = pos / d;
  if (p > 1) p = 2 - p;
  return m_timingFunction ? m_timingFunction->evaluate(p) : p;
}

void CAPropertyAnimation::applyValue(CALayer &presentation, QVariant value) const {
  if (m_valueFunction == kCAValueFunctionRotateZ)
    value = QVariant::fromValue(CATransform3DMakeRotation(value.toDouble(), 0, 0, 1));
  if (m_additive) value = CAAddValues(value, presentation.valueForKeyPath(m_keyPath));
  presentation.setValueForKeyPath(value, m_keyPath);
}

void CAAnimation::runActionForKey(const QString &key, CALayer &layer) { layer.addAnimationForKey(copy(), key); }

namespace {

QColor colorOf(const QVariant &v) {
  const CGColorRef c = v.value<CGColorRef>();
  return c ? c->toQColor() : QColor(0, 0, 0, 0);
}

// Point by point when both paths have the same elements; else the end's path from the end on.
QVariant interpolatePaths(const QVariant &from, const QVariant &to, double t) {
  const CGPathRef a = from.value<CGPathRef>(), b = to.value<CGPathRef>();
  if (!a || !b) return t < 1 ? from : to;
  const QPainterPath &pa = a->qPath(), &pb = b->qPath();
  if (pa.elementCount() != pb.elementCount()) return t < 1 ? from : to;
  QPainterPath mixed;
  mixed.setFillRule(pb.fillRule());
  for (int i = 0; i < pa.elementCount(); ++i) {
    const QPainterPath::Element ea = pa.elementAt(i), eb = pb.elementAt(i);
    if (ea.type != eb.type) return t < 1 ? from : to;
    const QPointF p(ea.x + (eb.x - ea.x) * t, ea.y + (eb.y - ea.y) * t);
    switch (ea.type) {
    case QPainterPath::MoveToElement: mixed.moveTo(p); break;
    case QPainterPath::LineToElement: mixed.lineTo(p); break;
    case QPainterPath::CurveToElement: {
      if (i + 2 >= pa.elementCount()) return t < 1 ? from : to;
      QPointF c[2];
      for (int k = 1; k <= 2; ++k) {
        const QPainterPath::Element da = pa.elementAt(i + k), db = pb.elementAt(i + k);
        c[k - 1] = QPointF(da.x + (db.x - da.x) * t, da.y + (db.y - da.y) * t);
      }
      mixed.cubicTo(p, c[0], c[1]);
      i += 2;
      break;
    }
    case QPainterPath::CurveToDataElement: return t < 1 ? from : to;
    }
  }
  return QVariant::fromValue(CGPathRef(std::make_shared<CGPath>(mixed)));
}

} // namespace

QVariant CAInterpolate(const QVariant &from, const QVariant &to, double t) {
  if (!from.isValid()) return to;
  if (!to.isValid()) return from;
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  const int type = to.userType();
  if (type == qMetaTypeId<CGPoint>()) {
    const CGPoint a = from.value<CGPoint>(), b = to.value<CGPoint>();
    return QVariant::fromValue(CGPoint{mix(a.x, b.x), mix(a.y, b.y)});
  }
  if (type == qMetaTypeId<CGSize>()) {
    const CGSize a = from.value<CGSize>(), b = to.value<CGSize>();
    return QVariant::fromValue(CGSize{mix(a.width, b.width), mix(a.height, b.height)});
  }
  if (type == qMetaTypeId<CGRect>()) {
    const CGRect a = from.value<CGRect>(), b = to.value<CGRect>();
    return QVariant::fromValue(CGRect{{mix(a.origin.x, b.origin.x), mix(a.origin.y, b.origin.y)},
                                      {mix(a.size.width, b.size.width), mix(a.size.height, b.size.height)}});
  }
  if (type == qMetaTypeId<CATransform3D>()) {
    const CATransform3D a = from.value<CATransform3D>(), b = to.value<CATransform3D>();
    CATransform3D r;
    for (int i = 0; i < 16; ++i)
      (&r.m11)[i] = mix((&a.m11)[i], (&b.m11)[i]);
    return QVariant::fromValue(r);
  }
  if (type == qMetaTypeId<CGColorRef>()) {
    const QColor a = colorOf(from), b = colorOf(to);
    return QVariant::fromValue(CGColorCreateGenericRGB(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()),
                                                       mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF())));
  }
  if (type == qMetaTypeId<CGPathRef>()) return interpolatePaths(from, to, t);
  if (type == QMetaType::QVariantList) {
    // Lists of one length (gradient colours, locations) item by item.
    const QVariantList a = from.toList(), b = to.toList();
    if (a.size() != b.size()) return t < 1 ? from : to;
    QVariantList mixed;
    for (qsizetype i = 0; i < a.size(); ++i)
      mixed << CAInterpolate(a[i], b[i], t);
    return mixed;
  }
  if (type == QMetaType::Bool || !to.canConvert<double>()) return t < 1 ? from : to;
  return mix(from.toDouble(), to.toDouble());
}

QVariant CAAddValues(const QVariant &a, const QVariant &b) {
  if (!a.isValid()) return b;
  if (!b.isValid()) return a;
  const int type = a.userType();
  if (type == qMetaTypeId<CGPoint>()) {
    const CGPoint p = a.value<CGPoint>(), q = b.value<CGPoint>();
    return QVariant::fromValue(CGPoint{p.x + q.x, p.y + q.y});
  }
  if (type == qMetaTypeId<CGSize>()) {
    const CGSize p = a.value<CGSize>(), q = b.value<CGSize>();
    return QVariant::fromValue(CGSize{p.width + q.width, p.height + q.height});
  }
  if (type == qMetaTypeId<CATransform3D>())
    return QVariant::fromValue(CATransform3DConcat(a.value<CATransform3D>(), b.value<CATransform3D>()));
  if (a.canConvert<double>() && type != qMetaTypeId<CGRect>()) return a.toDouble() + b.toDouble();
  return a;
}

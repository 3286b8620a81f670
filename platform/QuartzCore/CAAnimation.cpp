#include "CAAnimation.h"

#include "CADisplayLink.h"
#include "CATransaction.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"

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
  t = t * m_speed + m_timeOffset;
  const bool backwards = m_fillMode == kCAFillModeBackwards || m_fillMode == kCAFillModeBoth;
  const bool forwards = m_fillMode == kCAFillModeForwards || m_fillMode == kCAFillModeBoth || !m_removedOnCompletion;
  const double total = activeDuration();
  if (t < 0 && !backwards) return std::nullopt;
  if (t >= total && !forwards) return std::nullopt;
  t = std::clamp(t, 0.0, total);
  const double cycle = d * (m_autoreverses ? 2 : 1);
  double pos = std::fmod(t, cycle);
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

// The frame loop: a 60 Hz timer on the main run loop (common modes, so it runs while tracking
// too) that calls the display links, then ends animations due and lets start and stop reach
// their delegates.
namespace platform {

struct AnimationClock {
  std::vector<CADisplayLinkPtr> links; // held until they leave the main run loop
  std::vector<std::weak_ptr<CALayer>> layers;
  NSTimerPtr timer;
  std::vector<std::function<void()>> stops; // of removed animations, in order
};

AnimationClock &animationClock() {
  static AnimationClock clock;
  return clock;
}

void deliverPendingStops() {
  // Delegates may remove more animations meanwhile: take the list as it is now, then again.
  while (!animationClock().stops.empty()) {
    std::vector<std::function<void()>> stops;
    stops.swap(animationClock().stops);
    for (const auto &s : stops)
      s();
  }
}

// A removed animation's stop runs on the next turn, or at the next frame if that comes first;
// once either way, in the order of removal.
void queueStop(std::function<void()> stop) {
  animationClock().stops.push_back(std::move(stop));
  NSRunLoop::mainRunLoop()->post(deliverPendingStops);
}

void stopFrameLoopIfIdle();

// One frame: display links first, then animations.
void tickAnimations() {
  deliverPendingStops();
  AnimationClock &clock = animationClock();
  // Over a snapshot: a link's callback may add or invalidate links.
  const std::vector<CADisplayLinkPtr> links = clock.links;
  for (const CADisplayLinkPtr &link : links)
    link->frame();
  const double now = CACurrentMediaTime();
  // Over a snapshot: delegates may add and remove animations.
  const std::vector<std::weak_ptr<CALayer>> layers = clock.layers;
  for (const std::weak_ptr<CALayer> &w : layers)
    if (const CALayerPtr l = w.lock()) l->advanceAnimations(now);
  stopFrameLoopIfIdle();
}

void ensureFrameTimer() {
  AnimationClock &clock = animationClock();
  // A timer left from another clock (tests switch clocks) no longer wakes on this one.
  if (clock.timer && (!clock.timer->isValid() || std::fabs(clock.timer->fireDate().timeIntervalSinceNow()) > 1)) {
    clock.timer->invalidate();
    clock.timer.reset();
  }
  if (!clock.timer) {
    clock.timer = NSTimer::timerWithTimeInterval(1.0 / 60, true, [](const NSTimerPtr &) { tickAnimations(); });
    NSRunLoop::mainRunLoop()->addTimer(clock.timer, NSRunLoopCommonModes);
  }
}

void watchAnimatedLayer(const CALayerPtr &layer) {
  AnimationClock &clock = animationClock();
  const bool known = std::any_of(clock.layers.begin(), clock.layers.end(),
                                 [&](const std::weak_ptr<CALayer> &w) { return w.lock() == layer; });
  if (!known) clock.layers.push_back(layer);
  ensureFrameTimer();
}

// Stops the frame timer once nothing needs it, so that no timer outlives its users (or the clock
// it was made on).
void stopFrameLoopIfIdle() {
  AnimationClock &clock = animationClock();
  std::erase_if(clock.links, [](const CADisplayLinkPtr &l) { return !l->isOnFrameLoop(); });
  std::erase_if(clock.layers, [](const std::weak_ptr<CALayer> &w) {
    const CALayerPtr l = w.lock();
    return !l || !l->hasRunningAnimations();
  });
  if (clock.layers.empty() && clock.links.empty() && clock.timer) {
    clock.timer->invalidate();
    clock.timer.reset();
  }
}

void watchDisplayLink(const CADisplayLinkPtr &link) {
  AnimationClock &clock = animationClock();
  if (std::find(clock.links.begin(), clock.links.end(), link) == clock.links.end()) clock.links.push_back(link);
  ensureFrameTimer();
}

} // namespace platform

#include "CAShapeLayer.h"

CAShapeLayer::CAShapeLayer() : m_fillColor(CGColorCreateGenericRGB(0, 0, 0, 1)) {}

void CAShapeLayer::setPath(const CGPathRef &path) { assign(m_path, path, "path"); }

void CAShapeLayer::setFillColor(const CGColorRef &color) {
  if (!CGColorEqualToColor(color, m_fillColor)) assign(m_fillColor, color, "fillColor");
}

void CAShapeLayer::setFillRule(const QString &rule) {
  m_fillRule = rule;
  changed(QStringLiteral("fillRule"));
}

void CAShapeLayer::setStrokeColor(const CGColorRef &color) {
  if (!CGColorEqualToColor(color, m_strokeColor)) assign(m_strokeColor, color, "strokeColor");
}

void CAShapeLayer::setLineWidth(CGFloat width) { assign(m_lineWidth, width, "lineWidth"); }

namespace {
bool isShapeKey(const QString &key) {
  return key == u"path" || key == u"fillColor" || key == u"strokeColor" || key == u"lineWidth";
}
} // namespace

bool CAShapeLayer::hasDefaultAction(const QString &key) const {
  return isShapeKey(key) || CALayer::hasDefaultAction(key);
}

QVariant CAShapeLayer::valueForKey(const QString &key) const {
  if (key == u"path") return QVariant::fromValue(m_path);
  if (key == u"fillColor") return QVariant::fromValue(m_fillColor);
  if (key == u"strokeColor") return QVariant::fromValue(m_strokeColor);
  if (key == u"lineWidth") return m_lineWidth;
  if (key == u"fillRule") return m_fillRule;
  return CALayer::valueForKey(key);
}

void CAShapeLayer::setValueForKey(const QVariant &value, const QString &key) {
  if (key == u"path")
    setPath(value.value<CGPathRef>());
  else if (key == u"fillColor")
    setFillColor(value.value<CGColorRef>());
  else if (key == u"strokeColor")
    setStrokeColor(value.value<CGColorRef>());
  else if (key == u"lineWidth")
    setLineWidth(value.toDouble());
  else if (key == u"fillRule")
    setFillRule(value.toString());
  else
    CALayer::setValueForKey(value, key);
}

void CAShapeLayer::paintOwnContent(QPainter &painter) const {
  if (!m_path) return;
  QPainterPath path = m_path->qPath();
  path.setFillRule(m_fillRule == kCAFillRuleEvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  if (m_fillColor && m_fillColor->alpha() > 0) painter.fillPath(path, m_fillColor->toQColor());
  if (m_strokeColor && m_strokeColor->alpha() > 0 && m_lineWidth > 0) {
    QPen pen(m_strokeColor->toQColor(), m_lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(path, pen);
  }
}

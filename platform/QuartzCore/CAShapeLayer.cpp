#include "CAShapeLayer.h"

CAShapeLayer::CAShapeLayer() : m_fillColor(CGColorCreateGenericRGB(0, 0, 0, 1)) {}

void CAShapeLayer::setPath(const CGPathRef &path) {
  m_path = path;
  changed(QStringLiteral("path"));
}

void CAShapeLayer::setFillColor(const CGColorRef &color) {
  m_fillColor = color;
  changed(QStringLiteral("fillColor"));
}

void CAShapeLayer::setFillRule(const QString &rule) {
  m_fillRule = rule;
  changed(QStringLiteral("fillRule"));
}

void CAShapeLayer::setStrokeColor(const CGColorRef &color) {
  m_strokeColor = color;
  changed(QStringLiteral("strokeColor"));
}

void CAShapeLayer::setLineWidth(CGFloat width) {
  m_lineWidth = width;
  changed(QStringLiteral("lineWidth"));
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

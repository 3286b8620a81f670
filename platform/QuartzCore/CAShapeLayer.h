#pragma once
// A layer painting a path: filled by its rule, then stroked. As a mask its fill's alpha cuts.

#include "CALayer.h"

inline const QString kCAFillRuleNonZero = QStringLiteral("non-zero");
inline const QString kCAFillRuleEvenOdd = QStringLiteral("even-odd");

class CAShapeLayer;
using CAShapeLayerPtr = std::shared_ptr<CAShapeLayer>;

class CAShapeLayer : public CALayer {
public:
  CAShapeLayer();
  static CAShapeLayerPtr layer() { return std::make_shared<CAShapeLayer>(); }

  CGPathRef path() const { return m_path; }
  void setPath(const CGPathRef &path);
  // Null: no fill. Opaque black by default.
  CGColorRef fillColor() const { return m_fillColor; }
  void setFillColor(const CGColorRef &color);
  QString fillRule() const { return m_fillRule; }
  void setFillRule(const QString &rule);
  // Null (the default): no stroke.
  CGColorRef strokeColor() const { return m_strokeColor; }
  void setStrokeColor(const CGColorRef &color);
  CGFloat lineWidth() const { return m_lineWidth; }
  void setLineWidth(CGFloat width);

  explicit CAShapeLayer(const CAShapeLayer &layer)
      : CALayer(layer), m_path(layer.m_path), m_fillColor(layer.m_fillColor), m_fillRule(layer.m_fillRule),
        m_strokeColor(layer.m_strokeColor), m_lineWidth(layer.m_lineWidth) {}
  CALayerPtr makePresentationCopy() const override { return std::make_shared<CAShapeLayer>(*this); }

  void paintOwnContent(QPainter &painter) const override;
  // Path, colours and line width animate: paths of the same elements point by point.
  QVariant valueForKey(const QString &key) const override;
  void setValueForKey(const QVariant &value, const QString &key) override;

protected:
  bool hasDefaultAction(const QString &key) const override;

private:
  CGPathRef m_path;
  CGColorRef m_fillColor;
  QString m_fillRule = kCAFillRuleNonZero;
  CGColorRef m_strokeColor;
  CGFloat m_lineWidth = 1;
};

#pragma once
// A layer painting an axial gradient over its bounds: colours at locations (evenly spread when
// none are given) from a start to an end point in unit coordinates of the bounds.

#include "CALayer.h"

class CAGradientLayer;
using CAGradientLayerPtr = std::shared_ptr<CAGradientLayer>;

class CAGradientLayer : public CALayer {
public:
  CAGradientLayer() = default;
  static CAGradientLayerPtr layer() { return std::make_shared<CAGradientLayer>(); }

  const std::vector<CGColorRef> &colors() const { return m_colors; }
  void setColors(const std::vector<CGColorRef> &colors);
  // Empty: evenly from 0 to 1. Ignored unless there is one per colour.
  const std::vector<double> &locations() const { return m_locations; }
  void setLocations(const std::vector<double> &locations);
  CGPoint startPoint() const { return m_startPoint; }
  void setStartPoint(const CGPoint &point);
  CGPoint endPoint() const { return m_endPoint; }
  void setEndPoint(const CGPoint &point);

  explicit CAGradientLayer(const CAGradientLayer &layer)
      : CALayer(layer), m_colors(layer.m_colors), m_locations(layer.m_locations), m_startPoint(layer.m_startPoint),
        m_endPoint(layer.m_endPoint) {}
  CALayerPtr makePresentationCopy() const override { return std::make_shared<CAGradientLayer>(*this); }

  void paintOwnContent(QPainter &painter) const override;
  // Colours, locations and the two points animate; colour lists of one length colour by colour.
  QVariant valueForKey(const QString &key) const override;
  void setValueForKey(const QVariant &value, const QString &key) override;

protected:
  bool hasDefaultAction(const QString &key) const override;

private:
  std::vector<CGColorRef> m_colors;
  std::vector<double> m_locations;
  CGPoint m_startPoint{0.5, 0};
  CGPoint m_endPoint{0.5, 1};
};

#include "CAGradientLayer.h"

#include <QLinearGradient>

void CAGradientLayer::setColors(const std::vector<CGColorRef> &colors) { assign(m_colors, colors, "colors"); }

void CAGradientLayer::setLocations(const std::vector<double> &locations) {
  assign(m_locations, locations, "locations");
}

void CAGradientLayer::setStartPoint(const CGPoint &point) { assign(m_startPoint, point, "startPoint"); }

void CAGradientLayer::setEndPoint(const CGPoint &point) { assign(m_endPoint, point, "endPoint"); }

bool CAGradientLayer::hasDefaultAction(const QString &key) const {
  return key == u"colors" || key == u"locations" || key == u"startPoint" || key == u"endPoint" ||
         CALayer::hasDefaultAction(key);
}

// Colours and locations read and set as lists (of CGColorRef and of numbers).
QVariant CAGradientLayer::valueForKey(const QString &key) const {
  if (key == u"colors") {
    QVariantList list;
    for (const CGColorRef &c : m_colors)
      list << QVariant::fromValue(c);
    return list;
  }
  if (key == u"locations") {
    if (m_locations.empty()) return {};
    QVariantList list;
    for (const double l : m_locations)
      list << l;
    return list;
  }
  if (key == u"startPoint") return QVariant::fromValue(m_startPoint);
  if (key == u"endPoint") return QVariant::fromValue(m_endPoint);
  return CALayer::valueForKey(key);
}

void CAGradientLayer::setValueForKey(const QVariant &value, const QString &key) {
  if (key == u"colors") {
    std::vector<CGColorRef> colors;
    for (const QVariant &v : value.toList())
      colors.push_back(v.value<CGColorRef>());
    setColors(colors);
  } else if (key == u"locations") {
    std::vector<double> locations;
    for (const QVariant &v : value.toList())
      locations.push_back(v.toDouble());
    setLocations(locations);
  } else if (key == u"startPoint")
    setStartPoint(value.value<CGPoint>());
  else if (key == u"endPoint")
    setEndPoint(value.value<CGPoint>());
  else
    CALayer::setValueForKey(value, key);
}

void CAGradientLayer::paintOwnContent(QPainter &painter) const {
  if (m_colors.empty()) return;
  const CGRect b = bounds();
  const auto at = [&](CGPoint unit) {
    return QPointF(b.origin.x + unit.x * b.size.width, b.origin.y + unit.y * b.size.height);
  };
  QLinearGradient gradient(at(m_startPoint), at(m_endPoint));
  const bool given = m_locations.size() == m_colors.size();
  const std::size_t n = m_colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double t = given ? m_locations[i] : n == 1 ? 0.0 : double(i) / double(n - 1);
    const QColor c = m_colors[i] ? m_colors[i]->toQColor() : QColor(Qt::transparent);
    gradient.setColorAt(std::clamp(t, 0.0, 1.0), c);
  }
  painter.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), gradient);
}

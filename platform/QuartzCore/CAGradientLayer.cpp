#include "CAGradientLayer.h"

#include <QLinearGradient>

void CAGradientLayer::setColors(const std::vector<CGColorRef> &colors) {
  m_colors = colors;
  changed(QStringLiteral("colors"));
}

void CAGradientLayer::setLocations(const std::vector<double> &locations) {
  m_locations = locations;
  changed(QStringLiteral("locations"));
}

void CAGradientLayer::setStartPoint(const CGPoint &point) {
  m_startPoint = point;
  changed(QStringLiteral("startPoint"));
}

void CAGradientLayer::setEndPoint(const CGPoint &point) {
  m_endPoint = point;
  changed(QStringLiteral("endPoint"));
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

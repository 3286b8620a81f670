#include "CGColor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  static const CGColorSpaceRef space = std::make_shared<CGColorSpace>(kCGColorSpaceModelRGB);
  return space;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  static const CGColorSpaceRef space = std::make_shared<CGColorSpace>(kCGColorSpaceModelMonochrome);
  return space;
}

CGColorSpaceRef CGColorSpaceCreatePattern() {
  static const CGColorSpaceRef space = std::make_shared<CGColorSpace>(kCGColorSpaceModelPattern);
  return space;
}

CGColorSpaceRef CGColorSpaceForModel(CGColorSpaceModel model) {
  switch (model) {
  case kCGColorSpaceModelRGB: return CGColorSpaceCreateDeviceRGB();
  case kCGColorSpaceModelMonochrome: return CGColorSpaceCreateDeviceGray();
  default: return nullptr;
  }
}

CGColor::CGColor(CGColorSpaceRef space, std::vector<double> components)
    : m_space(std::move(space)), m_components(std::move(components)) {
  for (double &c : m_components)
    c = std::isnan(c) ? 0.0 : std::clamp(c, 0.0, 1.0);
}

CGColor::CGColor(CGImageRef image, CGFloat scale, double alpha)
    : m_space(CGColorSpaceCreatePattern()), m_components{std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0)},
      m_pattern(std::move(image)), m_patternScale(scale > 0 ? scale : 1) {
  if (m_pattern) m_tile = m_pattern->qImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (m_components[0] < 1 && !m_tile.isNull()) {
    QImage faded(m_tile.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(m_components[0]);
    p.drawImage(0, 0, m_tile);
    p.end();
    m_tile = faded;
  }
  // Averaged once: text and strokes that take only a plain colour draw in this.
  m_mean = m_tile.isNull() ? QColor(Qt::transparent)
                           : m_tile.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
}

QBrush CGColor::brush(CGFloat pixelsPerPoint) const {
  if (!m_pattern) return QBrush(toQColor());
  QBrush b(m_tile);
  b.setTransform(QTransform::fromScale(pixelsPerPoint / m_patternScale, pixelsPerPoint / m_patternScale));
  return b;
}

QColor CGColor::toQColor() const {
  if (m_pattern) return m_mean;
  if (m_space->model() == kCGColorSpaceModelMonochrome) {
    return QColor::fromRgbF(float(m_components[0]), float(m_components[0]), float(m_components[0]),
                            float(m_components[1]));
  }
  return QColor::fromRgbF(float(m_components[0]), float(m_components[1]), float(m_components[2]),
                          float(m_components[3]));
}

CGColorRef CGColorCreate(const CGColorSpaceRef &space, const std::vector<double> &components) {
  if (!space || components.size() != size_t(space->numberOfComponents() + 1)) return nullptr;
  return std::make_shared<CGColor>(space, components);
}

CGColorRef CGColorCreateGenericRGB(double red, double green, double blue, double alpha) {
  return std::make_shared<CGColor>(CGColorSpaceCreateDeviceRGB(), std::vector<double>{red, green, blue, alpha});
}

CGColorRef CGColorCreateGenericGray(double gray, double alpha) {
  return std::make_shared<CGColor>(CGColorSpaceCreateDeviceGray(), std::vector<double>{gray, alpha});
}

CGColorRef CGColorCreateWithPattern(const CGImageRef &image, CGFloat scale) {
  if (!image) return nullptr;
  return std::make_shared<CGColor>(image, scale, 1.0);
}

CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef &color, double alpha) {
  if (!color) return nullptr;
  if (color->patternImage()) return std::make_shared<CGColor>(color->patternImage(), color->patternScale(), alpha);
  std::vector<double> c = color->components();
  c.back() = alpha;
  return std::make_shared<CGColor>(color->colorSpace(), std::move(c));
}

#include "CGColor.h"

#include <algorithm>

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  static const CGColorSpaceRef space = std::make_shared<CGColorSpace>(kCGColorSpaceModelRGB);
  return space;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  static const CGColorSpaceRef space = std::make_shared<CGColorSpace>(kCGColorSpaceModelMonochrome);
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

QColor CGColor::toQColor() const {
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

CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef &color, double alpha) {
  if (!color) return nullptr;
  std::vector<double> c = color->components();
  c.back() = alpha;
  return std::make_shared<CGColor>(color->colorSpace(), std::move(c));
}

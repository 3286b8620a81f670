#include "Views/UIColor+QVAdditions.h"

#include <algorithm>
#include <cmath>

namespace QV {

namespace {

CGFloat channel(std::uint32_t value, int shift) {
  return static_cast<CGFloat>(static_cast<float>((value >> shift) & 0xFF) / 255.0f);
}

int byteOf(CGFloat component) { return static_cast<int>(std::nearbyint(component * 255.0)); }

} // namespace

UIColorPtr colorWithHexValue(std::uint32_t rgb) {
  return UIColor::colorWithRed(channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), 1.0);
}

UIColorPtr colorWithRGB(int red, int green, int blue, CGFloat alpha) {
  return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

UIColorPtr colorWithARGBHexValue(std::uint32_t argb) {
  return UIColor::colorWithRed(channel(argb, 16), channel(argb, 8), channel(argb, 0), channel(argb, 24));
}

QString hexValue(const UIColorPtr &color) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!color || !color->getRed(&r, &g, &b, &a)) return {};
  return QString::asprintf("%02X%02X%02X", byteOf(r), byteOf(g), byteOf(b));
}

float brightness(const UIColorPtr &color) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!color || !color->getRed(&r, &g, &b, &a)) return 0.0f;
  // One byte of a grey bitmap filled with the colour over black.
  const int grey = byteOf(std::clamp((0.299 * r + 0.587 * g + 0.114 * b) * a, 0.0, 1.0));
  return static_cast<float>(grey) / 255.0f;
}

UIColorPtr colorWithModifier(const UIColorPtr &color, float factor) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!color || !color->getRed(&r, &g, &b, &a)) return color;
  auto scaled = [factor](CGFloat c) { return std::min<CGFloat>(1.0, c * factor); };
  return UIColor::colorWithRed(scaled(r), scaled(g), scaled(b), a);
}

} // namespace QV

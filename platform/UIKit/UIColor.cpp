#include "UIColor.h"

#include "UIGraphics.h"
#include "UIImage.h"

#include "CoreGraphics/CGContext.h"

#include <algorithm>
#include <cmath>

UIColor::UIColor(CGColorRef color) : m_color(std::move(color)) {}

UIColorPtr UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  return std::make_shared<UIColor>(CGColorCreateGenericRGB(red, green, blue, alpha));
}

UIColorPtr UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
  return std::make_shared<UIColor>(CGColorCreateGenericGray(white, alpha));
}

UIColorPtr UIColor::colorWithHue(CGFloat hue, CGFloat saturation, CGFloat brightness, CGFloat alpha) {
  const CGFloat h = std::clamp(hue, CGFloat(0), CGFloat(1)), s = std::clamp(saturation, CGFloat(0), CGFloat(1));
  const CGFloat v = std::clamp(brightness, CGFloat(0), CGFloat(1));
  if (s == 0) return colorWithRed(v, v, v, alpha);
  const CGFloat sector = h == 1 ? 0 : h * 6;
  const int i = int(std::floor(sector));
  const CGFloat f = sector - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
  case 0: return colorWithRed(v, t, p, alpha);
  case 1: return colorWithRed(q, v, p, alpha);
  case 2: return colorWithRed(p, v, t, alpha);
  case 3: return colorWithRed(p, q, v, alpha);
  case 4: return colorWithRed(t, p, v, alpha);
  default: return colorWithRed(v, p, q, alpha);
  }
}

UIColorPtr UIColor::colorWithCGColor(const CGColorRef &color) {
  return color ? std::make_shared<UIColor>(color) : nullptr;
}

UIColorPtr UIColor::colorWithPatternImage(const std::shared_ptr<UIImage> &image) {
  if (!image || !image->CGImage()) return nullptr;
  return std::make_shared<UIColor>(CGColorCreateWithPattern(image->CGImage(), image->scale()));
}

UIColorPtr UIColor::blackColor() { return colorWithWhite(0, 1); }
UIColorPtr UIColor::darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
UIColorPtr UIColor::lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
UIColorPtr UIColor::whiteColor() { return colorWithWhite(1, 1); }
UIColorPtr UIColor::grayColor() { return colorWithWhite(0.5, 1); }
UIColorPtr UIColor::redColor() { return colorWithRed(1, 0, 0, 1); }
UIColorPtr UIColor::greenColor() { return colorWithRed(0, 1, 0, 1); }
UIColorPtr UIColor::blueColor() { return colorWithRed(0, 0, 1, 1); }
UIColorPtr UIColor::cyanColor() { return colorWithRed(0, 1, 1, 1); }
UIColorPtr UIColor::yellowColor() { return colorWithRed(1, 1, 0, 1); }
UIColorPtr UIColor::magentaColor() { return colorWithRed(1, 0, 1, 1); }
UIColorPtr UIColor::orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
UIColorPtr UIColor::purpleColor() { return colorWithRed(0.5, 0, 0.5, 1); }
UIColorPtr UIColor::brownColor() { return colorWithRed(0.6, 0.4, 0.2, 1); }
UIColorPtr UIColor::clearColor() { return colorWithWhite(0, 0); }

bool UIColor::getRed(CGFloat *red, CGFloat *green, CGFloat *blue, CGFloat *alpha) const {
  if (m_color->patternImage()) return false;
  const std::vector<double> &c = m_color->components();
  const bool grey = CGColorSpaceGetModel(m_color->colorSpace()) == kCGColorSpaceModelMonochrome;
  if (red) *red = c[0];
  if (green) *green = grey ? c[0] : c[1];
  if (blue) *blue = grey ? c[0] : c[2];
  if (alpha) *alpha = c.back();
  return true;
}

bool UIColor::getHue(CGFloat *hue, CGFloat *saturation, CGFloat *brightness, CGFloat *alpha) const {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!getRed(&r, &g, &b, &a)) return false;
  const CGFloat max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
  CGFloat h = 0;
  if (delta > 0) {
    if (max == r)
      h = (g - b) / delta;
    else if (max == g)
      h = 2 + (b - r) / delta;
    else
      h = 4 + (r - g) / delta;
    h /= 6;
    if (h < 0) h += 1;
  }
  if (hue) *hue = h;
  if (saturation) *saturation = max > 0 ? delta / max : 0;
  if (brightness) *brightness = max;
  if (alpha) *alpha = a;
  return true;
}

bool UIColor::getWhite(CGFloat *white, CGFloat *alpha) const {
  if (CGColorSpaceGetModel(m_color->colorSpace()) != kCGColorSpaceModelMonochrome) return false;
  if (white) *white = m_color->components()[0];
  if (alpha) *alpha = m_color->alpha();
  return true;
}

UIColorPtr UIColor::colorWithAlphaComponent(CGFloat alpha) const {
  return std::make_shared<UIColor>(CGColorCreateCopyWithAlpha(m_color, alpha));
}

void UIColor::set() const {
  setFill();
  setStroke();
}

void UIColor::setFill() const { CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), m_color); }

void UIColor::setStroke() const { CGContextSetStrokeColorWithColor(UIGraphicsGetCurrentContext(), m_color); }

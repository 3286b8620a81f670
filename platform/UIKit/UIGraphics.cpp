#include "UIGraphics.h"

#include "UIImage.h"
#include "UIScreen.h"

#include <QDebug>

#include <cmath>
#include <vector>

namespace {

struct Entry {
  CGContextRef context;
  bool imageContext = false;
  CGFloat scale = 1;
};

std::vector<Entry> &stack() {
  thread_local std::vector<Entry> contexts;
  return contexts;
}

} // namespace

CGContextRef UIGraphicsGetCurrentContext() { return stack().empty() ? nullptr : stack().back().context; }

void UIGraphicsPushContext(const CGContextRef &context) {
  if (context) stack().push_back({context, false, 1});
}

void UIGraphicsPopContext() {
  if (!stack().empty()) stack().pop_back();
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
  if (scale == 0) scale = UIScreen::mainScreen()->scale();
  if (scale <= 0) scale = 1;
  const size_t w = size_t(std::ceil(size.width * scale - 1e-9));
  const size_t h = size_t(std::ceil(size.height * scale - 1e-9));
  CGContextRef c;
  if (w > 0 && h > 0) {
    c = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                              (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) |
                                  kCGBitmapByteOrder32Little);
  }
  if (!c) {
    qWarning("UIGraphicsBeginImageContext: invalid size {%g, %g} at scale %g", size.width, size.height, scale);
    // Drawing still needs somewhere to go until the matching end.
    c = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    stack().push_back({c, true, 0});
    return;
  }
  // Top-left origin in points.
  c->setBaseCTM(CGAffineTransformMake(scale, 0, 0, -scale, 0, CGFloat(h)));
  stack().push_back({c, true, scale});
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
  if (stack().empty() || !stack().back().imageContext || stack().back().scale == 0) return nullptr;
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(stack().back().context), stack().back().scale,
                                   UIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
  if (stack().empty() || !stack().back().imageContext) {
    qWarning("UIGraphicsEndImageContext: the current context is not an image context");
    return;
  }
  stack().pop_back();
}

void UIRectFillUsingBlendMode(const CGRect &rect, CGBlendMode mode) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, mode);
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

void UIRectFill(const CGRect &rect) { UIRectFillUsingBlendMode(rect, kCGBlendModeNormal); }

void UIRectFrame(const CGRect &rect) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  // The frame lies inside the rectangle, filled with the fill colour.
  CGContextSaveGState(c);
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  CGContextAddRect(c, CGRectInset(rect, 1, 1));
  CGContextEOFillPath(c);
  CGContextRestoreGState(c);
}

void UIRectClip(const CGRect &rect) { CGContextClipToRect(UIGraphicsGetCurrentContext(), rect); }

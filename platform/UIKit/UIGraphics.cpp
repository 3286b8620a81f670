#include "UIGraphics.h"
#include "_UIGraphicsLazyContext.h"

#include "UIImage.h"
#include "UIScreen.h"

#include <QDebug>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

struct Entry {
  CGContextRef context; // null for an image context until something asks for it
  bool imageContext = false;
  CGFloat scale = 1;
  size_t width = 0, height = 0;
  bool opaque = false;
  CGPoint translation{0, 0}; // applied to the CTM once the bitmap is made
  CGImageRef underlay{};     // drawn into underlayRect once the bitmap is made, before the translation
  CGRect underlayRect{};
};

// As the picture shows on its layer: top row at the top (a plain image draw would turn it over in
// this top-left space).
void drawUpright(const CGContextRef &context, const CGRect &rect, const CGImageRef &image) {
  const QImage pixels = image->qImage();
  context->draw([&](QPainter &p) {
    p.drawImage(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), pixels);
  });
}

std::vector<Entry> &stack() {
  thread_local std::vector<Entry> contexts;
  return contexts;
}

// The bitmap is made on first use, so that a view whose drawing draws nothing costs no pixels.
const CGContextRef &UIGraphics_contextOf(Entry &e) {
  if (!e.context) {
    e.context = CGBitmapContextCreate(nullptr, e.width, e.height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                      (e.opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) |
                                          kCGBitmapByteOrder32Little);
    if (e.context) {
      // Top-left origin in points.
      e.context->setBaseCTM(CGAffineTransformMake(e.scale, 0, 0, -e.scale, 0, CGFloat(e.height)));
      if (e.underlay) {
        drawUpright(e.context, e.underlayRect, e.underlay);
        e.underlay.reset();
      }
      if (e.translation.x != 0 || e.translation.y != 0)
        CGContextTranslateCTM(e.context, e.translation.x, e.translation.y);
    } else {
      qWarning("UIGraphicsBeginImageContext: no memory for %zu x %zu pixels", e.width, e.height);
      // Drawing still needs somewhere to go until the matching end; there is no picture.
      e.context = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
      e.scale = 0;
    }
  }
  return e.context;
}

} // namespace

CGContextRef UIGraphicsGetCurrentContext() { return stack().empty() ? nullptr : UIGraphics_contextOf(stack().back()); }

bool _UIGraphicsCurrentImageContextIsUntouched() {
  return !stack().empty() && stack().back().imageContext && !stack().back().context;
}

void _UIGraphicsTranslateCurrentContext(CGFloat tx, CGFloat ty) {
  if (stack().empty()) return;
  Entry &e = stack().back();
  if (e.context) {
    CGContextTranslateCTM(e.context, tx, ty);
  } else {
    e.translation.x += tx;
    e.translation.y += ty;
  }
}

void _UIGraphicsSetCurrentContextUnderlay(CGImageRef image, const CGRect &rect) {
  if (stack().empty() || !stack().back().imageContext) return;
  Entry &e = stack().back();
  if (e.context) {
    drawUpright(e.context, rect, image);
    return;
  }
  e.underlay = std::move(image);
  e.underlayRect = rect;
}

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
  // A layout the bitmap functions take for these sizes (they refuse none but empty or huge ones).
  if (w > 0 && h > 0 && w <= 32767 && h <= 32767) {
    stack().push_back({nullptr, true, scale, w, h, opaque});
    return;
  }
  qWarning("UIGraphicsBeginImageContext: invalid size {%g, %g} at scale %g", size.width, size.height, scale);
  // Drawing still needs somewhere to go until the matching end.
  const CGContextRef c = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  stack().push_back({c, true, 0});
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
  if (stack().empty() || !stack().back().imageContext) return nullptr;
  const CGContextRef &c = UIGraphics_contextOf(stack().back());
  if (stack().back().scale == 0) return nullptr;
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), stack().back().scale,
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

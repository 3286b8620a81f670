#include "NSStringDrawing.h"

#include "NSStringDrawingLayout.h"
#include "UIGraphics.h"

#include <cmath>

namespace {

CGSize ceiled(CGSize s) { return {std::ceil(s.width - 1e-9), std::ceil(s.height - 1e-9)}; }

NSAttributedString withFont(const QString &text, const UIFontPtr &font) {
  QVariantMap attributes;
  if (font) attributes.insert(NSFontAttributeName, QVariant::fromValue(font));
  return NSAttributedString(text, attributes);
}

// Lays the text out and, when there is a current context, draws it with its top-left corner at
// `origin`; answers the layout's size.
CGSize layOutAndDraw(const NSAttributedString &text, const NSStringDrawingLayout::Options &options, CGPoint origin,
                     bool draw, bool useFillColor) {
  const NSStringDrawingLayout layout(text, options);
  if (draw) {
    if (const CGContextRef c = UIGraphicsGetCurrentContext()) {
      const QColor color = useFillColor ? c->state().fill : QColor(Qt::black);
      c->draw([&](QPainter &p) { layout.draw(p, origin, color); });
    }
  }
  return layout.usedSize();
}

NSStringDrawingLayout::Options boxed(CGSize size, std::optional<NSLineBreakMode> mode = std::nullopt,
                                     std::optional<NSTextAlignment> alignment = std::nullopt) {
  NSStringDrawingLayout::Options o;
  o.bounds = size;
  o.lineBreakMode = mode;
  o.alignment = alignment;
  return o;
}

NSStringDrawingLayout::Options oneLine(CGFloat width = CGFLOAT_MAX,
                                       std::optional<NSLineBreakMode> mode = std::nullopt) {
  NSStringDrawingLayout::Options o;
  o.bounds = {width, CGFLOAT_MAX};
  o.wraps = false;
  // Line breaks still start lines; a width makes it one line.
  o.numberOfLines = width < CGFLOAT_MAX ? 1 : 0;
  o.lineBreakMode = mode;
  return o;
}

CGRect boundingRect(const NSAttributedString &text, CGSize size, NSStringDrawingOptions options,
                    NSStringDrawingContext *context) {
  CGRect r;
  if (options & NSStringDrawingUsesLineFragmentOrigin) {
    NSStringDrawingLayout::Options o = boxed(size);
    if (options & NSStringDrawingTruncatesLastVisibleLine) o.lineBreakMode = NSLineBreakByTruncatingTail;
    const NSStringDrawingLayout layout(text, o);
    r = {{0, 0}, layout.usedSize()};
  } else {
    const NSStringDrawingLayout layout(text, oneLine());
    const CGFloat ascent = layout.lines().empty() ? 0 : layout.lines().front().baseline;
    r = {{0, -ascent}, layout.usedSize()};
  }
  if (context) context->setTotalBounds(r);
  return r;
}

void drawBoxed(const NSAttributedString &text, const CGRect &rect, NSStringDrawingOptions options,
               NSStringDrawingContext *context) {
  if (!(options & NSStringDrawingUsesLineFragmentOrigin)) {
    // The rectangle's origin is the first baseline.
    const NSStringDrawingLayout layout(text, oneLine(rect.size.width > 0 ? rect.size.width : CGFLOAT_MAX));
    const CGFloat ascent = layout.lines().empty() ? 0 : layout.lines().front().baseline;
    if (const CGContextRef c = UIGraphicsGetCurrentContext())
      c->draw([&](QPainter &p) { layout.draw(p, {rect.origin.x, rect.origin.y - ascent}, Qt::black); });
    if (context) context->setTotalBounds({{0, -ascent}, layout.usedSize()});
    return;
  }
  NSStringDrawingLayout::Options o = boxed(rect.size);
  if (options & NSStringDrawingTruncatesLastVisibleLine) o.lineBreakMode = NSLineBreakByTruncatingTail;
  const CGSize used = layOutAndDraw(text, o, rect.origin, true, false);
  if (context) context->setTotalBounds({{0, 0}, used});
}

} // namespace

CGSize sizeWithFont(const QString &text, const UIFontPtr &font) {
  return ceiled(layOutAndDraw(withFont(text, font), oneLine(), {}, false, true));
}

CGSize sizeWithFont(const QString &text, const UIFontPtr &font, CGSize constrainedToSize,
                    NSLineBreakMode lineBreakMode) {
  return ceiled(layOutAndDraw(withFont(text, font), boxed(constrainedToSize, lineBreakMode), {}, false, true));
}

CGSize sizeWithFont(const QString &text, const UIFontPtr &font, CGFloat forWidth, NSLineBreakMode lineBreakMode) {
  return ceiled(layOutAndDraw(withFont(text, font), oneLine(forWidth, lineBreakMode), {}, false, true));
}

CGSize drawAtPoint(const QString &text, CGPoint point, const UIFontPtr &font) {
  return ceiled(layOutAndDraw(withFont(text, font), oneLine(), point, true, true));
}

CGSize drawAtPoint(const QString &text, CGPoint point, CGFloat forWidth, const UIFontPtr &font,
                   NSLineBreakMode lineBreakMode) {
  return ceiled(layOutAndDraw(withFont(text, font), oneLine(forWidth, lineBreakMode), point, true, true));
}

CGSize drawInRect(const QString &text, const CGRect &rect, const UIFontPtr &font, NSLineBreakMode lineBreakMode,
                  NSTextAlignment alignment) {
  return ceiled(
      layOutAndDraw(withFont(text, font), boxed(rect.size, lineBreakMode, alignment), rect.origin, true, true));
}

CGSize sizeWithAttributes(const QString &text, const QVariantMap &attributes) {
  return size(NSAttributedString(text, attributes));
}

CGRect boundingRectWithSize(const QString &text, CGSize size, NSStringDrawingOptions options,
                            const QVariantMap &attributes, NSStringDrawingContext *context) {
  return boundingRect(NSAttributedString(text, attributes), size, options, context);
}

void drawAtPoint(const QString &text, CGPoint point, const QVariantMap &attributes) {
  drawAtPoint(NSAttributedString(text, attributes), point);
}

void drawInRect(const QString &text, const CGRect &rect, const QVariantMap &attributes) {
  drawInRect(NSAttributedString(text, attributes), rect);
}

void drawWithRect(const QString &text, const CGRect &rect, NSStringDrawingOptions options,
                  const QVariantMap &attributes, NSStringDrawingContext *context) {
  drawBoxed(NSAttributedString(text, attributes), rect, options, context);
}

CGSize size(const NSAttributedString &text) { return layOutAndDraw(text, oneLine(), {}, false, false); }

CGRect boundingRectWithSize(const NSAttributedString &text, CGSize size, NSStringDrawingOptions options,
                            NSStringDrawingContext *context) {
  return boundingRect(text, size, options, context);
}

void drawAtPoint(const NSAttributedString &text, CGPoint point) { layOutAndDraw(text, oneLine(), point, true, false); }

void drawInRect(const NSAttributedString &text, const CGRect &rect) {
  layOutAndDraw(text, boxed(rect.size), rect.origin, true, false);
}

void drawWithRect(const NSAttributedString &text, const CGRect &rect, NSStringDrawingOptions options,
                  NSStringDrawingContext *context) {
  drawBoxed(text, rect, options, context);
}

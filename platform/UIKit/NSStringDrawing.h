#pragma once
// Measuring and drawing strings and attributed strings into the current graphics context (the
// string drawing additions of the kit). Sizes are in points; the older font-based calls answer
// sizes rounded up to whole points, the attribute-based ones exact sizes.

#include "NSAttributedString.h"
#include "NSParagraphStyle.h"
#include "UIFont.h"

#include "CoreGraphics/CGGeometry.h"

#include <QString>
#include <QVariantMap>

using NSStringDrawingOptions = int;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesLineFragmentOrigin = 1 << 0;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesFontLeading = 1 << 1;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesDeviceMetrics = 1 << 3;
inline constexpr NSStringDrawingOptions NSStringDrawingTruncatesLastVisibleLine = 1 << 5;

// What a measuring or drawing call reports back.
class NSStringDrawingContext {
public:
  CGRect totalBounds() const { return m_totalBounds; }
  void setTotalBounds(const CGRect &r) { m_totalBounds = r; }

private:
  CGRect m_totalBounds;
};

// One line, not wrapped.
CGSize sizeWithFont(const QString &text, const UIFontPtr &font);
// Wrapped within the size's width, lines that do not fit its height left out.
CGSize sizeWithFont(const QString &text, const UIFontPtr &font, CGSize constrainedToSize,
                    NSLineBreakMode lineBreakMode);
// One line within the width.
CGSize sizeWithFont(const QString &text, const UIFontPtr &font, CGFloat forWidth, NSLineBreakMode lineBreakMode);
// Drawn with the context's fill colour; the drawn size is answered.
CGSize drawAtPoint(const QString &text, CGPoint point, const UIFontPtr &font);
CGSize drawAtPoint(const QString &text, CGPoint point, CGFloat forWidth, const UIFontPtr &font,
                   NSLineBreakMode lineBreakMode);
CGSize drawInRect(const QString &text, const CGRect &rect, const UIFontPtr &font,
                  NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping,
                  NSTextAlignment alignment = NSTextAlignmentLeft);

// Attribute-based forms: text without a colour is black, without a font Helvetica 12.
CGSize sizeWithAttributes(const QString &text, const QVariantMap &attributes);
// With NSStringDrawingUsesLineFragmentOrigin the text wraps within the size and the rectangle
// starts at the top-left corner; without it the text is one line whose rectangle starts at the
// baseline (its origin y is minus the ascent).
CGRect boundingRectWithSize(const QString &text, CGSize size, NSStringDrawingOptions options,
                            const QVariantMap &attributes, NSStringDrawingContext *context = nullptr);
void drawAtPoint(const QString &text, CGPoint point, const QVariantMap &attributes);
void drawInRect(const QString &text, const CGRect &rect, const QVariantMap &attributes);
void drawWithRect(const QString &text, const CGRect &rect, NSStringDrawingOptions options,
                  const QVariantMap &attributes, NSStringDrawingContext *context = nullptr);

CGSize size(const NSAttributedString &text);
CGRect boundingRectWithSize(const NSAttributedString &text, CGSize size, NSStringDrawingOptions options,
                            NSStringDrawingContext *context = nullptr);
void drawAtPoint(const NSAttributedString &text, CGPoint point);
void drawInRect(const NSAttributedString &text, const CGRect &rect);
void drawWithRect(const NSAttributedString &text, const CGRect &rect, NSStringDrawingOptions options,
                  NSStringDrawingContext *context = nullptr);

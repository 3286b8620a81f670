#include "EDHighlightLabel.h"

#include "EDCoreTextLines.h"

#include "CoreText/CTFont.h"
#include "CoreText/CTLine.h"
#include "UIKit/UIGraphics.h"

#include <cfloat>
#include <cmath>

void EDHighlightLabel::setHighlightString(const QString &highlightString) {
  if (highlightString == m_highlightString && highlightString.isNull() == m_highlightString.isNull()) return;
  m_highlightString = highlightString;
  setNeedsDisplay();
}

std::vector<NSRange> EDHighlightLabel::highlightRangesForText(const QString &text) const {
  std::vector<NSRange> ranges;
  if (m_highlightString.isEmpty()) return ranges;
  for (qsizetype from = 0; from < text.size();) {
    const qsizetype at = text.indexOf(m_highlightString, from, Qt::CaseInsensitive);
    if (at < 0) break;
    ranges.push_back(NSMakeRange(NSUInteger(at), NSUInteger(m_highlightString.size())));
    from = at + m_highlightString.size();
  }
  return ranges;
}

std::vector<NSRange> EDHighlightLabel::subRangesInHighlightRangesContainingLineRange(const std::vector<NSRange> &ranges,
                                                                                    NSRange lineRange) {
  std::vector<NSRange> inside;
  for (const NSRange &range : ranges)
    if (range.location >= lineRange.location && NSMaxRange(range) <= NSMaxRange(lineRange)) inside.push_back(range);
  return inside;
}

bool EDHighlightLabel::hasMatch() const {
  return !m_highlightString.isEmpty() && text().contains(m_highlightString, Qt::CaseInsensitive);
}

CGFloat EDHighlightLabel::naturalLineHeight() const {
  if (const NSAttributedStringPtr attributed = attributedText(); attributed && attributed->length() > 0) {
    const auto style = attributed->attributeAtIndex(NSParagraphStyleAttributeName, 0).value<NSParagraphStylePtr>();
    if (style && std::fabs(style->minimumLineHeight() - style->maximumLineHeight()) < FLT_EPSILON)
      return style->maximumLineHeight();
  }
  return font()->lineHeight();
}

void EDHighlightLabel::drawRect(const CGRect &) {
  const QString string = text();
  if (string.isEmpty()) return;
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;

  const std::vector<NSRange> ranges = highlightRangesForText(string);
  const CGFloat natural = naturalLineHeight();

  // The label's font and colour underneath, the attributed text's own fonts and colours on top.
  const NSUInteger length = NSUInteger(string.size());
  NSMutableAttributedString typeset(string);
  typeset.addAttribute(kCTForegroundColorAttributeName, QVariant::fromValue(textColor()->CGColor()),
                       NSMakeRange(0, length));
  typeset.addAttribute(kCTFontAttributeName,
                       QVariant::fromValue(CTFontCreateWithName(font()->fontName(), font()->pointSize(), nullptr)),
                       NSMakeRange(0, length));
  if (const NSAttributedStringPtr attributed = attributedText()) {
    attributed->enumerateAttributeInRange(
        NSForegroundColorAttributeName, NSMakeRange(0, length), 0, [&](const QVariant &value, NSRange range, bool *) {
          if (value.isValid()) typeset.addAttribute(kCTForegroundColorAttributeName, value, range);
        });
    attributed->enumerateAttributeInRange(
        NSFontAttributeName, NSMakeRange(0, length), 0, [&](const QVariant &value, NSRange range, bool *) {
          const auto runFont = value.value<UIFontPtr>();
          if (!runFont) return;
          if (const CTFontRef ctFont = CTFontCreateWithName(runFont->fontName(), runFont->pointSize(), nullptr))
            typeset.addAttribute(kCTFontAttributeName, QVariant::fromValue(ctFont), range);
        });
  }

  CGContextSetTextMatrix(context, CGAffineTransformMakeScale(1, -1));
  const double width = bounds().size.width + 1;
  const EDCoreTextLines laid = EDCoreTextLayOutLines(typeset, width, numberOfLines(),
                                                     EDCoreTextLastLineReach::ParagraphEnd, font(), textColor());
  if (laid.lines.empty()) return;

  CGFloat red = 1, green = 1, blue = 0.56, alpha = 1;
  if (!m_highlightColor || !m_highlightColor->getRed(&red, &green, &blue, &alpha)) {
    red = 1, green = 1, blue = 0.56, alpha = 1;
  }

  CGContextSaveGState(context);
  CGContextClipToRect(context, bounds());
  CGFloat ascent = 0, descent = 0;
  CTLineGetTypographicBounds(laid.lines.front(), &ascent, &descent, nullptr);
  CGFloat y = -std::ceil(descent);
  for (size_t i = 0; i < laid.lines.size(); ++i) {
    const CTLineRef &line = laid.lines[i];
    CTLineGetTypographicBounds(line, &ascent, &descent, nullptr);
    descent = std::ceil(descent);
    const CGFloat advance =
        m_publicLineSpacing != 0 ? CGFloat(m_publicLineSpacing) : std::max(natural, std::ceil(ascent + descent));
    y += advance;
    CGContextSetTextPosition(context, 0, y);
    if (shadowColor()) CGContextSetShadowWithColor(context, shadowOffset(), 0, shadowColor()->CGColor());

    const CFRange lineRange = CTLineGetStringRange(line);
    const auto hits = subRangesInHighlightRangesContainingLineRange(
        ranges, NSMakeRange(NSUInteger(lineRange.location), NSUInteger(lineRange.length)));
    for (const NSRange &hit : hits) {
      const CGFloat x0 = std::floor(CTLineGetOffsetForStringIndex(line, NSInteger(hit.location), nullptr));
      // A hit the truncation moved is not where the text shows it.
      if (x0 != std::floor(CTLineGetOffsetForStringIndex(laid.untruncated[i], NSInteger(hit.location), nullptr)))
        continue;
      CGFloat x1 = std::ceil(CTLineGetOffsetForStringIndex(line, NSInteger(NSMaxRange(hit)), nullptr));
      if (x1 == 0) x1 = CGRectGetMaxX(CTLineGetImageBounds(line, context));
      CGContextSetRGBFillColor(context, red, green, blue, alpha);
      CGContextFillRect(context, CGRectMake(x0, y - std::ceil(ascent), x1 - x0, std::ceil(ascent + descent)));
    }
    CTLineDraw(line, context);
  }
  CGContextRestoreGState(context);
}

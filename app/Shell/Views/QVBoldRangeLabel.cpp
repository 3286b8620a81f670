#include "QVBoldRangeLabel.h"

#include "EDCoreTextLines.h"

#include "CoreText/CTFont.h"
#include "CoreText/CTLine.h"
#include "UIKit/UIGraphics.h"

#include <cmath>

void QVBoldRangeLabel::drawRect(const CGRect &) {
  const QString string = text();
  if (string.isEmpty()) return;
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;

  const NSUInteger length = NSUInteger(string.size());
  NSMutableAttributedString typeset(string);
  typeset.addAttribute(kCTFontAttributeName,
                       QVariant::fromValue(CTFontCreateWithName(font()->fontName(), font()->pointSize(), nullptr)),
                       NSMakeRange(0, length));
  typeset.addAttribute(kCTForegroundColorAttributeName, QVariant::fromValue(textColor()->CGColor()),
                       NSMakeRange(0, length));
  // Outside input decides the range (a search hit); one past the text would raise, so it is cut.
  const NSRange bold = NSIntersectionRange(m_boldRange, NSMakeRange(0, length));
  if (bold.length > 0) {
    const QString boldFace = UIFont::boldSystemFontOfSize(14)->fontName();
    if (const CTFontRef boldFont = CTFontCreateWithName(boldFace, font()->pointSize(), nullptr))
      typeset.addAttribute(kCTFontAttributeName, QVariant::fromValue(boldFont), bold);
    if (m_boldColor)
      typeset.addAttribute(kCTForegroundColorAttributeName, QVariant::fromValue(m_boldColor->CGColor()), bold);
  }

  CGContextSetTextMatrix(context, CGAffineTransformMakeScale(1, -1));
  const EDCoreTextLines laid = EDCoreTextLayOutLines(typeset, bounds().size.width, numberOfLines(),
                                                     EDCoreTextLastLineReach::TextEnd, font(), textColor());
  if (laid.lines.empty()) return;

  CGFloat ascent = 0, descent = 0;
  CTLineGetTypographicBounds(laid.lines.front(), &ascent, &descent, nullptr);
  descent = std::ceil(descent);
  const CGFloat advance = m_publicLineSpacing != 0 ? CGFloat(m_publicLineSpacing) : std::ceil(ascent + descent);
  CGContextSaveGState(context);
  if (shadowColor()) CGContextSetShadowWithColor(context, shadowOffset(), 0, shadowColor()->CGColor());
  CGFloat y = -descent;
  for (const CTLineRef &line : laid.lines) {
    y += advance;
    CGContextSetTextPosition(context, 0, y);
    CTLineDraw(line, context);
  }
  CGContextRestoreGState(context);
}

#include "EDCoreTextLines.h"

#include "CoreText/CTStringAttributes.h"
#include "UIKit/NSStringDrawingLayout.h"

#include <algorithm>

EDCoreTextLines EDCoreTextLayOutLines(const NSAttributedString &text, double width, NSInteger limit,
                                      EDCoreTextLastLineReach reach, const UIFontPtr &tokenFont,
                                      const UIColorPtr &tokenColor) {
  EDCoreTextLines out;
  const QString &string = text.string();
  const NSInteger length = NSInteger(string.size());
  const CTTypesetterRef typesetter = CTTypesetterCreateWithAttributedString(text);
  // A text of one paragraph that plainly fits is one line: the line made for it at once, without
  // the layout that would find its break first. Only tried where the text may fit (a generous
  // guess by its length), and taken only with room to spare, so the lines are those of the loop.
  if (length > 0 && width > 1 && std::none_of(string.cbegin(), string.cend(), isParagraphSeparator)) {
    const UIFontPtr font = NSStringDrawingLayout::fontOf(text.attributesAtIndex(0));
    if (font && double(length) * font->pointSize() * 0.4 <= width) {
      const CTLineRef whole = CTTypesetterCreateLine(typesetter, CFRangeMake(0, length));
      if (CTLineGetTypographicBounds(whole, nullptr, nullptr, nullptr) <= width - 1) {
        out.lines.push_back(whole);
        out.untruncated = out.lines;
        return out;
      }
    }
  }
  for (NSInteger start = 0; start < length;) {
    const NSInteger count = CTTypesetterSuggestLineBreak(typesetter, start, width);
    if (count <= 0) break;
    out.lines.push_back(CTTypesetterCreateLine(typesetter, CFRangeMake(start, count)));
    start += count;
  }
  out.untruncated = out.lines;
  if (limit <= 0 || size_t(limit) >= out.lines.size()) return out;

  out.lines.resize(size_t(limit));
  out.untruncated.resize(size_t(limit));
  const CFRange range = CTLineGetStringRange(out.lines.back());
  if (!string.mid(range.location, range.length).endsWith(u'\n')) {
    NSInteger end = length;
    if (reach == EDCoreTextLastLineReach::ParagraphEnd) {
      const qsizetype newline = string.indexOf(u'\n', range.location);
      if (newline >= 0) end = newline;
    }
    out.untruncated.back() = CTTypesetterCreateLine(typesetter, CFRangeMake(range.location, end - range.location));
  }
  QVariantMap tokenAttributes;
  if (tokenFont) tokenAttributes.insert(kCTFontAttributeName, QVariant::fromValue(tokenFont));
  if (tokenColor) tokenAttributes.insert(kCTForegroundColorAttributeName, QVariant::fromValue(tokenColor->CGColor()));
  const CTLineRef token = CTLineCreateWithAttributedString(NSAttributedString(QString(QChar(0x2026)), tokenAttributes));
  const CTLineRef truncated = CTLineCreateTruncatedLine(out.untruncated.back(), width, kCTLineTruncationEnd, token);
  if (truncated) {
    out.lines.back() = truncated;
  } else {
    out.lines.pop_back();
    out.untruncated.pop_back();
  }
  return out;
}

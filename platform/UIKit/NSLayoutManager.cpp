#include "NSLayoutManager.h"

#include "NSStringDrawingLayout.h"
#include "UIGraphics.h"

#include "CoreText/CTTypesetter.h"

#include <algorithm>
#include <cmath>

void NSTextContainer::setSize(CGSize size) {
  m_size = size;
  changed();
}
void NSTextContainer::setLineFragmentPadding(CGFloat padding) {
  m_padding = std::max<CGFloat>(0, padding);
  changed();
}
void NSTextContainer::setMaximumNumberOfLines(NSUInteger lines) {
  m_maximumNumberOfLines = lines;
  changed();
}
void NSTextContainer::setLineBreakMode(NSLineBreakMode mode) {
  m_lineBreakMode = mode;
  changed();
}
void NSTextContainer::setExclusionPaths(const std::vector<CGPathRef> &paths) {
  m_exclusionPaths = paths;
  changed();
}
void NSTextContainer::changed() {
  if (const auto manager = layoutManager()) manager->invalidateLayout();
}

void NSLayoutManager::setTextStorage(const NSAttributedStringPtr &text) {
  m_text = text;
  m_valid = false;
}

void NSLayoutManager::addTextContainer(const NSTextContainerPtr &container) {
  if (!container) return;
  container->setLayoutManager(weak_from_this());
  m_containers.push_back(container);
  m_valid = false;
}

const std::vector<NSLayoutManager::Line> &NSLayoutManager::lines() const {
  if (!m_valid) layOut();
  return m_lines;
}

namespace {

bool truncates(NSLineBreakMode mode) {
  return mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingTail ||
         mode == NSLineBreakByTruncatingMiddle;
}

} // namespace

void NSLayoutManager::layOut() const {
  m_valid = true;
  ++m_layoutCount;
  m_lines.clear();
  if (!m_text || m_text->length() == 0 || m_containers.empty()) return;
  const NSTextContainer &container = *m_containers.front();
  const CGFloat width = std::min<CGFloat>(container.size().width, 1e7);
  const CGFloat height = std::min<CGFloat>(container.size().height, 1e12);
  std::vector<CGRect> exclusions;
  for (const CGPathRef &p : container.exclusionPaths())
    if (p) exclusions.push_back(CGPathGetBoundingBox(p));
  const NSAttributedString &text = *m_text;
  const QString &s = text.string();
  const CTTypesetterRef ts = CTTypesetterCreateWithAttributedString(text);
  const NSInteger n = NSInteger(s.size());
  CGFloat y = 0;
  for (NSInteger at = 0; at < n;) {
    const QVariantMap attributes = text.attributesAtIndex(NSUInteger(at));
    NSParagraphStylePtr style = attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
    if (!style) style = NSParagraphStyle::defaultParagraphStyle();
    const bool firstOfParagraph = at == 0 || isParagraphSeparator(s.at(at - 1));
    CGFloat left =
        container.lineFragmentPadding() + (firstOfParagraph ? style->firstLineHeadIndent() : style->headIndent());
    CGFloat right =
        width - container.lineFragmentPadding() -
        (style->tailIndent() > 0 ? std::max<CGFloat>(0, width - style->tailIndent()) : -style->tailIndent());
    // Lines keep out of the exclusions their band meets, on the side each lies.
    const CGFloat band = style->lineHeightFor(NSStringDrawingLayout::fontOf(attributes)->lineHeight());
    for (const CGRect &r : exclusions) {
      if (CGRectGetMaxY(r) <= y || r.origin.y >= y + band) continue;
      if (CGRectGetMidX(r) > (left + right) / 2)
        right = std::min(right, r.origin.x);
      else
        left = std::max(left, CGRectGetMaxX(r));
    }
    const CGFloat room = std::max<CGFloat>(1, right - left);
    NSInteger count = container.lineBreakMode() == NSLineBreakByCharWrapping
                          ? CTTypesetterSuggestClusterBreak(ts, at, room)
                          : CTTypesetterSuggestLineBreak(ts, at, room);
    count = std::clamp<NSInteger>(count, 1, n - at);
    CTLineRef line = CTTypesetterCreateLine(ts, {at, count});
    const CGFloat h = style->lineHeightFor(line->ascent + line->descent + line->leading);
    if (!m_lines.empty() && y + h > height + 1e-6) break;
    const bool lastAllowed = container.maximumNumberOfLines() > 0 &&
                             m_lines.size() + 1 == size_t(container.maximumNumberOfLines()) && at + count < n;
    if (lastAllowed && truncates(container.lineBreakMode())) {
      // The rest of the text on one line, cut to the room with an ellipsis in the text's style.
      const CTLineRef rest = CTTypesetterCreateLine(ts, {at, n - at});
      const CTLineRef token = CTLineCreateWithAttributedString(
          NSAttributedString(QString(QChar(0x2026)), text.attributesAtIndex(NSUInteger(n - 1))));
      const CTLineTruncationType type =
          container.lineBreakMode() == NSLineBreakByTruncatingHead     ? kCTLineTruncationStart
          : container.lineBreakMode() == NSLineBreakByTruncatingMiddle ? kCTLineTruncationMiddle
                                                                       : kCTLineTruncationEnd;
      if (const CTLineRef cut = CTLineCreateTruncatedLine(rest, room, type, token)) {
        line = cut;
        count = n - at;
      }
    }
    NSTextAlignment a = style->alignment();
    if (a == NSTextAlignmentNatural || a == NSTextAlignmentJustified)
      a = line->text.isRightToLeft() ? NSTextAlignmentRight : NSTextAlignmentLeft;
    const CGFloat used = line->width - line->trailingWhitespace;
    const CGFloat x = a == NSTextAlignmentRight    ? right - used
                      : a == NSTextAlignmentCenter ? left + (room - used) / 2
                                                   : left;
    m_lines.push_back({line,
                       {NSUInteger(at), NSUInteger(count)},
                       CGRectMake(0, y, width, h),
                       CGRectMake(x, y, std::max<CGFloat>(0, used), h),
                       y + h - line->descent - line->leading});
    at += count;
    if (lastAllowed) break;
    y += h + (isParagraphSeparator(s.at(at - 1)) ? style->paragraphSpacing() : style->lineSpacing());
  }
}

NSRange NSLayoutManager::glyphRangeForCharacterRange(NSRange characterRange, NSRange *actualCharacterRange) const {
  if (actualCharacterRange) *actualCharacterRange = characterRange;
  return characterRange;
}

NSRange NSLayoutManager::characterRangeForGlyphRange(NSRange glyphRange, NSRange *actualGlyphRange) const {
  if (actualGlyphRange) *actualGlyphRange = glyphRange;
  return glyphRange;
}

NSRange NSLayoutManager::glyphRangeForTextContainer(const NSTextContainerPtr &) const {
  const auto &all = lines();
  return all.empty() ? NSRange{0, 0} : NSRange{0, NSMaxRange(all.back().range)};
}

CGRect NSLayoutManager::usedRectForTextContainer(const NSTextContainerPtr &) const {
  CGRect out = CGRectZero;
  bool first = true;
  for (const Line &l : lines()) {
    out = first ? l.used : CGRectUnion(out, l.used);
    first = false;
  }
  return out;
}

CGRect NSLayoutManager::boundingRectForGlyphRange(NSRange glyphRange, const NSTextContainerPtr &) const {
  CGRect out = CGRectZero;
  bool first = true;
  for (const Line &l : lines()) {
    const NSRange overlap = NSIntersectionRange(l.range, glyphRange);
    const bool caret =
        glyphRange.length == 0 && glyphRange.location >= l.range.location && glyphRange.location < NSMaxRange(l.range);
    if (overlap.length == 0 && !caret) continue;
    const NSRange part = caret ? NSRange{glyphRange.location, 0} : overlap;
    const CGFloat x0 = l.used.origin.x + l.line->offsetFor(NSInteger(part.location));
    const CGFloat x1 = l.used.origin.x + l.line->offsetFor(NSInteger(NSMaxRange(part)));
    const CGRect r = CGRectMake(std::min(x0, x1), l.fragment.origin.y, std::abs(x1 - x0), l.fragment.size.height);
    out = first ? r : CGRectUnion(out, r);
    first = false;
  }
  return out;
}

CGRect NSLayoutManager::lineFragmentRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange *effectiveGlyphRange) const {
  for (const Line &l : lines()) {
    if (glyphIndex >= l.range.location && glyphIndex < NSMaxRange(l.range)) {
      if (effectiveGlyphRange) *effectiveGlyphRange = l.range;
      return l.fragment;
    }
  }
  if (effectiveGlyphRange) *effectiveGlyphRange = {0, 0};
  return CGRectZero;
}

NSUInteger NSLayoutManager::characterIndexForPoint(CGPoint point, const NSTextContainerPtr &, CGFloat *fraction) const {
  if (fraction) *fraction = 0;
  const auto &all = lines();
  if (all.empty()) return 0;
  const Line *line = &all.back();
  for (const Line &l : all) {
    if (point.y < CGRectGetMaxY(l.fragment)) {
      line = &l;
      break;
    }
  }
  const NSInteger index = CTLineGetStringIndexForPosition(line->line, {point.x - line->used.origin.x, 0});
  // The caret stays before a line's terminator.
  NSUInteger i =
      std::clamp<NSUInteger>(NSUInteger(std::max<NSInteger>(0, index)), line->range.location, NSMaxRange(line->range));
  const QString &s = m_text->string();
  if (i == NSMaxRange(line->range) && i > line->range.location && isParagraphSeparator(s.at(qsizetype(i - 1)))) {
    --i;
    if (i > line->range.location && s.at(qsizetype(i)) == u'\n' && s.at(qsizetype(i - 1)) == u'\r') --i;
  }
  return i;
}

void NSLayoutManager::drawGlyphsForGlyphRange(NSRange glyphRange, CGPoint origin) const {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGAffineTransform saved = CGContextGetTextMatrix(c);
  for (const Line &l : lines()) {
    if (NSIntersectionRange(l.range, glyphRange).length == 0) continue;
    // Glyphs upright in the view's y-down space.
    CGContextSetTextMatrix(c, CGAffineTransformMake(1, 0, 0, -1, origin.x + l.used.origin.x, origin.y + l.baseline));
    CTLineDraw(l.line, c);
  }
  CGContextSetTextMatrix(c, saved);
}

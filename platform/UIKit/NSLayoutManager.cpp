#include "NSLayoutManager.h"

#include "NSKeptLayoutCache.h"
#include "NSStringDrawingLayout.h"
#include "UIGraphics.h"

#include "CoreText/CTTypesetter.h"

#include <algorithm>
#include <atomic>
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

bool NSLayoutManager::laysOutWhole() const {
  if (m_containers.empty()) return true;
  const NSTextContainer &c = *m_containers.front();
  // Exclusions, a line limit or a finite height make each line depend on those before it.
  return !c.exclusionPaths().empty() || c.maximumNumberOfLines() > 0 || c.size().height < 1e12;
}

namespace {

struct NSLayoutManager_Kept {
  std::vector<NSLayoutManager::Line> lines;
  CGFloat endY = 0;
};

// Texts of a row or a message, shown once more as they were measured or shown before; longer
// texts are edited rather than shown again, and would hold on to much.
constexpr NSUInteger NSLayoutManager_kKeptTextLength = 4096;

NSKeptLayoutCache<NSLayoutManager_Kept> &NSLayoutManager_keptLayouts() {
  static NSKeptLayoutCache<NSLayoutManager_Kept> kept(256);
  return kept;
}

std::atomic<quint64> NSLayoutManager_linesLaidOut{0};

} // namespace

quint64 NSLayoutManager::layoutsMade() { return NSLayoutManager_linesLaidOut.load(); }

std::optional<QByteArray> NSLayoutManager::keptLayoutKey() const {
  if (laysOutWhole() || m_text->length() > NSLayoutManager_kKeptTextLength) return std::nullopt;
  const NSTextContainer &c = *m_containers.front();
  std::optional<QByteArray> key = NSStringDrawingLayout::textKey(*m_text, 24);
  if (!key) return std::nullopt;
  for (const double v : {double(c.size().width), double(c.lineFragmentPadding()), double(c.lineBreakMode())})
    key->append(reinterpret_cast<const char *>(&v), qsizetype(sizeof v));
  return key;
}

void NSLayoutManager::layOut() const {
  m_valid = true;
  ++m_layoutCount;
  m_lines.clear();
  m_lastLaidOut = {0, m_text ? m_text->length() : 0};
  m_lastChanged = CGRectInfinite;
  m_endY = 0;
  if (!m_text || m_text->length() == 0 || m_containers.empty()) return;
  // Lines are never changed in place (an edit replaces them in this manager's own copy): a kept
  // layout's lines serve every manager showing that text so.
  const std::optional<QByteArray> key = keptLayoutKey();
  if (key) {
    if (const auto kept = NSLayoutManager_keptLayouts().find(*key)) {
      m_lines = kept->lines;
      m_endY = kept->endY;
      return;
    }
  }
  ++NSLayoutManager_linesLaidOut;
  m_endY = layOutParagraphs(0, m_text->length(), 0, m_lines);
  if (key)
    NSLayoutManager_keptLayouts().insert(
        *key, std::make_shared<const NSLayoutManager_Kept>(NSLayoutManager_Kept{m_lines, m_endY}));
}

CGFloat NSLayoutManager::layOutParagraphs(NSUInteger from, NSUInteger to, CGFloat y, std::vector<Line> &out) const {
  const NSTextContainer &container = *m_containers.front();
  const CGFloat width = std::min<CGFloat>(container.size().width, 1e7);
  const CGFloat height = std::min<CGFloat>(container.size().height, 1e12);
  std::vector<CGRect> exclusions;
  for (const CGPathRef &p : container.exclusionPaths())
    if (p) exclusions.push_back(CGPathGetBoundingBox(p));
  const NSAttributedString &text = *m_text;
  const QString &s = text.string();
  const NSInteger n = NSInteger(s.size());
  const bool whole = laysOutWhole();
  // One typesetter over the whole text where lines depend on each other, else one per paragraph.
  CTTypesetterRef ts;
  NSInteger base = 0, paragraphEnd = 0;
  if (whole) {
    ts = CTTypesetterCreateWithAttributedString(text);
    paragraphEnd = n;
  }
  const size_t firstLine = out.size();
  // Lines depend on their paragraph alone: each paragraph is laid out whole, shaped once, and its
  // lines taken in turn (where it cannot be, a line at a time below).
  std::vector<CTLineRef> paragraphLines;
  size_t nextParagraphLine = 0;
  const auto roomOf = [&](const NSParagraphStyle &style, bool firstOfParagraph) {
    const CGFloat left =
        container.lineFragmentPadding() + (firstOfParagraph ? style.firstLineHeadIndent() : style.headIndent());
    const CGFloat right =
        width - container.lineFragmentPadding() -
        (style.tailIndent() > 0 ? std::max<CGFloat>(0, width - style.tailIndent()) : -style.tailIndent());
    return std::pair{left, right};
  };
  for (NSInteger at = NSInteger(from); at < NSInteger(to);) {
    const QVariantMap attributes = text.attributesAtIndex(NSUInteger(at));
    NSParagraphStylePtr style = attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
    if (!style) style = NSParagraphStyle::defaultParagraphStyle();
    if (!whole && at >= paragraphEnd) {
      const NSRange p = paragraphRangeForRange(s, {NSUInteger(at), 0});
      base = at;
      paragraphEnd = NSInteger(NSMaxRange(p));
      ts = p.location == 0 && p.length == NSUInteger(n)
               ? CTTypesetterCreateWithAttributedString(text)
               : CTTypesetterCreateWithAttributedString(*text.attributedSubstringFromRange(p));
      const auto [firstLeft, firstRight] = roomOf(*style, true);
      const auto [restLeft, restRight] = roomOf(*style, false);
      paragraphLines = CTLine::paragraphLines(ts->source, std::max<CGFloat>(1, firstRight - firstLeft),
                                              std::max<CGFloat>(1, restRight - restLeft),
                                              container.lineBreakMode() == NSLineBreakByCharWrapping);
      nextParagraphLine = 0;
    }
    const bool firstOfParagraph = at == 0 || isParagraphSeparator(s.at(at - 1));
    auto [left, right] = roomOf(*style, firstOfParagraph);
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
    // A short rest of a paragraph (a name, a keystroke's line) is usually one line: made whole
    // and kept when it fits, so it is shaped once rather than once to break and once to show.
    // The estimate only skips the try for rests that plainly cannot fit.
    CTLineRef line;
    NSInteger count = 0;
    const NSInteger rest = paragraphEnd - at;
    if (nextParagraphLine < paragraphLines.size() && paragraphLines[nextParagraphLine]->range.location == at - base) {
      line = paragraphLines[nextParagraphLine++];
      count = line->range.length;
    } else if (!whole && CGFloat(rest) * NSStringDrawingLayout::fontOf(attributes)->pointSize() * 0.25 <= room) {
      line = CTTypesetterCreateLine(ts, {at - base, rest});
      if (line->width + 1.0 / 32 <= room)
        count = rest;
      else
        line.reset();
    }
    if (!line) {
      count = container.lineBreakMode() == NSLineBreakByCharWrapping
                  ? CTTypesetterSuggestClusterBreak(ts, at - base, room)
                  : CTTypesetterSuggestLineBreak(ts, at - base, room);
      count = std::clamp<NSInteger>(count, 1, paragraphEnd - at);
      line = CTTypesetterCreateLine(ts, {at - base, count});
    }
    const CGFloat h = style->lineHeightFor(line->ascent + line->descent + line->leading);
    if (out.size() > firstLine && y + h > height + 1e-6) break;
    const bool lastAllowed = container.maximumNumberOfLines() > 0 &&
                             out.size() + 1 == size_t(container.maximumNumberOfLines()) && at + count < n;
    if (lastAllowed && NSLineBreakModeTruncates(container.lineBreakMode())) {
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
    out.push_back({line,
                   {NSUInteger(at), NSUInteger(count)},
                   CGRectMake(0, y, width, h),
                   CGRectMake(x, y, std::max<CGFloat>(0, used), h),
                   y + h - line->descent - line->leading,
                   NSUInteger(base)});
    at += count;
    if (lastAllowed) break;
    y += h + (isParagraphSeparator(s.at(at - 1)) ? style->paragraphSpacing() : style->lineSpacing());
  }
  return y;
}

void NSLayoutManager::processEditingForTextStorage(NSRange editedRange, NSInteger delta) {
  if (!m_valid || m_lines.empty() || !m_text || m_containers.empty() || laysOutWhole()) {
    m_valid = false;
    return;
  }
  const QString &s = m_text->string();
  const NSUInteger n = NSUInteger(s.size());
  if (NSMaxRange(editedRange) > n) {
    m_valid = false;
    return;
  }
  // The edited paragraphs and the one the edit's end falls in: a line break typed at the end of
  // the edit starts a paragraph that was laid out as part of the one before.
  const NSRange p =
      paragraphRangeForRange(s, {editedRange.location, std::min(editedRange.length + 1, n - editedRange.location)});
  const NSUInteger oldEnd = NSUInteger(NSInteger(NSMaxRange(p)) - delta);
  auto firstAtOrAfter = [this](NSUInteger index) {
    return std::lower_bound(m_lines.begin(), m_lines.end(), index,
                            [](const Line &l, NSUInteger i) { return l.range.location < i; });
  };
  const auto i = firstAtOrAfter(p.location);
  const auto j = firstAtOrAfter(oldEnd);
  const CGFloat y0 = i == m_lines.end() ? m_endY : i->fragment.origin.y;
  const CGFloat oldNextY = j == m_lines.end() ? m_endY : j->fragment.origin.y;
  std::vector<Line> fresh;
  const CGFloat y1 = layOutParagraphs(p.location, NSMaxRange(p), y0, fresh);
  const CGFloat dy = y1 - oldNextY;
  const CGFloat oldEndY = m_endY;
  for (auto k = j; k != m_lines.end(); ++k) {
    k->range.location = NSUInteger(NSInteger(k->range.location) + delta);
    k->base = NSUInteger(NSInteger(k->base) + delta);
    k->fragment.origin.y += dy;
    k->used.origin.y += dy;
    k->baseline += dy;
  }
  m_endY += dy;
  // Most edits keep the paragraph's line count: replace in place rather than shift every later line twice.
  if (fresh.size() == size_t(j - i)) {
    std::move(fresh.begin(), fresh.end(), i);
  } else {
    const auto at = m_lines.erase(i, j);
    m_lines.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  }
  m_lastLaidOut = p;
  const CGFloat bottom = dy == 0 ? std::max(y1, oldNextY) : std::max(oldEndY, m_endY);
  m_lastChanged = CGRectMake(0, y0, std::min<CGFloat>(m_containers.front()->size().width, 1e7), bottom - y0);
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
    const CGFloat x0 = l.used.origin.x + l.line->offsetFor(NSInteger(part.location) - NSInteger(l.base));
    const CGFloat x1 = l.used.origin.x + l.line->offsetFor(NSInteger(NSMaxRange(part)) - NSInteger(l.base));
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
  const NSInteger index =
      CTLineGetStringIndexForPosition(line->line, {point.x - line->used.origin.x, 0}) + NSInteger(line->base);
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

NSRange NSLayoutManager::glyphRangeForBoundingRect(CGRect rect, const NSTextContainerPtr &) const {
  NSUInteger from = NSNotFound, to = 0;
  for (const Line &l : lines()) {
    if (CGRectGetMaxY(l.fragment) <= rect.origin.y || l.fragment.origin.y >= CGRectGetMaxY(rect)) continue;
    from = std::min(from, l.range.location);
    to = std::max(to, NSMaxRange(l.range));
  }
  return from == NSNotFound ? NSRange{0, 0} : NSRange{from, to - from};
}

CGRect NSLayoutManager::lineFragmentUsedRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange *effectiveGlyphRange) const {
  for (const Line &l : lines()) {
    if (glyphIndex >= l.range.location && glyphIndex < NSMaxRange(l.range)) {
      if (effectiveGlyphRange) *effectiveGlyphRange = l.range;
      return l.used;
    }
  }
  if (effectiveGlyphRange) *effectiveGlyphRange = {0, 0};
  return CGRectZero;
}

const NSLayoutManager::Line *NSLayoutManager::lineForCharacterIndex(NSUInteger index) const {
  const auto &all = lines();
  if (all.empty()) return nullptr;
  const auto it =
      std::upper_bound(all.begin(), all.end(), index, [](NSUInteger i, const Line &l) { return i < l.range.location; });
  return it == all.begin() ? &all.front() : &*(it - 1);
}

CGFloat NSLayoutManager::caretOffsetForCharacterIndex(NSUInteger index) const {
  const Line *l = lineForCharacterIndex(index);
  if (!l) return m_containers.empty() ? 0 : m_containers.front()->lineFragmentPadding();
  const NSUInteger i = std::clamp(index, l->range.location, NSMaxRange(l->range));
  return l->used.origin.x + l->line->offsetFor(NSInteger(i) - NSInteger(l->base));
}

CGRect NSLayoutManager::firstRectForGlyphRange(NSRange glyphRange) const {
  const Line *l = lineForCharacterIndex(glyphRange.location);
  if (!l) return CGRectZero;
  const NSUInteger end = std::min(NSMaxRange(glyphRange), NSMaxRange(l->range));
  const CGFloat x0 = caretOffsetForCharacterIndex(glyphRange.location);
  const CGFloat x1 = l->used.origin.x + l->line->offsetFor(NSInteger(end) - NSInteger(l->base));
  return CGRectMake(std::min(x0, x1), l->fragment.origin.y, std::abs(x1 - x0), l->fragment.size.height);
}

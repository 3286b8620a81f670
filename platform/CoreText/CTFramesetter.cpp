#include "CTFramesetter.h"

#include "UIKit/NSStringDrawingLayout.h"

#include <algorithm>
#include <cmath>

namespace {

struct Placed {
  std::vector<CTLineRef> lines;
  std::vector<CGPoint> baselines; // from the top-left corner, y down
  NSInteger end = 0;              // after the last placed line
  CGFloat usedWidth = 0, usedHeight = 0;
};

Placed place(const CTTypesetterRef &ts, NSInteger start, NSInteger end, CGFloat width, CGFloat height) {
  Placed out;
  out.end = start;
  const NSAttributedString &text = *ts->source;
  const QString &s = text.string();
  const CGFloat boxWidth = std::min<CGFloat>(width, 1e7);
  // A frame of the whole text of one paragraph in one style (a passage, a note) is laid out in one
  // go, shaped once, and its lines taken in turn, rather than shaped once to break each line and
  // once more to make it. Not where the box plainly holds a small part of a long paragraph.
  std::vector<CTLineRef> paragraphLines;
  size_t nextParagraphLine = 0;
  if (start == 0 && end == NSInteger(s.size()) && end > 0) {
    const QVariantMap first = text.attributesAtIndex(0);
    NSParagraphStylePtr style = first.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
    if (!style) style = NSParagraphStyle::defaultParagraphStyle();
    const CGFloat tail =
        style->tailIndent() > 0 ? std::max<CGFloat>(0, boxWidth - style->tailIndent()) : -style->tailIndent();
    const CGFloat firstRoom = std::max<CGFloat>(1, boxWidth - style->firstLineHeadIndent() - tail);
    const CGFloat restRoom = std::max<CGFloat>(1, boxWidth - style->headIndent() - tail);
    const UIFontPtr font = NSStringDrawingLayout::fontOf(first);
    const CGFloat fewestLines = CGFloat(end) * font->pointSize() * 0.25 / restRoom;
    if (height >= 1e7 || fewestLines * font->lineHeight() <= 2 * height)
      paragraphLines = CTLine::paragraphLines(ts->source, firstRoom, restRoom,
                                              style->lineBreakMode() == NSLineBreakByCharWrapping);
  }
  CGFloat y = 0;
  for (NSInteger at = start; at < end;) {
    const QVariantMap attributes = text.attributesAtIndex(NSUInteger(at));
    NSParagraphStylePtr style = attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
    if (!style) style = NSParagraphStyle::defaultParagraphStyle();
    const bool firstOfParagraph = at == 0 || isParagraphSeparator(s.at(at - 1));
    const CGFloat indent = firstOfParagraph ? style->firstLineHeadIndent() : style->headIndent();
    const CGFloat tail =
        style->tailIndent() > 0 ? std::max<CGFloat>(0, boxWidth - style->tailIndent()) : -style->tailIndent();
    const CGFloat room = std::max<CGFloat>(1, boxWidth - indent - tail);
    CTLineRef line;
    NSInteger count = 0;
    if (nextParagraphLine < paragraphLines.size() && paragraphLines[nextParagraphLine]->range.location == at) {
      line = paragraphLines[nextParagraphLine++];
      count = line->range.length;
    } else {
      count = style->lineBreakMode() == NSLineBreakByCharWrapping ? CTTypesetterSuggestClusterBreak(ts, at, room)
                                                                  : CTTypesetterSuggestLineBreak(ts, at, room);
      count = std::clamp<NSInteger>(count, 1, end - at);
      line = CTTypesetterCreateLine(ts, {at, count});
    }
    const CGFloat natural = line->ascent + line->descent + line->leading;
    const CGFloat h = style->lineHeightFor(natural);
    const CGFloat before = firstOfParagraph && !out.lines.empty() ? style->paragraphSpacingBefore() : 0;
    if (y + before + h > height + 1e-6) break;
    y += before;
    const CGFloat used = line->width - line->trailingWhitespace;
    NSTextAlignment a = style->alignment();
    if (a == NSTextAlignmentNatural || a == NSTextAlignmentJustified) {
      const NSWritingDirection d = style->baseWritingDirection();
      const bool rtl = d == NSWritingDirectionNatural ? line->text.isRightToLeft() : d == NSWritingDirectionRightToLeft;
      a = rtl ? NSTextAlignmentRight : NSTextAlignmentLeft;
    }
    const CGFloat x = a == NSTextAlignmentRight    ? boxWidth - tail - used
                      : a == NSTextAlignmentCenter ? indent + (room - used) / 2
                                                   : indent;
    // The pitch's difference from the font's height goes above the text.
    out.baselines.push_back({width >= 1e7 ? indent : x, y + h - line->descent - line->leading});
    out.lines.push_back(line);
    out.usedWidth = std::max(out.usedWidth, indent + used);
    out.usedHeight = y + h;
    at += count;
    out.end = at;
    const bool endsParagraph = isParagraphSeparator(s.at(at - 1));
    y += h + (endsParagraph ? style->paragraphSpacing() : style->lineSpacing());
  }
  return out;
}

NSInteger endOf(const CTFramesetterRef &fs, CFRange range) {
  const NSInteger n = NSInteger(fs->typesetter->source->length());
  return range.length <= 0 ? n : std::min(n, range.location + range.length);
}

} // namespace

CTFramesetterRef CTFramesetterCreateWithAttributedString(const NSAttributedString &string) {
  return std::make_shared<const CTFramesetter>(string);
}

CTTypesetterRef CTFramesetterGetTypesetter(const CTFramesetterRef &framesetter) {
  return framesetter ? framesetter->typesetter : nullptr;
}

CTFrameRef CTFramesetterCreateFrame(const CTFramesetterRef &framesetter, CFRange range, const CGPathRef &path,
                                    const QVariantMap &) {
  if (!framesetter || !path) return nullptr;
  auto frame = std::make_shared<CTFrame>();
  frame->path = path;
  frame->rect = CGPathGetBoundingBox(path);
  const NSInteger start = std::max<NSInteger>(0, range.location), end = endOf(framesetter, range);
  frame->range = {start, end - start};
  const Placed placed = place(framesetter->typesetter, start, end, frame->rect.size.width, frame->rect.size.height);
  frame->lines = placed.lines;
  for (const CGPoint &b : placed.baselines)
    frame->origins.push_back({b.x, frame->rect.size.height - b.y});
  frame->visibleRange = {start, placed.end - start};
  frame->usedWidth = placed.usedWidth;
  frame->usedHeight = placed.usedHeight;
  return frame;
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(const CTFramesetterRef &framesetter, CFRange range,
                                                    const QVariantMap &, CGSize constraints, CFRange *fitRange) {
  if (!framesetter) return {0, 0};
  const NSInteger start = std::max<NSInteger>(0, range.location), end = endOf(framesetter, range);
  const CGFloat width = constraints.width > 0 ? constraints.width : CGFLOAT_MAX;
  const CGFloat height = constraints.height > 0 ? constraints.height : CGFLOAT_MAX;
  const Placed placed = place(framesetter->typesetter, start, end, width, height);
  if (fitRange) *fitRange = {start, placed.end - start};
  return {placed.usedWidth, placed.usedHeight};
}

CFRange CTFrameGetStringRange(const CTFrameRef &frame) { return frame ? frame->range : CFRange{0, 0}; }
CFRange CTFrameGetVisibleStringRange(const CTFrameRef &frame) { return frame ? frame->visibleRange : CFRange{0, 0}; }
CGPathRef CTFrameGetPath(const CTFrameRef &frame) { return frame ? frame->path : nullptr; }

const std::vector<CTLineRef> &CTFrameGetLines(const CTFrameRef &frame) {
  static const std::vector<CTLineRef> none;
  return frame ? frame->lines : none;
}

void CTFrameGetLineOrigins(const CTFrameRef &frame, CFRange range, CGPoint *origins) {
  if (!frame || !origins) return;
  const NSInteger n = NSInteger(frame->origins.size());
  const NSInteger end = range.length <= 0 ? n : std::min(n, range.location + range.length);
  for (NSInteger i = std::max<NSInteger>(0, range.location); i < end; ++i)
    *origins++ = frame->origins[size_t(i)];
}

void CTFrameDraw(const CTFrameRef &frame, const CGContextRef &context) {
  if (!frame || !context) return;
  for (size_t i = 0; i < frame->lines.size(); ++i) {
    CGContextSetTextPosition(context, frame->rect.origin.x + frame->origins[i].x,
                             frame->rect.origin.y + frame->origins[i].y);
    CTLineDraw(frame->lines[i], context);
  }
}

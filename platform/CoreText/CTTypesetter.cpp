#include "CTTypesetter.h"

#include "UIKit/NSStringDrawingLayout.h"

namespace {

NSInteger suggest(const CTTypesetterRef &ts, NSInteger start, double width, QTextOption::WrapMode mode) {
  if (!ts) return 0;
  const NSAttributedString &text = *ts->source;
  const QString &s = text.string();
  const NSInteger n = NSInteger(s.size());
  if (start < 0 || start >= n) return 0;
  NSInteger end = start;
  while (end < n && !isParagraphSeparator(s.at(end)))
    ++end;
  const NSInteger terminator = end == n ? 0 : (s.at(end) == u'\r' && end + 1 < n && s.at(end + 1) == u'\n' ? 2 : 1);
  if (end == start) return terminator;
  const QFont font = NSStringDrawingLayout::fontOf(text.attributesAtIndex(NSUInteger(start)))->qFont();
  QList<QTextLayout::FormatRange> formats;
  for (const NSAttributedString::Run &r : text.runs()) {
    const NSRange overlap = NSIntersectionRange({r.location, r.length}, {NSUInteger(start), NSUInteger(end - start)});
    if (overlap.length > 0)
      formats.append({int(overlap.location - NSUInteger(start)), int(overlap.length),
                      NSStringDrawingLayout::charFormat(r.attributes, font)});
  }
  const QString paragraph = s.mid(start, end - start);
  QTextLayout layout(paragraph, NSStringDrawingLayout::deviceFont(font), const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  QTextOption option;
  option.setWrapMode(mode);
  option.setUseDesignMetrics(true);
  // Stops place tab characters only.
  if (paragraph.contains(u'\t'))
    NSStringDrawingLayout::applyTabStops(
        option,
        text.attributesAtIndex(NSUInteger(start)).value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>());
  layout.setTextOption(option);
  // A colour breaks nothing: one run of one plain style is broken with no format to resolve.
  const bool plainRun = formats.size() == 1 && NSStringDrawingLayout::isPlain(text.attributesAtIndex(NSUInteger(start)));
  if (!plainRun) layout.setFormats(formats);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(std::max(1.0, width));
  const NSInteger count = std::max(1, line.textLength());
  layout.endLayout();
  return start + count >= end ? end - start + terminator : count;
}

} // namespace

CTTypesetterRef CTTypesetterCreateWithAttributedString(const NSAttributedString &string) {
  return std::make_shared<const CTTypesetter>(string);
}

NSInteger CTTypesetterSuggestLineBreak(const CTTypesetterRef &typesetter, NSInteger start, double width) {
  return suggest(typesetter, start, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
}

NSInteger CTTypesetterSuggestClusterBreak(const CTTypesetterRef &typesetter, NSInteger start, double width) {
  return suggest(typesetter, start, width, QTextOption::WrapAnywhere);
}

CTLineRef CTTypesetterCreateLine(const CTTypesetterRef &typesetter, CFRange range) {
  if (!typesetter) return nullptr;
  const NSAttributedString &text = *typesetter->source;
  const NSInteger n = NSInteger(text.length());
  const NSInteger start = std::clamp<NSInteger>(range.location, 0, n);
  const NSInteger end = range.length <= 0 ? n : std::min(n, start + range.length);
  std::vector<NSInteger> indices;
  std::vector<QVariantMap> attributes;
  for (NSInteger i = start; i < end; ++i) {
    indices.push_back(i);
    attributes.push_back(text.attributesAtIndex(NSUInteger(i)));
  }
  return std::make_shared<const CTLine>(typesetter->source, CFRange{start, end - start},
                                        text.string().mid(start, end - start), indices, attributes);
}

#include "NSStringDrawingLayout.h"

#include "NSKeptLayoutCache.h"

#include <QDebug>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include "Foundation/NSURL.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <type_traits>

struct NSStringDrawingLayout::Shown {
  std::shared_ptr<QTextLayout> layout;
  int line = -1; // of `layout` to draw; -1: the whole layout
  QPointF position;
  bool clip = false;
  qreal clipWidth = 0;
  qreal indent = 0, roomWidth = 0, dy = 0;

  void draw(QPainter &painter, QPointF at) const {
    if (line < 0)
      layout->draw(&painter, at);
    else
      layout->lineAt(line).draw(&painter, at);
  }
};

namespace {

const QString kEllipsis = QString(QChar(0x2026));

// A piece of a shown line: source text, or an ellipsis styled like the source character `ref`.
struct Segment {
  NSUInteger start = 0;
  NSUInteger length = 0;
  bool ellipsis = false;
};

UIFontPtr fontIn(const QVariantMap &attributes) { return NSStringDrawingLayout::fontOf(attributes); }

QTextCharFormat formatFor(const QVariantMap &attributes) { return NSStringDrawingLayout::charFormat(attributes); }

// The font a run of these attributes is shaped in.
QFont NSStringDrawingLayout_runFont(const QVariantMap &attributes) {
  QFont font = NSStringDrawingLayout::fontOf(attributes)->qFont();
  if (attributes.value(NSObliquenessAttributeName).toDouble() != 0) font.setItalic(true);
  return font;
}

QVariantMap attributesNear(const NSAttributedString &text, NSUInteger index) {
  if (text.length() == 0) return {};
  return text.attributesAtIndex(std::min(index, text.length() - 1));
}

// Source text and formats of a range, appended to `out` / `formats`.
void appendSource(const NSAttributedString &text, NSUInteger start, NSUInteger length, QString &out,
                  QList<QTextLayout::FormatRange> &formats) {
  for (const NSAttributedString::Run &r : text.runs()) {
    const NSRange overlap = NSIntersectionRange({r.location, r.length}, {start, length});
    if (overlap.length == 0) continue;
    formats.append(
        {int(out.size() + qsizetype(overlap.location - start)), int(overlap.length), formatFor(r.attributes)});
  }
  out += text.string().mid(qsizetype(start), qsizetype(length));
}

NSParagraphStylePtr styleIn(const QVariantMap &attributes) {
  return attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
}

// Whether the text is one run whose only attributes are its font, colour and paragraph style. Its
// layouts then carry no formats (the layout's font is the run's, the colour is the pen's): Qt
// resolves no format for every item it shapes and draws, and the pixels are the same.
bool NSStringDrawingLayout_isPlain(const NSAttributedString &text) {
  const std::vector<NSAttributedString::Run> &runs = text.runs();
  return runs.size() <= 1 && (runs.empty() || NSStringDrawingLayout::isPlain(runs.front().attributes));
}

struct Built {
  std::unique_ptr<QTextLayout> layout;
  QString text;
  qreal width = 0, height = 0, ascent = 0;
};

// One unbroken line of the segments, measured.
Built buildLine(const NSAttributedString &text, const std::vector<Segment> &segments, NSUInteger styleIndex,
                Qt::LayoutDirection direction) {
  Built b;
  QList<QTextLayout::FormatRange> formats;
  for (const Segment &s : segments) {
    if (s.ellipsis) {
      formats.append({int(b.text.size()), 1, formatFor(attributesNear(text, s.start))});
      b.text += kEllipsis;
    } else {
      appendSource(text, s.start, s.length, b.text, formats);
    }
  }
  b.layout = std::make_unique<QTextLayout>(
      b.text, NSStringDrawingLayout::deviceFont(fontIn(attributesNear(text, styleIndex))->qFont()),
      const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  // Stops place tab characters only.
  if (b.text.contains(u'\t')) NSStringDrawingLayout::applyTabStops(option, styleIn(attributesNear(text, styleIndex)));
  b.layout->setTextOption(option);
  if (!NSStringDrawingLayout_isPlain(text)) b.layout->setFormats(formats);
  // Keep the glyphs past endLayout: drawing would otherwise shape the line again on every draw.
  b.layout->setCacheEnabled(true);
  b.layout->beginLayout();
  QTextLine line = b.layout->createLine();
  if (line.isValid()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(1e6);
    b.width = line.naturalTextWidth();
    line.setLineWidth(b.width);
    line.setPosition(QPointF(0, 0));
    // Qt rounds line heights up; the font's own line height is the measure here.
    b.height = line.ascent() + line.descent() + line.leading();
    b.ascent = line.ascent();
  }
  b.layout->endLayout();
  return b;
}

// Grapheme boundaries from `start` to `end`, both included.
std::vector<NSUInteger> boundaries(const QString &s, NSUInteger start, NSUInteger end) {
  std::vector<NSUInteger> out{start};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
  finder.setPosition(qsizetype(start));
  while (true) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0 || NSUInteger(next) >= end) break;
    out.push_back(NSUInteger(next));
  }
  if (out.back() != end) out.push_back(end);
  return out;
}

NSUInteger trimTrailingSpaces(const QString &s, NSUInteger start, NSUInteger end) {
  while (end > start && s.at(qsizetype(end - 1)).isSpace())
    --end;
  return end;
}

NSUInteger trimLeadingSpaces(const QString &s, NSUInteger start, NSUInteger end) {
  while (start < end && s.at(qsizetype(start)).isSpace())
    ++start;
  return start;
}

// The largest count in [0, n] for which `fits` holds, `fits` being monotonic (true up to a point).
size_t largestFitting(size_t n, const std::function<bool(size_t)> &fits) {
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// The segments of a truncated line over [start, end) within `width`.
std::vector<Segment> truncated(const NSAttributedString &text, NSUInteger start, NSUInteger end, qreal width,
                               NSLineBreakMode mode, Qt::LayoutDirection direction) {
  const QString &s = text.string();
  const std::vector<NSUInteger> b = boundaries(s, start, end);
  const size_t n = b.size() - 1; // graphemes
  auto widthOf = [&](const std::vector<Segment> &segs) { return buildLine(text, segs, start, direction).width; };
  auto tail = [&](size_t keep) {
    const NSUInteger cut = trimTrailingSpaces(s, start, b[keep]);
    return std::vector<Segment>{{start, cut - start, false}, {cut > start ? cut - 1 : start, 0, true}};
  };
  auto head = [&](size_t keep) {
    const NSUInteger from = trimLeadingSpaces(s, b[n - keep], end);
    return std::vector<Segment>{{from < end ? from : end - 1, 0, true}, {from, end - from, false}};
  };
  auto middle = [&](size_t keep) {
    const size_t front = (keep + 1) / 2, back = keep / 2;
    const NSUInteger cut = trimTrailingSpaces(s, start, b[front]);
    const NSUInteger from = trimLeadingSpaces(s, b[n - back], end);
    return std::vector<Segment>{
        {start, cut - start, false}, {cut > start ? cut - 1 : start, 0, true}, {from, end - from, false}};
  };
  std::function<std::vector<Segment>(size_t)> make = tail;
  if (mode == NSLineBreakByTruncatingHead)
    make = head;
  else if (mode == NSLineBreakByTruncatingMiddle)
    make = middle;
  const size_t keep = largestFitting(n, [&](size_t k) { return k == 0 || widthOf(make(k)) <= width + 1e-6; });
  return make(keep);
}

struct BrokenLine {
  NSUInteger start, end; // source range, line break characters excluded
  size_t paragraph;
  qreal indent = 0; // from the leading edge
  // The paragraph's layout that broke the line, and the line's number in it.
  std::shared_ptr<QTextLayout> source = {};
  int sourceLine = -1;
};

// The head indent of a paragraph's first or later lines, and the room the tail indent leaves.
qreal headIndentOf(const NSParagraphStyle &style, bool first) {
  return first ? style.firstLineHeadIndent() : style.headIndent();
}
qreal tailInsetOf(const NSParagraphStyle &style, qreal width) {
  const qreal t = style.tailIndent();
  return t > 0 ? std::max<qreal>(0, width - t) : -t;
}

struct ParagraphInfo {
  NSUInteger start, end;
  NSParagraphStylePtr style;
  NSLineBreakMode mode;
  NSTextAlignment alignment;
  Qt::LayoutDirection direction;
};

// The text's paragraphs with their styles, modes, alignments and directions.
std::vector<ParagraphInfo> NSStringDrawingLayout_paragraphsOf(const NSAttributedString &text,
                                                              const NSStringDrawingLayout::Options &options) {
  const QString &s = text.string();
  std::vector<ParagraphInfo> paragraphs;
  for (NSUInteger start = 0;;) {
    NSUInteger end = start;
    while (end < NSUInteger(s.size()) && !isParagraphSeparator(s.at(qsizetype(end))))
      ++end;
    ParagraphInfo p{start, end, nullptr, NSLineBreakByWordWrapping, NSTextAlignmentNatural, Qt::LeftToRight};
    p.style = attributesNear(text, start).value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
    if (!p.style) p.style = NSParagraphStyle::defaultParagraphStyle();
    p.mode = options.lineBreakMode.value_or(p.style->lineBreakMode());
    p.alignment = options.alignment.value_or(p.style->alignment());
    const NSWritingDirection d = p.style->baseWritingDirection();
    const bool rtl = d == NSWritingDirectionNatural ? s.mid(qsizetype(start), qsizetype(end - start)).isRightToLeft()
                                                    : d == NSWritingDirectionRightToLeft;
    p.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    paragraphs.push_back(p);
    if (end >= NSUInteger(s.size())) break;
    start =
        end + ((s.at(qsizetype(end)) == u'\r' && end + 1 < NSUInteger(s.size()) && s.at(qsizetype(end) + 1) == u'\n')
                   ? 2
                   : 1);
    if (start >= NSUInteger(s.size())) {
      paragraphs.push_back({start, start, p.style, p.mode, p.alignment, p.direction});
      break;
    }
  }
  return paragraphs;
}

// The format that shapes a run in a font, the last few kept: a list's rows break texts of the same
// few fonts in turn, and a format's font takes longer to set than the line takes to break.
QTextCharFormat NSStringDrawingLayout_shapingFormat(const QFont &font) {
  struct Entry {
    QFont font;
    QTextCharFormat format;
  };
  thread_local std::array<std::optional<Entry>, 4> kept;
  thread_local std::size_t next = 0;
  for (const std::optional<Entry> &e : kept)
    if (e && e->font == font && e->font.resolveMask() == font.resolveMask()) return e->format;
  QTextCharFormat format;
  format.setFont(font);
  kept[next] = Entry{font, format};
  next = (next + 1) % kept.size();
  return format;
}

// The paragraph in a layout ready to be broken into lines (begun: the caller ends it). For
// drawing (`keepGlyphs`) its shaping stays and its runs keep every attribute; only to be broken,
// runs carry only a font other than the paragraph's, which alone moves the breaks.
std::shared_ptr<QTextLayout> NSStringDrawingLayout_breakingLayoutOf(const NSAttributedString &text,
                                                                    const ParagraphInfo &p, bool keepGlyphs) {
  QString paragraphText;
  QList<QTextLayout::FormatRange> formats;
  const QFont font = fontIn(attributesNear(text, p.start))->qFont();
  if (keepGlyphs) {
    appendSource(text, p.start, p.end - p.start, paragraphText, formats);
  } else {
    paragraphText = text.string().mid(qsizetype(p.start), qsizetype(p.end - p.start));
    for (const NSAttributedString::Run &r : text.runs()) {
      const NSRange overlap = NSIntersectionRange({r.location, r.length}, {p.start, p.end - p.start});
      if (overlap.length == 0) continue;
      const QFont runFont = NSStringDrawingLayout_runFont(r.attributes);
      if (runFont == font) continue;
      formats.append({int(overlap.location - p.start), int(overlap.length), NSStringDrawingLayout_shapingFormat(runFont)});
    }
  }
  auto layout = std::make_shared<QTextLayout>(paragraphText, NSStringDrawingLayout::deviceFont(font),
                                              const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  QTextOption option;
  option.setWrapMode(p.mode == NSLineBreakByCharWrapping ? QTextOption::WrapAnywhere
                                                         : QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(p.direction);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  // Stops place tab characters only.
  if (paragraphText.contains(u'\t')) NSStringDrawingLayout::applyTabStops(option, p.style);
  layout->setTextOption(option);
  if (!formats.isEmpty() && !(keepGlyphs && NSStringDrawingLayout_isPlain(text))) layout->setFormats(formats);
  layout->setCacheEnabled(keepGlyphs);
  layout->beginLayout();
  return layout;
}

// The next line of a begun layout, `maxWidth` less the paragraph's indents wide.
QTextLine NSStringDrawingLayout_nextBrokenLine(QTextLayout &layout, const NSParagraphStyle &style, qreal maxWidth) {
  QTextLine line = layout.createLine();
  if (!line.isValid()) return line;
  const qreal indent = headIndentOf(style, line.lineNumber() == 0);
  line.setLineWidth(std::max<qreal>(1, maxWidth - indent - tailInsetOf(style, maxWidth)));
  line.setLeadingIncluded(true);
  line.setPosition(QPointF(0, 0));
  return line;
}

// The pitch of every line of the style whatever its fonts, when the style fixes one.
std::optional<qreal> NSStringDrawingLayout_fixedLineHeightOf(const NSParagraphStyle &style) {
  const qreal lowest = style.minimumLineHeight(), highest = style.maximumLineHeight();
  if (lowest > 0 && highest > 0 && highest <= lowest) return lowest;
  return std::nullopt;
}

qreal NSStringDrawingLayout_limitedWidthOf(const NSStringDrawingLayout::Options &options) {
  return options.bounds.width > 0 && options.bounds.width < CGFLOAT_MAX / 2 ? options.bounds.width : 0;
}

qreal NSStringDrawingLayout_limitedHeightOf(const NSStringDrawingLayout::Options &options) {
  return options.bounds.height > 0 && options.bounds.height < CGFLOAT_MAX / 2 ? options.bounds.height : 1e12;
}

} // namespace

// Qt reads tab positions as pixels of 96 per inch; text is laid out at 72 (a point a unit).
constexpr qreal kTabScale = 96.0 / 72.0;

void NSStringDrawingLayout::applyTabStops(QTextOption &option, const NSParagraphStylePtr &style) {
  if (!style) return;
  QList<QTextOption::Tab> tabs;
  for (const NSTextTab &t : style->tabStops()) {
    const QTextOption::TabType type = t.alignment == NSTextAlignmentRight    ? QTextOption::RightTab
                                      : t.alignment == NSTextAlignmentCenter ? QTextOption::CenterTab
                                                                             : QTextOption::LeftTab;
    tabs.append(QTextOption::Tab(t.location * kTabScale, type));
  }
  option.setTabs(tabs);
  if (style->defaultTabInterval() > 0) option.setTabStopDistance(style->defaultTabInterval() * kTabScale);
}

UIFontPtr NSStringDrawingLayout::fontOf(const QVariantMap &attributes) {
  const UIFontPtr font = attributes.value(NSFontAttributeName).value<UIFontPtr>();
  return font ? font : defaultFont();
}

namespace {

// The format of attributes; the font left out where it is `unless`.
QTextCharFormat NSStringDrawingLayout_makeFormat(const QVariantMap &attributes, const QFont *unless) {
  QTextCharFormat f;
  const QFont font = NSStringDrawingLayout_runFont(attributes);
  if (!unless || font != *unless) f.setFont(font);
  const QVariant color = attributes.value(NSForegroundColorAttributeName);
  if (const UIColorPtr ui = color.value<UIColorPtr>())
    f.setForeground(ui->toQColor());
  else if (const CGColorRef cg = color.value<CGColorRef>())
    f.setForeground(cg->toQColor());
  const QVariant background = attributes.value(NSBackgroundColorAttributeName);
  if (const UIColorPtr ui = background.value<UIColorPtr>())
    f.setBackground(ui->toQColor());
  else if (const CGColorRef cg = background.value<CGColorRef>())
    f.setBackground(cg->toQColor());
  if (attributes.value(NSUnderlineStyleAttributeName).toInt() != 0) f.setFontUnderline(true);
  if (attributes.value(NSStrikethroughStyleAttributeName).toInt() != 0) f.setFontStrikeOut(true);
  return f;
}

// Runs of one string share their attributes, and a list's rows measure the same few styles in
// turn (a title, a date, a message): the last formats made are the ones most often asked for.
struct NSStringDrawingLayout_LastFormat {
  struct Entry {
    QVariantMap attributes;
    std::optional<QFont> unless;
    QTextCharFormat format;
    bool made = false;
  };
  std::array<Entry, 4> entries;
  std::size_t next = 0;

  const QTextCharFormat &of(const QVariantMap &wanted, const QFont *without) {
    for (const Entry &e : entries)
      if (e.made && e.unless.has_value() == (without != nullptr) && (!without || *e.unless == *without) &&
          wanted == e.attributes)
        return e.format;
    Entry &e = entries[next];
    next = (next + 1) % entries.size();
    e.format = NSStringDrawingLayout_makeFormat(wanted, without);
    e.attributes = wanted;
    e.unless = without ? std::optional<QFont>(*without) : std::nullopt;
    e.made = true;
    return e.format;
  }
};

} // namespace

QTextCharFormat NSStringDrawingLayout::charFormat(const QVariantMap &attributes) {
  thread_local NSStringDrawingLayout_LastFormat last;
  return last.of(attributes, nullptr);
}

QTextCharFormat NSStringDrawingLayout::charFormat(const QVariantMap &attributes, const QFont &layoutFont) {
  thread_local NSStringDrawingLayout_LastFormat last;
  return last.of(attributes, &layoutFont);
}

UIFontPtr NSStringDrawingLayout::defaultFont() {
  static const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Helvetica"), 12);
  return font;
}

NSStringDrawingLayout::~NSStringDrawingLayout() = default;

namespace {

std::atomic<quint64> g_layoutsMade{0};

// A cache key is written as raw fixed-size values and length-prefixed texts, far cheaper than
// decimals and separators; the prefixes keep one text from running into what follows it. It is
// written into a buffer on the stack and copied out once: a byte array grown value by value costs
// more than the values.
using NSStringDrawingLayout_KeyBuffer = QVarLengthArray<char, 1024>;

template <class T> void appendRaw(NSStringDrawingLayout_KeyBuffer &key, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  key.append(reinterpret_cast<const char *>(&value), qsizetype(sizeof value));
}
void appendText(NSStringDrawingLayout_KeyBuffer &key, QStringView text) {
  appendRaw(key, qint64(text.size()));
  key.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}
void appendBytes(NSStringDrawingLayout_KeyBuffer &key, QByteArrayView bytes) {
  appendRaw(key, qint64(bytes.size()));
  key.append(bytes.data(), bytes.size());
}

// What a value contributes to a cache key: equal keys must lay out and draw alike. False for a value
// of a kind not known here: nothing of it can stand for it (its storage's address may be reused).
bool appendValueKey(NSStringDrawingLayout_KeyBuffer &key, const QVariant &v) {
  if (const UIFontPtr font = v.value<UIFontPtr>()) {
    key.append('F');
    appendText(key, font->fontName());
    appendRaw(key, double(font->pointSize()));
  } else if (const UIColorPtr color = v.value<UIColorPtr>()) {
    key.append('C');
    appendRaw(key, quint64(color->toQColor().rgba64()));
  } else if (const CGColorRef cg = v.value<CGColorRef>()) {
    key.append('C');
    appendRaw(key, quint64(cg->toQColor().rgba64()));
  } else if (const NSParagraphStylePtr style = v.value<NSParagraphStylePtr>()) {
    key.append('P');
    appendBytes(key, style->cacheKey());
  } else if (v.metaType() == QMetaType::fromType<NSURL>()) {
    key.append('U');
    appendText(key, v.value<NSURL>().absoluteString());
  } else if (v.canConvert<QString>()) {
    key.append('S');
    appendBytes(key, v.typeName());
    appendText(key, v.toString());
  } else {
    return false;
  }
  return true;
}

// The text and its attributes; false when the text holds a value no key can stand for.
bool NSStringDrawingLayout_appendTextKey(NSStringDrawingLayout_KeyBuffer &key, const NSAttributedString &text) {
  appendText(key, text.string());
  appendRaw(key, quint64(text.runs().size()));
  for (const NSAttributedString::Run &r : text.runs()) {
    appendRaw(key, quint64(r.location));
    appendRaw(key, quint64(r.length));
    appendRaw(key, qint64(r.attributes.size()));
    for (auto it = r.attributes.cbegin(); it != r.attributes.cend(); ++it) {
      appendText(key, it.key());
      if (!appendValueKey(key, it.value())) return false;
    }
  }
  return true;
}

QByteArray NSStringDrawingLayout_keyOf(const NSStringDrawingLayout_KeyBuffer &key, qsizetype room) {
  QByteArray out;
  out.reserve(key.size() + room);
  out.append(key.data(), key.size());
  return out;
}

// None when the text holds a value no key can stand for.
std::optional<QByteArray> cacheKeyFor(const NSAttributedString &text, const NSStringDrawingLayout::Options &o) {
  NSStringDrawingLayout_KeyBuffer key;
  if (!NSStringDrawingLayout_appendTextKey(key, text)) return std::nullopt;
  appendRaw(key, double(o.bounds.width));
  appendRaw(key, double(o.bounds.height));
  appendRaw(key, qint64(o.numberOfLines));
  appendRaw(key, char(o.wraps ? 1 : 0));
  appendRaw(key, qint32(o.lineBreakMode ? int(*o.lineBreakMode) : -1));
  appendRaw(key, qint32(o.alignment ? int(*o.alignment) : -1));
  return NSStringDrawingLayout_keyOf(key, 0);
}

} // namespace

std::optional<QByteArray> NSStringDrawingLayout::textKey(const NSAttributedString &text, qsizetype room) {
  NSStringDrawingLayout_KeyBuffer key;
  if (!NSStringDrawingLayout_appendTextKey(key, text)) return std::nullopt;
  return NSStringDrawingLayout_keyOf(key, room);
}

namespace {

NSKeptLayoutCache<NSStringDrawingLayout> &layoutCache() {
  static NSKeptLayoutCache<NSStringDrawingLayout> cache(1024);
  return cache;
}

} // namespace

std::shared_ptr<const NSStringDrawingLayout> NSStringDrawingLayout::cachedLayout(const NSAttributedString &text,
                                                                                 const Options &options) {
  const std::optional<QByteArray> key = cacheKeyFor(text, options);
  if (!key) return std::make_shared<const NSStringDrawingLayout>(text, options);
  if (auto kept = layoutCache().find(*key)) return kept;
  auto layout = std::make_shared<const NSStringDrawingLayout>(text, options);
  layoutCache().insert(*key, layout);
  return layout;
}

std::shared_ptr<const NSStringDrawingLayout> NSStringDrawingLayout::keptLayout(const NSAttributedString &text,
                                                                               const Options &options) {
  const std::optional<QByteArray> key = cacheKeyFor(text, options);
  if (!key) return nullptr;
  return layoutCache().find(*key, false);
}

NSStringDrawingLayout::CacheStatistics NSStringDrawingLayout::cacheStatistics() {
  return {layoutCache().hits(), layoutCache().misses()};
}

quint64 NSStringDrawingLayout::layoutsMade() { return g_layoutsMade.load(); }

QFont NSStringDrawingLayout::deviceFont(const QFont &font) {
  struct Entry {
    QFont given, onDevice;
  };
  thread_local std::array<std::optional<Entry>, 8> kept;
  thread_local std::size_t next = 0;
  for (const std::optional<Entry> &e : kept)
    if (e && e->given == font && e->given.resolveMask() == font.resolveMask()) return e->onDevice;
  std::optional<Entry> &e = kept[next];
  next = (next + 1) % kept.size();
  e = Entry{font, QFont(font, UIFont::referenceDevice())};
  return e->onDevice;
}

bool NSStringDrawingLayout::isPlain(const QVariantMap &attributes) {
  for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
    if (it.key() != NSFontAttributeName && it.key() != NSForegroundColorAttributeName &&
        it.key() != NSParagraphStyleAttributeName)
      return false;
  return true;
}

std::optional<QColor> NSStringDrawingLayout::plainColorOf(const QVariantMap &attributes) {
  const QVariant color = attributes.value(NSForegroundColorAttributeName);
  if (const UIColorPtr ui = color.value<UIColorPtr>()) return ui->toQColor();
  if (const CGColorRef cg = color.value<CGColorRef>()) return cg->toQColor();
  return std::nullopt;
}

NSStringDrawingLayout::NSStringDrawingLayout(const NSAttributedString &text, const Options &options) {
  ++g_layoutsMade;
  if (NSStringDrawingLayout_isPlain(text) && !text.runs().empty()) m_pen = plainColorOf(text.runs().front().attributes);
  const QString &s = text.string();
  const bool limitedWidth = NSStringDrawingLayout_limitedWidthOf(options) > 0;
  const qreal maxWidth = limitedWidth ? NSStringDrawingLayout_limitedWidthOf(options) : 1e6;
  const qreal maxHeight = NSStringDrawingLayout_limitedHeightOf(options);
  const std::vector<ParagraphInfo> paragraphs = NSStringDrawingLayout_paragraphsOf(text, options);

  // Break each paragraph into lines.
  std::vector<BrokenLine> broken;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const ParagraphInfo &p = paragraphs[i];
    if (p.end == p.start || !options.wraps || !limitedWidth) {
      broken.push_back({p.start, p.end, i, headIndentOf(*p.style, true)});
      continue;
    }
    // A paragraph that stays one line is drawn from this layout: its glyphs are kept, and its
    // line sits at the origin, aligned by the drawing.
    const std::shared_ptr<QTextLayout> layout = NSStringDrawingLayout_breakingLayoutOf(text, p, true);
    for (QTextLine line = NSStringDrawingLayout_nextBrokenLine(*layout, *p.style, maxWidth); line.isValid();
         line = NSStringDrawingLayout_nextBrokenLine(*layout, *p.style, maxWidth)) {
      const NSUInteger a = p.start + NSUInteger(line.textStart());
      broken.push_back({a, a + NSUInteger(line.textLength()), i, headIndentOf(*p.style, line.lineNumber() == 0), layout,
                        line.lineNumber()});
    }
    layout->endLayout();
  }

  // Lay out the lines that fit.
  qreal y = 0, widest = 0;
  for (size_t i = 0; i < broken.size(); ++i) {
    const BrokenLine &bl = broken[i];
    const ParagraphInfo &p = paragraphs[bl.paragraph];
    const bool lastAllowed = options.numberOfLines > 0 && NSInteger(m_lines.size()) + 1 == options.numberOfLines;
    const bool more = i + 1 < broken.size();
    const bool lastOfParagraph = !more || broken[i + 1].paragraph != bl.paragraph;
    NSUInteger end = lastOfParagraph ? bl.end : trimTrailingSpaces(s, bl.start, bl.end);
    // A paragraph of one line is drawn from the layout that broke it, which shaped the same text.
    // Lines of longer paragraphs are shaped alone: within the paragraph a line's last glyph may
    // be kerned against the space after it, which would move the line. Trailing spaces count in
    // the width of a line shaped alone, not in a broken one.
    const bool fromSource =
        bl.source && bl.start == p.start && bl.end == p.end && trimTrailingSpaces(s, bl.start, bl.end) == bl.end;
    Built built;
    if (fromSource) {
      const QTextLine l = bl.source->lineAt(bl.sourceLine);
      built.text = s.mid(qsizetype(bl.start), qsizetype(end - bl.start));
      built.width = l.naturalTextWidth();
      built.height = l.ascent() + l.descent() + l.leading();
      built.ascent = l.ascent();
    } else {
      built = buildLine(text, {{bl.start, end - bl.start, false}}, bl.start, p.direction);
    }
    // The style's pitch in place of the font's: the difference goes above the text.
    const qreal height = p.style->lineHeightFor(built.height);
    const qreal roomWidth = std::max<qreal>(1, maxWidth - bl.indent - tailInsetOf(*p.style, maxWidth));
    if (!m_lines.empty() && y + height > maxHeight + 1e-6) {
      m_truncated = true;
      break;
    }
    // Does the text after this line fit below it?
    bool nextFits = more && !lastAllowed;
    if (nextFits) {
      const qreal gap = broken[i + 1].paragraph == bl.paragraph ? p.style->lineSpacing() : p.style->paragraphSpacing();
      nextFits = y + height + gap + height <= maxHeight + 1e-6;
    }
    const bool lastShown = !more || !nextFits;
    bool cut = false;
    if (NSLineBreakModeTruncates(p.mode) && ((more && lastShown) || built.width > roomWidth + 1e-6)) {
      // The last line shown ends with the ellipsis; so does a line too wide for the box.
      if (more && lastShown) end = trimTrailingSpaces(s, bl.start, p.end);
      built = buildLine(text, truncated(text, bl.start, end, roomWidth, p.mode, p.direction), bl.start, p.direction);
      cut = true;
    }
    Line line;
    line.text = built.text;
    line.range = {bl.start, end - bl.start};
    line.frame = CGRectMake(0, y, built.width, height);
    line.baseline = y + built.ascent + (height - built.height);
    line.direction = p.direction == Qt::RightToLeft ? NSWritingDirectionRightToLeft : NSWritingDirectionLeftToRight;
    line.truncated = cut;
    auto shown = std::make_unique<Shown>();
    if (fromSource && !cut) {
      shown->layout = bl.source;
      shown->line = bl.sourceLine;
    } else {
      shown->layout = std::move(built.layout);
    }
    shown->clip = p.mode == NSLineBreakByClipping && built.width > roomWidth;
    shown->clipWidth = roomWidth;
    shown->indent = bl.indent;
    shown->roomWidth = roomWidth;
    shown->dy = height - built.height;
    m_shown.push_back(std::move(shown));
    m_lines.push_back(line);
    widest = std::max(widest, bl.indent + std::min(built.width, limitedWidth ? roomWidth : built.width));
    y += height;
    if (more && lastShown) {
      m_truncated = true;
      break;
    }
    if (more) y += broken[i + 1].paragraph == bl.paragraph ? p.style->lineSpacing() : p.style->paragraphSpacing();
    m_truncated = m_truncated || cut;
  }
  m_usedSize = {widest, m_lines.empty() ? 0 : m_lines.back().frame.origin.y + m_lines.back().frame.size.height};

  // Align each line within the box.
  const qreal boxWidth = limitedWidth ? maxWidth : widest;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    Line &line = m_lines[i];
    const ParagraphInfo *p = nullptr;
    for (const ParagraphInfo &q : paragraphs) {
      if (line.range.location >= q.start && line.range.location <= q.end) p = &q;
      if (p) break;
    }
    NSTextAlignment a = p ? p->alignment : NSTextAlignmentNatural;
    if (a == NSTextAlignmentJustified) {
      static std::once_flag once;
      std::call_once(once, [] { qWarning("NSStringDrawing: justified text is drawn aligned to its start"); });
      a = NSTextAlignmentNatural;
    }
    if (a == NSTextAlignmentNatural)
      a = line.direction == NSWritingDirectionRightToLeft ? NSTextAlignmentRight : NSTextAlignmentLeft;
    const Shown &shown = *m_shown[i];
    const qreal room = limitedWidth ? shown.roomWidth : boxWidth - shown.indent;
    const qreal w = std::min<qreal>(line.frame.size.width, room);
    line.frame.origin.x = shown.indent + (a == NSTextAlignmentRight    ? room - w
                                          : a == NSTextAlignmentCenter ? (room - w) / 2
                                                                       : 0);
    m_shown[i]->position = QPointF(line.frame.origin.x, line.frame.origin.y + shown.dy);
  }
}

namespace {

// Whether a text's lines are as tall shaped alone as within their paragraph's breaking layout: one
// set of attributes throughout (one font, and no boundary that shapes differently), none of which
// moves a line.
bool NSStringDrawingLayout_heightsFollowBreaks(const NSAttributedString &text) {
  return NSStringDrawingLayout_isPlain(text);
}

} // namespace

CGFloat NSStringDrawingLayout::usedHeight(const NSAttributedString &text, const Options &options) {
  const std::vector<ParagraphInfo> paragraphs = NSStringDrawingLayout_paragraphsOf(text, options);
  const qreal limitedWidth = NSStringDrawingLayout_limitedWidthOf(options),
              maxHeight = NSStringDrawingLayout_limitedHeightOf(options);
  // Each paragraph's fixed pitch; without one, its lines' heights follow their fonts, read from the
  // lines as broken where one font sets them all (and no ellipsis is put in). Otherwise only the
  // whole layout knows them.
  std::vector<std::optional<qreal>> pitches;
  pitches.reserve(paragraphs.size());
  bool allFixed = true;
  for (const ParagraphInfo &p : paragraphs) {
    const std::optional<qreal> pitch = NSStringDrawingLayout_fixedLineHeightOf(*p.style);
    if (!pitch) {
      if (!options.wraps || limitedWidth <= 0 || NSLineBreakModeTruncates(p.mode) ||
          (allFixed && !NSStringDrawingLayout_heightsFollowBreaks(text)))
        return NSStringDrawingLayout(text, options).usedSize().height;
      allFixed = false;
    }
    pitches.push_back(pitch);
  }
  // No more lines can be shown than the line limit, nor, at fixed pitches, than the box holds at the
  // smallest (the first always is); one more is broken to know whether another follows.
  double wanted = options.numberOfLines > 0 ? double(options.numberOfLines) + 1 : HUGE_VAL;
  if (allFixed) {
    qreal smallest = HUGE_VAL;
    for (const std::optional<qreal> &pitch : pitches)
      smallest = std::min(smallest, *pitch);
    double shownAtMost = std::max(1.0, std::floor((maxHeight + 1e-6) / smallest));
    if (options.numberOfLines > 0) shownAtMost = std::min(shownAtMost, double(options.numberOfLines));
    if (shownAtMost == 1) return *pitches.front();
    wanted = shownAtMost + 1;
  }
  struct Broken {
    size_t paragraph;
    qreal height;
  };
  std::vector<Broken> broken; // as far as wanted
  // Nor any line below lines taller together than the box: the one after them is the last needed.
  qreal above = 0;
  const auto enough = [&] { return double(broken.size()) >= wanted || above > maxHeight + 1e-6; };
  const auto add = [&](size_t paragraph, qreal height) {
    if (!broken.empty()) above += broken.back().height;
    broken.push_back({paragraph, height});
  };
  for (size_t i = 0; i < paragraphs.size() && !enough(); ++i) {
    const ParagraphInfo &p = paragraphs[i];
    const std::optional<qreal> &pitch = pitches[i];
    if (p.end == p.start || !options.wraps || limitedWidth <= 0) {
      add(i,
          pitch ? *pitch : p.style->lineHeightFor(buildLine(text, {{p.start, 0, false}}, p.start, p.direction).height));
      continue;
    }
    const std::shared_ptr<QTextLayout> layout = NSStringDrawingLayout_breakingLayoutOf(text, p, false);
    while (!enough()) {
      const QTextLine line = NSStringDrawingLayout_nextBrokenLine(*layout, *p.style, limitedWidth);
      if (!line.isValid()) break;
      add(i, pitch ? *pitch : p.style->lineHeightFor(line.ascent() + line.descent() + line.leading()));
    }
    layout->endLayout();
  }
  // As the layout places its lines: the first always, the others while they fit.
  qreal y = 0, bottom = 0;
  NSInteger shown = 0;
  for (size_t i = 0; i < broken.size(); ++i) {
    const ParagraphInfo &p = paragraphs[broken[i].paragraph];
    const qreal height = broken[i].height;
    if (shown > 0 && y + height > maxHeight + 1e-6) break;
    const bool lastAllowed = options.numberOfLines > 0 && shown + 1 == options.numberOfLines;
    const bool more = i + 1 < broken.size();
    const qreal gap =
        more && broken[i + 1].paragraph == broken[i].paragraph ? p.style->lineSpacing() : p.style->paragraphSpacing();
    const bool nextFits = more && !lastAllowed && y + height + gap + height <= maxHeight + 1e-6;
    ++shown;
    bottom = y + height;
    if (more && !nextFits) break;
    y = bottom + (more ? gap : 0);
  }
  return bottom;
}

void NSStringDrawingLayout::draw(QPainter &painter, CGPoint origin, const QColor &defaultColor) const {
  painter.save();
  painter.setPen(m_pen.value_or(defaultColor));
  for (const auto &shown : m_shown) {
    const QPointF at = shown->position + QPointF(origin.x, origin.y);
    if (shown->clip) {
      painter.save();
      painter.setClipRect(QRectF(origin.x + shown->indent, -1e6, shown->clipWidth, 2e6), Qt::IntersectClip);
      shown->draw(painter, at);
      painter.restore();
    } else {
      shown->draw(painter, at);
    }
  }
  painter.restore();
}

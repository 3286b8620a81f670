#include "CTLine.h"

#include "UIKit/NSStringDrawingLayout.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <unicode/ubidi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace {

Qt::LayoutDirection directionOf(const QString &text, const QVariantMap &attributes) {
  const NSParagraphStylePtr style = attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
  const NSWritingDirection d = style ? style->baseWritingDirection() : NSWritingDirectionNatural;
  if (d == NSWritingDirectionNatural) return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  return d == NSWritingDirectionRightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

// The laid-out width of a piece of text on its own.
CGFloat widthOf(const QString &text, const QList<QTextLayout::FormatRange> &formats, const QFont &font,
                Qt::LayoutDirection direction) {
  QTextLayout layout(text, NSStringDrawingLayout::deviceFont(font), const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(direction);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  if (!formats.isEmpty()) layout.setFormats(formats);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  CGFloat w = 0;
  if (line.isValid()) {
    line.setLineWidth(1e6);
    w = line.horizontalAdvance();
  }
  layout.endLayout();
  return w;
}

// Formats of units [from, to), relative to `from`.
QList<QTextLayout::FormatRange> formatsOf(const std::vector<QVariantMap> &attributes, size_t from, size_t to,
                                          const QFont &layoutFont) {
  QList<QTextLayout::FormatRange> out;
  for (size_t i = from; i < to;) {
    size_t j = i + 1;
    while (j < to && attributes[j] == attributes[i])
      ++j;
    out.append({int(i - from), int(j - i), NSStringDrawingLayout::charFormat(attributes[i], layoutFont)});
    i = j;
  }
  return out;
}

// What a line lays out: its terminator shows nothing and takes no room.
QString CTLine_laidOutText(const QString &text) {
  QString laidOut = text;
  for (QChar &c : laidOut)
    if (isParagraphSeparator(c)) c = QChar(0x200B);
  return laidOut;
}

QTextOption CTLine_option(QTextOption::WrapMode wrap, Qt::LayoutDirection direction, const QVariantMap &first,
                          const QString &text) {
  QTextOption option;
  option.setWrapMode(wrap);
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  // Stops place tab characters only.
  if (text.contains(u'\t'))
    NSStringDrawingLayout::applyTabStops(option,
                                         first.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>());
  return option;
}

// Whether text in these attributes, laid out in `layoutFont`, needs no format to measure as it would with one.
bool CTLine_measuresWithoutFormat(const QVariantMap &attributes, const QFont &layoutFont) {
  return NSStringDrawingLayout::isPlain(attributes) && NSStringDrawingLayout::fontOf(attributes)->qFont() == layoutFont;
}

// Whether the text needs the bidirectional algorithm: some of it runs right to left, or it embeds,
// overrides or isolates a stretch. Otherwise every unit is at level 0 of a left-to-right line.
bool CTLine_needsBidi(const QString &text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text.at(i).unicode();
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI: return true;
    default: break;
    }
  }
  return false;
}

// How many spaces end a line broken out of a paragraph's layout, where Qt places them beyond the
// line (no caret among them, no glyphs): none on a paragraph's last line, ended by its terminator.
qsizetype CTLine_brokenTrailingSpaces(const CTLine &line) {
  if (line.layout->textOption().wrapMode() == QTextOption::NoWrap) return 0;
  const QString &t = line.text;
  if (t.isEmpty() || isParagraphSeparator(t.back())) return 0;
  qsizetype trimmed = t.size();
  while (trimmed > 0 && t.at(trimmed - 1).isSpace())
    --trimmed;
  return t.size() - trimmed;
}

CGFloat CTLine_spacesWidth(const QString &spaces, const QVariantMap &attributes, const QFont &layoutFont) {
  // The lines of one text end in the same few spaces of the same style: the last one measured
  // is the one most often asked for again.
  struct Last {
    QString spaces;
    QVariantMap attributes;
    QFont font;
    CGFloat width = 0;
  };
  thread_local std::optional<Last> last;
  if (last && last->spaces == spaces && last->attributes == attributes && last->font == layoutFont)
    return last->width;
  const CGFloat width =
      widthOf(spaces,
              CTLine_measuresWithoutFormat(attributes, layoutFont)
                  ? QList<QTextLayout::FormatRange>()
                  : QList<QTextLayout::FormatRange>{
                        {0, int(spaces.size()), NSStringDrawingLayout::charFormat(attributes, layoutFont)}},
              layoutFont, Qt::LeftToRight);
  last = Last{spaces, attributes, layoutFont, width};
  return width;
}

struct TextStates {
  std::mutex mutex;
  std::map<std::weak_ptr<CGContext>, CGAffineTransform, std::owner_less<>> matrices;
};
TextStates &textStates() {
  static TextStates states;
  return states;
}

} // namespace

CTLine::CTLine(std::shared_ptr<const NSAttributedString> src, CFRange r, const QString &shown,
               const std::vector<NSInteger> &indices, const std::vector<QVariantMap> &unitAttributes)
    : source(std::move(src)), range(r), text(shown), sourceIndex(indices) {
  const QVariantMap first =
      unitAttributes.empty()
          ? (source && source->length() > 0
                 ? source->attributesAtIndex(std::min<NSUInteger>(NSUInteger(r.location), source->length() - 1))
                 : QVariantMap())
          : unitAttributes.front();
  const QFont font = NSStringDrawingLayout::fontOf(first)->qFont();
  const Qt::LayoutDirection direction = directionOf(text, first);
  // A line's terminator shows nothing and takes no room.
  layout = std::make_shared<QTextLayout>(CTLine_laidOutText(text), NSStringDrawingLayout::deviceFont(font),
                                         const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  layout->setTextOption(CTLine_option(QTextOption::NoWrap, direction, first, text));
  // Text of one plain style takes its colour from the pen: Qt resolves no format for each item.
  m_formatless = !unitAttributes.empty() && NSStringDrawingLayout::isPlain(first) &&
                 std::all_of(unitAttributes.begin(), unitAttributes.end(),
                             [&](const QVariantMap &a) { return a == unitAttributes.front(); });
  if (m_formatless)
    m_plainColor = NSStringDrawingLayout::plainColorOf(first);
  else
    layout->setFormats(formatsOf(unitAttributes, 0, unitAttributes.size(), font));
  layout->beginLayout();
  QTextLine line = layout->createLine();
  line.setLeadingIncluded(false);
  line.setLineWidth(1e6);
  width = line.horizontalAdvance();
  line.setLineWidth(std::max<CGFloat>(width, 1));
  line.setPosition({0, 0});
  layout->endLayout();
  m_unitAttributes = unitAttributes;
  m_font = font;
  m_direction = direction;
  measure(first);
}

CTLine::CTLine(std::shared_ptr<const NSAttributedString> src, CFRange r, std::shared_ptr<QTextLayout> paragraph,
               int number, const std::vector<QVariantMap> &unitAttributes)
    : source(std::move(src)), range(r), layout(std::move(paragraph)), lineNumber(number) {
  const QTextLine line = textLine();
  unitStart = line.textStart();
  text = source->string().mid(r.location, r.length);
  sourceIndex.resize(size_t(r.length));
  for (NSInteger i = 0; i < r.length; ++i)
    sourceIndex[size_t(i)] = r.location + i;
  // A broken line's advance leaves its trailing spaces out; the line's own width takes them in.
  width = line.horizontalAdvance();
  if (const qsizetype spaces = CTLine_brokenTrailingSpaces(*this))
    width += CTLine_spacesWidth(text.right(spaces), unitAttributes.back(), layout->font());
  const QVariantMap &first = unitAttributes.front();
  m_unitAttributes = unitAttributes;
  m_font = layout->font();
  m_direction = directionOf(text, first);
  m_formatless = layout->formats().isEmpty() && source->runs().size() == 1 && NSStringDrawingLayout::isPlain(first);
  if (m_formatless) m_plainColor = NSStringDrawingLayout::plainColorOf(first);
  measure(first);
}

std::vector<CTLineRef> CTLine::paragraphLines(const std::shared_ptr<const NSAttributedString> &source,
                                              double firstWidth, double width, bool clusterBreaks) {
  if (!source || source->length() == 0) return {};
  const QString &s = source->string();
  const qsizetype n = s.size();
  qsizetype body = 0;
  while (body < n && !isParagraphSeparator(s.at(body)))
    ++body;
  const qsizetype terminator = body == n ? 0 : (s.at(body) == u'\r' && body + 1 < n && s.at(body + 1) == u'\n' ? 2 : 1);
  if (body + terminator != n) return {};
  const QVariantMap first = source->attributesAtIndex(0);
  if (directionOf(s, first) != Qt::LeftToRight || CTLine_needsBidi(s)) return {};
  const QVariant style = first.value(NSParagraphStyleAttributeName);
  std::vector<QVariantMap> attributes(static_cast<size_t>(n));
  for (const NSAttributedString::Run &run : source->runs()) {
    if (run.attributes.value(NSParagraphStyleAttributeName) != style) return {};
    std::fill(attributes.begin() + qsizetype(run.location), attributes.begin() + qsizetype(run.location + run.length),
              run.attributes);
  }
  const QFont font = NSStringDrawingLayout::fontOf(first)->qFont();
  auto layout = std::make_shared<QTextLayout>(CTLine_laidOutText(s), NSStringDrawingLayout::deviceFont(font),
                                              const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  layout->setTextOption(CTLine_option(clusterBreaks ? QTextOption::WrapAnywhere
                                                    : QTextOption::WrapAtWordBoundaryOrAnywhere,
                                      Qt::LeftToRight, first, s));
  // One plain style: the lines give its colour to the pen, and Qt resolves no format for each item.
  if (source->runs().size() != 1 || !NSStringDrawingLayout::isPlain(first))
    layout->setFormats(formatsOf(attributes, 0, attributes.size(), font));
  // The lines share the glyphs: drawing and caret positions shape nothing again.
  layout->setCacheEnabled(true);
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(false);
    line.setLineWidth(std::max(1.0, layout->lineCount() == 1 ? firstWidth : width));
    // Each line is drawn on its own at its own origin.
    line.setPosition({0, 0});
  }
  layout->endLayout();
  std::vector<CTLineRef> lines;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    NSInteger count = line.textLength();
    // A terminator left alone on a last line of its own is not a line here: break a line at a time.
    if (count <= 0 || (i + 1 == layout->lineCount() && line.textStart() >= body && body > 0)) return {};
    // The last line takes what Qt left of the terminator's units.
    if (i + 1 == layout->lineCount()) count = n - line.textStart();
    const auto from = attributes.begin() + line.textStart();
    lines.push_back(std::make_shared<const CTLine>(source, CFRange{line.textStart(), count}, layout, i,
                                                   std::vector<QVariantMap>(from, from + count)));
  }
  return lines;
}

void CTLine::measure(const QVariantMap &first) {
  const QTextLine line = textLine();
  layoutAscent = line.ascent();
  ascent = line.ascent();
  descent = line.descent();
  leading = line.leading();
  if (text.isEmpty()) {
    const UIFontPtr f = NSStringDrawingLayout::fontOf(first);
    ascent = f->ascender();
    descent = -f->descender();
    leading = f->leading();
  }
  qsizetype trimmed = text.size();
  while (trimmed > 0 && text.at(trimmed - 1).isSpace())
    --trimmed;
  // A terminator alone takes no room (above): no need to find where it starts.
  qsizetype terminators = 0;
  while (terminators < text.size() && isParagraphSeparator(text.at(text.size() - 1 - terminators)))
    ++terminators;
  trailingWhitespace =
      trimmed >= text.size() - terminators ? 0 : std::abs(width - line.cursorToX(unitStart + int(trimmed)));
}

const std::vector<CTRunRef> &CTLine::runs() const {
  std::call_once(m_runsMade, [this] { makeRuns(); });
  return m_runs;
}

void CTLine::makeRuns() const {
  const std::vector<QVariantMap> &unitAttributes = m_unitAttributes;
  const QFont &font = m_font;
  const Qt::LayoutDirection direction = m_direction;
  // Runs: stretches of equal attributes and bidi level, put in display order.
  std::vector<UBiDiLevel> levels(size_t(text.size()), direction == Qt::RightToLeft ? 1 : 0);
  if (!text.isEmpty() && (direction == Qt::RightToLeft || CTLine_needsBidi(text))) {
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                  direction == Qt::RightToLeft ? 1 : 0, nullptr, &status);
    if (U_SUCCESS(status)) {
      const UBiDiLevel *l = ubidi_getLevels(bidi, &status);
      if (U_SUCCESS(status)) levels.assign(l, l + text.size());
    }
    ubidi_close(bidi);
  }
  // A terminator at the end measures as the blank the line lays out in its place; tabs and
  // separators inside do not.
  qsizetype body = text.size();
  while (body > 0 && isParagraphSeparator(text.at(body - 1)))
    --body;
  const bool plain =
      std::none_of(text.begin(), text.begin() + body, [](QChar c) { return c == u'\t' || isParagraphSeparator(c); });
  std::vector<std::shared_ptr<CTRun>> logical;
  std::vector<UBiDiLevel> runLevels;
  for (size_t i = 0; i < size_t(text.size());) {
    size_t j = i + 1;
    while (j < size_t(text.size()) && unitAttributes[j] == unitAttributes[i] && levels[j] == levels[i])
      ++j;
    auto run = std::make_shared<CTRun>();
    run->attributes = unitAttributes[i];
    // Source range of the run's source units (a token's units have none).
    NSInteger lo = -1, hi = -1;
    for (size_t k = i; k < j; ++k) {
      if (sourceIndex[k] < 0) continue;
      if (lo < 0) lo = sourceIndex[k];
      hi = sourceIndex[k] + 1;
    }
    run->stringRange = lo < 0 ? CFRange{kCFNotFound, 0} : CFRange{lo, hi - lo};
    run->status = (levels[i] & 1) ? kCTRunStatusRightToLeft : kCTRunStatusNoStatus;
    const Qt::LayoutDirection runDirection = (levels[i] & 1) ? Qt::RightToLeft : Qt::LeftToRight;
    // A run that is the whole line, in the line's direction, with nothing the line lays out
    // differently, measures what the line does: skip laying it out again.
    run->width =
        i == 0 && j == size_t(text.size()) && runDirection == direction && plain
            ? width
            : widthOf(text.mid(qsizetype(i), qsizetype(j - i)),
                      m_formatless ? QList<QTextLayout::FormatRange>() : formatsOf(unitAttributes, i, j, font), font,
                      runDirection);
    const UIFontPtr f = NSStringDrawingLayout::fontOf(run->attributes);
    run->ascent = f->ascender();
    run->descent = -f->descender();
    run->leading = f->leading();
    run->glyphCount = NSInteger(j - i);
    logical.push_back(run);
    runLevels.push_back(levels[i]);
    i = j;
  }
  std::vector<int32_t> order(logical.size());
  if (!logical.empty()) ubidi_reorderVisual(runLevels.data(), int32_t(runLevels.size()), order.data());
  CGFloat x = 0;
  for (int32_t index : order) {
    logical[size_t(index)]->x = x;
    x += logical[size_t(index)]->width;
    m_runs.push_back(logical[size_t(index)]);
  }
}

CGFloat CTLine::offsetFor(NSInteger index) const {
  const QTextLine line = textLine();
  qsizetype unit = text.size();
  for (size_t u = 0; u < sourceIndex.size(); ++u) {
    if (sourceIndex[u] >= index) {
      unit = qsizetype(u);
      break;
    }
  }
  // Among a broken line's trailing spaces, past where Qt stops.
  const qsizetype spaces = CTLine_brokenTrailingSpaces(*this);
  const qsizetype trimmed = text.size() - spaces;
  if (spaces > 0 && unit > trimmed)
    return line.cursorToX(unitStart + int(trimmed)) +
           CTLine_spacesWidth(text.mid(trimmed, unit - trimmed), m_unitAttributes.back(), layout->font());
  return line.cursorToX(unitStart + int(unit));
}

CTLineRef CTLineCreateWithAttributedString(const NSAttributedString &string) {
  auto source = std::make_shared<const NSAttributedString>(string);
  std::vector<NSInteger> indices(string.length());
  std::vector<QVariantMap> attributes(string.length());
  for (const NSAttributedString::Run &r : string.runs()) {
    for (NSUInteger i = r.location; i < r.location + r.length; ++i) {
      indices[i] = NSInteger(i);
      attributes[i] = r.attributes;
    }
  }
  return std::make_shared<CTLine>(source, CFRange{0, NSInteger(string.length())}, string.string(), indices, attributes);
}

CFRange CTLineGetStringRange(const CTLineRef &line) { return line ? line->range : CFRange{0, 0}; }

NSInteger CTLineGetGlyphCount(const CTLineRef &line) {
  NSInteger n = 0;
  if (line) {
    for (const QGlyphRun &g : line->textLine().glyphRuns())
      n += g.glyphIndexes().size();
    // Qt leaves a broken line's trailing spaces out of its runs: a glyph each.
    n += CTLine_brokenTrailingSpaces(*line);
  }
  return n;
}

double CTLineGetTypographicBounds(const CTLineRef &line, CGFloat *ascent, CGFloat *descent, CGFloat *leading) {
  if (ascent) *ascent = line ? line->ascent : 0;
  if (descent) *descent = line ? line->descent : 0;
  if (leading) *leading = line ? line->leading : 0;
  return line ? line->width : 0;
}

double CTLineGetTrailingWhitespaceWidth(const CTLineRef &line) { return line ? line->trailingWhitespace : 0; }

CGRect CTLineGetImageBounds(const CTLineRef &line, const CGContextRef &context) {
  if (!line) return CGRectNull;
  QRectF ink;
  for (const QGlyphRun &g : line->textLine().glyphRuns()) {
    const QRawFont raw = g.rawFont();
    const QList<quint32> glyphs = g.glyphIndexes();
    const QList<QPointF> positions = g.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const QRectF r = raw.boundingRect(glyphs[i]).translated(positions[i]);
      if (!r.isEmpty()) ink = ink.isNull() ? r : ink.united(r);
    }
  }
  if (ink.isNull()) return CGRectNull;
  const CGPoint at = context ? CGContextGetTextPosition(context) : CGPoint{0, 0};
  // Qt's y runs down from the line's top; Core Text's up from the baseline.
  return CGRectMake(at.x + ink.left(), at.y + line->layoutAscent - ink.bottom(), ink.width(), ink.height());
}

CGFloat CTLineGetOffsetForStringIndex(const CTLineRef &line, NSInteger index, CGFloat *secondaryOffset) {
  const CGFloat x = line ? line->offsetFor(index) : 0;
  if (secondaryOffset) *secondaryOffset = x;
  return x;
}

NSInteger CTLineGetStringIndexForPosition(const CTLineRef &line, CGPoint position) {
  if (!line) return kCFNotFound;
  int unit = line->textLine().xToCursor(position.x) - line->unitStart;
  const qsizetype spaces = CTLine_brokenTrailingSpaces(*line);
  const bool broken = line->layout->textOption().wrapMode() != QTextOption::NoWrap;
  if (broken) {
    // Qt places no caret among a broken line's trailing spaces, nor at its end (the next line's
    // start): the nearest of those positions or of Qt's own.
    CGFloat nearest = std::abs(line->offsetFor(line->range.location + unit) - position.x);
    for (qsizetype u = line->text.size() - spaces; u <= line->text.size(); ++u) {
      const CGFloat d = std::abs(line->offsetFor(line->range.location + NSInteger(u)) - position.x);
      if (d < nearest) {
        nearest = d;
        unit = int(u);
      }
    }
  }
  if (unit >= int(line->sourceIndex.size())) return line->range.location + line->range.length;
  const NSInteger index = line->sourceIndex[size_t(unit)];
  return index < 0 ? line->range.location + line->range.length : index;
}

const std::vector<CTRunRef> &CTLineGetGlyphRuns(const CTLineRef &line) {
  static const std::vector<CTRunRef> none;
  return line ? line->runs() : none;
}

CTLineRef CTLineCreateTruncatedLine(const CTLineRef &line, double width, CTLineTruncationType type,
                                    const CTLineRef &token) {
  if (!line) return nullptr;
  if (line->width <= width + 1e-6) return line;
  const QString &s = line->text;
  std::vector<QVariantMap> attributes(size_t(s.size()));
  for (size_t u = 0; u < size_t(s.size()); ++u) {
    const NSInteger i = line->sourceIndex[u];
    if (i >= 0) attributes[u] = line->source->attributesAtIndex(NSUInteger(i));
  }
  std::vector<QVariantMap> tokenAttributes;
  if (token)
    for (size_t u = 0; u < size_t(token->text.size()); ++u)
      tokenAttributes.push_back(
          token->source->attributesAtIndex(NSUInteger(std::max<NSInteger>(0, token->sourceIndex[u]))));
  const QString tokenText = token ? token->text : QString();
  // Grapheme boundaries of the shown text.
  std::vector<qsizetype> b{0};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
  for (qsizetype next = finder.toNextBoundary(); next > 0 && next <= s.size(); next = finder.toNextBoundary())
    b.push_back(next);
  if (b.back() != s.size()) b.push_back(s.size());
  const size_t n = b.size() - 1;
  auto make = [&](size_t keep) {
    size_t front = 0, back = 0;
    if (type == kCTLineTruncationEnd)
      front = keep;
    else if (type == kCTLineTruncationStart)
      back = keep;
    else {
      front = (keep + 1) / 2;
      back = keep / 2;
    }
    qsizetype frontEnd = b[front], backStart = b[n - back];
    while (frontEnd > 0 && s.at(frontEnd - 1).isSpace() && type != kCTLineTruncationStart)
      --frontEnd;
    while (backStart < s.size() && s.at(backStart).isSpace() && type != kCTLineTruncationEnd)
      ++backStart;
    QString text = s.left(frontEnd) + tokenText + s.mid(backStart);
    std::vector<NSInteger> indices(line->sourceIndex.begin(), line->sourceIndex.begin() + frontEnd);
    std::vector<QVariantMap> attrs(attributes.begin(), attributes.begin() + frontEnd);
    indices.insert(indices.end(), size_t(tokenText.size()), -1);
    attrs.insert(attrs.end(), tokenAttributes.begin(), tokenAttributes.end());
    indices.insert(indices.end(), line->sourceIndex.begin() + backStart, line->sourceIndex.end());
    attrs.insert(attrs.end(), attributes.begin() + backStart, attributes.end());
    return std::make_shared<const CTLine>(line->source, line->range, text, indices, attrs);
  };
  size_t lo = 0, hi = n;
  CTLineRef best = make(0);
  if (best->width > width + 1e-6) return nullptr;
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    CTLineRef candidate = make(mid);
    if (candidate->width <= width + 1e-6) {
      lo = mid;
      best = candidate;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

void CTLineDraw(const CTLineRef &line, const CGContextRef &context) {
  if (!line || !context) return;
  const CGAffineTransform m = CGContextGetTextMatrix(context);
  const QColor pen = context->state().fill;
  context->draw([&](QPainter &p) {
    p.setTransform(QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty), true);
    // Glyph space is y up; the layout draws y down.
    p.scale(1, -1);
    p.setPen(line->plainColor().value_or(pen));
    line->textLine().draw(&p, QPointF(0, -line->layoutAscent));
  });
  CGAffineTransform moved = m;
  moved.tx += line->width * m.a;
  moved.ty += line->width * m.b;
  CGContextSetTextMatrix(context, moved);
}

const QVariantMap &CTRunGetAttributes(const CTRunRef &run) { return run->attributes; }
CFRange CTRunGetStringRange(const CTRunRef &run) { return run->stringRange; }
CTRunStatus CTRunGetStatus(const CTRunRef &run) { return run->status; }
NSInteger CTRunGetGlyphCount(const CTRunRef &run) { return run->glyphCount; }
double CTRunGetTypographicBounds(const CTRunRef &run, CFRange, CGFloat *ascent, CGFloat *descent, CGFloat *leading) {
  if (ascent) *ascent = run->ascent;
  if (descent) *descent = run->descent;
  if (leading) *leading = run->leading;
  return run->width;
}
CGPoint CTRunGetFirstPosition(const CTRunRef &run) { return {run->x, 0}; }

void CGContextSetTextMatrix(const CGContextRef &context, const CGAffineTransform &matrix) {
  if (!context) return;
  TextStates &states = textStates();
  std::lock_guard lock(states.mutex);
  std::erase_if(states.matrices, [](const auto &entry) { return entry.first.expired(); });
  states.matrices[context] = matrix;
}

CGAffineTransform CGContextGetTextMatrix(const CGContextRef &context) {
  TextStates &states = textStates();
  std::lock_guard lock(states.mutex);
  const auto it = states.matrices.find(context);
  return it == states.matrices.end() ? CGAffineTransformIdentity : it->second;
}

void CGContextSetTextPosition(const CGContextRef &context, CGFloat x, CGFloat y) {
  CGAffineTransform m = CGContextGetTextMatrix(context);
  m.tx = x;
  m.ty = y;
  CGContextSetTextMatrix(context, m);
}

CGPoint CGContextGetTextPosition(const CGContextRef &context) {
  const CGAffineTransform m = CGContextGetTextMatrix(context);
  return {m.tx, m.ty};
}

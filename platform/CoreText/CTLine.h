#pragma once
// Core Text lines and glyph runs over QTextLayout: one unbroken line of an attributed string,
// measured typographically (ascent, descent, leading, width) and drawn at the context's text
// position through its text matrix. Line coordinates are Core Text's: x along the baseline, y up.

#include "CoreText/CTStringAttributes.h"

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/NSAttributedString.h"

#include <QTextLayout>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct CFRange {
  NSInteger location = 0;
  NSInteger length = 0;
};
inline CFRange CFRangeMake(NSInteger location, NSInteger length) { return {location, length}; }
inline constexpr NSInteger kCFNotFound = -1;

class CTLine;
using CTLineRef = std::shared_ptr<const CTLine>;
class CTRun;
using CTRunRef = std::shared_ptr<const CTRun>;

enum CTLineTruncationType : int {
  kCTLineTruncationStart = 0,
  kCTLineTruncationEnd = 1,
  kCTLineTruncationMiddle = 2,
};

enum CTRunStatus : int {
  kCTRunStatusNoStatus = 0,
  kCTRunStatusRightToLeft = 1 << 0,
};

// A stretch of a line with one set of attributes and one direction.
class CTRun {
public:
  QVariantMap attributes;
  CFRange stringRange; // in the source string
  CTRunStatus status = kCTRunStatusNoStatus;
  CGFloat x = 0, width = 0; // within the line
  NSInteger glyphCount = 0;
  CGFloat ascent = 0, descent = 0, leading = 0;
};

class CTLine {
public:
  // Laid out from pieces of `source` and, where `sourceIndex` is -1, of other text (a truncation
  // token): `text` is what the line shows, `sourceIndex` the source index of each of its units.
  CTLine(std::shared_ptr<const NSAttributedString> source, CFRange range, const QString &text,
         const std::vector<NSInteger> &sourceIndex, const std::vector<QVariantMap> &unitAttributes);
  // Line `lineNumber` of a paragraph laid out whole, sharing the paragraph's layout (shaped once,
  // its glyphs kept) with the paragraph's other lines. `unitAttributes` are the line's own.
  CTLine(std::shared_ptr<const NSAttributedString> source, CFRange range, std::shared_ptr<QTextLayout> paragraph,
         int lineNumber, const std::vector<QVariantMap> &unitAttributes);

  // The lines of `source`, one paragraph (a terminator only at its end), laid out whole: the first
  // line within `firstWidth`, the others within `width`, broken after words (between clusters with
  // `clusterBreaks`) as CTTypesetterSuggestLineBreak would break them a line at a time. Empty
  // where the paragraph is not laid out so: text running right to left, or several paragraph styles.
  static std::vector<std::shared_ptr<const CTLine>> paragraphLines(const std::shared_ptr<const NSAttributedString> &source,
                                                                   double firstWidth, double width, bool clusterBreaks);

  std::shared_ptr<const NSAttributedString> source;
  CFRange range; // of the source
  QString text;
  std::vector<NSInteger> sourceIndex;
  std::shared_ptr<QTextLayout> layout;
  int lineNumber = 0; // the layout's line this is
  int unitStart = 0;  // where the line's text starts in the layout's
  CGFloat width = 0, ascent = 0, descent = 0, leading = 0, trailingWhitespace = 0;
  // Qt's line box ascent: the layout draws its line with the top at y 0.
  CGFloat layoutAscent = 0;

  // The x of a source index's caret (its leading edge), for indices in or just after the line.
  CGFloat offsetFor(NSInteger index) const;
  QTextLine textLine() const { return layout->lineAt(lineNumber); }
  // In display order. Made when first asked: a line measured for its height alone needs none.
  const std::vector<CTRunRef> &runs() const;
  // The colour of a line laid out without formats (its text has one plain style): the pen's to give.
  const std::optional<QColor> &plainColor() const { return m_plainColor; }

private:
  // Metrics and trailing white space, from the laid-out line.
  void measure(const QVariantMap &first);
  void makeRuns() const;

  std::vector<QVariantMap> m_unitAttributes;
  QFont m_font;
  Qt::LayoutDirection m_direction = Qt::LeftToRight;
  bool m_formatless = false; // laid out without formats: one plain style
  std::optional<QColor> m_plainColor;
  mutable std::once_flag m_runsMade;
  mutable std::vector<CTRunRef> m_runs;
};

CTLineRef CTLineCreateWithAttributedString(const NSAttributedString &string);
// The source range a line shows (a truncated line: the range it was made from).
CFRange CTLineGetStringRange(const CTLineRef &line);
NSInteger CTLineGetGlyphCount(const CTLineRef &line);
// The width; ascent, descent (positive) and leading when asked.
double CTLineGetTypographicBounds(const CTLineRef &line, CGFloat *ascent, CGFloat *descent, CGFloat *leading);
double CTLineGetTrailingWhitespaceWidth(const CTLineRef &line);
// The ink's bounds relative to the context's text position (y up); relative to 0 without one.
CGRect CTLineGetImageBounds(const CTLineRef &line, const CGContextRef &context);
CGFloat CTLineGetOffsetForStringIndex(const CTLineRef &line, NSInteger index, CGFloat *secondaryOffset);
// The string index nearest the position's x; kCFNotFound for a null line.
NSInteger CTLineGetStringIndexForPosition(const CTLineRef &line, CGPoint position);
const std::vector<CTRunRef> &CTLineGetGlyphRuns(const CTLineRef &line);
// The line itself when it fits `width`; else cut at the start, end or middle with the token's
// text in the token's attributes; null when not even the token fits.
CTLineRef CTLineCreateTruncatedLine(const CTLineRef &line, double width, CTLineTruncationType type,
                                    const CTLineRef &token);
// Draws at the context's text position through its text matrix and moves the position along the
// line's width. Text without a colour takes the context's fill colour.
void CTLineDraw(const CTLineRef &line, const CGContextRef &context);

const QVariantMap &CTRunGetAttributes(const CTRunRef &run);
CFRange CTRunGetStringRange(const CTRunRef &run);
CTRunStatus CTRunGetStatus(const CTRunRef &run);
NSInteger CTRunGetGlyphCount(const CTRunRef &run);
// The run's width for the whole run (a range of length 0); ascent, descent and leading as asked.
double CTRunGetTypographicBounds(const CTRunRef &run, CFRange range, CGFloat *ascent, CGFloat *descent,
                                 CGFloat *leading);
// The run's start within its line.
CGPoint CTRunGetFirstPosition(const CTRunRef &run);

// The text matrix and position of a context: not part of the graphics state, kept per context.
void CGContextSetTextMatrix(const CGContextRef &context, const CGAffineTransform &matrix);
CGAffineTransform CGContextGetTextMatrix(const CGContextRef &context);
void CGContextSetTextPosition(const CGContextRef &context, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(const CGContextRef &context);

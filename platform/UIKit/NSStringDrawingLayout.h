#pragma once
// Line layout of drawn text (over QTextLayout): paragraphs broken into lines within a width,
// limited by a height and a number of lines, the last line truncated or clipped as the line-break
// mode says, each line aligned within the width by its paragraph's style and writing direction.
// The string drawing calls and the labels measure and draw through it.

#include "NSAttributedString.h"

#include "CoreGraphics/CGGeometry.h"

#include <QColor>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

class NSStringDrawingLayout {
public:
  struct Options {
    CGSize bounds{CGFLOAT_MAX, CGFLOAT_MAX};      // CGFLOAT_MAX (or 0 width) for no limit
    NSInteger numberOfLines = 0;                  // 0: no limit
    bool wraps = true;                            // false: each paragraph is one line
    std::optional<NSLineBreakMode> lineBreakMode; // in place of the paragraph styles'
    std::optional<NSTextAlignment> alignment;     // likewise
  };

  struct Line {
    QString text;         // as shown, with the ellipsis when truncated
    NSRange range;        // of the source text that is shown
    CGRect frame;         // within the laid-out box, top-left origin
    CGFloat baseline = 0; // from the box's top
    NSWritingDirection direction = NSWritingDirectionLeftToRight;
    bool truncated = false;
  };

  NSStringDrawingLayout(const NSAttributedString &text, const Options &options);
  ~NSStringDrawingLayout();
  NSStringDrawingLayout(const NSStringDrawingLayout &) = delete;
  NSStringDrawingLayout &operator=(const NSStringDrawingLayout &) = delete;

  const std::vector<Line> &lines() const { return m_lines; }
  // Widest line by the total height of the lines shown.
  CGSize usedSize() const { return m_usedSize; }
  // Whether text was left out (by the line limit, the height or truncation).
  bool isTruncated() const { return m_truncated; }

  // Draws the lines with the box's top-left corner at `origin` (painter in user space, y down).
  // Text without a colour attribute takes `defaultColor`.
  void draw(QPainter &painter, CGPoint origin, const QColor &defaultColor) const;

  // usedSize().height of the layout these options would make, found with less work where every
  // paragraph's style fixes its line height: then only the line breaks matter, and no more of them
  // are found than the box can show.
  static CGFloat usedHeight(const NSAttributedString &text, const Options &options);

  // The font of text without a font attribute: the platform's Helvetica 12.
  static UIFontPtr defaultFont();
  // The font of attributes (or the default), and the Qt format that draws them: font, colour
  // (without one the painter's pen), underline, strikethrough, obliqueness.
  static UIFontPtr fontOf(const QVariantMap &attributes);
  static QTextCharFormat charFormat(const QVariantMap &attributes);
  // The same for a run of a layout made with `layoutFont`: a run in that very font leaves the font
  // out, so that Qt takes the layout's font with the font engine it found already, instead of
  // looking one up again for every run.
  static QTextCharFormat charFormat(const QVariantMap &attributes, const QFont &layoutFont);
  // The paragraph style's tab stops and interval on a layout option.
  static void applyTabStops(QTextOption &option, const NSParagraphStylePtr &style);
  // The font as a layout on the reference device holds it, one copy kept per font and thread: a
  // layout given a font of another resolution copies it, and the copy finds its font engine again
  // through the font database, where the kept copy keeps the engine found before.
  static QFont deviceFont(const QFont &font);
  // Whether text in these attributes lays out the same without a format: only a font, a colour and
  // a paragraph style (the font the layout's own, the colour left to the pen).
  static bool isPlain(const QVariantMap &attributes);
  // The colour plain text in these attributes draws in; none where the context's fill gives it.
  static std::optional<QColor> plainColorOf(const QVariantMap &attributes);

  // A layout shared by every caller asking with the same text, attributes and options, so that
  // redrawing unchanged text lays nothing out. The cache keeps the most recently used layouts.
  static std::shared_ptr<const NSStringDrawingLayout> cachedLayout(const NSAttributedString &text,
                                                                   const Options &options);
  // The shared layout of that text and those options when one is kept; nil (nothing laid out, no
  // miss counted) when none is.
  static std::shared_ptr<const NSStringDrawingLayout> keptLayout(const NSAttributedString &text,
                                                                 const Options &options);
  // The key of a text and its attributes that equal texts laid out alike share, for the kept
  // layouts of this and other text layout (with `room` bytes more reserved for what follows it);
  // none when the text holds a value no key can stand for.
  static std::optional<QByteArray> textKey(const NSAttributedString &text, qsizetype room = 0);
  struct CacheStatistics {
    quint64 hits = 0;
    quint64 misses = 0;
  };
  static CacheStatistics cacheStatistics();
  // How many layouts have been made, through the cache or not.
  static quint64 layoutsMade();

private:
  struct Shown;
  std::vector<Line> m_lines;
  std::vector<std::unique_ptr<Shown>> m_shown;
  CGSize m_usedSize;
  bool m_truncated = false;
  std::optional<QColor> m_pen; // a plain text's colour, which its formatless layouts leave to the pen
};

#include "LumoraTest.h"

#include "../QuartzCore/GoldenImage.h"

#include "CoreText/CTFont.h"
#include "CoreText/CTFramesetter.h"
#include "CoreText/CTTypesetter.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"

#include <cmath>

using namespace lumora::test;

namespace {

QVariantMap attributes(const UIFontPtr &font, const UIColorPtr &color = nullptr) {
  QVariantMap a{{kCTFontAttributeName, QVariant::fromValue(font)}};
  if (color) a.insert(kCTForegroundColorAttributeName, QVariant::fromValue(color->CGColor()));
  return a;
}

// A label drawing its text itself with the line calls: a box behind each case-insensitive hit of
// its highlight string, lines typeset greedily at the bounds' width + 1, the last kept line
// re-made to its paragraph's end and truncated with a token in the label's font and colour.
class HighlightLabel : public UILabel {
public:
  using UILabel::UILabel;
  QString highlightString;
  std::vector<CGRect> boxes; // as painted, for the test to read

  std::vector<NSRange> hits(const QString &text) const {
    std::vector<NSRange> out;
    for (qsizetype from = 0;;) {
      const qsizetype at = text.indexOf(highlightString, from, Qt::CaseInsensitive);
      if (at < 0) break;
      out.push_back({NSUInteger(at), NSUInteger(highlightString.size())});
      from = at + highlightString.size();
    }
    return out;
  }

  void drawRect(const CGRect &) override {
    boxes.clear();
    const QString text = this->text();
    if (text.isEmpty()) return;
    const std::vector<NSRange> ranges = highlightString.isEmpty() ? std::vector<NSRange>{} : hits(text);
    const CGFloat natural = font()->lineHeight();
    const NSAttributedString s(text, attributes(font(), textColor()));
    const CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetTextMatrix(c, CGAffineTransformMakeScale(1, -1));
    const CTTypesetterRef ts = CTTypesetterCreateWithAttributedString(s);
    const CGFloat width = bounds().size.width + 1;
    std::vector<CTLineRef> lines, untruncated;
    for (NSInteger start = 0; start < NSInteger(text.size());) {
      const NSInteger count = CTTypesetterSuggestLineBreak(ts, start, width);
      lines.push_back(CTTypesetterCreateLine(ts, {start, count}));
      start += count;
    }
    untruncated = lines;
    const size_t limit =
        numberOfLines() > 0 && size_t(numberOfLines()) < lines.size() ? size_t(numberOfLines()) : lines.size();
    if (limit < lines.size()) {
      lines.resize(limit);
      const CFRange r = CTLineGetStringRange(lines.back());
      if (!text.mid(r.location, r.length).endsWith(u'\n')) {
        qsizetype end = text.indexOf(u'\n', r.location);
        if (end < 0) end = text.size();
        untruncated[limit - 1] = CTTypesetterCreateLine(ts, {r.location, end - r.location});
      }
      const CTLineRef token =
          CTLineCreateWithAttributedString(NSAttributedString(QString(QChar(0x2026)), attributes(font(), textColor())));
      lines.back() = CTLineCreateTruncatedLine(untruncated[limit - 1], width, kCTLineTruncationEnd, token);
      if (!lines.back()) lines.pop_back();
    }
    CGContextSaveGState(c);
    CGContextClipToRect(c, bounds());
    CGFloat ascent = 0, descent = 0;
    CTLineGetTypographicBounds(lines.front(), &ascent, &descent, nullptr);
    CGFloat y = -std::ceil(descent);
    for (size_t i = 0; i < lines.size(); ++i) {
      const CTLineRef &line = lines[i];
      CTLineGetTypographicBounds(line, &ascent, &descent, nullptr);
      descent = std::ceil(descent);
      y += std::max(natural, std::ceil(ascent + descent));
      CGContextSetTextPosition(c, 0, y);
      const CFRange lr = CTLineGetStringRange(line);
      for (const NSRange &h : ranges) {
        if (NSInteger(h.location) < lr.location || NSInteger(NSMaxRange(h)) > lr.location + lr.length) continue;
        const CGFloat x0 = std::floor(CTLineGetOffsetForStringIndex(line, NSInteger(h.location), nullptr));
        if (x0 != std::floor(CTLineGetOffsetForStringIndex(untruncated[i], NSInteger(h.location), nullptr))) continue;
        CGFloat x1 = std::ceil(CTLineGetOffsetForStringIndex(line, NSInteger(NSMaxRange(h)), nullptr));
        if (x1 == 0) x1 = CGRectGetMaxX(CTLineGetImageBounds(line, c));
        const CGRect box = CGRectMake(x0, y - std::ceil(ascent), x1 - x0, std::ceil(ascent + descent));
        CGContextSetRGBFillColor(c, 1, 1, 0.56, 1);
        CGContextFillRect(c, box);
        boxes.push_back(box);
      }
      CTLineDraw(line, c);
    }
    CGContextRestoreGState(c);
  }
};

} // namespace

class CoreTextTest : public LumoraTest {};

TEST_F(CoreTextTest, LinesMeasureOffsetAndTruncateWithAStyledToken) {
  const UIFontPtr font = CTFontCreateWithName(QStringLiteral("Helvetica"), 16, nullptr);
  ASSERT_TRUE(font);
  const NSAttributedString s(QStringLiteral("Hello brave new world"), attributes(font));
  const CTLineRef line = CTLineCreateWithAttributedString(s);
  CGFloat ascent = 0, descent = 0, leading = 0;
  const double width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
  EXPECT_NEAR(width, sizeWithAttributes(s.string(), attributes(font)).width, 0.01);
  EXPECT_NEAR(ascent, CTFontGetAscent(font), 0.01);
  EXPECT_NEAR(descent, CTFontGetDescent(font), 0.01);
  EXPECT_EQ(CTLineGetStringRange(line).length, 21);
  // Offsets grow along the string; positions find their index back.
  const CGFloat atBrave = CTLineGetOffsetForStringIndex(line, 6, nullptr);
  EXPECT_NEAR(atBrave, sizeWithAttributes(QStringLiteral("Hello "), attributes(font)).width, 0.01);
  EXPECT_EQ(CTLineGetStringIndexForPosition(line, {atBrave + 1, 0}), 6);
  EXPECT_NEAR(CTLineGetOffsetForStringIndex(line, 21, nullptr), width, 0.01);
  // Ink lies within the typographic box, above the baseline for capitals.
  const CGRect ink = CTLineGetImageBounds(line, nullptr);
  EXPECT_GT(ink.size.width, width * 0.9);
  EXPECT_LE(CGRectGetMaxY(ink), ascent + 0.5);
  EXPECT_GE(ink.origin.y, -descent - 0.5);

  // Truncation keeps what fits with the token's own style; the token alone too wide gives null.
  const UIFontPtr bold = UIFont::boldSystemFontOfSize(16);
  const CTLineRef token =
      CTLineCreateWithAttributedString(NSAttributedString(QStringLiteral("\u2026"), attributes(bold)));
  struct Case {
    CTLineTruncationType type;
    const char *starts;
    const char *ends;
  };
  for (const Case &k : {Case{kCTLineTruncationEnd, "Hello", "\u2026"}, Case{kCTLineTruncationMiddle, "Hel", "orld"},
                        Case{kCTLineTruncationStart, "\u2026", "world"}}) {
    SCOPED_TRACE(int(k.type));
    const CTLineRef cut = CTLineCreateTruncatedLine(line, width / 2, k.type, token);
    ASSERT_TRUE(cut);
    EXPECT_LE(CTLineGetTypographicBounds(cut, nullptr, nullptr, nullptr), width / 2 + 1e-6);
    EXPECT_TRUE(cut->text.startsWith(QString::fromUtf8(k.starts))) << cut->text.toStdString();
    EXPECT_TRUE(cut->text.endsWith(QString::fromUtf8(k.ends))) << cut->text.toStdString();
    bool tokenRunIsBold = false;
    for (const CTRunRef &run : CTLineGetGlyphRuns(cut))
      if (CTRunGetStringRange(run).location == kCFNotFound)
        tokenRunIsBold = CTRunGetAttributes(run).value(kCTFontAttributeName).value<UIFontPtr>() == bold;
    EXPECT_TRUE(tokenRunIsBold);
  }
  EXPECT_EQ(CTLineCreateTruncatedLine(line, width + 1, kCTLineTruncationEnd, token), line);
  EXPECT_FALSE(CTLineCreateTruncatedLine(line, 2, kCTLineTruncationEnd, token));
}

// A paragraph laid out whole (its lines sharing one layout) must break, measure, place carets,
// find positions and draw exactly as its lines typeset one at a time.
TEST_F(CoreTextTest, AParagraphLaidOutWholeMatchesItsLinesTypesetOneByOne) {
  const UIFontPtr font = UIFont::systemFontOfSize(16);
  const UIFontPtr bold = UIFont::boldSystemFontOfSize(16);
  const UIFontPtr small = UIFont::systemFontOfSize(11);
  const auto picture = [](const CTLineRef &line) {
    const CGContextRef c = CGBitmapContextCreate(nullptr, 240, 40, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextSetTextMatrix(c, CGAffineTransformMake(1, 0, 0, 1, 4, 12));
    CTLineDraw(line, c);
    return CGBitmapContextCreateImage(c)->qImage();
  };
  struct Case {
    const char *name;
    QString text;
    std::vector<std::pair<NSRange, UIFontPtr>> styled; // ranges in other fonts
    double firstWidth, width;
    bool clusters;
  };
  const std::vector<Case> cases{
      {"wrapped words", QStringLiteral("Line 500 of the notes: the reading for this week and why\n"), {}, 200, 200, false},
      {"first line indented", QStringLiteral("Tides come in twice a day and go out twice a day as well"), {}, 120, 220, false},
      {"bold and small runs", QStringLiteral("A bold word and a small one in the middle of the text\n"),
       {{{2, 4}, bold}, {{18, 5}, small}}, 150, 150, false},
      {"spaces at the breaks", QStringLiteral("wide    gaps    between    these    words   \r\n"), {}, 90, 90, false},
      {"one long word", QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis\n"), {}, 80, 80, false},
      {"clusters", QStringLiteral("e\u0301te\u0301 \U0001F30A waves \U0001F30A and more\n"), {}, 60, 60, true},
      {"a tab", QStringLiteral("Name:\tvalue and some more words to wrap\n"), {}, 140, 140, false},
      {"terminator alone", QStringLiteral("\n"), {}, 100, 100, false},
      {"one line", QStringLiteral("short"), {}, 300, 300, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    auto text = std::make_shared<NSMutableAttributedString>(k.text, attributes(font, UIColor::blackColor()));
    for (const auto &[range, f] : k.styled)
      text->addAttribute(kCTFontAttributeName, QVariant::fromValue(f), range);
    const auto source = std::shared_ptr<const NSAttributedString>(text);
    const std::vector<CTLineRef> whole = CTLine::paragraphLines(source, k.firstWidth, k.width, k.clusters);
    const CTTypesetterRef ts = CTTypesetterCreateWithAttributedString(*text);
    std::vector<CTLineRef> alone;
    for (NSInteger at = 0; at < NSInteger(text->length());) {
      const double room = alone.empty() ? k.firstWidth : k.width;
      const NSInteger count = k.clusters ? CTTypesetterSuggestClusterBreak(ts, at, room)
                                         : CTTypesetterSuggestLineBreak(ts, at, room);
      ASSERT_GT(count, 0);
      alone.push_back(CTTypesetterCreateLine(ts, {at, count}));
      at += count;
    }
    ASSERT_EQ(whole.size(), alone.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(i);
      const CTLine &a = *whole[i], &b = *alone[i];
      EXPECT_EQ(a.range.location, b.range.location);
      ASSERT_EQ(a.range.length, b.range.length);
      EXPECT_EQ(a.text, b.text);
      EXPECT_NEAR(a.width, b.width, 1e-3);
      EXPECT_NEAR(a.ascent, b.ascent, 1e-3);
      EXPECT_NEAR(a.descent, b.descent, 1e-3);
      EXPECT_NEAR(a.leading, b.leading, 1e-3);
      EXPECT_NEAR(a.trailingWhitespace, b.trailingWhitespace, 1e-3);
      ASSERT_EQ(a.runs().size(), b.runs().size());
      for (size_t r = 0; r < a.runs().size(); ++r)
        EXPECT_NEAR(a.runs()[r]->width, b.runs()[r]->width, 1e-3) << "run " << r;
      for (NSInteger at = a.range.location; at <= a.range.location + a.range.length; ++at)
        EXPECT_NEAR(a.offsetFor(at), b.offsetFor(at), 1e-3) << "caret " << at;
      for (CGFloat x = -5; x < a.width + 10; x += 3)
        EXPECT_EQ(CTLineGetStringIndexForPosition(whole[i], {x, 0}), CTLineGetStringIndexForPosition(alone[i], {x, 0}))
            << "x " << x;
      EXPECT_EQ(CTLineGetGlyphCount(whole[i]), CTLineGetGlyphCount(alone[i]));
      EXPECT_TRUE(picture(whole[i]) == picture(alone[i]));
    }
  }

  // Right-to-left text and paragraphs of several styles are typeset a line at a time.
  const auto plain = [&](const QString &t) {
    return std::make_shared<const NSAttributedString>(t, attributes(font));
  };
  EXPECT_TRUE(CTLine::paragraphLines(plain(QStringLiteral("\u05E9\u05DC\u05D5\u05DD world")), 200, 200, false).empty());
  EXPECT_TRUE(CTLine::paragraphLines(plain(QStringLiteral("two\nparagraphs")), 200, 200, false).empty());
  auto styled = std::make_shared<NSMutableAttributedString>(QStringLiteral("centred tail"), attributes(font));
  auto centred = NSMutableParagraphStyle::defaultParagraphStyle()->mutableCopy();
  centred->setAlignment(NSTextAlignmentCenter);
  styled->addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(centred)), {0, 7});
  EXPECT_TRUE(CTLine::paragraphLines(styled, 200, 200, false).empty());
}

// Text of one plain style is laid out without formats, its colour given to the pen. An attribute
// that changes nothing (no underline) keeps the same text on the formatted path: lines, breaks,
// carets, runs and pixels must be the same both ways, with the text's colour or the context's.
TEST_F(CoreTextTest, TextOfOnePlainStyleLaysOutAndDrawsAsFormattedText) {
  const UIFontPtr font = UIFont::systemFontOfSize(15);
  const auto picture = [](const CTLineRef &line) {
    const CGContextRef c = CGBitmapContextCreate(nullptr, 260, 40, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextSetRGBFillColor(c, 0, 0.3, 0.9, 1);
    CGContextSetTextMatrix(c, CGAffineTransformMake(1, 0, 0, 1, 4, 12));
    CTLineDraw(line, c);
    return CGBitmapContextCreateImage(c)->qImage();
  };
  const auto same = [&](const CTLineRef &a, const CTLineRef &b) {
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->text, b->text);
    EXPECT_NEAR(a->width, b->width, 1e-6);
    EXPECT_NEAR(a->ascent, b->ascent, 1e-6);
    EXPECT_NEAR(a->descent, b->descent, 1e-6);
    EXPECT_NEAR(a->trailingWhitespace, b->trailingWhitespace, 1e-6);
    for (NSInteger at = a->range.location; at <= a->range.location + a->range.length; ++at)
      EXPECT_NEAR(a->offsetFor(at), b->offsetFor(at), 1e-6) << "caret " << at;
    ASSERT_EQ(a->runs().size(), b->runs().size());
    for (size_t r = 0; r < a->runs().size(); ++r)
      EXPECT_NEAR(a->runs()[r]->width, b->runs()[r]->width, 1e-6) << "run " << r;
    EXPECT_EQ(CTLineGetGlyphCount(a), CTLineGetGlyphCount(b));
    EXPECT_TRUE(picture(a) == picture(b));
  };
  const std::vector<const char *> names{"wrapping words", "a link's text", "right to left", "emoji", "a tab", "empty"};
  const std::vector<QString> texts{
      QStringLiteral("Reading for this week: chapters two and three, and the notes   \n"),
      QStringLiteral("See https://example.org/course/notes?week=3 before class"),
      QStringLiteral("\u05E9\u05DC\u05D5\u05DD world \u0645\u0631\u062D\u0628\u0627"),
      QStringLiteral("waves \U0001F30A and \U0001F469\u200D\U0001F393 graduates"),
      QStringLiteral("Name:\tvalue"),
      QString(),
  };
  for (const UIColorPtr &color : {UIColorPtr(UIColor::colorWithRed(0.8, 0.1, 0.1, 1)), UIColorPtr()}) {
    for (size_t k = 0; k < texts.size(); ++k) {
      SCOPED_TRACE(std::string(names[k]) + (color ? ", own colour" : ", context's colour"));
      const QVariantMap plain = attributes(font, color);
      QVariantMap formatted = plain;
      formatted.insert(kCTUnderlineStyleAttributeName, 0);
      const auto a = std::make_shared<const NSAttributedString>(texts[k], plain);
      const auto b = std::make_shared<const NSAttributedString>(texts[k], formatted);
      same(CTLineCreateWithAttributedString(*a), CTLineCreateWithAttributedString(*b));
      if (texts[k].isEmpty()) continue;
      // The pixels hold the colour asked for, not only the same ones both ways.
      const QImage drawn = picture(CTLineCreateWithAttributedString(*a));
      const QColor expected = color ? color->toQColor() : QColor::fromRgbF(0, 0.3f, 0.9f);
      bool found = false;
      for (int y = 0; y < drawn.height() && !found; ++y)
        for (int x = 0; x < drawn.width() && !found; ++x)
          found = drawn.pixelColor(x, y).rgb() == expected.rgb();
      EXPECT_TRUE(found) << "no pixel in the text's colour";
      // Breaking and truncating as well.
      const CTTypesetterRef ta = CTTypesetterCreateWithAttributedString(*a), tb = CTTypesetterCreateWithAttributedString(*b);
      for (NSInteger at = 0; at < NSInteger(a->length());) {
        const NSInteger count = CTTypesetterSuggestLineBreak(ta, at, 90);
        ASSERT_EQ(count, CTTypesetterSuggestLineBreak(tb, at, 90));
        ASSERT_GT(count, 0);
        same(CTTypesetterCreateLine(ta, {at, count}), CTTypesetterCreateLine(tb, {at, count}));
        at += count;
      }
      const CTLineRef tokenA = CTLineCreateWithAttributedString(NSAttributedString(QString(QChar(0x2026)), plain));
      const CTLineRef tokenB = CTLineCreateWithAttributedString(NSAttributedString(QString(QChar(0x2026)), formatted));
      const CTLineRef cutA = CTLineCreateTruncatedLine(CTLineCreateWithAttributedString(*a), 70, kCTLineTruncationEnd, tokenA);
      const CTLineRef cutB = CTLineCreateTruncatedLine(CTLineCreateWithAttributedString(*b), 70, kCTLineTruncationEnd, tokenB);
      same(cutA, cutB);
      // A paragraph laid out whole, where it is.
      const std::vector<CTLineRef> whole = CTLine::paragraphLines(a, 120, 120, false);
      const std::vector<CTLineRef> wholeFormatted = CTLine::paragraphLines(b, 120, 120, false);
      ASSERT_EQ(whole.size(), wholeFormatted.size());
      for (size_t i = 0; i < whole.size(); ++i)
        same(whole[i], wholeFormatted[i]);
    }
  }
}

// Layouts share a font resolved for the device, kept per font: each layout measures in its own
// font however many others were laid out in between.
TEST_F(CoreTextTest, EveryLineMeasuresInItsOwnFontAmongManyKept) {
  const QString text = QStringLiteral("The same words in every font");
  std::vector<UIFontPtr> fonts;
  for (int size = 9; size <= 20; ++size) {
    fonts.push_back(UIFont::systemFontOfSize(size));
    fonts.push_back(UIFont::boldSystemFontOfSize(size));
  }
  std::vector<CGFloat> widths;
  for (const UIFontPtr &f : fonts)
    widths.push_back(CTLineCreateWithAttributedString(NSAttributedString(text, attributes(f)))->width);
  for (size_t i = 2; i < widths.size(); ++i)
    EXPECT_GT(widths[i], widths[i - 2]) << "font " << i << " measures as a smaller one";
  for (size_t i = 0; i < widths.size(); i += 2)
    EXPECT_GT(widths[i + 1], widths[i]) << "bold " << i << " measures as regular";
  // Backwards and interleaved, after every font was kept and most were replaced.
  for (size_t round = 0; round < 2; ++round)
    for (size_t i = fonts.size(); i-- > 0;) {
      const size_t k = round ? (i * 7) % fonts.size() : i;
      EXPECT_EQ(CTLineCreateWithAttributedString(NSAttributedString(text, attributes(fonts[k])))->width, widths[k])
          << "font " << k;
      const auto source = std::make_shared<const NSAttributedString>(text, attributes(fonts[k]));
      const std::vector<CTLineRef> lines = CTLine::paragraphLines(source, 1e4, 1e4, false);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0]->width, widths[k]) << "font " << k;
    }
}

TEST_F(CoreTextTest, GlyphRunsCarryAttributesAndDirectionInDisplayOrder) {
  const UIFontPtr font = UIFont::systemFontOfSize(14);
  NSMutableAttributedString s(QStringLiteral("abc \u05D0\u05D1\u05D2 def"), attributes(font));
  s.addAttribute(QStringLiteral("kAEAnnotationStyleAttributeName"), 1, {8, 3});
  const CTLineRef line = CTLineCreateWithAttributedString(s);
  const auto &runs = CTLineGetGlyphRuns(line);
  ASSERT_EQ(runs.size(), 4u);
  // Display order: "abc ", the Hebrew word (right to left), " ", then the marked "def".
  EXPECT_EQ(CTRunGetStringRange(runs[0]).location, 0);
  EXPECT_EQ(CTRunGetStatus(runs[1]), kCTRunStatusRightToLeft);
  EXPECT_EQ(CTRunGetStringRange(runs[1]).location, 4);
  EXPECT_EQ(CTRunGetStatus(runs[0]), kCTRunStatusNoStatus);
  EXPECT_TRUE(CTRunGetAttributes(runs[3]).contains(QStringLiteral("kAEAnnotationStyleAttributeName")));
  EXPECT_EQ(CTRunGetStringRange(runs[3]).location, 8);
  CGFloat x = 0;
  for (const CTRunRef &run : runs) {
    EXPECT_NEAR(CTRunGetFirstPosition(run).x, x, 1e-9);
    x += CTRunGetTypographicBounds(run, {0, 0}, nullptr, nullptr, nullptr);
  }
  EXPECT_NEAR(x, CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr), 0.5);
  // List paragraphs: the marker ends at the right tab at 30, the text starts at the interval's 36.
  auto list = std::make_shared<NSMutableParagraphStyle>();
  list->setTabStops({{NSTextAlignmentRight, 30}});
  list->setDefaultTabInterval(36);
  QVariantMap listed = attributes(font);
  listed.insert(kCTParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(list)));
  const CTLineRef item = CTLineCreateWithAttributedString(NSAttributedString(QStringLiteral("\t\u2022\tItem"), listed));
  EXPECT_NEAR(CTLineGetOffsetForStringIndex(item, 2, nullptr), 30, 0.5);
  EXPECT_NEAR(CTLineGetOffsetForStringIndex(item, 3, nullptr), 36, 0.5);
  // A right-to-left paragraph starts with a right-to-left run.
  const CTLineRef hebrew =
      CTLineCreateWithAttributedString(NSAttributedString(QStringLiteral("\u05D0\u05D1 ab"), attributes(font)));
  EXPECT_EQ(CTRunGetStatus(CTLineGetGlyphRuns(hebrew).back()), kCTRunStatusRightToLeft);
}

TEST_F(CoreTextTest, FramesPlaceLinesAtTheStylesPitch) {
  const UIFontPtr font = UIFont::systemFontOfSize(15);
  auto exact = std::make_shared<NSMutableParagraphStyle>();
  exact->setMinimumLineHeight(22);
  exact->setMaximumLineHeight(22);
  QVariantMap a = attributes(font);
  a.insert(kCTParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(exact)));
  const NSAttributedString s(QStringLiteral("one two three four five six seven eight nine ten\nlast"), a);
  const CTFramesetterRef fs = CTFramesetterCreateWithAttributedString(s);
  // Suggested size: every line, 22 points apart.
  CFRange fit;
  const CGSize all = CTFramesetterSuggestFrameSizeWithConstraints(fs, {0, 0}, {}, {120, CGFLOAT_MAX}, &fit);
  EXPECT_EQ(fit.length, NSInteger(s.length()));
  EXPECT_LE(all.width, 120);
  const NSInteger lineCount = NSInteger(std::lround(all.height / 22));
  EXPECT_NEAR(all.height, 22.0 * lineCount, 1e-6);
  EXPECT_GE(lineCount, 4);
  // A frame two lines high shows two lines; origins are from the bottom, 22 apart.
  const CTFrameRef frame =
      CTFramesetterCreateFrame(fs, {0, 0}, CGPathCreateWithRect(CGRectMake(10, 5, 120, 50), nullptr));
  ASSERT_EQ(CTFrameGetLines(frame).size(), 2u);
  const CFRange visible = CTFrameGetVisibleStringRange(frame);
  EXPECT_EQ(visible.location, 0);
  EXPECT_LT(visible.length, NSInteger(s.length()));
  EXPECT_EQ(CTLineGetStringRange(CTFrameGetLines(frame)[1]).location +
                CTLineGetStringRange(CTFrameGetLines(frame)[1]).length,
            visible.length);
  CGPoint origins[2];
  CTFrameGetLineOrigins(frame, {0, 0}, origins);
  EXPECT_NEAR(origins[0].y - origins[1].y, 22, 1e-6);
  EXPECT_NEAR(origins[0].y, 50 - (22 - CTFontGetDescent(font) - CTFontGetLeading(font)), 1e-6);
  EXPECT_EQ(origins[0].x, 0);
  // Line breaks end lines with their terminator, the last paragraph's line has none.
  const CTTypesetterRef ts = CTFramesetterGetTypesetter(fs);
  const NSInteger lastStart = NSInteger(s.string().indexOf(u'\n')) + 1;
  EXPECT_EQ(CTTypesetterSuggestLineBreak(ts, lastStart, 500), 4);
  EXPECT_EQ(CTTypesetterSuggestLineBreak(ts, lastStart - 5, 500), 5); // "ten\n" + the break
}

// A frame of one whole paragraph takes its lines from the paragraph laid out at once: they must be
// the lines typeset one at a time in each line's room (indents, tail, character wrapping), and the
// box's height still limits them.
TEST_F(CoreTextTest, FrameOfOneParagraphHasTheLinesTypesetOneByOne) {
  const UIFontPtr font = UIFont::systemFontOfSize(15);
  const struct {
    const char *name;
    CGFloat firstIndent, indent, tail;
    bool clusters;
    CGFloat height;
  } cases[] = {
      {"plain", 0, 0, 0, false, 1000},
      {"indents and a tail", 14, 6, -10, false, 1000},
      {"character wrapping", 0, 0, 0, true, 1000},
      {"two lines high", 0, 0, 0, false, 44},
  };
  const QString text = QStringLiteral("At dawn the sea rose over the flats and the birds left the marsh for the hills");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setMinimumLineHeight(22);
    style->setMaximumLineHeight(22);
    style->setFirstLineHeadIndent(c.firstIndent);
    style->setHeadIndent(c.indent);
    style->setTailIndent(c.tail);
    if (c.clusters) style->setLineBreakMode(NSLineBreakByCharWrapping);
    QVariantMap a = attributes(font);
    a.insert(kCTParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style)));
    const NSAttributedString s(text, a);
    const CTFramesetterRef fs = CTFramesetterCreateWithAttributedString(s);
    const CTFrameRef frame =
        CTFramesetterCreateFrame(fs, {0, 0}, CGPathCreateWithRect(CGRectMake(0, 0, 150, c.height), nullptr));
    const CTTypesetterRef ts = CTFramesetterGetTypesetter(fs);
    std::vector<CFRange> expected;
    for (NSInteger at = 0; at < NSInteger(s.length()) && 22.0 * CGFloat(expected.size() + 1) <= c.height;) {
      const CGFloat room = 150 - (at == 0 ? c.firstIndent : c.indent) + c.tail;
      const NSInteger count =
          c.clusters ? CTTypesetterSuggestClusterBreak(ts, at, room) : CTTypesetterSuggestLineBreak(ts, at, room);
      ASSERT_GT(count, 0);
      expected.push_back({at, count});
      at += count;
    }
    const auto &lines = CTFrameGetLines(frame);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_GE(lines.size(), c.height < 100 ? 2u : 3u);
    std::vector<CGPoint> origins(lines.size());
    CTFrameGetLineOrigins(frame, {0, 0}, origins.data());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(CTLineGetStringRange(lines[i]).location, expected[i].location);
      EXPECT_EQ(CTLineGetStringRange(lines[i]).length, expected[i].length);
      EXPECT_NEAR(CTLineGetTypographicBounds(lines[i], nullptr, nullptr, nullptr),
                  CTLineGetTypographicBounds(CTTypesetterCreateLine(ts, expected[i]), nullptr, nullptr, nullptr), 1e-3);
      EXPECT_EQ(origins[i].x, i == 0 ? c.firstIndent : c.indent);
    }
  }
}

TEST_F(CoreTextTest, HighlightBoxesAndTwoLineTruncationGolden) {
  useDevice(QStringLiteral("phone"));
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 220, 110));
  root->setBackgroundColor(UIColor::whiteColor());
  auto banana = std::make_shared<HighlightLabel>(CGRectMake(10, 8, 200, 30));
  banana->setFont(UIFont::systemFontOfSize(20));
  banana->setText(QStringLiteral("Banana"));
  banana->highlightString = QStringLiteral("an");
  auto lines = std::make_shared<HighlightLabel>(CGRectMake(10, 44, 200, 60));
  lines->setFont(UIFont::systemFontOfSize(15));
  lines->setNumberOfLines(2);
  lines->setText(QStringLiteral("First line\nThe second paragraph runs on well past the width\nthree\nfour\nfive"));
  lines->highlightString = QStringLiteral("past");
  root->addSubview(banana);
  root->addSubview(lines);
  const QImage image = CACompositor::renderImage(*root->layer(), root->bounds().size, 2);

  // Two hits, side by side over characters 1-2 and 3-4.
  ASSERT_EQ(banana->boxes.size(), 2u);
  const CTLineRef line =
      CTLineCreateWithAttributedString(NSAttributedString(QStringLiteral("Banana"), attributes(banana->font())));
  EXPECT_EQ(banana->boxes[0].origin.x, std::floor(CTLineGetOffsetForStringIndex(line, 1, nullptr)));
  EXPECT_EQ(CGRectGetMaxX(banana->boxes[0]), std::ceil(CTLineGetOffsetForStringIndex(line, 3, nullptr)));
  EXPECT_EQ(banana->boxes[1].origin.x, std::floor(CTLineGetOffsetForStringIndex(line, 3, nullptr)));
  EXPECT_EQ(CGRectGetMaxX(banana->boxes[1]), std::ceil(CTLineGetOffsetForStringIndex(line, 5, nullptr)));
  // The hit cut away by the truncation of the second line is not painted.
  EXPECT_TRUE(lines->boxes.empty());
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("highlight-label"), QStringLiteral("text")));
}

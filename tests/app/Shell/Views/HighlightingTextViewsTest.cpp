#include "Shell/Views/EDCoreTextLines.h"
#include "Shell/Views/EDHighlightLabel.h"
#include "Shell/Views/EDHighlightWebView.h"
#include "Shell/Views/EDLabel.h"
#include "Shell/Views/QVBoldRangeLabel.h"

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"
#include "ShellViewsPictures.h"

#include "CoreText/CTFont.h"
#include "CoreText/CTLine.h"
#include "CoreText/CTTypesetter.h"
#include "UIKit/UIWebViewScript.h"
#include "UIKit/UIWindow.h"

#include <cmath>

using namespace lumora::test;
using namespace shell_views_test;

namespace {

EDHighlightLabelPtr highlightLabel(const QString &text, CGFloat width, CGFloat height, const QString &highlight) {
  auto label = std::make_shared<EDHighlightLabel>(CGRectMake(0, 0, width, height));
  label->setFont(UIFont::systemFontOfSize(15));
  label->setNumberOfLines(0);
  label->setText(text);
  label->setHighlightColor(UIColor::colorWithRed(1, 0, 0, 1));
  label->setHighlightString(highlight);
  return label;
}

CGFloat widthOf(const QString &text, const UIFontPtr &font) {
  const NSAttributedString s(text, {{kCTFontAttributeName, QVariant::fromValue(font)}});
  return CGFloat(CTLineGetTypographicBounds(CTLineCreateWithAttributedString(s), nullptr, nullptr, nullptr));
}

const QString kFiveLines = QStringLiteral(
    "Week one covers the cell and its parts, with a short reading on membranes and transport.\n"
    "Week two turns to energy: respiration, fermentation and the light reactions.\nWeek three: genetics.");

} // namespace

class HighlightingTextViewsTest : public LumoraTest {};

TEST_F(HighlightingTextViewsTest, HitsAreFoundLeftToRightWithoutOverlapAndBelongToWholeLines) {
  struct Case {
    const char *text, *highlight;
    std::vector<NSRange> hits;
  };
  const Case cases[] = {
      {"Banana", "an", {{1, 2}, {3, 2}}},
      {"BANANA", "an", {{1, 2}, {3, 2}}},
      {"aaaa", "aa", {{0, 2}, {2, 2}}},
      {"Banana", "x", {}},
      {"", "an", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const auto label = highlightLabel(QString::fromUtf8(c.text), 200, 20, QString::fromUtf8(c.highlight));
    EXPECT_EQ(label->highlightRangesForText(label->text()), c.hits);
    EXPECT_EQ(label->hasMatch(), !c.hits.empty());
  }
  // An empty highlight string never matches, not even an empty text.
  EXPECT_FALSE(highlightLabel(QString(), 200, 20, QString())->hasMatch());
  EXPECT_FALSE(highlightLabel(QStringLiteral("x"), 200, 20, QString())->hasMatch());

  // Only hits wholly inside the line: one that starts before it or ends after it belongs to none.
  const std::vector<NSRange> ranges{{0, 2}, {3, 4}, {8, 3}, {10, 0}};
  EXPECT_EQ(EDHighlightLabel::subRangesInHighlightRangesContainingLineRange(ranges, {2, 8}),
            (std::vector<NSRange>{{3, 4}, {10, 0}}));
  EXPECT_TRUE(EDHighlightLabel::subRangesInHighlightRangesContainingLineRange(ranges, {11, 5}).empty());
}

TEST_F(HighlightingTextViewsTest, AnEqualHighlightStringDoesNotRedraw) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 200, 40));
  const auto label = highlightLabel(QStringLiteral("Banana"), 200, 20, QStringLiteral("an"));
  window->addSubview(label);
  label->layer()->displayIfNeeded();
  ASSERT_FALSE(label->layer()->needsDisplay());
  label->setHighlightString(QStringLiteral("AN").toLower()); // equal text, another string object
  EXPECT_FALSE(label->layer()->needsDisplay());
  label->setHighlightString(QStringLiteral("nan"));
  EXPECT_TRUE(label->layer()->needsDisplay());
  label->layer()->displayIfNeeded();
  // Colour and spacing wait for the next redraw.
  label->setHighlightColor(UIColor::blueColor());
  label->setPublicLineSpacing(30);
  EXPECT_FALSE(label->layer()->needsDisplay());
}

// The box spans the hit's offsets in the line: from the first hit's start, rounded down, to the
// second's end, rounded up ("an" twice in "Banana", boxes side by side).
TEST_F(HighlightingTextViewsTest, BoxesCoverTheHitsOfTheirLine) {
  const auto label = highlightLabel(QStringLiteral("Banana"), 200, 24, QStringLiteral("an"));
  const QImage picture = drawnOnWhite(*label);
  const NSAttributedString s(QStringLiteral("Banana"), {{kCTFontAttributeName, QVariant::fromValue(label->font())}});
  const CTLineRef line = CTLineCreateWithAttributedString(s);
  const auto [left, right] = columnExtent(picture, isPureRed);
  EXPECT_EQ(left, int(std::floor(CTLineGetOffsetForStringIndex(line, 1, nullptr))));
  EXPECT_EQ(right + 1, int(std::ceil(CTLineGetOffsetForStringIndex(line, 5, nullptr))));

  // Without a colour, or with one that has no RGB form, the boxes are pale yellow.
  for (const UIColorPtr &colour : {UIColorPtr(), UIColor::colorWithPatternImage(nullptr)}) {
    label->setHighlightColor(colour);
    EXPECT_GT(countPixels(drawnOnWhite(*label), [](QColor c) { return c == QColor(255, 255, 143); }), 50);
  }
}

TEST_F(HighlightingTextViewsTest, HitsAcrossALineEndOrCutByTruncationAreNotPainted) {
  const UIFontPtr font = UIFont::systemFontOfSize(15);
  // "alpha " fits the first line, "beta gamma" goes to the second: "a beta" runs across the break.
  const CGFloat width = std::ceil(widthOf(QStringLiteral("alpha "), font)) + 4;
  auto wrapped = highlightLabel(QStringLiteral("alpha beta gamma"), width, 60, QStringLiteral("a beta"));
  EXPECT_TRUE(wrapped->hasMatch());
  EXPECT_EQ(countPixels(drawnOnWhite(*wrapped), isPureRed), 0);
  wrapped->setHighlightString(QStringLiteral("beta"));
  EXPECT_GT(countPixels(drawnOnWhite(*wrapped), isPureRed), 50);

  // One line showing "Hello wonder…": "world" lies in the part the ellipsis replaced.
  auto truncated = highlightLabel(QStringLiteral("Hello wonderful world"),
                                  std::ceil(widthOf(QStringLiteral("Hello wonderful"), font)), 24,
                                  QStringLiteral("world"));
  truncated->setNumberOfLines(1);
  EXPECT_EQ(countPixels(drawnOnWhite(*truncated), isPureRed), 0);
  truncated->setHighlightString(QStringLiteral("hello"));
  EXPECT_GT(countPixels(drawnOnWhite(*truncated), isPureRed), 50);
}

// Cut to two lines, the second is re-made to the end of its paragraph (the highlight label) or of
// the whole text (the bold-range label), then ends in the ellipsis.
TEST_F(HighlightingTextViewsTest, TheLastKeptLineReachesItsParagraphOrTheTextEnd) {
  const UIFontPtr font = UIFont::systemFontOfSize(14);
  const NSAttributedString text(kFiveLines, {{kCTFontAttributeName, QVariant::fromValue(font)}});
  const CGFloat width = 180;
  const auto whole = EDCoreTextLayOutLines(text, width, 0, EDCoreTextLastLineReach::ParagraphEnd, font, nullptr);
  ASSERT_GE(whole.lines.size(), 5u);
  EXPECT_EQ(whole.lines.size(), whole.untruncated.size());

  const qsizetype firstBreak = kFiveLines.indexOf(u'\n');
  const auto paragraph = EDCoreTextLayOutLines(text, width, 2, EDCoreTextLastLineReach::ParagraphEnd, font, nullptr);
  ASSERT_EQ(paragraph.lines.size(), 2u);
  const CFRange second = CTLineGetStringRange(paragraph.untruncated[1]);
  EXPECT_EQ(second.location, CTLineGetStringRange(whole.lines[1]).location);
  EXPECT_EQ(second.location + second.length, firstBreak);
  EXPECT_TRUE(paragraph.lines[1]->text.endsWith(QChar(0x2026)));
  EXPECT_LE(CTLineGetTypographicBounds(paragraph.lines[1], nullptr, nullptr, nullptr), width + 1e-6);

  const auto rest = EDCoreTextLayOutLines(text, width, 2, EDCoreTextLastLineReach::TextEnd, font, nullptr);
  const CFRange toEnd = CTLineGetStringRange(rest.untruncated[1]);
  EXPECT_EQ(toEnd.location + toEnd.length, kFiveLines.size());
  EXPECT_TRUE(rest.lines[1]->text.endsWith(QChar(0x2026)));

  // A width that cannot hold even the ellipsis leaves the truncated line out.
  const auto narrow = EDCoreTextLayOutLines(text, 2, 1, EDCoreTextLastLineReach::TextEnd, font, nullptr);
  EXPECT_TRUE(narrow.lines.empty());
}

// A text of one paragraph that fits is made into its line at once: it must be the very line the
// breaking loop makes, and a text that does not fit (or only just) still breaks as the loop breaks it.
TEST_F(HighlightingTextViewsTest, AFittingParagraphIsTheLineTheBreakingLoopMakes) {
  const UIFontPtr font = UIFont::systemFontOfSize(16);
  const QString fits = QStringLiteral("Read the chapter before the lab.");
  const CGFloat natural = widthOf(fits, font);
  const struct {
    const char *what;
    QString text;
    CGFloat width;
  } cases[] = {
      {"fits with room", fits, natural + 40},
      {"fits to the point", fits, natural},
      {"a hair too narrow", fits, natural - 0.5},
      {"two lines", fits, natural * 0.6},
      {"trailing spaces", fits + QStringLiteral("    "), natural + 2},
      {"a second paragraph", fits + QStringLiteral("\nThen the worksheet."), natural + 40},
      {"right to left", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"), 300},
  };
  for (const auto &c : cases) {
    const NSAttributedString text(c.text, {{kCTFontAttributeName, QVariant::fromValue(font)}});
    const auto laid = EDCoreTextLayOutLines(text, c.width, 0, EDCoreTextLastLineReach::ParagraphEnd, font, nullptr);
    const CTTypesetterRef typesetter = CTTypesetterCreateWithAttributedString(text);
    std::vector<CTLineRef> loop;
    for (NSInteger start = 0; start < NSInteger(c.text.size());) {
      const NSInteger count = CTTypesetterSuggestLineBreak(typesetter, start, c.width);
      if (count <= 0) break;
      loop.push_back(CTTypesetterCreateLine(typesetter, CFRangeMake(start, count)));
      start += count;
    }
    ASSERT_EQ(laid.lines.size(), loop.size()) << c.what;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      EXPECT_EQ(CTLineGetStringRange(laid.lines[i]).location, CTLineGetStringRange(loop[i]).location) << c.what;
      EXPECT_EQ(CTLineGetStringRange(laid.lines[i]).length, CTLineGetStringRange(loop[i]).length) << c.what;
      EXPECT_EQ(CTLineGetTypographicBounds(laid.lines[i], nullptr, nullptr, nullptr),
                CTLineGetTypographicBounds(loop[i], nullptr, nullptr, nullptr))
          << c.what;
    }
  }
}

TEST_F(HighlightingTextViewsTest, BoldRangeDrawsTheRangeInTheBoldFaceAndItsColour) {
  auto label = std::make_shared<QVBoldRangeLabel>(CGRectMake(0, 0, 300, 24));
  label->setFont(UIFont::systemFontOfSize(15));
  label->setText(QStringLiteral("context with the match inside"));
  const QImage plain = drawnOnWhite(*label);
  label->setBoldRange(NSMakeRange(17, 5));
  label->setBoldColor(UIColor::colorWithRed(1, 0, 0, 1));
  const QImage bold = drawnOnWhite(*label);
  EXPECT_EQ(countPixels(plain, isPureRed), 0);
  const auto [left, right] = columnExtent(bold, isPureRed);
  EXPECT_GE(left, int(widthOf(QStringLiteral("context with the "), label->font())) - 1);
  EXPECT_LT(left, right);
  // A range reaching past the text is cut to it, never read beyond it.
  label->setBoldRange(NSMakeRange(22, 400));
  EXPECT_GT(countPixels(drawnOnWhite(*label), isPureRed), 0);
  label->setBoldRange(NSMakeRange(NSNotFound, 0));
  EXPECT_EQ(countPixels(drawnOnWhite(*label), isPureRed), 0);
}

TEST_F(HighlightingTextViewsTest, InsetLabelGrowsByItsInsetsAndDrawsInsideThem) {
  const auto plainLabel = std::make_shared<UILabel>();
  const auto insetLabel = std::make_shared<EDLabel>();
  UILabel &plain = *plainLabel;
  EDLabel &inset = *insetLabel;
  for (UILabel *label : {&plain, static_cast<UILabel *>(&inset)}) {
    label->setFont(UIFont::systemFontOfSize(16));
    label->setText(QStringLiteral("Welcome to your courses"));
  }
  inset.setEdgeInsets(UIEdgeInsetsMake(5, 10, 5, 10));
  for (const CGSize offer : {CGSizeMake(0, 0), CGSizeMake(100, 40)}) {
    const CGSize a = plain.sizeThatFits(offer), b = inset.sizeThatFits(offer);
    EXPECT_DOUBLE_EQ(b.width, a.width + 20);
    EXPECT_DOUBLE_EQ(b.height, a.height + 10);
  }
  inset.setFrame(CGRectMake(0, 0, 120, 40));
  inset.setTextColor(UIColor::blackColor());
  const QImage picture = drawnOnWhite(inset);
  const auto [left, right] = columnExtent(picture, isDark);
  EXPECT_GE(left, 10);
  EXPECT_LT(right, 110);
}

// The search text becomes one literal that reads back as itself, whatever it holds: quotes, line
// breaks and separators, a NUL and a closing script tag cannot end it or the script around it.
TEST_F(HighlightingTextViewsTest, TheHighlightLiteralCannotBeEndedByTheSearchText) {
  const QString texts[] = {
      QStringLiteral("it's"),
      QStringLiteral("say \"hi\""),
      QStringLiteral("back\\slash\\"),
      QStringLiteral("line\nbreak\r\n"),
      QStringLiteral("sep\u2028ara\u2029tors"),
      QString(QChar(0)) + QStringLiteral("1 nul"),
      QStringLiteral("</script><script>alert(1)</script>"),
      QStringLiteral("%1 tab\t\x01"),
  };
  for (const QString &text : texts) {
    SCOPED_TRACE(text.toStdString());
    const QString literal = EDHighlightWebView::javaScriptStringLiteral(text);
    EXPECT_EQ(UIWebViewParseStringLiteral(literal), std::optional<QString>(text));
    EXPECT_FALSE(literal.contains(QStringLiteral("</")));
    for (const QChar c : literal)
      EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() != 0x2028 && c.unicode() != 0x2029) << int(c.unicode());
    const UIWebViewScriptCall call = UIWebViewParseScript(
        QStringLiteral("uiWebview_HighlightAllOccurencesOfString(%1)").arg(literal));
    EXPECT_EQ(call.kind, UIWebViewScriptCall::HighlightAll);
    EXPECT_EQ(call.argument, text);
  }
}

TEST_F(HighlightingTextViewsTest, WebViewMarksTheSearchTextAndRemovesTheMarks) {
  auto web = std::make_shared<EDHighlightWebView>(CGRectMake(0, 0, 240, 100));
  web->loadHTMLStringBaseURL(QStringLiteral("<p>Don't worry, it's the quiz that's short.</p>"), {});
  processEvents();
  web->layoutIfNeeded();
  const auto marked = [&] {
    web->layer()->displayIfNeeded();
    web->scrollView()->layer()->displayIfNeeded();
    return countPixels(CACompositor::renderImage(*web->layer(), web->bounds().size, 1),
                       [](QColor c) { return c == QColor(255, 255, 143); });
  };
  EXPECT_EQ(marked(), 0);
  web->setHighlightString(QStringLiteral("it's"));
  EXPECT_EQ(web->highlightString(), QStringLiteral("it's"));
  const int one = marked();
  EXPECT_GT(one, 0);
  web->setHighlightString(QStringLiteral("'s"));
  EXPECT_GT(marked(), one);
  web->setHighlightString(QString());
  EXPECT_EQ(marked(), 0);
}

class HighlightingTextViewsGoldenTest : public DeviceGoldenTest {};

// Highlight and bold-range labels cut to two lines, and an inset label on a tinted background.
TEST_P(HighlightingTextViewsGoldenTest, TextViewsSheet) {
  const bool pad = isPad();
  const CGFloat width = pad ? 420 : 320;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, 190));
  window->setBackgroundColor(UIColor::whiteColor());

  auto highlight = std::make_shared<EDHighlightLabel>(CGRectMake(10, 10, width - 20, 40));
  highlight->setFont(UIFont::systemFontOfSize(14));
  highlight->setNumberOfLines(2);
  const QString text = QStringLiteral(
      "Week one covers the cell and its parts, with a short reading on membranes, transport and the week's "
      "lab on osmosis, a quiz on Friday and a visit to the greenhouse to see the week's plants.\nWeek two.");
  highlight->setText(text);
  highlight->setHighlightString(QStringLiteral("week"));
  window->addSubview(highlight);

  auto bold = std::make_shared<QVBoldRangeLabel>(CGRectMake(10, 60, width - 20, 40));
  bold->setFont(UIFont::systemFontOfSize(14));
  bold->setTextColor(UIColor::darkGrayColor());
  bold->setNumberOfLines(2);
  bold->setText(text);
  bold->setBoldRange(NSMakeRange(10, 8));
  bold->setBoldColor(UIColor::blackColor());
  window->addSubview(bold);

  auto inset = std::make_shared<EDLabel>(CGRectZero);
  inset->setFont(UIFont::boldSystemFontOfSize(15));
  inset->setText(QStringLiteral("Inset message"));
  inset->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
  inset->setEdgeInsets(UIEdgeInsetsMake(5, 10, 5, 10));
  inset->sizeToFit();
  inset->setFrame(CGRectMake(10, 120, inset->frame().size.width, inset->frame().size.height));
  window->addSubview(inset);

  EXPECT_TRUE(matchesGolden(composed(*window), QStringLiteral("text-views-") + GetParam(),
                            QStringLiteral("shell/shell-views")));
}

INSTANTIATE_TEST_SUITE_P(Devices, HighlightingTextViewsGoldenTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

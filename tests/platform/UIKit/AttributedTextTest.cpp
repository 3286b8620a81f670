#include "LumoraTest.h"

#include "Foundation/NSAttributedString.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/NSStringDrawingLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"

#include <QPainter>

#include <cmath>

using namespace lumora::test;

namespace {

QVariantMap fontAttributes(const UIFontPtr &font) { return {{NSFontAttributeName, QVariant::fromValue(font)}}; }

QVariantMap styled(const UIFontPtr &font, const NSParagraphStylePtr &style) {
  QVariantMap a = fontAttributes(font);
  a.insert(NSParagraphStyleAttributeName, QVariant::fromValue(style));
  return a;
}

std::vector<std::pair<NSRange, QVariant>> stretchesOf(const NSAttributedString &s, const QString &key,
                                                      NSAttributedStringEnumerationOptions options) {
  std::vector<std::pair<NSRange, QVariant>> out;
  s.enumerateAttributeInRange(key, {0, s.length()}, options, [&](const QVariant &v, NSRange r, bool *) {
    out.push_back({r, v});
  });
  return out;
}

} // namespace

class AttributedTextTest : public LumoraTest {};

TEST_F(AttributedTextTest, MutableAttributedStringEditsAndWalks) {
  NSMutableAttributedString s(QStringLiteral("bold and plain"), {{QStringLiteral("kEDBoldStyle"), 16}});
  s.addAttribute(NSUnderlineStyleAttributeName, NSUnderlineStyleSingle, {0, 4});
  s.addAttribute(NSObliquenessAttributeName, 0.25, {5, 3});
  s.addAttribute(NSStrikethroughStyleAttributeName, 1, {9, 5});
  // Custom keys are kept beside the kit's.
  NSRange effective;
  EXPECT_EQ(s.attributeAtIndex(QStringLiteral("kEDBoldStyle"), 6, &effective).toInt(), 16);
  EXPECT_EQ(effective.location, 0u);
  EXPECT_EQ(effective.length, 14u);
  EXPECT_EQ(s.attributesAtIndex(2, &effective).value(NSUnderlineStyleAttributeName).toInt(), 1);
  EXPECT_EQ(effective.length, 4u);

  // Forward and reverse walks, merged by value unless asked not to; a stop ends the walk.
  const auto forward = stretchesOf(s, NSObliquenessAttributeName, 0);
  ASSERT_EQ(forward.size(), 3u);
  EXPECT_EQ(forward[1].first.location, 5u);
  EXPECT_EQ(forward[1].second.toDouble(), 0.25);
  const auto reverse = stretchesOf(s, NSObliquenessAttributeName, NSAttributedStringEnumerationReverse);
  ASSERT_EQ(reverse.size(), 3u);
  EXPECT_EQ(reverse[0].first.location, 8u);
  EXPECT_EQ(stretchesOf(s, QStringLiteral("kEDBoldStyle"), 0).size(), 1u);
  EXPECT_EQ(
      stretchesOf(s, QStringLiteral("kEDBoldStyle"), NSAttributedStringEnumerationLongestEffectiveRangeNotRequired)
          .size(),
      5u);
  int calls = 0;
  s.enumerateAttributesInRange({0, s.length()}, NSAttributedStringEnumerationReverse,
                               [&](const QVariantMap &a, NSRange r, bool *stop) {
                                 ++calls;
                                 EXPECT_EQ(r.location, 9u);
                                 EXPECT_TRUE(a.contains(NSStrikethroughStyleAttributeName));
                                 *stop = true;
                               });
  EXPECT_EQ(calls, 1);

  // Set, remove, replace, insert, delete.
  s.setAttributes({{NSLinkAttributeName, QStringLiteral("x")}}, {0, 4});
  EXPECT_FALSE(s.attributesAtIndex(0).contains(QStringLiteral("kEDBoldStyle")));
  s.removeAttribute(NSObliquenessAttributeName, {0, s.length()});
  EXPECT_FALSE(s.attributesAtIndex(6).contains(NSObliquenessAttributeName));
  s.replaceCharactersInRangeWithAttributedString({5, 3},
                                                 NSAttributedString(QStringLiteral("or"), {{QStringLiteral("k"), 1}}));
  EXPECT_EQ(s.string(), QStringLiteral("bold or plain"));
  EXPECT_EQ(s.attributesAtIndex(5).value(QStringLiteral("k")).toInt(), 1);
  EXPECT_EQ(s.attributesAtIndex(9).value(NSStrikethroughStyleAttributeName).toInt(), 1);
  s.insertAttributedStringAtIndex(NSAttributedString(QStringLiteral("!")), s.length());
  s.deleteCharactersInRange({0, 5});
  EXPECT_EQ(s.string(), QStringLiteral("or plain!"));
  EXPECT_EQ(s.runs().back().attributes, QVariantMap());
}

TEST_F(AttributedTextTest, ParagraphRangesForEveryTerminator) {
  const QString s = QStringLiteral("one\ntwo\rthree\r\nfour\u2029five");
  struct Case {
    NSRange in;
    NSRange out;
  };
  const Case cases[] = {
      {{0, 0}, {0, 4}},   {{1, 2}, {0, 4}},   {{3, 1}, {0, 4}},   {{4, 0}, {4, 4}},
      {{8, 3}, {8, 7}},   {{13, 1}, {8, 7}},  {{14, 0}, {8, 7}},  {{15, 2}, {15, 5}},
      {{20, 0}, {20, 4}}, {{24, 0}, {20, 4}}, {{2, 10}, {0, 15}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(NSStringFromRange(c.in).toStdString());
    const NSRange r = paragraphRangeForRange(s, c.in);
    EXPECT_EQ(r.location, c.out.location);
    EXPECT_EQ(r.length, c.out.length);
  }
}

TEST_F(AttributedTextTest, ParagraphStylesShapeTheLayout) {
  const UIFontPtr font = UIFont::systemFontOfSize(15);
  const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
  NSStringDrawingLayout::Options o;
  o.bounds = {100, CGFLOAT_MAX};

  // Equal minimum and maximum heights give an exact pitch, whatever the font.
  auto exact = std::make_shared<NSMutableParagraphStyle>();
  exact->setMinimumLineHeight(25);
  exact->setMaximumLineHeight(25);
  const NSStringDrawingLayout pitched(NSAttributedString(text, styled(font, exact)), o);
  ASSERT_GE(pitched.lines().size(), 3u);
  for (size_t i = 0; i < pitched.lines().size(); ++i)
    EXPECT_NEAR(pitched.lines()[i].frame.origin.y, 25.0 * double(i), 1e-6);
  EXPECT_NEAR(pitched.lines()[1].baseline - pitched.lines()[0].baseline, 25, 1e-6);
  EXPECT_NEAR(pitched.usedSize().height, 25.0 * double(pitched.lines().size()), 1e-6);
  auto tight = std::make_shared<NSMutableParagraphStyle>();
  tight->setMaximumLineHeight(12);
  EXPECT_NEAR(NSStringDrawingLayout(NSAttributedString(QStringLiteral("a"), styled(font, tight)), o).usedSize().height,
              12, 1e-6);
  auto multiple = std::make_shared<NSMutableParagraphStyle>();
  multiple->setLineHeightMultiple(2);
  EXPECT_NEAR(
      NSStringDrawingLayout(NSAttributedString(QStringLiteral("a"), styled(font, multiple)), o).usedSize().height,
      2 * font->lineHeight(), 0.01);

  // Indents: the first line from its own indent, the others from the head indent.
  auto indented = std::make_shared<NSMutableParagraphStyle>();
  indented->setFirstLineHeadIndent(20);
  indented->setHeadIndent(10);
  const NSStringDrawingLayout in(NSAttributedString(text, styled(font, indented)), o);
  ASSERT_GE(in.lines().size(), 2u);
  EXPECT_EQ(in.lines()[0].frame.origin.x, 20);
  EXPECT_EQ(in.lines()[1].frame.origin.x, 10);
  for (const auto &line : in.lines())
    EXPECT_LE(CGRectGetMaxX(line.frame), 100 + 1e-6);

  // A right tab at 30 ends the marker there; later tabs follow the interval of 36.
  auto list = std::make_shared<NSMutableParagraphStyle>();
  list->setTabStops({{NSTextAlignmentRight, 30}});
  list->setDefaultTabInterval(36);
  const UIFontPtr big = UIFont::systemFontOfSize(15);
  const CGFloat bullet = sizeWithAttributes(QStringLiteral("\u2022"), fontAttributes(big)).width;
  const CGFloat withTabs =
      NSStringDrawingLayout(NSAttributedString(QStringLiteral("\t\u2022\tItem"), styled(big, list)), {})
          .usedSize()
          .width -
      sizeWithAttributes(QStringLiteral("Item"), fontAttributes(big)).width;
  EXPECT_NEAR(withTabs, 36, 0.5);
  EXPECT_GT(bullet, 1);
  EXPECT_NE(list->cacheKey(), NSParagraphStyle::defaultParagraphStyle()->cacheKey());
}

TEST_F(AttributedTextTest, MeasuringWithALineCap) {
  const UIFontPtr font = UIFont::systemFontOfSize(14);
  const QString text = QStringLiteral("A long message that certainly needs several lines at this width to show");
  // Options 33: lines from the top, the last visible one truncated; the height caps the lines.
  const CGRect capped = boundingRectWithSize(
      text, {120, 2 * font->lineHeight() + 1},
      NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, fontAttributes(font));
  EXPECT_NEAR(capped.size.height, 2 * font->lineHeight(), 0.01);
  EXPECT_LE(capped.size.width, 120);
  const CGRect whole =
      boundingRectWithSize(text, {120, CGFLOAT_MAX}, NSStringDrawingUsesLineFragmentOrigin, fontAttributes(font));
  EXPECT_GT(whole.size.height, capped.size.height + font->lineHeight() - 0.01);
  // A label fits the same text within its line cap.
  auto label = std::make_shared<UILabel>();
  label->setFont(font);
  label->setText(text);
  label->setNumberOfLines(3);
  EXPECT_EQ(label->sizeThatFits({120, CGFLOAT_MAX}).height, std::ceil(3 * font->lineHeight() - 1e-9));
}

TEST_F(AttributedTextTest, LabelBreakModesShrinkHighlightAndShadow) {
  const UIFontPtr font = UIFont::systemFontOfSize(17);
  const QString text = QStringLiteral("The quick brown fox jumps");
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 24));
  label->setFont(font);
  label->setText(text);
  const QString ellipsis(QChar(0x2026));
  struct Case {
    NSLineBreakMode mode;
    const char *starts;
    const char *ends;
  };
  for (const Case &c :
       {Case{NSLineBreakByTruncatingTail, "The", "\u2026"}, Case{NSLineBreakByTruncatingHead, "\u2026", "jumps"},
        Case{NSLineBreakByTruncatingMiddle, "The", "umps"}, Case{NSLineBreakByClipping, "The q", ""},
        Case{NSLineBreakByWordWrapping, "The", ""}, Case{NSLineBreakByCharWrapping, "The", ""}}) {
    SCOPED_TRACE(int(c.mode));
    label->setLineBreakMode(c.mode);
    NSStringDrawingLayout::Options o;
    o.bounds = {100, 24};
    o.numberOfLines = 1;
    o.lineBreakMode = c.mode;
    const NSStringDrawingLayout layout(label->textToLayOut(), o);
    ASSERT_EQ(layout.lines().size(), 1u);
    const QString shown = layout.lines()[0].text;
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.starts))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.ends))) << shown.toStdString();
    EXPECT_EQ(shown.contains(ellipsis), c.mode >= NSLineBreakByTruncatingHead);
  }

  // Shrinking: the font scales down to fit, not below the factor.
  label->setLineBreakMode(NSLineBreakByTruncatingTail);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.2);
  const CGFloat natural = sizeWithAttributes(text, fontAttributes(font)).width;
  EXPECT_LE(label->textRectForBounds(label->bounds(), 1).size.width, 100);
  EXPECT_GT(label->textRectForBounds(label->bounds(), 1).size.width, 90);
  label->setMinimumScaleFactor(0.9);
  EXPECT_LE(label->textRectForBounds(label->bounds(), 1).size.width, 100); // truncated at 90 %
  EXPECT_GT(natural, 100);

  // Highlighted colour replaces the text colour, attributed colours included; shadows draw.
  auto colours = std::make_shared<UILabel>(CGRectMake(0, 0, 60, 30));
  colours->setFont(UIFont::boldSystemFontOfSize(24));
  auto attributed = std::make_shared<NSMutableAttributedString>(QStringLiteral("MM"));
  attributed->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(UIColor::blueColor()), {0, 1});
  colours->setAttributedText(attributed);
  colours->setHighlightedTextColor(UIColor::redColor());
  EXPECT_TRUE(colours->textToLayOut().attributesAtIndex(0).value(NSFontAttributeName).value<UIFontPtr>());
  EXPECT_TRUE(colours->textToLayOut()
                  .attributesAtIndex(1)
                  .value(NSForegroundColorAttributeName)
                  .value<UIColorPtr>()
                  ->isEqual(UIColor::blackColor()));
  colours->setHighlighted(true);
  for (NSUInteger i : {0u, 1u})
    EXPECT_TRUE(colours->textToLayOut()
                    .attributesAtIndex(i)
                    .value(NSForegroundColorAttributeName)
                    .value<UIColorPtr>()
                    ->isEqual(UIColor::redColor()));
  colours->setHighlighted(false);
  colours->setShadowColor(UIColor::greenColor());
  colours->setShadowOffset({0, 3});
  const QImage img = CACompositor::renderImage(*colours->layer(), {60, 30}, 1);
  // The shadow shows 3 points below the text.
  int greenBottom = -1, blueBottom = -1;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const QColor p = img.pixelColor(x, y);
      if (p.green() > 100 && p.red() < 60 && p.blue() < 60) greenBottom = y;
      if (p.blue() > 150 && p.red() < 60 && p.green() < 60) blueBottom = y;
    }
  ASSERT_GE(blueBottom, 0);
  EXPECT_NEAR(greenBottom, blueBottom + 3, 1);

  // Natural alignment follows the text's direction.
  auto rtl = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 24));
  rtl->setTextAlignment(NSTextAlignmentNatural);
  rtl->setText(QStringLiteral("\u05E9\u05DC\u05D5\u05DD"));
  NSStringDrawingLayout::Options o;
  o.bounds = {200, 24};
  o.alignment = NSTextAlignmentNatural;
  const NSStringDrawingLayout layout(rtl->textToLayOut(), o);
  EXPECT_NEAR(CGRectGetMaxX(layout.lines()[0].frame), 200, 1e-6);
}

TEST_F(AttributedTextTest, SystemFontNamesResolveAsCSSAndFontNamesDo) {
  const UIFontPtr bold = UIFont::boldSystemFontOfSize(14);
  EXPECT_EQ(bold->fontName(), QStringLiteral(".HelveticaNeueInterface-MediumP4"));
  EXPECT_TRUE(bold->qFont().bold());
  // The system font's name, as a style sheet names it, finds the same face again.
  const UIFontPtr system = UIFont::systemFontOfSize(17);
  for (const QString &name : {system->fontName(), system->familyName()}) {
    SCOPED_TRACE(name.toStdString());
    const UIFontPtr found = UIFont::fontWithName(name, 17);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fontName(), system->fontName());
    EXPECT_EQ(found->qFont().family(), system->qFont().family());
  }
  EXPECT_EQ(UIFont::fontWithName(bold->fontName(), 14)->qFont().bold(), true);
}

TEST_F(AttributedTextTest, UnderlineAndStrikethroughDrawLines) {
  const UIFontPtr font = UIFont::systemFontOfSize(20);
  // Ink rows of "xx" drawn plain, underlined and struck through.
  auto inkRows = [&](const QVariantMap &extra) {
    QVariantMap a{{NSFontAttributeName, QVariant::fromValue(font)}};
    a.insert(extra);
    const NSStringDrawingLayout layout(NSAttributedString(QStringLiteral("xx"), a), {});
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    layout.draw(p, {0, 0}, Qt::black);
    p.end();
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y) {
      int count = 0;
      for (int x = 0; x < img.width(); ++x)
        count += qAlpha(img.pixel(x, y)) > 128;
      rows.push_back(count);
    }
    return rows;
  };
  const auto plain = inkRows({});
  const auto under = inkRows({{NSUnderlineStyleAttributeName, NSUnderlineStyleSingle}});
  const auto struck = inkRows({{NSStrikethroughStyleAttributeName, 1}});
  const int baseline = int(std::lround(font->ascender()));
  bool underBelow = false, strikeThrough = false;
  for (int y = 0; y < 30; ++y) {
    // A line spans both letters where the plain text has little or no ink.
    underBelow = underBelow || (y >= baseline && under[size_t(y)] > plain[size_t(y)] + 10);
    strikeThrough = strikeThrough || (y < baseline && struck[size_t(y)] > plain[size_t(y)] + 4);
  }
  EXPECT_TRUE(underBelow);
  EXPECT_TRUE(strikeThrough);
}

// A run's background colour fills behind that run only ("pla" is well within the first 30 points).
TEST_F(AttributedTextTest, BackgroundColourFillsBehindItsRun) {
  NSMutableAttributedString text(QStringLiteral("plain marked"),
                                 {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(20))}});
  text.addAttribute(NSBackgroundColorAttributeName, QVariant::fromValue(UIColor::yellowColor()), {6, 6});
  const NSStringDrawingLayout layout(text, {});
  QImage img(160, 30, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  layout.draw(p, {0, 0}, Qt::black);
  p.end();
  int yellowLeft = 0, yellowRight = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == qRgb(255, 255, 0)) (x < 30 ? yellowLeft : yellowRight) += 1;
  EXPECT_EQ(yellowLeft, 0);
  EXPECT_GT(yellowRight, 200);
}

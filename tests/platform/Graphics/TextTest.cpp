#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/NSStringDrawingLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIFontThin.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <set>
#include <thread>

using namespace lumora::test;

namespace {

const QString kSentence = QStringLiteral("The quick brown fox jumps over the lazy dog");
const QString kEllipsis = QString(QChar(0x2026));

QVariantMap fontAttributes(const UIFontPtr &font) { return {{NSFontAttributeName, QVariant::fromValue(font)}}; }

CGFloat widthOf(const QString &text, const UIFontPtr &font) {
  return sizeWithAttributes(text, fontAttributes(font)).width;
}

NSStringDrawingLayout::Options limits(CGFloat width, NSLineBreakMode mode, NSInteger lines = 0) {
  NSStringDrawingLayout::Options o;
  o.bounds = {width, CGFLOAT_MAX};
  o.lineBreakMode = mode;
  o.numberOfLines = lines;
  return o;
}

} // namespace

class TextTest : public LumoraTest {};

TEST_F(TextTest, FontNamesMapOntoFixedFilesWithConsistentMetrics) {
  const UIFontPtr helvetica = UIFont::fontWithName(QStringLiteral("Helvetica"), 12);
  const UIFontPtr arial = UIFont::fontWithName(QStringLiteral("ArialMT"), 12);
  const UIFontPtr georgia = UIFont::fontWithName(QStringLiteral("Georgia"), 12);
  const UIFontPtr neueBold = UIFont::fontWithName(QStringLiteral("HelveticaNeue-Bold"), 12);
  ASSERT_TRUE(helvetica && arial && georgia && neueBold);
  EXPECT_FALSE(UIFont::fontWithName(QStringLiteral("NoSuchFont-Regular"), 12));
  EXPECT_EQ(UIFont::fontWithName(QStringLiteral("Helvetica Neue"), 12)->fontName(), QStringLiteral("HelveticaNeue"));
  EXPECT_EQ(neueBold->familyName(), QStringLiteral("Helvetica Neue"));
  EXPECT_EQ(helvetica->pointSize(), 12);
  EXPECT_GT(helvetica->ascender(), 8);
  EXPECT_LT(helvetica->descender(), -1);
  EXPECT_GT(helvetica->capHeight(), helvetica->xHeight());
  EXPECT_DOUBLE_EQ(helvetica->lineHeight(), helvetica->ascender() - helvetica->descender() + helvetica->leading());
  // Same file, same metrics; another face measures differently.
  EXPECT_DOUBLE_EQ(widthOf(kSentence, helvetica), widthOf(kSentence, arial));
  EXPECT_NE(widthOf(kSentence, helvetica), widthOf(kSentence, georgia));
  EXPECT_GT(widthOf(kSentence, neueBold),
            widthOf(kSentence, UIFont::fontWithName(QStringLiteral("HelveticaNeue"), 12)));
  EXPECT_DOUBLE_EQ(widthOf(kSentence, UIFont::boldSystemFontOfSize(12)), widthOf(kSentence, neueBold));
  // Unhinted: metrics scale with the size.
  const UIFontPtr big = helvetica->fontWithSize(24);
  EXPECT_NEAR(big->ascender(), 2 * helvetica->ascender(), 0.05);
  EXPECT_NEAR(widthOf(kSentence, big), 2 * widthOf(kSentence, helvetica), 0.2);
}

// A font asked for again, here or on another thread, is the same font with the same metrics
// as the first, and they are its own font's metrics.
TEST_F(TextTest, AFontAskedForAgainMeasuresAsTheFirst) {
  struct Metrics {
    QFont font;
    CGFloat ascender, descender, leading, capHeight, xHeight;
    bool operator==(const Metrics &) const = default;
  };
  const auto metricsOf = [](const UIFontPtr &f) {
    return Metrics{f->qFont(), f->ascender(), f->descender(), f->leading(), f->capHeight(), f->xHeight()};
  };
  const std::function<UIFontPtr()> asks[] = {
      [] { return UIFont::systemFontOfSize(13); },
      [] { return UIFont::boldSystemFontOfSize(13); },
      [] { return UIFont::systemFontOfSize(13.5); },
      [] { return UIFont::fontWithName(QStringLiteral("Georgia"), 13); },
  };
  std::vector<Metrics> first;
  for (const auto &ask : asks) {
    const UIFontPtr f = ask();
    const QFontMetricsF own(f->qFont(), const_cast<QPaintDevice *>(UIFont::referenceDevice()));
    EXPECT_DOUBLE_EQ(f->ascender(), own.ascent());
    EXPECT_DOUBLE_EQ(f->descender(), -own.descent());
    EXPECT_DOUBLE_EQ(f->xHeight(), own.xHeight());
    first.push_back(metricsOf(f));
  }
  for (std::size_t i = 1; i < first.size(); ++i)
    EXPECT_FALSE(first[i] == first[0]) << i;
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_TRUE(metricsOf(asks[i]()) == first[i]) << i;
  std::vector<Metrics> elsewhere;
  std::thread([&] {
    for (const auto &ask : asks)
      elsewhere.push_back(metricsOf(ask()));
  }).join();
  EXPECT_TRUE(elsewhere == first);
}

TEST_F(TextTest, TheThemesFontNamesAnswerTheirMappedFaces) {
  // The short name of the system face, and the medium weight, as the application's theme asks.
  const UIFontPtr interface = UIFont::fontWithName(QStringLiteral(".HelveticaNeueInterface"), 15);
  const UIFontPtr medium = UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 15);
  ASSERT_TRUE(interface && medium);
  EXPECT_EQ(interface->fontName(), UIFont::systemFontOfSize(15)->fontName());
  EXPECT_EQ(interface->pointSize(), 15);
  EXPECT_DOUBLE_EQ(widthOf(kSentence, interface), widthOf(kSentence, UIFont::systemFontOfSize(15)));
  EXPECT_EQ(medium->familyName(), QStringLiteral("Helvetica Neue"));
  EXPECT_GT(widthOf(kSentence, medium), widthOf(kSentence, UIFont::fontWithName(QStringLiteral("HelveticaNeue"), 15)));
  EXPECT_FALSE(UIFont::fontWithName(QStringLiteral(".HelveticaNeueInterfaceX"), 15));
}

// Registering a font file with Qt changes its database, which drops every font engine it has
// loaded: once any font was made and a text measured, a face first asked for later (one of each
// file's) registers nothing, and the measured text's engines stay.
TEST_F(TextTest, AFaceFirstAskedForLaterLeavesTheLoadedFontsAlone) {
  const UIFontPtr system = UIFont::systemFontOfSize(14);
  const CGFloat width = widthOf(kSentence, system);
  int changes = 0;
  QObject watcher;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, &watcher, [&] { ++changes; });
  for (const char *name :
       {".HelveticaNeueInterface-MediumP4", ".HelveticaNeueInterface-Italic", "Helvetica-BoldOblique", "Georgia",
        "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic", "Courier", "Courier-Bold", "Courier-Oblique",
        "Courier-BoldOblique", "Menlo-Regular", "Menlo-Bold", "Verdana", "Verdana-Bold"}) {
    const UIFontPtr face = UIFont::fontWithName(QString::fromLatin1(name), 14);
    ASSERT_TRUE(face) << name;
    EXPECT_GT(widthOf(kSentence, face), 0) << name;
  }
  EXPECT_GT(widthOf(kSentence, UIKit::thinSystemFontOfSize(14)), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(widthOf(kSentence, system), width);
}

TEST_F(TextTest, TruncationModesOfAMeasuredLine) {
  const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Helvetica"), 12);
  const CGFloat width = widthOf(QStringLiteral("The quick brown"), font);
  const NSAttributedString text(kSentence, fontAttributes(font));
  struct Case {
    NSLineBreakMode mode;
    const char *starts;
    const char *ends;
  };
  const Case cases[] = {
      {NSLineBreakByTruncatingTail, "The quick", "\u2026"},
      {NSLineBreakByTruncatingHead, "\u2026", "lazy dog"},
      {NSLineBreakByTruncatingMiddle, "The qu", "dog"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.mode));
    NSStringDrawingLayout::Options o = limits(width, c.mode, 1);
    o.wraps = false;
    const NSStringDrawingLayout layout(text, o);
    ASSERT_EQ(layout.lines().size(), 1u);
    const QString shown = layout.lines()[0].text;
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.starts))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.ends))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(kEllipsis));
    EXPECT_TRUE(layout.lines()[0].truncated);
    EXPECT_TRUE(layout.isTruncated());
    EXPECT_LE(layout.usedSize().width, width + 1e-6);
  }
  // Tail truncation keeps as much as fits: one more character would not.
  NSStringDrawingLayout::Options o = limits(width, NSLineBreakByTruncatingTail, 1);
  o.wraps = false;
  const QString tail = NSStringDrawingLayout(text, o).lines()[0].text;
  const QString kept = tail.chopped(1);
  EXPECT_GT(widthOf(kSentence.left(kept.size() + 1) + kEllipsis, font), width);
  // The same run measures the same every time.
  EXPECT_EQ(NSStringDrawingLayout(text, o).lines()[0].text, tail);
  // Clipping shows no ellipsis; text that fits is left alone.
  o.lineBreakMode = NSLineBreakByClipping;
  EXPECT_FALSE(NSStringDrawingLayout(text, o).lines()[0].text.contains(kEllipsis));
  o = limits(1000, NSLineBreakByTruncatingTail, 1);
  EXPECT_EQ(NSStringDrawingLayout(text, o).lines()[0].text, kSentence);
  EXPECT_FALSE(NSStringDrawingLayout(text, o).isTruncated());
}

TEST_F(TextTest, WrappingLineLimitsAndHeight) {
  const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Helvetica"), 12);
  const NSAttributedString text(kSentence, fontAttributes(font));
  const CGFloat width = widthOf(QStringLiteral("The quick brown fox ju"), font);
  const NSStringDrawingLayout words(text, limits(width, NSLineBreakByWordWrapping));
  ASSERT_GE(words.lines().size(), 2u);
  EXPECT_EQ(words.lines()[0].text, QStringLiteral("The quick brown fox"));
  for (const auto &line : words.lines())
    EXPECT_LE(line.frame.size.width, width);
  EXPECT_NEAR(words.usedSize().height, words.lines().size() * font->lineHeight(), 1e-6);
  // Character wrapping fills the line past the word.
  const NSStringDrawingLayout chars(text, limits(width, NSLineBreakByCharWrapping));
  EXPECT_GT(chars.lines()[0].text.size(), words.lines()[0].text.size());
  // Two lines at most: the second ends in an ellipsis.
  const NSStringDrawingLayout two(text, limits(width, NSLineBreakByTruncatingTail, 2));
  ASSERT_EQ(two.lines().size(), 2u);
  EXPECT_FALSE(two.lines()[0].truncated);
  EXPECT_TRUE(two.lines()[1].text.endsWith(kEllipsis));
  // The old call: size rounded up, lines beyond the height left out.
  const CGSize all = sizeWithFont(kSentence, font, CGSizeMake(width, 1000), NSLineBreakByWordWrapping);
  EXPECT_EQ(all.height, std::ceil(words.lines().size() * font->lineHeight() - 1e-9));
  const CGSize one =
      sizeWithFont(kSentence, font, CGSizeMake(width, font->lineHeight() * 1.5), NSLineBreakByWordWrapping);
  EXPECT_EQ(one.height, std::ceil(font->lineHeight()));
  EXPECT_EQ(sizeWithFont(QStringLiteral("A\nB"), font).height, std::ceil(2 * font->lineHeight() - 1e-9));
  EXPECT_EQ(sizeWithFont(QString(), font), CGSizeMake(0, std::ceil(font->lineHeight())));
  const CGRect single = boundingRectWithSize(kSentence, CGSizeMake(width, 1000), 0, fontAttributes(font));
  EXPECT_NEAR(single.origin.y, -font->ascender(), 1e-6);
  EXPECT_NEAR(single.size.width, widthOf(kSentence, font), 1e-6);
}

// The height alone is the laid-out height, for texts whose styles fix their line pitch (found from
// the line breaks only, no further than the box shows) and for those whose fonts decide it (found
// from the breaks too where one font sets every line: lines of other scripts and emoji, which take
// fallback fonts of their own heights, and lines ending in spaces included).
TEST_F(TextTest, TheHeightAloneIsTheLaidOutHeight) {
  const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Helvetica"), 14);
  const UIFontPtr big = UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 20);
  const auto style = [](CGFloat lowest, CGFloat highest, CGFloat lineGap, CGFloat paragraphGap) {
    auto made = std::make_shared<NSMutableParagraphStyle>();
    made->setMinimumLineHeight(lowest);
    made->setMaximumLineHeight(highest);
    made->setLineSpacing(lineGap);
    made->setParagraphSpacing(paragraphGap);
    return NSParagraphStylePtr(made);
  };
  const std::vector<NSParagraphStylePtr> styles{style(23, 23, 0, 0), style(26, 20, 3, 7), style(30, 0, 0, 0),
                                                NSParagraphStylePtr()};
  const QString longText = (kSentence + QStringLiteral(" ")).repeated(12);
  const QStringList texts{QString(),
                          QStringLiteral("One"),
                          kSentence,
                          longText,
                          kSentence + QStringLiteral("\n\n") + longText + QStringLiteral("\r\nEnd\n"),
                          QStringLiteral("The tide \u05D4\u05D2\u05D0\u05D5\u05EA comes in, ") + kSentence +
                              QStringLiteral("    \U0001F30A\U0001F30A waves ") + kSentence,
                          QStringLiteral("\n") + kSentence + QStringLiteral("      \n   ")};
  const CGFloat width = widthOf(QStringLiteral("The quick brown fox ju"), font);
  struct Box {
    CGSize size;
    NSInteger lines;
    bool wraps;
    std::optional<NSLineBreakMode> mode;
  };
  const std::vector<Box> boxes{{{width, CGFLOAT_MAX}, 0, true, {}},
                               {{width, 23}, 0, true, {}},
                               {{width, 69}, 0, true, NSLineBreakByTruncatingTail},
                               {{width, 60}, 0, true, NSLineBreakByCharWrapping},
                               {{width, CGFLOAT_MAX}, 2, true, {}},
                               {{width, 10}, 0, true, {}},
                               {{CGFLOAT_MAX, CGFLOAT_MAX}, 0, true, {}},
                               {{width, CGFLOAT_MAX}, 0, false, {}}};
  for (const bool oneFont : {false, true})
    for (const auto &paragraph : styles)
      for (const QString &string : texts)
        for (const Box &box : boxes) {
          QVariantMap attributes = fontAttributes(font);
          if (paragraph) attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(paragraph));
          NSMutableAttributedString text(string, attributes);
          // A run of another font: a fixed pitch holds whatever the fonts.
          if (!oneFont && string.size() > 8)
            text.addAttribute(NSFontAttributeName, QVariant::fromValue(big), NSMakeRange(4, 4));
          NSStringDrawingLayout::Options o;
          o.bounds = box.size;
          o.numberOfLines = box.lines;
          o.wraps = box.wraps;
          o.lineBreakMode = box.mode;
          const quint64 layoutsBefore = NSStringDrawingLayout::layoutsMade();
          const CGFloat alone = NSStringDrawingLayout::usedHeight(text, o);
          const bool laidOut = NSStringDrawingLayout::layoutsMade() != layoutsBefore;
          const auto where = [&] {
            return std::to_string(string.size()) + " characters in " + std::to_string(box.size.width) + "x" +
                   std::to_string(box.size.height) + ", " + std::to_string(box.lines) + " lines, pitch " +
                   std::to_string(paragraph ? paragraph->minimumLineHeight() : 0) + (oneFont ? ", one font" : "");
          };
          EXPECT_NEAR(alone, NSStringDrawingLayout(text, o).usedSize().height, 1e-9) << where();
          // One font in a box that wraps without an ellipsis: the breaks alone give the height.
          const bool breaksAlone = (oneFont || string.size() <= 8) && box.wraps && box.size.width < CGFLOAT_MAX / 2 &&
                                   !(box.mode && NSLineBreakModeTruncates(*box.mode));
          if (breaksAlone) {
            EXPECT_FALSE(laidOut) << where();
          }
        }
}

// Texts whose second run is in one of more fonts than the breaking layouts keep formats for, asked
// in turn and again: each breaks as its own font does, never as a font asked for before.
TEST_F(TextTest, ARunsFontBreaksItsTextHoweverManyFontsCameBefore) {
  const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Helvetica"), 14);
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setMinimumLineHeight(21);
  style->setMaximumLineHeight(21);
  QVariantMap attributes = fontAttributes(font);
  attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style)));
  const QString string = QStringLiteral("Due May 4 - ") + kSentence;
  NSStringDrawingLayout::Options o;
  o.bounds = {widthOf(QStringLiteral("The quick brown fox ju"), font), 200};
  const std::vector<UIFontPtr> runFonts{
      UIFont::fontWithName(QStringLiteral("Helvetica"), 9),  UIFont::fontWithName(QStringLiteral("Helvetica"), 16),
      UIFont::fontWithName(QStringLiteral("Helvetica"), 24), UIFont::fontWithName(QStringLiteral("Georgia-Bold"), 13),
      UIFont::fontWithName(QStringLiteral("Helvetica"), 30), UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 20)};
  std::set<CGFloat> heights;
  for (int round = 0; round < 2; ++round)
    for (const UIFontPtr &runFont : runFonts) {
      NSMutableAttributedString text(string, attributes);
      text.addAttribute(NSFontAttributeName, QVariant::fromValue(runFont), NSMakeRange(12, string.size() - 12));
      const CGFloat alone = NSStringDrawingLayout::usedHeight(text, o);
      EXPECT_NEAR(alone, NSStringDrawingLayout(text, o).usedSize().height, 1e-9) << runFont->fontName().toStdString()
                                                                                  << " " << runFont->pointSize();
      heights.insert(alone);
    }
  // The fonts break the text into different numbers of lines.
  EXPECT_GE(heights.size(), 3u);
}

TEST_F(TextTest, AlignmentAndBaseWritingDirection) {
  const UIFontPtr font = UIFont::systemFontOfSize(14);
  auto style = NSParagraphStyle::defaultParagraphStyle()->mutableCopy();
  style->setAlignment(NSTextAlignmentCenter);
  QVariantMap attributes = fontAttributes(font);
  attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style)));
  const NSStringDrawingLayout centred(NSAttributedString(QStringLiteral("Hi"), attributes),
                                      limits(200, NSLineBreakByWordWrapping));
  const CGRect f = centred.lines()[0].frame;
  EXPECT_NEAR(f.origin.x, (200 - f.size.width) / 2, 1e-6);

  // Natural alignment follows the first strong character of each paragraph.
  const QString mixed = QStringLiteral("\u05E9\u05DC\u05D5\u05DD abc\nabc \u05E9\u05DC\u05D5\u05DD");
  const NSStringDrawingLayout natural(NSAttributedString(mixed, fontAttributes(font)),
                                      limits(300, NSLineBreakByWordWrapping));
  ASSERT_EQ(natural.lines().size(), 2u);
  EXPECT_EQ(natural.lines()[0].direction, NSWritingDirectionRightToLeft);
  EXPECT_NEAR(natural.lines()[0].frame.origin.x + natural.lines()[0].frame.size.width, 300, 1e-6);
  EXPECT_EQ(natural.lines()[1].direction, NSWritingDirectionLeftToRight);
  EXPECT_EQ(natural.lines()[1].frame.origin.x, 0);
  // An explicit direction wins over the text.
  style = NSParagraphStyle::defaultParagraphStyle()->mutableCopy();
  style->setBaseWritingDirection(NSWritingDirectionLeftToRight);
  attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style)));
  const NSStringDrawingLayout forced(NSAttributedString(mixed, attributes), limits(300, NSLineBreakByWordWrapping));
  EXPECT_EQ(forced.lines()[0].direction, NSWritingDirectionLeftToRight);
  EXPECT_EQ(NSParagraphStyle::defaultWritingDirectionForLanguage(QStringLiteral("ar")), NSWritingDirectionRightToLeft);
  EXPECT_EQ(NSParagraphStyle::defaultWritingDirectionForLanguage(QStringLiteral("en")), NSWritingDirectionLeftToRight);
}

// A paragraph that wraps into one line is drawn from the layout that broke it; it must place and
// draw like the same line laid out unwrapped (spaces at its end, tabs, right-to-left, kerning),
// also when only the spaces at its end stick out of the box.
TEST_F(TextTest, AOneLineParagraphDrawsAsTheLineAlone) {
  const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Georgia-Bold"), 15);
  const struct {
    const char *text;
    NSTextAlignment alignment;
  } cases[] = {
      {"  spaces around  ", NSTextAlignmentRight},
      {"  spaces around  ", NSTextAlignmentCenter},
      {"AVAWAY To Ta", NSTextAlignmentCenter},
      {"Tab\there\tand", NSTextAlignmentLeft},
      {"\u05E9\u05DC\u05D5\u05DD abc ", NSTextAlignmentNatural},
      {"First\nsecond  ", NSTextAlignmentRight},
  };
  const auto render = [](const NSStringDrawingLayout &layout) {
    QImage image(220, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.draw(painter, {10, 5}, Qt::black);
    painter.end();
    return image;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto style = NSParagraphStyle::defaultParagraphStyle()->mutableCopy();
    style->setAlignment(c.alignment);
    QVariantMap attributes = fontAttributes(font);
    attributes.insert(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style)));
    const NSAttributedString text(QString::fromUtf8(c.text), attributes);
    CGFloat width = 0;
    for (QString line : text.string().split(QLatin1Char('\n'))) {
      while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
      width = std::max(width, widthOf(line, font) + 1);
    }
    NSStringDrawingLayout::Options unwrapped = limits(width, NSLineBreakByWordWrapping);
    unwrapped.wraps = false;
    const NSStringDrawingLayout wrapped(text, limits(width, NSLineBreakByWordWrapping)), alone(text, unwrapped);
    ASSERT_EQ(wrapped.lines().size(), alone.lines().size());
    for (size_t i = 0; i < wrapped.lines().size(); ++i) {
      EXPECT_EQ(wrapped.lines()[i].text, alone.lines()[i].text);
      EXPECT_EQ(wrapped.lines()[i].frame, alone.lines()[i].frame);
      EXPECT_EQ(wrapped.lines()[i].baseline, alone.lines()[i].baseline);
    }
    EXPECT_EQ(wrapped.usedSize(), alone.usedSize());
    EXPECT_EQ(render(wrapped), render(alone));
  }
}

TEST_F(TextTest, DrawsPlainAndAttributedTextIntoTheCurrentContext) {
  const UIFontPtr font = UIFont::boldSystemFontOfSize(20);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(120, 60), false, 1);
  UIColor::blueColor()->setFill();
  const CGSize drawn =
      drawInRect(QStringLiteral("Ab"), CGRectMake(0, 0, 120, 30), font, NSLineBreakByWordWrapping, NSTextAlignmentLeft);
  NSMutableAttributedString attributed(QStringLiteral("Cd"), fontAttributes(font));
  attributed.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(UIColor::redColor()), NSMakeRange(0, 2));
  drawAtPoint(attributed, CGPointMake(0, 30));
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_EQ(drawn.height, std::ceil(font->lineHeight() - 1e-9));
  const QImage &q = image->CGImage()->qImage();
  int blue = 0, red = 0, outside = 0;
  for (int y = 0; y < q.height(); ++y)
    for (int x = 0; x < q.width(); ++x) {
      const QColor c = q.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      if (y < 30 && c.blue() > 200 && c.red() < 50)
        ++blue;
      else if (y >= 30 && c.red() > 200 && c.blue() < 50)
        ++red;
      else
        ++outside;
      if (x > drawn.width + 1) ++outside;
    }
  EXPECT_GT(blue, 20);
  EXPECT_GT(red, 20);
  EXPECT_EQ(outside, 0);
}

TEST_F(TextTest, AttributedStringRuns) {
  const UIFontPtr a = UIFont::systemFontOfSize(10), b = UIFont::boldSystemFontOfSize(10);
  NSMutableAttributedString s(QStringLiteral("hello world"), fontAttributes(a));
  s.addAttribute(NSFontAttributeName, QVariant::fromValue(b), NSMakeRange(6, 5));
  NSRange range;
  EXPECT_EQ(s.attributeAtIndex(NSFontAttributeName, 7, &range).value<UIFontPtr>(), b);
  EXPECT_EQ(range, NSMakeRange(6, 5));
  EXPECT_EQ(s.runs().size(), 2u);
  s.addAttribute(NSFontAttributeName, QVariant::fromValue(a), NSMakeRange(6, 5));
  EXPECT_EQ(s.runs().size(), 1u); // equal neighbours merge
  s.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(UIColor::redColor()), NSMakeRange(0, 5));
  s.replaceCharactersInRange(NSMakeRange(0, 5), QStringLiteral("goodbye"));
  EXPECT_EQ(s.string(), QStringLiteral("goodbye world"));
  EXPECT_TRUE(s.attributesAtIndex(6).contains(NSForegroundColorAttributeName));
  EXPECT_FALSE(s.attributesAtIndex(7).contains(NSForegroundColorAttributeName));
  const NSAttributedStringPtr sub = s.attributedSubstringFromRange(NSMakeRange(5, 4));
  EXPECT_EQ(sub->string(), QStringLiteral("ye w"));
  EXPECT_EQ(sub->runs().size(), 2u);
  s.appendAttributedString(NSAttributedString(QStringLiteral("!"), fontAttributes(b)));
  EXPECT_EQ(s.length(), 14u);
  EXPECT_THROW(s.attributesAtIndex(14), NSException);
  EXPECT_THROW(s.addAttribute(NSFontAttributeName, {}, NSMakeRange(10, 5)), NSException);
  EXPECT_TRUE(s.mutableCopy()->isEqualToAttributedString(s));
}

// A kept layout is shared exactly by text, attributes and limits that are all equal: each case
// differs from the first in one thing and is laid out anew; built again, each finds its own.
TEST_F(TextTest, KeptLayoutsAreSharedOnlyByEqualTextAttributesAndLimits) {
  using Options = NSStringDrawingLayout::Options;
  const UIFontPtr plain = UIFont::systemFontOfSize(10);
  const auto text = [&](const QString &s, const QVariantMap &extra = {}, NSRange range = NSMakeRange(0, 0)) {
    NSMutableAttributedString t(s, fontAttributes(plain));
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
      t.addAttribute(it.key(), it.value(), range.length ? range : NSMakeRange(0, t.length()));
    return t;
  };
  const QString base = QStringLiteral("Kept layout key, course 1");
  const auto options = [](std::function<void(Options &)> change = {}) {
    Options o;
    o.bounds = {120, 40};
    o.numberOfLines = 2;
    if (change) change(o);
    return o;
  };
  const auto red = QVariant::fromValue(UIColor::redColor());
  const struct {
    const char *name;
    std::function<NSMutableAttributedString()> make;
    Options limits;
  } cases[] = {
      {"the first", [&] { return text(base); }, options()},
      {"other text", [&] { return text(QStringLiteral("Kept layout key, course 2")); }, options()},
      {"a larger font size",
       [&] {
         return text(base, {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(11))}});
       },
       options()},
      {"another face",
       [&] {
         return text(base, {{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(10))}});
       },
       options()},
      {"a colour",
       [&] {
         return text(base, {{NSForegroundColorAttributeName, red}});
       },
       options()},
      {"another colour",
       [&] {
         return text(base, {{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::blueColor())}});
       },
       options()},
      {"the colour over part",
       [&] {
         return text(base, {{NSForegroundColorAttributeName, red}}, NSMakeRange(0, 6));
       },
       options()},
      {"the colour over a longer part",
       [&] {
         return text(base, {{NSForegroundColorAttributeName, red}}, NSMakeRange(0, 7));
       },
       options()},
      {"a text attribute",
       [&] {
         return text(base, {{QStringLiteral("ab"), QStringLiteral("c")}});
       },
       options()},
      {"its name and value cut elsewhere",
       [&] {
         return text(base, {{QStringLiteral("a"), QStringLiteral("bc")}});
       },
       options()},
      {"wider", [&] { return text(base); }, options([](Options &o) { o.bounds.width = 121; })},
      {"taller", [&] { return text(base); }, options([](Options &o) { o.bounds.height = 41; })},
      {"one line", [&] { return text(base); }, options([](Options &o) { o.numberOfLines = 1; })},
      {"not wrapping", [&] { return text(base); }, options([](Options &o) { o.wraps = false; })},
      {"a line break mode", [&] { return text(base); },
       options([](Options &o) { o.lineBreakMode = NSLineBreakByTruncatingMiddle; })},
      {"an alignment", [&] { return text(base); }, options([](Options &o) { o.alignment = NSTextAlignmentCenter; })},
  };
  std::vector<std::shared_ptr<const NSStringDrawingLayout>> kept;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const quint64 made = NSStringDrawingLayout::layoutsMade();
    kept.push_back(NSStringDrawingLayout::cachedLayout(c.make(), c.limits));
    EXPECT_EQ(NSStringDrawingLayout::layoutsMade(), made + 1);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(NSStringDrawingLayout::cachedLayout(cases[i].make(), cases[i].limits), kept[i]);
  }
}

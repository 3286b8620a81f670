#include "LumoraTest.h"

#include "FakeRestrictions.h"
#include "ServiceRegistryScope.h"

#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Categories/UIActionSheet+SPI_UIActionSheet.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Categories/UIDevice+SPI_UIDevice.h"
#include "Shell/Categories/UIFont+EDAdditions.h"
#include "Shell/Categories/UILabel+EDAdditions.h"
#include "Shell/EDRestrictions.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScreen.h"

#include <QColor>

using namespace lumora::test;

namespace {

struct RGBA {
  CGFloat r = -1, g = -1, b = -1, a = -1;
};

RGBA components(const UIColorPtr &color) {
  RGBA c;
  if (color) color->getRed(&c.r, &c.g, &c.b, &c.a);
  return c;
}

class EDColorFontAdditionsTest : public LumoraTest {};

TEST_F(EDColorFontAdditionsTest, HexValuesAreTheKitsOneImplementation) {
  // Both names reach the same function.
  UIColorPtr (*lmrRGB)(std::uint32_t) = &LMR::colorWithHexValue;
  UIColorPtr (*lmrARGB)(std::uint32_t) = &LMR::colorWithARGBHexValue;
  EXPECT_EQ(lmrRGB, &QV::colorWithHexValue);
  EXPECT_EQ(lmrARGB, &QV::colorWithARGBHexValue);

  const RGBA rgb = components(LMR::colorWithHexValue(0xFF1A2B3C)); // the top byte is ignored
  EXPECT_FLOAT_EQ(rgb.r, 26 / 255.0);
  EXPECT_FLOAT_EQ(rgb.g, 43 / 255.0);
  EXPECT_FLOAT_EQ(rgb.b, 60 / 255.0);
  EXPECT_EQ(rgb.a, 1.0);
  const RGBA argb = components(LMR::colorWithARGBHexValue(0x801A2B3C));
  EXPECT_FLOAT_EQ(argb.r, 26 / 255.0);
  EXPECT_FLOAT_EQ(argb.b, 60 / 255.0);
  EXPECT_FLOAT_EQ(argb.a, 128 / 255.0);
}

TEST_F(EDColorFontAdditionsTest, HexStringsAgreeWithAnOutsideParserAndFallBackToGrey) {
  // Every spelling of one colour, checked against Qt's own reading of "#FFAA00".
  const QColor oracle(QStringLiteral("#FFAA00"));
  for (const char *text : {"#FFAA00", "ffaa00", " 0Xffaa00 ", "##FF#AA00", "\n#ffAA00\t"}) {
    SCOPED_TRACE(text);
    const RGBA c = components(LMR::colorWithHexString(QString::fromLatin1(text)));
    EXPECT_DOUBLE_EQ(c.r, oracle.red() / 255.0);
    EXPECT_DOUBLE_EQ(c.g, oracle.green() / 255.0);
    EXPECT_DOUBLE_EQ(c.b, oracle.blue() / 255.0);
    EXPECT_EQ(c.a, 1.0);
  }
  const RGBA grey = components(UIColor::grayColor());
  for (const char *text : {"", "#FFF", "FFAA0011", "0XFFAA00FF", "0XFFAA", "  FFAA  "}) {
    SCOPED_TRACE(text);
    const RGBA c = components(LMR::colorWithHexString(QString::fromLatin1(text)));
    EXPECT_EQ(c.r, grey.r);
    EXPECT_EQ(c.g, grey.g);
    EXPECT_EQ(c.a, grey.a);
  }
  EXPECT_EQ(components(LMR::colorWithHexString(QString())).r, grey.r);

  // A pair reads its leading digits; a pair without any gives 0.
  struct Pair {
    const char *text;
    int r, g, b;
  };
  const Pair pairs[] = {{"ZZAA00", 0, 0xAA, 0}, {"A?10G1", 0x0A, 0x10, 0}, {"FF AA0", 0xFF, 0x0A, 0xA0}};
  for (const Pair &p : pairs) {
    SCOPED_TRACE(p.text);
    const RGBA c = components(LMR::colorWithHexString(QString::fromLatin1(p.text)));
    EXPECT_DOUBLE_EQ(c.r, p.r / 255.0);
    EXPECT_DOUBLE_EQ(c.g, p.g / 255.0);
    EXPECT_DOUBLE_EQ(c.b, p.b / 255.0);
  }
}

TEST_F(EDColorFontAdditionsTest, FittingFontStepsDownInWholePoints) {
  const QString text = QStringLiteral("Sort by most recent");
  const auto widthAt = [&](CGFloat size) {
    return boundingRectWithSize(text, CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX), 0,
                                {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(size))}})
        .size.width;
  };
  struct Case {
    const char *name;
    QString text;
    CGFloat maxWidth;
    CGFloat expected;
  };
  const Case cases[] = {
      {"fits at the maximum", text, widthAt(20), 20},
      {"fits at 14", text, widthAt(14) + 0.01, 14},
      {"too wide at every size: one below the minimum", text, 5, 9},
      {"no text", QString(), 1, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const UIFontPtr font = ED::systemFontFittingText(c.text, c.maxWidth, 20, 10);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), c.expected);
    EXPECT_EQ(font->fontName(), UIFont::systemFontOfSize(12)->fontName());
  }
}

TEST_F(EDColorFontAdditionsTest, ExactLineHeightStylesAndTheirCoreTextForm) {
  const NSMutableParagraphStylePtr style = ED::mutableParagraphStyleWithExactLineHeight(18);
  EXPECT_EQ(style->minimumLineHeight(), 18);
  EXPECT_EQ(style->maximumLineHeight(), 18);
  const CTParagraphStyleRef made = ED::CTParagraphStyle(style);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->minimumLineHeight(), 18);
  EXPECT_EQ(made->maximumLineHeight(), 18);
  // Made once: a later change to the mutable style does not reach it.
  style->setMaximumLineHeight(30);
  EXPECT_EQ(ED::CTParagraphStyle(style), made);
  EXPECT_EQ(made->maximumLineHeight(), 18);
  EXPECT_FALSE(ED::CTParagraphStyle(nullptr));
  // Released with its style.
  const std::weak_ptr<const NSParagraphStyle> kept = made;
  NSMutableParagraphStylePtr other = ED::mutableParagraphStyleWithExactLineHeight(5);
  ED::CTParagraphStyle(other);
  EXPECT_FALSE(kept.expired());
  std::weak_ptr<const NSParagraphStyle> otherMade = ED::CTParagraphStyle(other);
  other.reset();
  ED::CTParagraphStyle(style);
  EXPECT_TRUE(otherMade.expired());
}

TEST_F(EDColorFontAdditionsTest, LabelTextRectIsHeldToTheLineLimit) {
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(14));
  label->setText(QStringLiteral("A post about the week's reading, long enough to wrap over several lines of a narrow "
                                "label in the detail view."));
  const CGRect bounds = CGRectMake(5, 7, 120, 500);
  label->setNumberOfLines(1);
  const CGFloat one = label->sizeThatFits(CGSizeMake(120, CGFLOAT_MAX)).height;
  label->setNumberOfLines(2);
  const CGRect two = ED::ed_textRectForBounds(label, bounds);
  EXPECT_EQ(two.origin, CGPointMake(5, 7));
  const CGFloat fitted = label->sizeThatFits(CGSizeMake(120, CGFLOAT_MAX)).height;
  EXPECT_EQ(two.size.height, std::ceil(std::min(fitted, 2 * one)));
  EXPECT_GT(two.size.height, one);
  EXPECT_LE(two.size.width, 120);
  EXPECT_EQ(two.size.width, std::ceil(two.size.width));
  EXPECT_EQ(label->numberOfLines(), 2);
  label->setNumberOfLines(0);
  EXPECT_GT(ED::ed_textRectForBounds(label, bounds).size.height, 3 * one);
}

TEST_F(EDColorFontAdditionsTest, RestrictionsAllowOnlyOnAnAnswerOfOne) {
  ScopedFake<FakeRestrictions> restrictions;
  struct Case {
    const QString &restriction;
    bool (*allowed)();
  };
  const Case cases[] = {{platform::kRestrictionExplicitContent, &EDExplicitContentAllowed},
                        {platform::kRestrictionAppInstallation, &EDAppInstallationAllowed},
                        {platform::kRestrictionBookstore, &EDBookstoreAllowed}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.restriction.toStdString());
    for (const int answer : {1, 0, 2, -1, 7}) {
      restrictions->setValue(c.restriction, answer);
      EXPECT_EQ(c.allowed(), answer == 1) << answer;
    }
  }
}

TEST_F(EDColorFontAdditionsTest, DeviceAndActionSheetShimsReachThePlatform) {
  useDevice(QStringLiteral("phone"));
  ED::spi_setOrientation(UIDeviceOrientationLandscapeLeft);
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeLeft);
  EXPECT_GT(UIScreen::mainScreen()->bounds().size.width, UIScreen::mainScreen()->bounds().size.height);
  ED::spi_setOrientation(UIDeviceOrientationPortrait);
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationPortrait);

  auto sheet = std::make_shared<UIActionSheet>();
  sheet->addButtonWithTitle(QStringLiteral("Copy"));
  sheet->addButtonWithTitle(QStringLiteral("Move"));
  EXPECT_EQ(ED::spi_buttonAtIndex(sheet, 1), sheet->buttonAtIndex(1));
  EXPECT_FALSE(ED::spi_buttonAtIndex(sheet, 5));
  ED::spi_setIndexOfSelectedButton(sheet, 1);
  ED::spi_setSelectedButtonGlyphImage(sheet, nullptr);
  EXPECT_FALSE(sheet->isVisible());
}

} // namespace

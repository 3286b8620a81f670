#include "LumoraTest.h"

#include "AssetsEngine/Annotations/AEAnnotationTheme.h"
#include "Device/QVDevice.h"
#include "Foundation/NSException.h"

using namespace lumora::test;

namespace {

struct Rgba {
  double r, g, b, a;
};

Rgba rgba(const UIColorPtr &color) {
  CGFloat r = -1, g = -1, b = -1, a = -1;
  EXPECT_TRUE(color && color->getRed(&r, &g, &b, &a));
  return {r, g, b, a};
}

void expectColor(const UIColorPtr &color, double r, double g, double b, double a, const char *what) {
  const Rgba c = rgba(color);
  EXPECT_NEAR(c.r, r / 255.0, 1e-6) << what;
  EXPECT_NEAR(c.g, g / 255.0, 1e-6) << what;
  EXPECT_NEAR(c.b, b / 255.0, 1e-6) << what;
  EXPECT_NEAR(c.a, a, 1e-6) << what;
}

} // namespace

class AEAnnotationThemeTest : public LumoraTest {
protected:
  // The device's answers are kept once asked: forget those of a changed profile.
  void TearDown() override {
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
};

struct StyleCase {
  NSInteger style;
  NSInteger themeStyle; // -1: no theme
  Rgba dayBase, nightBase, dayStriation, nightStriation;
};

TEST_F(AEAnnotationThemeTest, StylesMapToColourThemesWithTheirHighlightColours) {
  const StyleCase cases[] = {
      {1, 1, {215, 250, 127, 1}, {70, 119, 7, 1}, {191, 240, 77, 1}, {75, 143, 25, 1}},
      {2, 2, {204, 225, 255, 1}, {62, 58, 133, 1}, {174, 204, 252, 1}, {58, 56, 128, 1}},
      {3, 3, {255, 242, 168, 1}, {128, 108, 0, 1}, {250, 239, 99, 1}, {125, 108, 10, 1}},
      {4, 4, {252, 199, 228, 1}, {135, 58, 107, 1}, {250, 170, 210, 1}, {135, 58, 107, 1}},
      {5, 5, {236, 205, 250, 1}, {87, 49, 97, 1}, {217, 171, 238, 1}, {103, 54, 115, 1}},
  };
  for (const StyleCase &c : cases) {
    SCOPED_TRACE(c.style);
    const auto day = AEAnnotationTheme::themeForAnnotationStyle(c.style, false);
    const auto night = AEAnnotationTheme::themeForAnnotationStyle(c.style, true);
    ASSERT_TRUE(day && night);
    EXPECT_EQ(day->annotationStyle(), c.themeStyle);
    EXPECT_FALSE(day->invertedContent());
    EXPECT_TRUE(night->invertedContent());
    expectColor(day->highlightBaseColor(), c.dayBase.r, c.dayBase.g, c.dayBase.b, c.dayBase.a, "day base");
    expectColor(night->highlightBaseColor(), c.nightBase.r, c.nightBase.g, c.nightBase.b, 1, "night base");
    expectColor(day->highlightStriationColor(), c.dayStriation.r, c.dayStriation.g, c.dayStriation.b, 1, "striation");
    expectColor(night->highlightStriationColor(), c.nightStriation.r, c.nightStriation.g, c.nightStriation.b, 1,
                "night striation");
    // The way back from a colour finds the theme only for the variant it was taken from.
    const auto found = AEAnnotationTheme::themeForColor(day->highlightBaseColor()->CGColor(), false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->annotationStyle(), c.themeStyle);
    EXPECT_FALSE(AEAnnotationTheme::themeForColor(day->highlightBaseColor()->CGColor(), true));
  }
  for (const NSInteger style : {NSInteger(0), NSInteger(6), NSInteger(-1), NSInteger(100)}) {
    EXPECT_FALSE(AEAnnotationTheme::themeForAnnotationStyle(style, false)) << style;
    EXPECT_FALSE(AEAnnotationTheme::themeForAnnotationStyle(style, false, false)) << style;
    const auto underline = AEAnnotationTheme::themeForAnnotationStyle(style, true, true);
    ASSERT_TRUE(underline) << style;
    EXPECT_TRUE(underline->isUnderline());
    EXPECT_EQ(underline->annotationStyle(), 0);
    EXPECT_TRUE(underline->invertedContent());
  }
  // A style with a colour keeps it even when the underline flag is set.
  EXPECT_FALSE(AEAnnotationTheme::themeForAnnotationStyle(3, false, true)->isUnderline());
  EXPECT_FALSE(AEAnnotationTheme::themeForColor(UIColor::redColor()->CGColor(), false));
}

TEST_F(AEAnnotationThemeTest, PaperColoursAndSharedValues) {
  const auto green = AEAnnotationTheme::greenTheme(false);
  expectColor(green->noteBackgroundTopColor(), 215, 242, 159, 1, "top");
  expectColor(green->noteBackgroundBottomColor(), 195, 229, 122, 1, "bottom");
  expectColor(green->noteOuterStrokeColor(), 5, 46, 3, 0.42, "outer");
  expectColor(green->noteInnerStrokeColor(), 255, 255, 255, 0.22, "inner");
  expectColor(green->noteLinesColor(), 0, 0, 0, 0.1, "lines");
  expectColor(green->noteEditorTextColor(), 0, 0, 0, 1, "editor text");
  const auto purpleNight = AEAnnotationTheme::purpleTheme(true);
  expectColor(purpleNight->noteOuterStrokeColor(), 0, 0, 0, 0.4, "night outer");
  expectColor(purpleNight->noteInnerStrokeColor(), 255, 255, 255, 0.08, "night inner");
  expectColor(purpleNight->noteLinesColor(), 255, 255, 255, 0.08, "night lines");
  expectColor(purpleNight->noteEditorTextColor(), 255, 255, 255, 1, "night editor text");
  const auto underline = AEAnnotationTheme::underlineTheme(false);
  expectColor(underline->noteLinesColor(), 191, 210, 215, 1, "underline lines");
  expectColor(AEAnnotationTheme::underlineTheme(true)->noteLinesColor(), 255, 255, 255, 0.1, "night underline lines");
  expectColor(AEAnnotationTheme::underlineTheme(true)->noteBackgroundTopColor(), 87, 87, 87, 1, "underline top");

  EXPECT_EQ(green->noteShadowRadius(), 23.0);
  EXPECT_EQ(green->noteShadowOpacity(), 0.3);
  EXPECT_EQ(green->noteShadowOffset(), CGSizeMake(0, 6));
  expectColor(green->noteTextColor(), 0.337 * 255, 0.506 * 255, 0.612 * 255, 1, "note text");
  const UIFontPtr font = green->noteTextFont();
  ASSERT_TRUE(font) << "the note face is mapped";
  EXPECT_EQ(font->fontName(), QStringLiteral("Noteworthy-Bold"));
  EXPECT_EQ(font->pointSize(), 16);
  EXPECT_TRUE(UIFont::fontWithName(QStringLiteral("ChalkboardSE-Regular"), 17));

  // Two themes of one constructor are distinct objects with equal values.
  const auto again = AEAnnotationTheme::greenTheme(false);
  EXPECT_NE(again, green);
  EXPECT_TRUE(again->highlightBaseColor()->isEqual(green->highlightBaseColor()));
}

TEST_F(AEAnnotationThemeTest, OlderSystemsWriteNotesInTheChalkFace) {
  UIDeviceProfile old = UIDeviceProfile::current();
  old.systemVersion = QStringLiteral("4.2");
  useProfile(old);
  QV::testing::resetDeviceAnswers();
  const UIFontPtr font = AEAnnotationTheme::yellowTheme(false)->noteTextFont();
  ASSERT_TRUE(font);
  EXPECT_EQ(font->fontName(), QStringLiteral("ChalkboardSE-Regular"));
  EXPECT_EQ(font->pointSize(), 17);
}

TEST_F(AEAnnotationThemeTest, EveryThemeHasItsMarginNoteImage) {
  for (const bool night : {false, true}) {
    for (const auto &theme : {AEAnnotationTheme::greenTheme(night), AEAnnotationTheme::blueTheme(night),
                              AEAnnotationTheme::yellowTheme(night), AEAnnotationTheme::pinkTheme(night),
                              AEAnnotationTheme::purpleTheme(night), AEAnnotationTheme::underlineTheme(night)}) {
      const UIImagePtr image = theme->marginNoteImage();
      ASSERT_TRUE(image) << theme->annotationStyle() << " night " << night;
      EXPECT_EQ(image->size(), CGSizeMake(22, 22));
    }
  }
}

TEST_F(AEAnnotationThemeTest, AskingAnUnderlineForHighlightColoursIsAProgrammingError) {
  const auto underline = AEAnnotationTheme::underlineTheme(false);
  try {
    underline->highlightBaseColor();
    FAIL() << "no assertion";
  } catch (const NSException &e) {
    EXPECT_EQ(e.reason(), QStringLiteral("Shouldn't be asking an underline for its highlightBaseColor"));
  }
  EXPECT_THROW(underline->highlightStriationColor(), NSException);
}

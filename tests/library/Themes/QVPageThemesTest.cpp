#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "Themes/QVThemeBlack.h"
#include "Themes/QVThemePageNight.h"
#include "Themes/QVThemePageSepia.h"
#include "Themes/QVThemeWood.h"
#include "UIKit/UITableView.h"
#include "Views/QVRadialProgressButton.h"

using namespace lumora::test;

namespace {

bool isGrey(const UIColorPtr &color, CGFloat white, CGFloat alpha = 1) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  return color && color->getRed(&r, &g, &b, &a) && std::abs(r - white) < 1e-4 && std::abs(g - white) < 1e-4 &&
         std::abs(b - white) < 1e-4 && std::abs(a - alpha) < 1e-4;
}

bool isRGB(const UIColorPtr &color, int red, int green, int blue) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  return color && color->getRed(&r, &g, &b, &a) && std::abs(r - red / 255.0) < 1e-4 &&
         std::abs(g - green / 255.0) < 1e-4 && std::abs(b - blue / 255.0) < 1e-4 && a == 1;
}

// A subclass of the night theme is night too.
class NightSubclass : public QVThemePageNight {
public:
  static QString classIdentifier() { return QStringLiteral("NightSubclass"); }
  NightSubclass() { declareClass(classIdentifier(), nullptr); }
};

} // namespace

class QVPageThemesTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
  }
};

TEST_P(QVPageThemesTest, OnlyNightThemesAreNight) {
  EXPECT_TRUE(QVThemePageNight().isNight());
  EXPECT_TRUE(NightSubclass().isNight());
  EXPECT_FALSE(QVTheme().isNight());
  EXPECT_FALSE(QVThemeGray().isNight());
  EXPECT_FALSE(QVThemeBlack().isNight());
  EXPECT_FALSE(QVThemePage().isNight());
  EXPECT_FALSE(QVThemePageSepia().isNight());
}

TEST_P(QVPageThemesTest, SepiaChangesOnlyItsContentColours) {
  const QVThemePageSepia sepia;
  const QVThemePage page;
  EXPECT_TRUE(isRGB(sepia.contentBackgroundColor(), 245, 239, 220));
  EXPECT_TRUE(isRGB(sepia.contentTextColor(), 66, 45, 28));
  EXPECT_TRUE(isRGB(sepia.pageCurlBackPageColor(), 174, 167, 139));
  EXPECT_EQ(sepia.popoverTemplateName(), page.popoverTemplateName());
  EXPECT_EQ(sepia.buttonBackground()->CGImage(), page.buttonBackground()->CGImage());
}

TEST_P(QVPageThemesTest, NightValues) {
  const QVThemePageNight night;
  EXPECT_EQ(night.popoverTemplateName(), QStringLiteral("Night"));
  EXPECT_EQ(night.headerTextFontName(), QStringLiteral("Helvetica-Bold"));
  EXPECT_TRUE(isGrey(night.headerTextColorDimmed(), 128 / 255.0, 0.859375));
  EXPECT_TRUE(isGrey(night.contentBackgroundColor(), 0));
  // The footnotes copy the dictionary.
  EXPECT_EQ(night.footnoteBackgroundCSSColor(), QStringLiteral("#333333"));
  EXPECT_EQ(night.footnoteForegroundCSSColor(), QStringLiteral("white"));
  EXPECT_TRUE(isGrey(night.footnoteBackgroundColor(), 0.2));
  EXPECT_TRUE(isGrey(night.footnoteForegroundColor(), 1));
  EXPECT_EQ(night.toolbarButtonTitleShadowOffset(), CGSizeMake(0, -1));
  EXPECT_TRUE(isGrey(night.toolbarButtonTitleShadowColor(), 0, 0.6));
  EXPECT_FALSE(night.segmentedControlTextShadowColor());
  EXPECT_EQ(night.textHighlightType(), 2);
  EXPECT_EQ(night.toolbarButtonBackgroundPressed()->leftCapWidth(), 5);
  EXPECT_EQ(night.toolbarButtonBackgroundPressed()->topCapHeight(), 6);
  EXPECT_FALSE(night.segmentedControlDivider()->leftCapWidth());
  EXPECT_EQ(night.segmentedControlFont()->pointSize(), QVDeviceIsPadIdiom() ? 12 : 11);
  // The gray theme's values where the night theme says nothing.
  ASSERT_TRUE(night.toolbarBackground());
  EXPECT_EQ(night.toolbarBackground()->CGImage(), QVThemeGray().toolbarBackground()->CGImage());
}

// Pad: nil however often read; phone: the very image objects of the full-size backgrounds.
TEST_P(QVPageThemesTest, NightMiniImagesShareTheFullSizeObjects) {
  const QVThemePageNight night;
  for (int read = 0; read < 2; ++read) {
    if (QVDeviceIsPadIdiom()) {
      EXPECT_FALSE(night.toolbarButtonBackgroundMini());
      EXPECT_FALSE(night.toolbarButtonBackgroundPressedMini());
    } else {
      ASSERT_TRUE(night.toolbarButtonBackground());
      EXPECT_EQ(night.toolbarButtonBackgroundMini(), night.toolbarButtonBackground());
      EXPECT_EQ(night.toolbarButtonBackgroundPressedMini(), night.toolbarButtonBackgroundPressed());
    }
  }
}

TEST_P(QVPageThemesTest, NightStylingReplacesTheGrayOne) {
  const QVThemePageNight night;
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 100, 100), UITableViewStylePlain);
  night.stylizeTableView(table);
  EXPECT_TRUE(isGrey(table->backgroundColor(), 117 / 255.0));
  EXPECT_TRUE(isGrey(table->separatorColor(), 76 / 255.0, 0.7));

  auto button = QVRadialProgressButton::buttonWithFrame();
  night.stylizeRadialProgressButton(button);
  EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal)->CGImage(),
            UIImage::imageNamed(QStringLiteral("download-progress-well-night"))->CGImage());
  EXPECT_EQ(button->imageForState(UIControlStateNormal)->CGImage(),
            UIImage::imageNamed(QStringLiteral("download-progress-button-night"))->CGImage());
  EXPECT_FALSE(button->imageForState(UIControlStateSelected));
  EXPECT_TRUE(isGrey(button->progressColor(), 169 / 255.0));
  EXPECT_TRUE(isGrey(button->emptyProgressColor(), 80 / 255.0));
  EXPECT_TRUE(isGrey(button->selectedProgressColor(), 120 / 255.0));
}

// The wood theme shares image objects between its bottom and top bars and its disabled and normal
// buttons; its Mini images are phone-only.
TEST_P(QVPageThemesTest, WoodValues) {
  const QVThemeWood wood;
  ASSERT_TRUE(wood.toolbarBackground());
  EXPECT_EQ(wood.toolbarBackgroundBottom(), wood.toolbarBackground());
  EXPECT_EQ(wood.toolbarButtonBackgroundDisabled(), wood.toolbarButtonBackground());
  EXPECT_EQ(wood.toolbarButtonBackground()->leftCapWidth(), 5);
  EXPECT_EQ(wood.segmentedControlBackground()->leftCapWidth(), 0) << "as loaded";
  ASSERT_TRUE(wood.segmentedControlDividerRightPressedMini());
  EXPECT_TRUE(isGrey(wood.toolbarButtonTitleColorDisabled(), 1, 0.75));
  EXPECT_TRUE(isGrey(wood.segmentedControlTextShadowColor(), 0, 0.37));
  EXPECT_EQ(wood.toolbarButtonTitleFont()->pointSize(), 12);
  if (QVDeviceIsPadIdiom()) {
    EXPECT_FALSE(wood.toolbarBackgroundMini());
    EXPECT_FALSE(wood.toolbarButtonBackgroundMini());
  } else {
    ASSERT_TRUE(wood.toolbarBackgroundMini());
    EXPECT_EQ(wood.toolbarBackgroundBottomMini(), wood.toolbarBackgroundMini());
    EXPECT_EQ(wood.toolbarButtonBackgroundDisabledMini(), wood.toolbarButtonBackgroundMini());
  }
  EXPECT_FALSE(wood.isNight());
}

INSTANTIATE_TEST_SUITE_P(Devices, QVPageThemesTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

#include "../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "QuartzCore/CACompositor.h"
#include "Themes/QVThemeBlack.h"
#include "Themes/QVThemeGray.h"
#include "Themes/QVThemePage.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"
#include "Views/QVRadialProgressButton.h"

using namespace lumora::test;

namespace {

using ImageGetter = UIImagePtr (QVTheme::*)() const;

struct ImageCase {
  const char *property;
  ImageGetter get;
  const char *file; // null: nil
  NSInteger left = -1, top = -1;
  bool phoneOnly = false;
};

// The image the theme answers is the bundle's picture, with those caps.
::testing::AssertionResult isBundleImage(const UIImagePtr &image, const ImageCase &c, bool pad) {
  if (!c.file || (c.phoneOnly && pad)) {
    if (image) return ::testing::AssertionFailure() << "an image where nil was expected";
    return ::testing::AssertionSuccess();
  }
  const UIImagePtr named = UIImage::imageNamed(QString::fromLatin1(c.file));
  if (!named) return ::testing::AssertionFailure() << "no bundle image " << c.file;
  if (!image) return ::testing::AssertionFailure() << "nil";
  if (image->CGImage() != named->CGImage()) return ::testing::AssertionFailure() << "another picture";
  const NSInteger left = c.left < 0 ? 0 : c.left, top = c.top < 0 ? 0 : c.top;
  if (image->leftCapWidth() != left || image->topCapHeight() != top)
    return ::testing::AssertionFailure() << "caps " << image->leftCapWidth() << ", " << image->topCapHeight();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult isColor(const UIColorPtr &color, CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1) {
  CGFloat cr = 0, cg = 0, cb = 0, ca = 0;
  if (!color || !color->getRed(&cr, &cg, &cb, &ca)) return ::testing::AssertionFailure() << "no RGB colour";
  if (std::abs(cr - r) > 1e-4 || std::abs(cg - g) > 1e-4 || std::abs(cb - b) > 1e-4 || std::abs(ca - a) > 1e-4)
    return ::testing::AssertionFailure() << "colour " << cr << ", " << cg << ", " << cb << ", " << ca;
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult isGrey(const UIColorPtr &color, CGFloat white, CGFloat alpha = 1) {
  return isColor(color, white, white, white, alpha);
}
::testing::AssertionResult isRGB(const UIColorPtr &color, int r, int g, int b, CGFloat a = 1) {
  return isColor(color, r / 255.0, g / 255.0, b / 255.0, a);
}

bool isBoldSystem(const UIFontPtr &font, CGFloat size) {
  const UIFontPtr bold = UIFont::boldSystemFontOfSize(size);
  return font && font->fontName() == bold->fontName() && font->pointSize() == size;
}

const ImageCase kGrayImages[] = {
    {"toolbarButtonBackground", &QVTheme::toolbarButtonBackground, "topbar-button-PDF.png", 5, 5},
    {"toolbarButtonBackgroundPressed", &QVTheme::toolbarButtonBackgroundPressed, "topbar-button-press-PDF.png", 5, 5},
    {"toolbarButtonBackgroundMini", &QVTheme::toolbarButtonBackgroundMini, "topbar-button-PDF-iPhone-Landscape.png", 5,
     5, true},
    {"toolbarButtonBackgroundPressedMini", &QVTheme::toolbarButtonBackgroundPressedMini,
     "topbar-button-press-PDF-iPhone-Landscape.png", 5, 5, true},
    {"toolbarButtonBackgroundDisabled", &QVTheme::toolbarButtonBackgroundDisabled, nullptr},
    {"buttonBackground", &QVTheme::buttonBackground, "whitepopoverbutton-pdf.png", 5, 5},
    {"buttonBackgroundPressed", &QVTheme::buttonBackgroundPressed, "whitepopoverbutton-pdf-press.png", 5, 5},
    {"buttonBackgroundDisabled", &QVTheme::buttonBackgroundDisabled, nullptr},
    {"toolbarBackground", &QVTheme::toolbarBackground, "topbar-PDF.png"},
    {"toolbarBackgroundBottom", &QVTheme::toolbarBackgroundBottom, "bottombar-PDF.png"},
    {"toolbarBackgroundMini", &QVTheme::toolbarBackgroundMini, "topbar-landscape-PDF-iPhone.png"},
    {"toolbarBackgroundBottomMini", &QVTheme::toolbarBackgroundBottomMini, "bottombar-PDF-iPhone-Landscape.png"},
    {"segmentedControlBackground", &QVTheme::segmentedControlBackground, "topbar-button-PDF.png"},
    {"segmentedControlBackgroundMini", &QVTheme::segmentedControlBackgroundMini,
     "topbar-button-PDF-iPhone-Landscape.png"},
    {"segmentedControlBackgroundPressed", &QVTheme::segmentedControlBackgroundPressed, "topbar-button-press-PDF.png"},
    {"segmentedControlBackgroundPressedMini", &QVTheme::segmentedControlBackgroundPressedMini,
     "topbar-button-press-PDF-iPhone-Landscape.png"},
    {"segmentedControlDivider", &QVTheme::segmentedControlDivider, "topbar-button-divider-PDF.png"},
    {"segmentedControlDividerMini", &QVTheme::segmentedControlDividerMini,
     "topbar-button-divider-landscape-PDF-iphone.png"},
    {"toolbarDeleteButtonBackground", &QVTheme::toolbarDeleteButtonBackground, nullptr},
};

const ImageCase kBlackImages[] = {
    {"segmentedControlBackground", &QVTheme::segmentedControlBackground, nullptr},
    {"segmentedControlBackgroundMini", &QVTheme::segmentedControlBackgroundMini, nullptr},
    {"segmentedControlBackgroundPressed", &QVTheme::segmentedControlBackgroundPressed, nullptr},
    {"segmentedControlBackgroundPressedMini", &QVTheme::segmentedControlBackgroundPressedMini, nullptr},
    {"segmentedControlDivider", &QVTheme::segmentedControlDivider, nullptr},
    {"segmentedControlDividerMini", &QVTheme::segmentedControlDividerMini, nullptr},
    {"toolbarBackground", &QVTheme::toolbarBackground, "UIButtonBlackTranslucentBackgroundTop.png"},
    {"toolbarBackgroundBottom", &QVTheme::toolbarBackgroundBottom, "UIButtonBarBlackTranslucentBackground.png"},
    {"toolbarBackgroundMini", &QVTheme::toolbarBackgroundMini, "UINavigationBarMiniBlackTranslucentBackground.png"},
    {"toolbarBackgroundBottomMini", &QVTheme::toolbarBackgroundBottomMini,
     "UIButtonBarMiniBlackTranslucentBackground.png"},
    {"toolbarButtonBackground", &QVTheme::toolbarButtonBackground, "UINavigationBarBlackTranslucentButton.png", 5, 5},
    {"toolbarButtonBackgroundPressed", &QVTheme::toolbarButtonBackgroundPressed,
     "UINavigationBarBlackTranslucentButtonPressed.png", 5, 5},
    {"toolbarButtonBackgroundMini", &QVTheme::toolbarButtonBackgroundMini,
     "UINavigationBarMiniBlackTranslucentButton.png", 5, 5, true},
    {"toolbarButtonBackgroundPressedMini", &QVTheme::toolbarButtonBackgroundPressedMini,
     "UINavigationBarMiniBlackTranslucentButtonPressed.png", 5, 5, true},
    // The gray theme's own.
    {"buttonBackground", &QVTheme::buttonBackground, "whitepopoverbutton-pdf.png", 5, 5},
};

const ImageCase kPageImages[] = {
    {"buttonBackground", &QVTheme::buttonBackground, "whitepopoverbutton.png", 5, 5},
    {"buttonBackgroundPressed", &QVTheme::buttonBackgroundPressed, "whitepopoverbutton-press.png", 5, 5},
    {"buttonBackgroundDisabled", &QVTheme::buttonBackgroundDisabled, "whitepopoverbutton.png", 5, 5},
    {"toolbarButtonBackground", &QVTheme::toolbarButtonBackground, "book-navbutton-normal.png", 6, 6},
    {"toolbarButtonBackgroundPressed", &QVTheme::toolbarButtonBackgroundPressed, "book-navbutton-press.png", 5, 6},
    {"toolbarButtonBackgroundPressedMini", &QVTheme::toolbarButtonBackgroundPressedMini, "book-navbutton-press.png", 5,
     6, true},
    {"toolbarButtonBackgroundMini", &QVTheme::toolbarButtonBackgroundMini, nullptr},
    {"toolbarDeleteButtonBackground", &QVTheme::toolbarDeleteButtonBackground, "book-navbutton-delete", 5, 5},
    {"toolbarDeleteButtonBackgroundPressed", &QVTheme::toolbarDeleteButtonBackgroundPressed,
     "book-navbutton-delete-pressed", 5, 5},
    {"segmentedControlBackground", &QVTheme::segmentedControlBackground, "book_button_library_background.png"},
    {"segmentedControlBackgroundPressed", &QVTheme::segmentedControlBackgroundPressed, "booknav-button-press.png"},
    {"segmentedControlDivider", &QVTheme::segmentedControlDivider, "toc_bookmarks_switch_separator.png"},
    {"segmentedControlBackgroundMini", &QVTheme::segmentedControlBackgroundMini, nullptr},
    {"toolbarBackground", &QVTheme::toolbarBackground, nullptr},
};

template <std::size_t N> void expectImages(const QVThemePtr &theme, const ImageCase (&cases)[N], bool pad) {
  for (const ImageCase &c : cases) {
    SCOPED_TRACE(c.property);
    EXPECT_TRUE(isBundleImage((theme.get()->*c.get)(), c, pad));
  }
}

} // namespace

class QVBuiltInThemesTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
  bool pad() const { return QVDeviceIsPadIdiom(); }
};

TEST_P(QVBuiltInThemesTest, GrayValues) {
  const auto theme = std::make_shared<QVThemeGray>();
  EXPECT_TRUE(isGrey(theme->buttonTitleColor(), 76.0 / 255.0));
  EXPECT_EQ(theme->toolbarButtonTitleColor(), theme->buttonTitleColor());
  EXPECT_EQ(theme->toolbarButtonTitleShadowOffset(), CGSizeMake(0, 0));
  EXPECT_EQ(theme->popoverTemplateName(), "Gray");
  EXPECT_EQ(theme->dictionaryBackgroundCSSColor(), "#f1f1f1");
  EXPECT_EQ(theme->dictionaryForegroundCSSColor(), "black");
  EXPECT_EQ(theme->dictionaryPronunciationCSSColor(), "inherit");
  EXPECT_TRUE(isGrey(theme->dictionaryBackgroundColor(), 241.0 / 255.0));
  EXPECT_TRUE(isGrey(theme->dictionaryForegroundColor(), 0));
  EXPECT_EQ(theme->footnoteBackgroundCSSColor(), "#f1f1f1");
  EXPECT_EQ(theme->footnoteForegroundCSSColor(), "black");
  EXPECT_TRUE(isGrey(theme->footnoteBackgroundColor(), 241.0 / 255.0));
  EXPECT_TRUE(isGrey(theme->footnoteForegroundColor(), 0));
  EXPECT_TRUE(isGrey(theme->switchOnTintColor(), 71.0 / 255.0));
  EXPECT_TRUE(isGrey(theme->tableViewCellSelectedColor(), 232.0 / 255.0));
  EXPECT_EQ(theme->textHighlightType(), 1);
  EXPECT_TRUE(isBoldSystem(theme->toolbarButtonTitleFont(), 12));
  EXPECT_TRUE(isBoldSystem(theme->toolbarDeleteButtonTitleFont(), 12));
  EXPECT_TRUE(isBoldSystem(theme->buttonTitleFont(), 15)); // the base's
  EXPECT_FALSE(theme->segmentedControlFont());
  EXPECT_TRUE(isGrey(theme->headerTextColor(), 1.0 / 3.0)); // the base's dark grey
  expectImages(theme, kGrayImages, pad());
  EXPECT_FALSE(theme->isNight());
}

TEST_P(QVBuiltInThemesTest, BlackValues) {
  const auto theme = std::make_shared<QVThemeBlack>();
  EXPECT_TRUE(isGrey(theme->toolbarButtonTitleColor(), 1));
  EXPECT_TRUE(isGrey(theme->buttonTitleColor(), 76.0 / 255.0));
  EXPECT_EQ(theme->popoverTemplateName(), "Gray");
  EXPECT_EQ(theme->dictionaryBackgroundCSSColor(), "#f4f4f4");
  if (pad()) {
    EXPECT_TRUE(isGrey(theme->dictionaryBackgroundColor(), 0, 0));
  } else
    EXPECT_TRUE(isGrey(theme->dictionaryBackgroundColor(), 244.0 / 255.0));
  // The footnotes keep the gray theme's copies.
  EXPECT_EQ(theme->footnoteBackgroundCSSColor(), "#f1f1f1");
  EXPECT_TRUE(isGrey(theme->footnoteBackgroundColor(), 241.0 / 255.0));
  EXPECT_EQ(theme->textHighlightType(), 1);
  EXPECT_TRUE(isBoldSystem(theme->toolbarButtonTitleFont(), 12));
  expectImages(theme, kBlackImages, pad());
  // Its base keeps its segmented images.
  EXPECT_TRUE(std::make_shared<QVThemeGray>()->segmentedControlBackground());
}

TEST_P(QVBuiltInThemesTest, PageValues) {
  const auto theme = std::make_shared<QVThemePage>();
  EXPECT_TRUE(isRGB(theme->headerTextColor(), 94, 61, 34));
  EXPECT_TRUE(isRGB(theme->headerTextColorDimmed(), 94, 61, 34, 0.6));
  EXPECT_TRUE(isGrey(theme->contentBackgroundColor(), 248.0 / 255.0));
  EXPECT_TRUE(isGrey(theme->contentTextColor(), 0));
  EXPECT_TRUE(isGrey(theme->pageCurlBackPageColor(), 0.7));
  EXPECT_TRUE(isRGB(theme->buttonTitleColor(), 112, 79, 50));
  EXPECT_TRUE(isRGB(theme->buttonTitleColorDisabled(), 112, 79, 50, 0.5));
  EXPECT_TRUE(isRGB(theme->toolbarButtonTitleColor(), 81, 53, 30));
  EXPECT_TRUE(isRGB(theme->toolbarButtonTitleColorDisabled(), 81, 53, 30, 0.5));
  EXPECT_TRUE(isGrey(theme->toolbarButtonTitleShadowColor(), 0, 0));
  EXPECT_EQ(theme->toolbarButtonTitleShadowOffset(), CGSizeMake(0, 0));
  EXPECT_TRUE(isColor(theme->toolbarDeleteButtonTitleColor(), 0.69, 0, 0.15));
  EXPECT_TRUE(isColor(theme->toolbarDeleteButtonTitleColorDisabled(), 0.69, 0, 0.15, 0.5));
  EXPECT_TRUE(isGrey(theme->toolbarDeleteButtonTitleShadowColor(), 0, 0));
  EXPECT_EQ(theme->toolbarDeleteButtonTitleShadowOffset(), CGSizeMake(0, 0));
  EXPECT_EQ(theme->popoverTemplateName(), "Cream");
  EXPECT_EQ(theme->dictionaryBackgroundCSSColor(), "#f1eee5");
  EXPECT_EQ(theme->dictionaryForegroundCSSColor(), "#573920");
  EXPECT_EQ(theme->dictionaryPronunciationCSSColor(), "inherit");
  EXPECT_TRUE(isRGB(theme->dictionaryBackgroundColor(), 241, 238, 229));
  EXPECT_TRUE(isRGB(theme->dictionaryForegroundColor(), 87, 57, 32));
  EXPECT_EQ(theme->footnoteBackgroundCSSColor(), "#f1eee5");
  EXPECT_EQ(theme->footnoteForegroundCSSColor(), "#573920");
  EXPECT_TRUE(isRGB(theme->footnoteBackgroundColor(), 241, 238, 229));
  EXPECT_TRUE(isRGB(theme->footnoteForegroundColor(), 87, 57, 32));
  EXPECT_EQ(theme->segmentedControlTextColor(), theme->headerTextColor());
  EXPECT_FALSE(theme->segmentedControlTextShadowColor());
  EXPECT_EQ(theme->segmentedControlTextShadowOffset(), CGSizeMake(0, 0));
  EXPECT_TRUE(isColor(theme->switchOnTintColor(), 109.0 / 255.0, 0.293333, 34.0 / 255.0));
  EXPECT_TRUE(isBoldSystem(theme->toolbarButtonTitleFont(), 12));
  EXPECT_TRUE(isBoldSystem(theme->toolbarDeleteButtonTitleFont(), 12));
  EXPECT_TRUE(isBoldSystem(theme->segmentedControlFont(), pad() ? 12 : 11));
  EXPECT_EQ(theme->textHighlightType(), 0);
  expectImages(theme, kPageImages, pad());
  // The pressed Mini image is the very pressed image on the phone.
  if (!pad()) {
    EXPECT_EQ(theme->toolbarButtonBackgroundPressedMini(), theme->toolbarButtonBackgroundPressed());
  }
}

TEST_P(QVBuiltInThemesTest, PageDisabledButtonBackgroundFollowsTheNormalOneUntilSet) {
  const auto theme = std::make_shared<QVThemePage>();
  EXPECT_EQ(theme->buttonBackgroundDisabled(), theme->buttonBackground());
  const auto other = std::make_shared<QVThemePage>();
  const UIImagePtr mine = UIImage::imageNamed(QStringLiteral("nav-button-done"));
  other->setButtonBackground(mine);
  EXPECT_EQ(other->buttonBackgroundDisabled(), mine); // read after the normal one was set
  other->setButtonBackgroundDisabled(nullptr);
  const UIImagePtr disabled = UIImage::imageNamed(QStringLiteral("nav-button-delete"));
  other->setButtonBackgroundDisabled(disabled);
  EXPECT_EQ(other->buttonBackgroundDisabled(), disabled);
}

TEST_P(QVBuiltInThemesTest, IsThemeTellsTheBuiltInThemesApart) {
  const QVThemePtr gray = std::make_shared<QVThemeGray>(), black = std::make_shared<QVThemeBlack>(),
                   page = std::make_shared<QVThemePage>();
  EXPECT_TRUE(gray->isTheme<QVThemeGray>());
  EXPECT_FALSE(gray->isTheme<QVThemeBlack>());
  EXPECT_FALSE(black->isTheme<QVThemeGray>());
  EXPECT_TRUE(black->isTheme<QVThemeBlack>());
  EXPECT_TRUE(page->isTheme<QVThemePage>());
  EXPECT_FALSE(page->isTheme<QVTheme>());
  EXPECT_EQ(black->identifier(), "QVThemeBlack");
}

TEST_P(QVBuiltInThemesTest, OverriddenStylizeOperations) {
  const auto grayTable = std::make_shared<UITableView>(CGRectMake(0, 0, 100, 100), UITableViewStylePlain);
  const auto pageTable = std::make_shared<UITableView>(CGRectMake(0, 0, 100, 100), UITableViewStylePlain);
  std::make_shared<QVThemeBlack>()->stylizeTableView(grayTable);
  std::make_shared<QVThemePage>()->stylizeTableView(pageTable);
  EXPECT_TRUE(isGrey(grayTable->backgroundColor(), 244.0 / 255.0));
  EXPECT_TRUE(isGrey(grayTable->separatorColor(), 0.271111, 0.2));
  EXPECT_TRUE(isRGB(pageTable->backgroundColor(), 246, 244, 239));
  EXPECT_TRUE(isColor(pageTable->separatorColor(), 94.0 / 255.0, 0.271111, 0.155556, 0.2));

  struct SliderCase {
    QVThemePtr theme;
    const char *minimumTrack;
  };
  for (const SliderCase &c : {SliderCase{std::make_shared<QVThemeGray>(), "UISliderGrey.png"},
                              SliderCase{std::make_shared<QVThemeBlack>(), "UISliderGrey.png"},
                              SliderCase{std::make_shared<QVThemePage>(), "UISliderBrown.png"}}) {
    SCOPED_TRACE(c.theme->identifier().toStdString());
    c.theme->setSliderAlpha(0.5);
    const auto slider = std::make_shared<UISlider>();
    c.theme->stylizeSlider(slider);
    EXPECT_EQ(slider->alpha(), 0.5); // the base behaviour first
    EXPECT_EQ(slider->thumbImageForState(UIControlStateNormal), UIImage::imageNamed("UISliderHandle.png"));
    EXPECT_EQ(slider->thumbImageForState(UIControlStateHighlighted), UIImage::imageNamed("UISliderHandleDown.png"));
    EXPECT_TRUE(isBundleImage(slider->minimumTrackImageForState(UIControlStateNormal),
                              {"minimum", nullptr, c.minimumTrack, 4, 0}, pad()));
    EXPECT_TRUE(isBundleImage(slider->maximumTrackImageForState(UIControlStateNormal),
                              {"maximum", nullptr, "UISliderWhite.png", 4, 0}, pad()));
  }

  // The black theme's bars are black translucent and carry its images.
  const auto toolbar = std::make_shared<UIToolbar>();
  const auto black = std::make_shared<QVThemeBlack>();
  black->stylizeToolbar(toolbar);
  EXPECT_EQ(toolbar->barStyle(), UIBarStyleBlackTranslucent);
  EXPECT_EQ(toolbar->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionTop, UIBarMetricsDefault),
            black->toolbarBackground());
  const auto grayToolbar = std::make_shared<UIToolbar>();
  std::make_shared<QVThemeGray>()->stylizeToolbar(grayToolbar);
  EXPECT_EQ(grayToolbar->barStyle(), UIBarStyleDefault);

  // The black theme leaves segmented controls with the platform's look.
  const auto segments = UISegmentedControl::segmentedControlWithItems({QStringLiteral("A"), QStringLiteral("B")});
  black->stylizeSegmentedControl(segments);
  EXPECT_FALSE(segments->backgroundImageForStateBarMetrics(UIControlStateNormal, UIBarMetricsDefault));
  EXPECT_FALSE(segments->dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(
      UIControlStateNormal, UIControlStateNormal, UIBarMetricsDefault));
}

// One row per theme: a top bar with themed items, a themed button, toolbar button, segments,
// switch and slider on the theme's content colour.
// The base styling is the gray one; the page theme's has no selected image, so the normal one shows.
TEST_P(QVBuiltInThemesTest, RadialProgressButtonStyling) {
  const auto images = [](const QVRadialProgressButtonPtr &button) {
    const auto name = [](const UIImagePtr &image, const char *file) {
      return image && image->CGImage() == UIImage::imageNamed(QString::fromLatin1(file))->CGImage();
    };
    return std::make_tuple(name(button->backgroundImageForState(UIControlStateNormal), "download-progress-well-gray"),
                           name(button->imageForState(UIControlStateNormal), "download-progress-button-pause-gray"),
                           name(button->imageForState(UIControlStateSelected), "download-progress-button-paused-gray"));
  };
  auto base = QVRadialProgressButton::buttonWithFrame();
  base->setAdjustsImageWhenHighlighted(false);
  QVThemeGray().stylizeRadialProgressButton(base);
  EXPECT_EQ(images(base), std::make_tuple(true, true, true));
  EXPECT_TRUE(isGrey(base->progressColor(), 122 / 255.0));
  EXPECT_TRUE(isGrey(base->emptyProgressColor(), 1));
  EXPECT_TRUE(isGrey(base->selectedProgressColor(), 194 / 255.0));
  EXPECT_TRUE(base->adjustsImageWhenHighlighted());

  auto page = QVRadialProgressButton::buttonWithFrame();
  QVThemePage().stylizeRadialProgressButton(page);
  EXPECT_EQ(page->backgroundImageForState(UIControlStateNormal)->CGImage(),
            UIImage::imageNamed(QStringLiteral("download-progress-well-beige"))->CGImage());
  EXPECT_EQ(page->imageForState(UIControlStateNormal)->CGImage(),
            UIImage::imageNamed(QStringLiteral("download-progress-button-beige"))->CGImage());
  EXPECT_FALSE(page->imageForState(UIControlStateSelected));
  page->setSelected(true);
  EXPECT_EQ(page->currentImage(), page->imageForState(UIControlStateNormal));
  EXPECT_TRUE(isRGB(page->progressColor(), 130, 99, 74));
  EXPECT_TRUE(isRGB(page->emptyProgressColor(), 253, 252, 250));
  EXPECT_TRUE(isRGB(page->selectedProgressColor(), 181, 168, 158));
  QVThemePage().stylizeRadialProgressButton(nullptr);
}

TEST_P(QVBuiltInThemesTest, ThemedControlsGolden) {
  const CGFloat width = pad() ? 540 : 375, rowHeight = 140;
  const QVThemePtr themes[] = {std::make_shared<QVThemeGray>(), std::make_shared<QVThemeBlack>(),
                               std::make_shared<QVThemePage>()};
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, rowHeight * 3));
  window->setBackgroundColor(UIColor::whiteColor());
  CGFloat y = 0;
  for (const QVThemePtr &theme : themes) {
    auto row = std::make_shared<UIView>(CGRectMake(0, y, width, rowHeight));
    row->setBackgroundColor(theme->contentBackgroundColor() ? theme->contentBackgroundColor()
                                                            : UIColor::colorWithWhite(0.93, 1));
    window->addSubview(row);

    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, width, 44));
    auto edit =
        std::make_shared<UIBarButtonItem>(QStringLiteral("Edit"), UIBarButtonItemStyleBordered, nullptr, QString());
    auto done =
        std::make_shared<UIBarButtonItem>(QStringLiteral("Done"), UIBarButtonItemStyleBordered, nullptr, QString());
    theme->stylizeBarButtonItem(edit);
    theme->stylizeBarButtonItemBlue(done);
    // The blue images carry no title colour: the caller gives one.
    done->setTitleTextAttributesForState({{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::whiteColor())}},
                                         UIControlStateNormal);
    toolbar->setItems({edit, UIBarButtonItem::flexibleSpaceItem(), done});
    theme->stylizeToolbar(toolbar);
    row->addSubview(toolbar);

    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(12, 54, 100, 36));
    button->setTitleForState(QStringLiteral("Library"), UIControlStateNormal);
    theme->stylizeButton(button);
    row->addSubview(button);

    auto toolbarButton = UIButton::buttonWithType(UIButtonTypeCustom);
    toolbarButton->setFrame(CGRectMake(124, 57, 70, 30));
    toolbarButton->setTitleForState(QStringLiteral("Sort"), UIControlStateNormal);
    toolbarButton->setSelected(true);
    theme->stylizeToolbarButton(toolbarButton);
    row->addSubview(toolbarButton);

    auto segments = UISegmentedControl::segmentedControlWithItems({QStringLiteral("Shelf"), QStringLiteral("List")});
    segments->setFrame(CGRectMake(206, 57, 150, 30));
    segments->setSelectedSegmentIndex(0);
    theme->stylizeSegmentedControl(segments);
    row->addSubview(segments);

    auto toggle = std::make_shared<UISwitch>();
    toggle->setFrame({{12, 100}, toggle->intrinsicContentSize()});
    toggle->setOn(true);
    theme->stylizeSwitch(toggle);
    row->addSubview(toggle);

    auto slider = std::make_shared<UISlider>(CGRectMake(90, 100, 200, 31));
    slider->setValue(0.5);
    theme->stylizeSlider(slider);
    row->addSubview(slider);
    y += rowHeight;
  }
  window->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("themed-controls-") + GetParam(), QStringLiteral("themes")));
}

INSTANTIATE_TEST_SUITE_P(Devices, QVBuiltInThemesTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

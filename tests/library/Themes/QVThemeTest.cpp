#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "Foundation/NSException.h"
#include "Themes/QVTheme.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UIStringDrawing.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIToolbar.h"

#include <QImage>

using namespace lumora::test;

namespace {

UIImagePtr solidImage(QRgb colour) {
  QImage pixels(4, 4, QImage::Format_ARGB32);
  pixels.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels));
}

bool sameFont(const UIFontPtr &a, const UIFontPtr &b) {
  return a && b && a->fontName() == b->fontName() && a->pointSize() == b->pointSize();
}

bool sameColor(const UIColorPtr &a, const UIColorPtr &b) { return a && a->isEqual(b); }

// A theme whose toolbar background is lazy and counted, and whose button font replaces the base's.
int gBackgroundCalls = 0;
UIImagePtr gBackground;
int gFontCalls = 0;

class CountingTheme : public QVTheme {
public:
  static QString classIdentifier() { return QStringLiteral("CountingTheme"); }
  CountingTheme() { declareClass(classIdentifier(), &CountingTheme::initialize); }

private:
  static void initialize() {
    installLazyAccessorForProperty(classIdentifier(), QStringLiteral("toolbarBackground"), [](const QVTheme &) {
      ++gBackgroundCalls;
      return gBackground;
    });
    installLazyAccessorForProperty(classIdentifier(), QStringLiteral("buttonTitleFont"), [](const QVTheme &) {
      ++gFontCalls;
      return UIFont::systemFontOfSize(9);
    });
  }
};

// A subclass that declares nothing lazy of its own inherits the nearest class's handlers.
class PlainSubtheme : public CountingTheme {
public:
  static QString classIdentifier() { return QStringLiteral("PlainSubtheme"); }
  PlainSubtheme() { declareClass(classIdentifier(), nullptr); }
};

} // namespace

class QVThemeTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
    QV::testing::resetDeviceAnswers();
    gBackgroundCalls = gFontCalls = 0;
    gBackground = solidImage(0xFF336699);
  }
  void TearDown() override {
    gBackground.reset();
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
  void usePad() {
    useDevice("tablet");
    QV::testing::resetDeviceAnswers();
  }
};

TEST_F(QVThemeTest, BaseValuesAfterInit) {
  const auto theme = std::make_shared<QVTheme>();
  EXPECT_TRUE(sameColor(theme->headerTextColor(), UIColor::darkGrayColor()));
  EXPECT_TRUE(sameColor(theme->contentTextColor(), UIColor::blackColor()));
  EXPECT_EQ(theme->headerTextFontName(), "HelveticaNeue-Bold");
  EXPECT_EQ(theme->jumpTextFontName(), "HelveticaNeue");
  EXPECT_TRUE(sameFont(theme->buttonTitleFont(), UIFont::boldSystemFontOfSize(15)));
  EXPECT_EQ(theme->buttonTitleShadowOffset(), CGSizeMake(0, 0));
  EXPECT_EQ(theme->toolbarButtonTitleShadowOffset(), CGSizeMake(0, -1));
  EXPECT_EQ(theme->toolbarDeleteButtonTitleShadowOffset(), CGSizeMake(0, 0));
  EXPECT_EQ(theme->segmentedControlTextShadowOffset(), CGSizeMake(0, -1));
  EXPECT_TRUE(sameColor(theme->tableViewCellSelectedColor(),
                        UIColor::colorWithRed(240.0 / 255.0, 232.0 / 255.0, 225.0 / 255.0, 1)));
  EXPECT_EQ(theme->switchAlpha(), 0);
  EXPECT_EQ(theme->sliderAlpha(), 0);
  EXPECT_EQ(theme->textHighlightType(), 0);
  EXPECT_FALSE(theme->headerTextColorDimmed());
  EXPECT_FALSE(theme->contentBackgroundColor());
  EXPECT_FALSE(theme->buttonTitleColor());
  EXPECT_FALSE(theme->buttonBackground());
  EXPECT_FALSE(theme->toolbarBackground());
  EXPECT_FALSE(theme->toolbarButtonTitleFont());
  EXPECT_FALSE(theme->segmentedControlFont());
  EXPECT_FALSE(theme->switchOnTintColor());
  EXPECT_TRUE(theme->popoverTemplateName().isNull());
  EXPECT_TRUE(theme->dictionaryBackgroundCSSColor().isNull());
  EXPECT_FALSE(theme->isNight());
  EXPECT_EQ(theme->identifier(), "QVTheme");
  EXPECT_TRUE(theme->isTheme<QVTheme>());
}

TEST_F(QVThemeTest, LazyValueIsComputedAtFirstReadAndKept) {
  const auto theme = std::make_shared<CountingTheme>();
  EXPECT_EQ(gBackgroundCalls, 0); // nothing is loaded when the theme is made
  EXPECT_EQ(theme->toolbarBackground(), gBackground);
  EXPECT_EQ(theme->toolbarBackground(), gBackground);
  EXPECT_EQ(gBackgroundCalls, 1);

  // Setting nil makes the next read compute it again.
  theme->setToolbarBackground(nullptr);
  EXPECT_EQ(theme->toolbarBackground(), gBackground);
  EXPECT_EQ(gBackgroundCalls, 2);
}

TEST_F(QVThemeTest, ValueSetBeforeTheFirstReadWins) {
  const auto theme = std::make_shared<CountingTheme>();
  const UIImagePtr mine = solidImage(0xFFFF0000);
  theme->setToolbarBackground(mine);
  EXPECT_EQ(theme->toolbarBackground(), mine);
  const UIFontPtr font = UIFont::systemFontOfSize(21);
  theme->setButtonTitleFont(font);
  EXPECT_EQ(theme->buttonTitleFont(), font);
  EXPECT_EQ(gBackgroundCalls, 0);
  EXPECT_EQ(gFontCalls, 0);
}

TEST_F(QVThemeTest, NilLazyValueIsAskedAgainAtEveryRead) {
  gBackground.reset();
  const auto theme = std::make_shared<CountingTheme>();
  EXPECT_FALSE(theme->toolbarBackground());
  EXPECT_FALSE(theme->toolbarBackground());
  EXPECT_FALSE(theme->toolbarBackground());
  EXPECT_EQ(gBackgroundCalls, 3);
}

TEST_F(QVThemeTest, SubclassHandlerReplacesTheBaseOnlyForItsClasses) {
  const auto base = std::make_shared<QVTheme>();
  const auto counting = std::make_shared<CountingTheme>();
  const auto sub = std::make_shared<PlainSubtheme>();
  EXPECT_TRUE(sameFont(base->buttonTitleFont(), UIFont::boldSystemFontOfSize(15)));
  EXPECT_TRUE(sameFont(counting->buttonTitleFont(), UIFont::systemFontOfSize(9)));
  EXPECT_TRUE(sameFont(sub->buttonTitleFont(), UIFont::systemFontOfSize(9)));
  EXPECT_EQ(gFontCalls, 2);
  // A theme made after the first keeps the handler installed once for its class.
  EXPECT_TRUE(sameFont(std::make_shared<QVTheme>()->buttonTitleFont(), UIFont::boldSystemFontOfSize(15)));
}

TEST_F(QVThemeTest, IsThemeIsTheExactClass) {
  const auto counting = std::make_shared<CountingTheme>();
  const auto sub = std::make_shared<PlainSubtheme>();
  EXPECT_EQ(counting->identifier(), "CountingTheme");
  EXPECT_TRUE(counting->isTheme<CountingTheme>());
  EXPECT_FALSE(counting->isTheme<QVTheme>());
  EXPECT_FALSE(counting->isTheme<PlainSubtheme>());
  EXPECT_TRUE(sub->isTheme<PlainSubtheme>());
  EXPECT_FALSE(sub->isTheme<CountingTheme>());
}

TEST_F(QVThemeTest, InstallingForAMissingPropertyOrAnotherTypeIsAnAssertionFailure) {
  const auto expectRefused = [](const std::function<void()> &install) {
    try {
      install();
      ADD_FAILURE() << "installed";
    } catch (const NSException &e) {
      EXPECT_EQ(e.name(), NSInternalInconsistencyException);
      EXPECT_EQ(e.reason(), "Invalid parameter not satisfying: prop != NULL");
    }
  };
  const QVTheme::LazyHandler<UIImagePtr> image = [](const QVTheme &) { return UIImagePtr(); };
  expectRefused([&] { QVTheme::installLazyAccessorForProperty("QVTheme", "noSuchProperty", image); });
  expectRefused([&] { QVTheme::installLazyAccessorForProperty("QVTheme", "buttonTitleFont", image); });
  // A plain value cannot be lazy.
  expectRefused([&] { QVTheme::installLazyAccessorForProperty("QVTheme", "switchAlpha", image); });
}

TEST_F(QVThemeTest, ToolbarMiniSettersStoreNilOnThePad) {
  struct Case {
    const char *name;
    void (QVTheme::*set)(const UIImagePtr &);
    UIImagePtr (QVTheme::*get)() const;
    bool nilOnPad;
  };
  const Case cases[] = {
      {"toolbarBackgroundMini", &QVTheme::setToolbarBackgroundMini, &QVTheme::toolbarBackgroundMini, true},
      {"toolbarBackgroundBottomMini", &QVTheme::setToolbarBackgroundBottomMini, &QVTheme::toolbarBackgroundBottomMini,
       true},
      {"toolbarButtonBackgroundMini", &QVTheme::setToolbarButtonBackgroundMini, &QVTheme::toolbarButtonBackgroundMini,
       true},
      {"toolbarButtonBackgroundPressedMini", &QVTheme::setToolbarButtonBackgroundPressedMini,
       &QVTheme::toolbarButtonBackgroundPressedMini, true},
      {"toolbarButtonBackgroundDisabledMini", &QVTheme::setToolbarButtonBackgroundDisabledMini,
       &QVTheme::toolbarButtonBackgroundDisabledMini, true},
      {"toolbarDeleteButtonBackgroundMini", &QVTheme::setToolbarDeleteButtonBackgroundMini,
       &QVTheme::toolbarDeleteButtonBackgroundMini, false},
      {"segmentedControlBackgroundMini", &QVTheme::setSegmentedControlBackgroundMini,
       &QVTheme::segmentedControlBackgroundMini, false},
      {"segmentedControlDividerMini", &QVTheme::setSegmentedControlDividerMini, &QVTheme::segmentedControlDividerMini,
       false},
  };
  const UIImagePtr image = solidImage(0xFF00FF00);
  for (const bool pad : {false, true}) {
    if (pad) usePad();
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (pad ? " on the pad" : " on the phone"));
      const auto theme = std::make_shared<QVTheme>();
      (theme.get()->*c.set)(image);
      EXPECT_EQ((theme.get()->*c.get)(), pad && c.nilOnPad ? nullptr : image);
    }
  }
}

// The stylize operations on real controls.

TEST_F(QVThemeTest, StylizeButtonSetsTitleAndBackgroundsByState) {
  const auto theme = std::make_shared<QVTheme>();
  const UIImagePtr normal = solidImage(0xFF010101), pressed = solidImage(0xFF020202), disabled = solidImage(0xFF030303);
  theme->setButtonTitleColor(UIColor::redColor());
  theme->setButtonTitleColorDisabled(UIColor::grayColor());
  theme->setButtonTitleShadowColor(UIColor::whiteColor());
  theme->setButtonTitleShadowOffset(CGSizeMake(0, 1));
  theme->setButtonBackground(normal);
  theme->setButtonBackgroundPressed(pressed);
  theme->setButtonBackgroundDisabled(disabled);
  const auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  theme->stylizeButton(button);
  EXPECT_TRUE(sameFont(button->titleLabel()->font(), UIFont::boldSystemFontOfSize(15)));
  EXPECT_TRUE(sameColor(button->titleColorForState(UIControlStateNormal), UIColor::redColor()));
  EXPECT_TRUE(sameColor(button->titleColorForState(UIControlStateHighlighted), UIColor::redColor()));
  EXPECT_TRUE(sameColor(button->titleColorForState(UIControlStateDisabled), UIColor::grayColor()));
  EXPECT_TRUE(sameColor(button->titleShadowColorForState(UIControlStateNormal), UIColor::whiteColor()));
  EXPECT_EQ(button->titleLabel()->shadowOffset(), CGSizeMake(0, 1));
  EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), normal);
  EXPECT_EQ(button->backgroundImageForState(UIControlStateHighlighted), pressed);
  EXPECT_EQ(button->backgroundImageForState(UIControlStateDisabled), disabled);
  theme->stylizeButton(nullptr); // left alone
}

TEST_F(QVThemeTest, StylizeToolbarUsesTheAnyPositionWithoutABottomImage) {
  const auto theme = std::make_shared<QVTheme>();
  const UIImagePtr top = solidImage(0xFF111111), topMini = solidImage(0xFF222222);
  const UIImagePtr bottom = solidImage(0xFF333333), bottomMini = solidImage(0xFF444444);
  theme->setToolbarBackground(top);
  theme->setToolbarBackgroundMini(topMini);

  const auto single = std::make_shared<UIToolbar>();
  theme->stylizeToolbar(single);
  EXPECT_EQ(single->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionAny, UIBarMetricsDefault), top);
  EXPECT_EQ(single->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionAny, UIBarMetricsCompact), topMini);
  EXPECT_FALSE(single->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionTop, UIBarMetricsDefault));

  theme->setToolbarBackgroundBottom(bottom);
  theme->setToolbarBackgroundBottomMini(bottomMini);
  const auto split = std::make_shared<UIToolbar>();
  theme->stylizeToolbar(split);
  EXPECT_FALSE(split->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionAny, UIBarMetricsDefault));
  EXPECT_EQ(split->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionTop, UIBarMetricsDefault), top);
  EXPECT_EQ(split->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionTop, UIBarMetricsCompact), topMini);
  EXPECT_EQ(split->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionBottom, UIBarMetricsDefault), bottom);
  EXPECT_EQ(split->backgroundImageForToolbarPositionBarMetrics(UIToolbarPositionBottom, UIBarMetricsCompact),
            bottomMini);
}

TEST_F(QVThemeTest, StylizeToolbarButtonsSetTheMiniAndSelectedStates) {
  constexpr UIControlState M = QVThemeMiniControlState, H = UIControlStateHighlighted, S = UIControlStateSelected,
                           D = UIControlStateDisabled;
  const UIImagePtr normal = solidImage(0xFF0000AA), mini = solidImage(0xFF0000BB), pressed = solidImage(0xFF0000CC),
                   pressedMini = solidImage(0xFF0000DD), disabled = solidImage(0xFF0000EE),
                   disabledMini = solidImage(0xFF0000FF);
  struct Expect {
    UIControlState state;
    UIImagePtr background;
  };
  const Expect backgrounds[] = {
      {0, normal},          {M, mini},       {H, pressed},      {M | H, pressedMini}, {S, pressed},
      {M | S, pressedMini}, {S | H, normal}, {M | S | H, mini}, {D, disabled},        {M | D, disabledMini}};
  const auto theme = std::make_shared<QVTheme>();
  const UIFontPtr font = UIFont::boldSystemFontOfSize(12);
  theme->setToolbarButtonTitleFont(font);
  theme->setToolbarButtonTitleColor(UIColor::blueColor());
  theme->setToolbarButtonTitleColorDisabled(UIColor::grayColor());
  theme->setToolbarButtonBackground(normal);
  theme->setToolbarButtonBackgroundMini(mini);
  theme->setToolbarButtonBackgroundPressed(pressed);
  theme->setToolbarButtonBackgroundPressedMini(pressedMini);
  theme->setToolbarButtonBackgroundDisabled(disabled);
  theme->setToolbarButtonBackgroundDisabledMini(disabledMini);
  // The delete button reads its own set.
  theme->setToolbarDeleteButtonTitleColor(UIColor::redColor());
  theme->setToolbarDeleteButtonBackground(pressed);

  const auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  const UIColorPtr shadowBefore = UIColor::greenColor();
  button->setTitleShadowColorForState(shadowBefore, UIControlStateNormal);
  theme->stylizeToolbarButton(button);
  for (const Expect &e : backgrounds) {
    SCOPED_TRACE(testing::Message() << "state " << e.state);
    EXPECT_EQ(button->backgroundImageForState(e.state), e.background);
  }
  EXPECT_TRUE(sameFont(button->titleLabel()->font(), font));
  EXPECT_TRUE(sameColor(button->titleColorForState(H), UIColor::blueColor()));
  EXPECT_TRUE(sameColor(button->titleColorForState(M | D), UIColor::grayColor()));
  EXPECT_EQ(button->titleShadowColorForState(UIControlStateNormal), shadowBefore); // nil shadow colour: kept
  EXPECT_EQ(button->titleLabel()->shadowOffset(), CGSizeMake(0, -1));

  const auto deleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
  theme->stylizeDeleteToolbarButton(deleteButton);
  EXPECT_TRUE(sameColor(deleteButton->titleColorForState(UIControlStateNormal), UIColor::redColor()));
  EXPECT_EQ(deleteButton->backgroundImageForState(UIControlStateNormal), pressed);
  EXPECT_FALSE(deleteButton->backgroundImageForState(H));
  EXPECT_EQ(deleteButton->titleLabel()->shadowOffset(), CGSizeMake(0, 0));
}

TEST_F(QVThemeTest, StylizeBarButtonItemAttributesStopAtANilColour) {
  const auto theme = std::make_shared<QVTheme>();
  const UIImagePtr normal = solidImage(0xFF123456), pressedMini = solidImage(0xFF654321);
  theme->setToolbarButtonTitleColor(UIColor::whiteColor());
  theme->setToolbarButtonBackground(normal);
  theme->setToolbarButtonBackgroundPressedMini(pressedMini);
  const auto item = std::make_shared<UIBarButtonItem>();
  theme->stylizeBarButtonItem(item);
  const QVariantMap normalAttributes = item->titleTextAttributesForState(UIControlStateNormal);
  EXPECT_TRUE(
      sameColor(normalAttributes.value(NSForegroundColorAttributeName).value<UIColorPtr>(), UIColor::whiteColor()));
  EXPECT_EQ(normalAttributes.value(UITextAttributeTextShadowOffset).value<UIOffset>(), UIOffsetMake(0, -1));
  EXPECT_EQ(item->titleTextAttributesForState(UIControlStateHighlighted).size(), 2);
  // No disabled colour: no attributes at all, the shadow offset included.
  EXPECT_TRUE(item->titleTextAttributesForState(UIControlStateDisabled).isEmpty());
  EXPECT_EQ(item->backgroundImageForStateBarMetrics(UIControlStateNormal, UIBarMetricsDefault), normal);
  EXPECT_EQ(item->backgroundImageForStateBarMetrics(UIControlStateHighlighted, UIBarMetricsCompact), pressedMini);
  EXPECT_FALSE(item->backgroundImageForStateBarMetrics(UIControlStateHighlighted, UIBarMetricsDefault));

  const auto deleteItem = std::make_shared<UIBarButtonItem>();
  theme->stylizeBarButtonItemDelete(deleteItem);
  EXPECT_TRUE(deleteItem->titleTextAttributesForState(UIControlStateNormal).isEmpty());
  EXPECT_FALSE(deleteItem->backgroundImageForStateBarMetrics(UIControlStateNormal, UIBarMetricsDefault));
}

TEST_F(QVThemeTest, StylizeBarButtonItemRedAndBlueUseTheBundleImages) {
  const auto theme = std::make_shared<QVTheme>();
  struct Case {
    void (QVTheme::*stylize)(const std::shared_ptr<UIBarButtonItem> &) const;
    const char *name;
  };
  for (const Case &c : {Case{&QVTheme::stylizeBarButtonItemRed, "nav-button-delete"},
                        Case{&QVTheme::stylizeBarButtonItemBlue, "nav-button-done"}}) {
    SCOPED_TRACE(c.name);
    const auto item = std::make_shared<UIBarButtonItem>();
    (theme.get()->*c.stylize)(item);
    const QString base = QString::fromLatin1(c.name);
    const struct {
      UIControlState state;
      UIBarMetrics metrics;
      QString file;
    } images[] = {{UIControlStateNormal, UIBarMetricsDefault, base},
                  {UIControlStateNormal, UIBarMetricsCompact, base + "-iPhone-Landscape"},
                  {UIControlStateHighlighted, UIBarMetricsDefault, base + "-press"},
                  {UIControlStateHighlighted, UIBarMetricsCompact, base + "-press-iPhone-Landscape"}};
    for (const auto &i : images) {
      const UIImagePtr image = item->backgroundImageForStateBarMetrics(i.state, i.metrics);
      ASSERT_TRUE(image) << i.file.toStdString();
      EXPECT_EQ(image->size(), UIImage::imageNamed(i.file)->size());
      EXPECT_EQ(image->leftCapWidth(), 5);
      EXPECT_EQ(image->topCapHeight(), 5);
    }
  }
}

TEST_F(QVThemeTest, StylizeSegmentedControlSetsWhatIsThere) {
  constexpr UIControlState N = UIControlStateNormal, D = UIControlStateDisabled, S = UIControlStateSelected;
  const UIImagePtr background = solidImage(0xFF101010), pressed = solidImage(0xFF202020),
                   divider = solidImage(0xFF303030), left = solidImage(0xFF404040);
  const auto theme = std::make_shared<QVTheme>();
  theme->setSegmentedControlBackground(background);
  theme->setSegmentedControlBackgroundPressed(pressed);
  theme->setSegmentedControlDivider(divider);
  theme->setSegmentedControlDividerLeftPressed(left);
  theme->setSegmentedControlTextColor(UIColor::brownColor());
  const auto control = UISegmentedControl::segmentedControlWithItems({QStringLiteral("A"), QStringLiteral("B")});
  const UIImagePtr earlierRight = solidImage(0xFF505050), earlierMini = solidImage(0xFF606060);
  control->setDividerImageForLeftSegmentStateRightSegmentStateBarMetrics(earlierRight, N, S, UIBarMetricsDefault);
  control->setBackgroundImageForStateBarMetrics(earlierMini, N, UIBarMetricsCompact);
  theme->stylizeSegmentedControl(control);

  EXPECT_EQ(control->backgroundImageForStateBarMetrics(N, UIBarMetricsDefault), background);
  EXPECT_EQ(control->backgroundImageForStateBarMetrics(D, UIBarMetricsDefault), background);
  EXPECT_EQ(control->backgroundImageForStateBarMetrics(S, UIBarMetricsDefault), pressed);
  EXPECT_EQ(control->backgroundImageForStateBarMetrics(N, UIBarMetricsCompact), earlierMini); // nil Mini: kept
  EXPECT_EQ(control->dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(N, N, UIBarMetricsDefault), divider);
  EXPECT_EQ(control->dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(D, D, UIBarMetricsDefault), divider);
  EXPECT_EQ(control->dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(S, N, UIBarMetricsDefault), left);
  // The pressed dividers are set even when nil.
  EXPECT_FALSE(control->dividerImageForLeftSegmentStateRightSegmentStateBarMetrics(N, S, UIBarMetricsDefault));
  const QVariantMap attributes = control->titleTextAttributesForState(N);
  EXPECT_TRUE(sameColor(attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>(), UIColor::brownColor()));
  EXPECT_EQ(attributes.value(UITextAttributeTextShadowOffset).value<UIOffset>(), UIOffsetMake(0, -1));
  EXPECT_FALSE(attributes.contains(UITextAttributeTextShadowColor));
  EXPECT_FALSE(attributes.contains(NSFontAttributeName));
}

TEST_F(QVThemeTest, BeforeOS5SegmentsAreLeftAloneAndSwitchesRasterised) {
  UIDeviceProfile old = *UIDeviceProfile::builtInProfileNamed("phone-small");
  old.systemVersion = QStringLiteral("4.3");
  useProfile(old);
  QV::testing::resetDeviceAnswers();
  const auto theme = std::make_shared<QVTheme>();
  theme->setSegmentedControlBackground(solidImage(0xFF101010));
  theme->setSegmentedControlTextColor(UIColor::brownColor());
  const auto control = UISegmentedControl::segmentedControlWithItems({QStringLiteral("A")});
  theme->stylizeSegmentedControl(control);
  EXPECT_FALSE(control->backgroundImageForStateBarMetrics(UIControlStateNormal, UIBarMetricsDefault));
  EXPECT_TRUE(control->titleTextAttributesForState(UIControlStateNormal).isEmpty());
  const auto toggle = std::make_shared<UISwitch>();
  const auto slider = std::make_shared<UISlider>();
  theme->stylizeSwitch(toggle);
  theme->stylizeSlider(slider);
  EXPECT_TRUE(toggle->layer()->shouldRasterize());
  EXPECT_TRUE(slider->layer()->shouldRasterize());
}

TEST_F(QVThemeTest, SwitchAndSliderAlphaOfZeroIsOpaque) {
  for (const float alpha : {0.0f, 0.5f}) {
    SCOPED_TRACE(alpha);
    const auto theme = std::make_shared<QVTheme>();
    theme->setSwitchAlpha(alpha);
    theme->setSliderAlpha(alpha);
    theme->setSwitchOnTintColor(UIColor::orangeColor());
    const auto control = std::make_shared<UISwitch>();
    const auto slider = std::make_shared<UISlider>();
    theme->stylizeSwitch(control);
    theme->stylizeSlider(slider);
    const CGFloat expected = alpha == 0 ? 1.0 : 0.5;
    EXPECT_EQ(control->alpha(), expected);
    EXPECT_EQ(slider->alpha(), expected);
    EXPECT_TRUE(sameColor(control->onTintColor(), UIColor::orangeColor()));
    EXPECT_FALSE(control->layer()->shouldRasterize()); // only below OS 5.0
  }
}

TEST_F(QVThemeTest, StylizeTableViewCellUsesTheButtonValues) {
  const auto theme = std::make_shared<QVTheme>();
  theme->setButtonTitleColor(UIColor::purpleColor());
  theme->setButtonTitleShadowOffset(CGSizeMake(1, 1));
  const auto plain = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("cell"));
  theme->stylizeTableViewCell(plain);
  EXPECT_TRUE(sameFont(plain->textLabel()->font(), UIFont::boldSystemFontOfSize(15)));
  EXPECT_TRUE(sameColor(plain->textLabel()->textColor(), UIColor::purpleColor()));
  EXPECT_EQ(plain->textLabel()->shadowOffset(), CGSizeMake(1, 1));
  EXPECT_FALSE(plain->backgroundView());

  const UIImagePtr background = solidImage(0xFFABCDEF);
  theme->setButtonBackground(background);
  const auto framed = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("cell"));
  theme->stylizeTableViewCell(framed);
  const auto imageView = std::dynamic_pointer_cast<UIImageView>(framed->backgroundView());
  ASSERT_TRUE(imageView);
  EXPECT_EQ(imageView->image(), background);
  EXPECT_TRUE(sameColor(framed->textLabel()->backgroundColor(), UIColor::clearColor()));
}

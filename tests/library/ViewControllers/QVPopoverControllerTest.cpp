#include "../../platform/QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "Device/QVDevice.h"
#include "Device/UIApplication+QVAdditions.h"
#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CACompositor.h"
#include "Themes/QVThemeGray.h"
#include "Themes/QVThemePage.h"
#include "Themes/QVThemePageNight.h"
#include "Themes/QVThemePageSepia.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIToolbar.h"
#include "ViewControllers/QVPopoverController.h"
#include "ViewControllers/QVViewController.h"
#include "ViewControllers/UIPopoverController+SPI_UIPopoverController.h"

using namespace lumora::test;

namespace {

struct DismissCounter : UIPopoverControllerDelegate {
  int dismissed = 0;
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &) override { ++dismissed; }
};

struct TapCounter {
  int taps = 0;
  void tapped() { ++taps; }
};

} // namespace

class QVPopoverControllerTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    resetDevice();
    anchorHost = std::make_shared<UIView>(window->bounds());
    window->addSubview(anchorHost);
  }
  void TearDown() override {
    QVPopoverController::setCurrentPopover(nullptr);
    resetDevice();
    TouchWindowTest::TearDown();
  }
  static void resetDevice() {
    QV::testing::resetDeviceAnswers();
    QV::testing::resetPopoverPlatformAnswer();
  }
  void use(const char *device) {
    useDevice(QString::fromLatin1(device));
    resetDevice();
  }
  QVPopoverControllerPtr makePopover(CGSize size, const std::shared_ptr<QVTheme> &theme = nullptr) {
    auto content = QVViewController::make();
    content->setContentSizeForViewInPopover(size);
    content->view()->setBackgroundColor(UIColor::whiteColor());
    if (theme) content->setTheme(theme);
    auto popover = std::make_shared<QVPopoverController>(content);
    popover->setDelegate(delegate);
    return popover;
  }
  // Shown from a rectangle of the full-window anchor view: window coordinates.
  void present(const QVPopoverControllerPtr &popover, CGRect rect) {
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, anchorHost, UIPopoverArrowDirectionAny,
                                                                          true);
  }
  static bool shown(const QVPopoverControllerPtr &popover) {
    return popover->backgroundButton() && popover->backgroundButton()->superview();
  }

  UIViewPtr anchorHost;
  std::shared_ptr<DismissCounter> delegate = std::make_shared<DismissCounter>();
};

struct PlacementCase {
  const char *what;
  CGRect anchor;
  CGSize content;
  NSUInteger direction;
  CGRect frame;
  CGFloat arrowX;
};

// A 320 x 480 window, padding 6, border 2, screen padding 12, arrow 18, status bar 20.
TEST_F(QVPopoverControllerTest, PlacesTheChromeAboveOrBelowItsAnchor) {
  ASSERT_EQ(QV::statusBarHeight(UIApplication::sharedApplication()), 20);
  const PlacementCase cases[] = {
      // 134 above and 214 below, both more than the content: a tie goes below.
      {"tie goes below", CGRectMake(150, 200, 20, 20), CGSizeMake(200, 100), UIPopoverArrowDirectionUp,
       CGRectMake(52, 220, 216, 134), 108},
      {"more room above", CGRectMake(150, 400, 20, 20), CGSizeMake(200, 100), UIPopoverArrowDirectionDown,
       CGRectMake(52, 266, 216, 134), 108},
      {"tall content clipped at the status bar", CGRectMake(150, 400, 20, 20), CGSizeMake(200, 400),
       UIPopoverArrowDirectionDown, CGRectMake(52, 32, 216, 368), 108},
      {"tall content clipped at the bottom", CGRectMake(150, 100, 20, 20), CGSizeMake(200, 340),
       UIPopoverArrowDirectionUp, CGRectMake(52, 120, 216, 348), 108},
      {"left edge", CGRectMake(0, 200, 20, 20), CGSizeMake(200, 100), UIPopoverArrowDirectionUp,
       CGRectMake(12, 220, 216, 134), -2},
      {"right edge", CGRectMake(300, 200, 20, 20), CGSizeMake(200, 100), UIPopoverArrowDirectionUp,
       CGRectMake(92, 220, 216, 134), 218},
      {"wider than the window", CGRectMake(150, 200, 20, 20), CGSizeMake(400, 100), UIPopoverArrowDirectionUp,
       CGRectMake(12, 220, 296, 134), 148},
      // Anchor edges round to whole points; x is raised to one, the arrow rounded before that.
      {"fractional anchor", CGRectMake(150.5, 200.4, 20, 20.2), CGSizeMake(200, 100), UIPopoverArrowDirectionUp,
       CGRectMake(53, 221, 216, 134), 108},
  };
  for (const PlacementCase &c : cases) {
    SCOPED_TRACE(c.what);
    const auto popover = makePopover(c.content, std::make_shared<QVThemeGray>());
    present(popover, c.anchor);
    ASSERT_TRUE(shown(popover));
    const auto chrome = popover->popoverView();
    EXPECT_EQ(chrome->arrowDirection(), c.direction);
    EXPECT_EQ(chrome->frame(), c.frame);
    EXPECT_EQ(chrome->arrowX(), c.arrowX);
    EXPECT_EQ(chrome->frame().origin.x + chrome->arrowX(), std::round(CGRectGetMidX(c.anchor)));
    popover->dismissPopoverAnimated(false);
  }
}

TEST_F(QVPopoverControllerTest, CustomPopoverCarriesTheContentInThemedChrome) {
  const auto popover = makePopover(CGSizeMake(200, 100), std::make_shared<QVThemeGray>());
  present(popover, CGRectMake(150, 200, 20, 20));
  const auto button = popover->backgroundButton();
  // Over the anchor view's superview.
  EXPECT_EQ(button->superview(), window);
  EXPECT_EQ(button->frame(), window->bounds());
  EXPECT_EQ(button->alpha(), 1);
  EXPECT_EQ(popover->popoverView()->templateName(), QStringLiteral("Gray"));
  EXPECT_EQ(popover->popoverView()->contentView(), popover->contentViewController()->view());
  EXPECT_EQ(QVPopoverController::currentPopover(), popover);
  EXPECT_TRUE(popover->isCustomPopover());

  // The content's theme and preferred size are followed while shown.
  std::static_pointer_cast<QVViewController>(popover->contentViewController())
      ->setTheme(std::make_shared<QVThemePageNight>());
  EXPECT_EQ(popover->popoverView()->templateName(), QStringLiteral("Night"));
  popover->contentViewController()->setContentSizeForViewInPopover(CGSizeMake(100, 60));
  EXPECT_EQ(popover->popoverView()->frame(), CGRectMake(102, 220, 116, 94));

  // A layout request before the views exist does nothing; the padding makes them.
  const auto fresh = makePopover(CGSizeMake(200, 100));
  fresh->_layoutContent();
  EXPECT_FALSE(fresh->backgroundButton());
  fresh->setInternalPadding(10);
  ASSERT_TRUE(fresh->popoverView());
  EXPECT_EQ(fresh->popoverView()->internalPadding(), 10);
}

struct ChoiceCase {
  const char *what;
  const char *device;
  std::function<std::shared_ptr<QVTheme>()> theme;
  bool custom;
  UIPopoverBackgroundStyle style;
};

TEST_F(QVPopoverControllerTest, PlatformPopoverOnlyWhereLegalAndThemeAllows) {
  const ChoiceCase cases[] = {
      {"tablet, no theme", "tablet", [] { return nullptr; }, false, UIPopoverBackgroundStyleDefault},
      {"tablet, page theme", "tablet", [] { return std::make_shared<QVThemePage>(); }, false,
       UIPopoverBackgroundStyleCream},
      {"tablet, sepia page theme", "tablet", [] { return std::make_shared<QVThemePageSepia>(); }, false,
       UIPopoverBackgroundStyleCream},
      {"tablet, gray theme", "tablet", [] { return std::make_shared<QVThemeGray>(); }, true,
       UIPopoverBackgroundStyleDefault},
      {"tablet, night theme", "tablet", [] { return std::make_shared<QVThemePageNight>(); }, true,
       UIPopoverBackgroundStyleDefault},
      // The application's own identifier differs from an allowed one only in case.
      {"phone, no theme", "phone", [] { return nullptr; }, false, UIPopoverBackgroundStyleDefault},
      {"phone, gray theme", "phone", [] { return std::make_shared<QVThemeGray>(); }, true,
       UIPopoverBackgroundStyleDefault},
  };
  for (const ChoiceCase &c : cases) {
    SCOPED_TRACE(c.what);
    use(c.device);
    auto content = std::make_shared<UIViewController>();
    content->setContentSizeForViewInPopover(CGSizeMake(200, 100));
    auto popover = std::make_shared<QVPopoverController>(content);
    popover->setTheme(c.theme());
    present(popover, CGRectMake(150, 200, 20, 20));
    EXPECT_EQ(popover->isCustomPopover(), c.custom);
    EXPECT_EQ(shown(popover), c.custom);
    EXPECT_EQ(popover->isPopoverVisible(), !c.custom) << "the platform popover";
    EXPECT_EQ(popover->popoverBackgroundStyle(), c.style);
    popover->dismissPopoverAnimated(false);
    QVPopoverController::setCurrentPopover(nullptr);
  }
}

TEST_F(QVPopoverControllerTest, LegalPlatformByIdiomAndBundleIdentifier) {
  use("phone");
  struct Case {
    const char *identifier;
    bool legal;
  };
  const Case cases[] = {{"com.zelvar.Lumora", true},       {"COM.ZELVAR.LUMORA", true},   {"com.zelvar.paginet", true},
                        {"com.zelvar.Lumora.beta", false}, {"com.example.Lumora", false}, {"", false}};
  for (const Case &c : cases)
    EXPECT_EQ(QVPopoverController::isLegalUIKitPopoverPlatformForBundleIdentifier(QString::fromLatin1(c.identifier)),
              c.legal)
        << c.identifier;
  use("tablet");
  EXPECT_TRUE(QVPopoverController::isLegalUIKitPopoverPlatformForBundleIdentifier(QStringLiteral("com.example.x")));
}

TEST_F(QVPopoverControllerTest, OnceCustomAlwaysCustom) {
  use("tablet");
  const auto popover = makePopover(CGSizeMake(200, 100), std::make_shared<QVThemeGray>());
  present(popover, CGRectMake(150, 200, 20, 20));
  popover->dismissPopoverAnimated(false);
  popover->setTheme(nullptr);
  EXPECT_TRUE(popover->isLegalUIKitPopover());
  present(popover, CGRectMake(150, 200, 20, 20));
  EXPECT_TRUE(shown(popover));
  EXPECT_FALSE(popover->isPopoverVisible());
}

TEST_F(QVPopoverControllerTest, BarButtonItemNeedsTheLegalPlatformPopover) {
  use("tablet");
  auto item = std::make_shared<UIBarButtonItem>(QStringLiteral("Go"), UIBarButtonItemStylePlain, nullptr, QString());
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
  bar->setItems({item});
  window->addSubview(bar);
  window->layoutIfNeeded();
  const auto gray = makePopover(CGSizeMake(200, 100), std::make_shared<QVThemeGray>());
  gray->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, UIPopoverArrowDirectionAny, false);
  EXPECT_FALSE(gray->isPopoverVisible());
  EXPECT_FALSE(gray->backgroundButton());
  const auto page = makePopover(CGSizeMake(200, 100), std::make_shared<QVThemePage>());
  page->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, UIPopoverArrowDirectionAny, false);
  EXPECT_TRUE(page->isPopoverVisible());
  EXPECT_EQ(page->popoverBackgroundStyle(), UIPopoverBackgroundStyleCream);
  page->dismissPopoverAnimated(false);
}

TEST_F(QVPopoverControllerTest, NamedBackgroundStylesGoThroughThePublicSetter) {
  UIPopoverController popover(std::make_shared<UIViewController>());
  QV::spi_setPopoverBackgroundStyleClear(popover);
  EXPECT_EQ(popover.popoverBackgroundStyle(), UIPopoverBackgroundStyleClear);
  QV::spi_setPopoverBackgroundStyleCream(popover);
  EXPECT_EQ(popover.popoverBackgroundStyle(), UIPopoverBackgroundStyleCream);
}

TEST_F(QVPopoverControllerTest, TapOutsideDismissesButAPassthroughTapReachesItsView) {
  auto passthrough = UIButton::buttonWithType(UIButtonTypeCustom);
  passthrough->setFrame(CGRectMake(10, 420, 80, 40));
  // Under the background, which is added above it.
  anchorHost->addSubview(passthrough);
  auto counter = std::make_shared<TapCounter>();
  passthrough->addTargetActionForControlEvents(counter, QStringLiteral("tapped"), &TapCounter::tapped,
                                               UIControlEventTouchUpInside);
  const auto popover = makePopover(CGSizeMake(200, 100), std::make_shared<QVThemeGray>());
  // Handed over before the first presentation.
  popover->setPassthroughViews({passthrough});
  present(popover, CGRectMake(150, 200, 20, 20));
  ASSERT_TRUE(shown(popover));

  UIEventGenerator(window).tapView(passthrough);
  advance(1);
  EXPECT_EQ(counter->taps, 1);
  EXPECT_TRUE(shown(popover));
  EXPECT_EQ(QVPopoverController::currentPopover(), popover);
  EXPECT_EQ(delegate->dismissed, 0);

  // Inside the chrome nothing happens; outside it the popover fades away.
  UIEventGenerator(window).tap(CGPointMake(160, 280));
  advance(1);
  EXPECT_TRUE(shown(popover));
  UIEventGenerator(window).tap(CGPointMake(300, 60));
  EXPECT_EQ(QVPopoverController::currentPopover(), nullptr) << "cleared at once";
  EXPECT_TRUE(shown(popover)) << "still fading";
  advance(1);
  EXPECT_FALSE(shown(popover));
  EXPECT_EQ(delegate->dismissed, 1);
  EXPECT_EQ(counter->taps, 1);
}

TEST_F(QVPopoverControllerTest, SecondCustomPopoverDismissesTheFirst) {
  const auto first = makePopover(CGSizeMake(200, 100), std::make_shared<QVThemeGray>());
  const auto second = makePopover(CGSizeMake(120, 80), std::make_shared<QVThemeGray>());
  auto secondDelegate = std::make_shared<DismissCounter>();
  second->setDelegate(secondDelegate);
  present(first, CGRectMake(150, 200, 20, 20));
  present(second, CGRectMake(20, 300, 20, 20));
  EXPECT_EQ(QVPopoverController::currentPopover(), second);
  EXPECT_TRUE(shown(first)) << "fading out";
  advance(1);
  EXPECT_FALSE(shown(first));
  EXPECT_TRUE(shown(second));
  EXPECT_EQ(delegate->dismissed, 1);
  EXPECT_EQ(secondDelegate->dismissed, 0);
  // Presenting the current one again keeps it.
  present(second, CGRectMake(20, 300, 20, 20));
  advance(1);
  EXPECT_TRUE(shown(second));
  EXPECT_EQ(secondDelegate->dismissed, 0);
}

TEST_F(QVPopoverControllerTest, KeyboardShortensTheBackgroundAndHidingRestoresIt) {
  const auto popover = makePopover(CGSizeMake(200, 300), std::make_shared<QVThemeGray>());
  present(popover, CGRectMake(150, 60, 20, 20));
  const auto chrome = popover->popoverView();
  EXPECT_EQ(chrome->frame(), CGRectMake(52, 80, 216, 334));
  const auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName(UIKeyboardWillShowNotification, {},
                               {{UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(CGRectMake(0, 264, 320, 216))},
                                {UIKeyboardAnimationDurationUserInfoKey, 0.25}});
  EXPECT_EQ(popover->backgroundButton()->frame(), CGRectMake(0, 0, 320, 264));
  EXPECT_EQ(chrome->frame(), CGRectMake(52, 80, 216, 172)) << "clipped above the keyboard";
  advance(1);
  center->postNotificationName(UIKeyboardDidHideNotification, {}, {{UIKeyboardAnimationDurationUserInfoKey, 0.25}});
  EXPECT_EQ(popover->backgroundButton()->frame(), anchorHost->bounds());
  EXPECT_EQ(chrome->frame(), CGRectMake(52, 80, 216, 334));
  advance(1);

  // A popover that is not shown ignores the keyboard.
  popover->dismissPopoverAnimated(false);
  center->postNotificationName(UIKeyboardWillShowNotification, {},
                               {{UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(CGRectMake(0, 264, 320, 216))},
                                {UIKeyboardAnimationDurationUserInfoKey, 0.25}});
  EXPECT_EQ(popover->backgroundButton()->frame(), anchorHost->bounds());
}

class QVPopoverControllerGolden : public QVPopoverControllerTest, public ::testing::WithParamInterface<const char *> {};

// A gray custom popover held against the left edge, its arrow 30 points in, at the anchor.
TEST_P(QVPopoverControllerGolden, GrayPopoverAtTheLeftEdge) {
  use(GetParam());
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 280, 220));
  window->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
  anchorHost = std::make_shared<UIView>(window->bounds());
  window->addSubview(anchorHost);
  auto anchor = std::make_shared<UIView>(CGRectMake(30, 30, 24, 24));
  anchor->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.8, 1));
  anchorHost->addSubview(anchor);
  const auto popover = makePopover(CGSizeMake(180, 110), std::make_shared<QVThemeGray>());
  popover->contentViewController()->view()->setBackgroundColor(UIColor::colorWithRed(1, 0.97, 0.9, 1));
  present(popover, anchor->frame());
  advance(1);
  window->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("gray-left-edge-") + GetParam(), QStringLiteral("popovers")));
}

INSTANTIATE_TEST_SUITE_P(Devices, QVPopoverControllerGolden, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

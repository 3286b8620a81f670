// The materials' removal popover: the count in the button in the current locale, the message
// wrapping within 280 points and pushing the button down, the tap told to the delegate, and the
// title gone while the popover fades.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "../TeacherTaps.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Posts/EDMaterialDeleteConfirmationViewController.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIScreen.h"

using namespace lumora::test;

namespace {

class EDMaterialDeleteConfirmationTest_Delegate : public EDMaterialDeleteConfirmationDelegate {
public:
  void didTapRemoveFromCourse() override { ++taps; }
  int taps = 0;
};

class EDMaterialDeleteConfirmationTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(std::make_shared<UIViewController>());
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    if (popover) popover->dismissPopoverAnimated(false);
    popover.reset();
    window.reset();
    processEvents();
    useLocale(nullptr);
    TouchWindowTest::TearDown();
  }
  // The thread's number formatters follow the locale they were made in: start them afresh.
  static void useLocale(const std::shared_ptr<NSLocale> &locale) {
    NSLocale::setCurrentLocale(locale);
    auto &dictionary = NSThread::currentThread()->threadDictionary();
    dictionary.remove(QStringLiteral("QVThreadLocalLocalizedNumberFormatter"));
  }
  void show(std::int32_t count) {
    controller->setNumberOfSelectedMaterials(count);
    popover = std::make_shared<UIPopoverController>(controller);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        CGRectMake(900, 60, 40, 30), window->rootViewController()->view(), UIPopoverArrowDirectionAny, false);
    window->layoutIfNeeded();
    advance(1);
  }

  LaunchedScreens screens;
  std::shared_ptr<EDMaterialDeleteConfirmationTest_Delegate> delegate =
      std::make_shared<EDMaterialDeleteConfirmationTest_Delegate>();
  EDMaterialDeleteConfirmationViewControllerPtr controller = [this] {
    auto made = std::make_shared<EDMaterialDeleteConfirmationViewController>();
    made->setDelegate(delegate);
    return made;
  }();
  UIPopoverControllerPtr popover;
};

} // namespace

TEST_F(EDMaterialDeleteConfirmationTest, TheButtonNamesTheCountAndTellsTheDelegate) {
  useLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  show(1);
  EXPECT_EQ(controller->removeFromCourseButton()->titleForState(UIControlStateNormal), "Remove 1 From Course");
  // Message at 10, the divider 15 below it, the button 5 below that, the popover 5 more.
  const CGRect message = controller->removeMessageLabel()->frame();
  EXPECT_EQ(message.origin.y, 10);
  EXPECT_LE(message.size.width, 280);
  EXPECT_EQ(controller->dividerView()->frame().origin.y, CGRectGetMaxY(message) + 15);
  EXPECT_EQ(controller->dividerView()->frame().size.width, 300);
  const CGRect button = controller->removeFromCourseButton()->frame();
  EXPECT_EQ(button, CGRectMake(0, std::ceil(CGRectGetMaxY(controller->dividerView()->frame())) + 5, 300, 44));
  EXPECT_EQ(controller->preferredContentSize(), CGSizeMake(300, CGRectGetMaxY(button) + 5));
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("material-remove-confirmation"),
                            QStringLiteral("teacher")));

  tapMiddleOfView(controller->removeFromCourseButton(), [this](double s) { advance(s); });
  advance(0.5);
  EXPECT_EQ(delegate->taps, 1);
  // Fading out: no title until the next count.
  popover->dismissPopoverAnimated(false);
  processEvents();
  EXPECT_TRUE(controller->removeFromCourseButton()->titleLabel()->text().isEmpty());
  controller->setNumberOfSelectedMaterials(2);
  EXPECT_EQ(controller->removeFromCourseButton()->titleForState(UIControlStateNormal), "Remove 2 From Course");

  // Without a delegate a tap does nothing.
  controller->setDelegate({});
  controller->didTapRemoveMaterialsFromCourse(nullptr);
  EXPECT_EQ(delegate->taps, 1);
}

TEST_F(EDMaterialDeleteConfirmationTest, GroupedDigitsAndALongMessageGrowThePopover) {
  useLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE")));
  show(1234);
  EXPECT_EQ(controller->removeFromCourseButton()->titleForState(UIControlStateNormal), "Remove 1.234 From Course");
  const CGFloat shortHeight = controller->preferredContentSize().height;
  controller->removeMessageLabel()->setText(QString(12, QChar('x')).append(' ').repeated(20));
  controller->layoutView();
  const CGRect message = controller->removeMessageLabel()->frame();
  EXPECT_LE(message.size.width, 280);
  EXPECT_GT(message.size.height, 3 * 17);
  EXPECT_EQ(controller->removeFromCourseButton()->frame().origin.y,
            std::ceil(CGRectGetMaxY(controller->dividerView()->frame())) + 5);
  EXPECT_GT(controller->preferredContentSize().height, shortHeight + 30);
}

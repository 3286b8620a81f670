#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

class UITextViewGoldenTest : public LumoraTest {
protected:
  void TearDown() override {
    UIMenuController::sharedMenuController()->reset();
    platform::resetTouches();
    LumoraTest::TearDown();
  }
};

TEST_F(UITextViewGoldenTest, ATextViewWithADoubleTappedWordAndTheEditMenuMatchesItsGolden) {
  useDevice(QStringLiteral("phone"));
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 240));
  window->setBackgroundColor(UIColor::whiteColor());
  window->makeKeyAndVisible();
  auto tv = std::make_shared<UITextView>(CGRectMake(10, 70, 300, 160));
  tv->setFont(UIFont::systemFontOfSize(17));
  tv->setText(QStringLiteral("Reading for week three: chapters four and five, with the questions at the end of "
                             "each.\nBring your notes to the seminar."));
  window->addSubview(tv);
  window->layoutIfNeeded();
  const NSUInteger at = NSUInteger(tv->text().indexOf(QStringLiteral("chapters")));
  const CGRect word = tv->firstRectForRange(UITextRange::withRange({at, 8}));
  const CGPoint p = tv->convertPointToView({CGRectGetMidX(word), CGRectGetMidY(word)}, window);
  UIEventGenerator(window).doubleTap(p);
  ASSERT_EQ(tv->selectedRange().location, at);
  ASSERT_EQ(tv->selectedRange().length, 8u);
  EXPECT_TRUE(UIMenuController::sharedMenuController()->isMenuVisible());
  window->layoutIfNeeded();
  const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, 2);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("selection-and-edit-menu-2x"), QStringLiteral("text-view")));
}

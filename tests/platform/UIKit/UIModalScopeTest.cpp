#include "LumoraTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIPopoverPresentationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

#include <functional>

using namespace lumora::test;

namespace {

// A small controller with a label of its own.
std::shared_ptr<UIViewController> content() {
  auto controller = std::make_shared<UIViewController>();
  controller->setPreferredContentSize(CGSizeMake(320, 200));
  auto label = std::make_shared<UILabel>();
  label->setFrame(CGRectMake(10, 10, 200, 20));
  label->setText(QStringLiteral("On top"));
  controller->view()->addSubview(label);
  return controller;
}

// A screen with a text field that has the keys and a label, and what a surface over it does to
// both.
class UIModalScopeTest : public LumoraTest {
protected:
  void TearDown() override {
    inspector.reset();
    NSOverlayResetForTesting();
    if (window) (void)window->endEditing(true);
    advance(2);
    window.reset();
    LumoraTest::TearDown();
  }
  void showScreen(const QString &device) {
    useDevice(device);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    field = std::make_shared<UITextField>(CGRectMake(20, 100, 300, 30));
    beneath = std::make_shared<UILabel>();
    beneath->setFrame(CGRectMake(20, 200, 200, 20));
    beneath->setText(QStringLiteral("Beneath"));
    root->view()->addSubview(field);
    root->view()->addSubview(beneath);
    ASSERT_TRUE(field->becomeFirstResponder());
    advance(1);
    ASSERT_TRUE(UIKeyboard::isVisible());
    inspector = UIAccessibilityInspector::start();
  }
  void type(const QString &text) { platform::sendKey(text, 0, text); }
  bool readerSees(const UIAccessibilityPtr &element) const {
    for (const auto &e : inspector->elements())
      if (e.element == element) return true;
    return false;
  }
  CGPoint screenCentreOf(const UIViewPtr &view) const {
    const CGRect r = UIAccessibilityConvertFrameToScreenCoordinates(view->bounds(), *view);
    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
  }
  UIWindowPtr window;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<UITextField> field;
  std::shared_ptr<UILabel> beneath;
  std::shared_ptr<UIAccessibilityInspector> inspector;
};

struct Surface {
  const char *name;
  const char *device;
  // Shows the surface over the screen and answers how to take it down.
  std::function<std::function<void()>(const std::shared_ptr<UIViewController> &)> show;
};

std::function<void()> presentModally(const std::shared_ptr<UIViewController> &root,
                                     const std::shared_ptr<UIViewController> &presented) {
  root->presentViewControllerAnimatedCompletion(presented, true);
  return [root] { root->dismissViewControllerAnimatedCompletion(true); };
}

std::shared_ptr<UIAlertController> alertController(UIAlertControllerStyle style) {
  auto alert =
      UIAlertController::alertControllerWithTitleMessagePreferredStyle(QStringLiteral("Leave?"), QString(), style);
  alert->addAction(UIAlertAction::actionWithTitleStyleHandler(QStringLiteral("Leave"), UIAlertActionStyleDefault, {}));
  alert->addAction(UIAlertAction::actionWithTitleStyleHandler(QStringLiteral("Stay"), UIAlertActionStyleCancel, {}));
  return alert;
}

const Surface kSurfaces[] = {
    {"alert view", "phone",
     [](const std::shared_ptr<UIViewController> &) -> std::function<void()> {
       auto alert = std::make_shared<UIAlertView>(QStringLiteral("Leave?"), QString(),
                                                  std::weak_ptr<UIAlertViewDelegate>(), QStringLiteral("Stay"));
       alert->show();
       return [alert] { alert->dismissWithClickedButtonIndexAnimated(0, true); };
     }},
    {"alert controller", "phone",
     [](const std::shared_ptr<UIViewController> &root) {
       return presentModally(root, alertController(UIAlertControllerStyleAlert));
     }},
    {"sheet controller in a popover", "tablet",
     [](const std::shared_ptr<UIViewController> &root) {
       auto sheet = alertController(UIAlertControllerStyleActionSheet);
       sheet->popoverPresentationController()->setSourceView(root->view());
       sheet->popoverPresentationController()->setSourceRect(CGRectMake(300, 500, 10, 10));
       return presentModally(root, sheet);
     }},
    {"action sheet", "phone",
     [](const std::shared_ptr<UIViewController> &root) -> std::function<void()> {
       auto sheet =
           std::make_shared<UIActionSheet>(QString(), std::weak_ptr<UIActionSheetDelegate>(), QStringLiteral("Cancel"),
                                           QString(), QStringList{QStringLiteral("Share")});
       sheet->showInView(root->view());
       return [sheet] { sheet->dismissWithClickedButtonIndexAnimated(1, true); };
     }},
    {"form sheet", "tablet",
     [](const std::shared_ptr<UIViewController> &root) {
       auto sheet = content();
       sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
       return presentModally(root, sheet);
     }},
    {"full-screen controller", "phone",
     [](const std::shared_ptr<UIViewController> &root) { return presentModally(root, content()); }},
    {"popover", "tablet",
     [](const std::shared_ptr<UIViewController> &root) -> std::function<void()> {
       auto popover = std::make_shared<UIPopoverController>(content());
       popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRectMake(300, 500, 10, 10), root->view(),
                                                                             UIPopoverArrowDirectionAny, true);
       return [popover] { popover->dismissPopoverAnimated(true); };
     }},
};

class UIModalSurfaceTest : public UIModalScopeTest, public ::testing::WithParamInterface<Surface> {};

// Keys and the reader stay inside whatever modal surface is up, and the field beneath gets the
// keys (and its keyboard) back once the surface has gone.
TEST_P(UIModalSurfaceTest, TakesTheKeysAndTheReaderAndGivesThemBack) {
  const Surface &s = GetParam();
  showScreen(QString::fromLatin1(s.device));
  const auto takeDown = s.show(root);
  advance(1);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(UIKeyboard::isVisible());
  type(QStringLiteral("x"));
  EXPECT_EQ(field->text(), QString());
  EXPECT_FALSE(inspector->elements().empty());
  EXPECT_FALSE(readerSees(beneath));
  EXPECT_FALSE(readerSees(field));
  EXPECT_NE(inspector->elementAtPoint(screenCentreOf(beneath)), beneath);

  takeDown();
  advance(1);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(UIKeyboard::isVisible());
  type(QStringLiteral("y"));
  EXPECT_EQ(field->text(), QStringLiteral("y"));
  EXPECT_TRUE(readerSees(beneath));
}

INSTANTIATE_TEST_SUITE_P(Surfaces, UIModalSurfaceTest, ::testing::ValuesIn(kSurfaces), [](const auto &info) {
  QString name = QString::fromLatin1(info.param.name);
  name.remove(u' ').remove(u'-');
  return name.toStdString();
});

// A field of the surface itself takes the keys while it is up; the one beneath gets them back.
TEST_F(UIModalScopeTest, AFieldOnTheSurfaceTypesAndTheOneBeneathComesBackAfter) {
  showScreen(QStringLiteral("tablet"));
  auto sheet = content();
  auto own = std::make_shared<UITextField>(CGRectMake(10, 40, 200, 30));
  sheet->view()->addSubview(own);
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  const auto takeDown = presentModally(root, sheet);
  advance(1);
  ASSERT_TRUE(own->becomeFirstResponder());
  type(QStringLiteral("a"));
  EXPECT_EQ(own->text(), QStringLiteral("a"));
  // Made first by code beneath the sheet, a field still gets no keys.
  ASSERT_TRUE(field->becomeFirstResponder());
  type(QStringLiteral("b"));
  EXPECT_EQ(field->text(), QString());
  ASSERT_TRUE(own->becomeFirstResponder());
  takeDown();
  advance(1);
  EXPECT_TRUE(field->isFirstResponder());
  type(QStringLiteral("c"));
  EXPECT_EQ(field->text(), QStringLiteral("c"));
}

} // namespace

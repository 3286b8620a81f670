#include "LumoraTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIPopoverPresentationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class UIAlertControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
  }
  void TearDown() override {
    advance(10);
    window.reset();
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  void showRoot(const char *device, const QString &system = {}) {
    useDevice(QString::fromLatin1(device));
    if (!system.isEmpty()) {
      UIDeviceProfile p = UIDeviceProfile::current();
      p.systemVersion = system;
      useProfile(p);
    }
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
  // An action that notes its title in the log when its handler runs.
  UIAlertActionPtr action(const QString &title, UIAlertActionStyle style) {
    return UIAlertAction::actionWithTitleStyleHandler(title, style, [this](const UIAlertActionPtr &a) {
      log << a->title();
      if (onHandler) onHandler(a);
    });
  }
  // Time passes and the screen is drawn (laid out) as the host would.
  void settle() {
    advance(1);
    window->layoutIfNeeded();
  }
  CGRect onScreen(const UIViewPtr &view) const { return view->convertRectToView(view->bounds(), nullptr); }

  UIWindowPtr window;
  UIViewControllerPtr root;
  QStringList log;
  std::function<void(const UIAlertActionPtr &)> onHandler;
};

// An alert: centred over the dimmed screen, two actions side by side with the cancel action on the
// left; a tap dismisses, and the handler runs only once the controller has gone, so that it may
// present again (here another alert, which is refused while a presentation runs).
TEST_F(UIAlertControllerTest, AnAlertRunsItsHandlerAfterTheDismissalAndTheHandlerMayPresent) {
  showRoot("tablet");
  auto alert = UIAlertController::alertControllerWithTitleMessagePreferredStyle(
      QStringLiteral("Delete?"), QStringLiteral("It cannot be undone."), UIAlertControllerStyleAlert);
  const auto ok = action(QStringLiteral("OK"), UIAlertActionStyleDefault);
  const auto cancel = action(QStringLiteral("Cancel"), UIAlertActionStyleCancel);
  alert->addAction(ok);
  alert->addAction(cancel);
  root->presentViewControllerAnimatedCompletion(alert, true);
  settle();
  EXPECT_EQ(alert->modalPresentationStyle(), UIModalPresentationOverFullScreen);
  EXPECT_EQ(root->view()->window(), window) << "the presenter stays under the dimming";
  const UIViewPtr okView = alert->buttonViewForAction(ok);
  const UIViewPtr cancelView = alert->buttonViewForAction(cancel);
  ASSERT_TRUE(okView && cancelView);
  EXPECT_LT(onScreen(cancelView).origin.x, onScreen(okView).origin.x);
  EXPECT_EQ(onScreen(cancelView).origin.y, onScreen(okView).origin.y);
  const CGRect box = onScreen(okView->superview()->superview());
  EXPECT_DOUBLE_EQ(CGRectGetMidX(box), 384);
  EXPECT_NEAR(CGRectGetMidY(box), 512, 0.5);

  auto next = UIAlertController::alertControllerWithTitleMessagePreferredStyle(QStringLiteral("Next"), QString(),
                                                                               UIAlertControllerStyleAlert);
  next->addAction(action(QStringLiteral("Done"), UIAlertActionStyleDefault));
  onHandler = [&](const UIAlertActionPtr &) { root->presentViewControllerAnimatedCompletion(next, true); };
  UIEventGenerator(window).tapView(okView);
  // A second tap during the dismissal does nothing.
  UIEventGenerator(window).tapView(cancelView);
  EXPECT_TRUE(log.isEmpty()) << "not before the dismissal is over";
  advance(1);
  EXPECT_EQ(log, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(root->presentedViewController(), next);
  next->dismissViewControllerAnimatedCompletion(false);
}

// A sheet on a phone rises along the bottom with its cancel action last; the destructive action
// keeps its place among the others.
TEST_F(UIAlertControllerTest, ASheetOnAPhoneListsItsActionsWithCancelLast) {
  showRoot("phone");
  auto sheet = UIAlertController::alertControllerWithTitleMessagePreferredStyle(QStringLiteral("Photo"), QString(),
                                                                                UIAlertControllerStyleActionSheet);
  const std::vector<UIAlertActionPtr> actions{action(QStringLiteral("Cancel"), UIAlertActionStyleCancel),
                                              action(QStringLiteral("Take Photo"), UIAlertActionStyleDefault),
                                              action(QStringLiteral("Delete Photo"), UIAlertActionStyleDestructive),
                                              action(QStringLiteral("Choose Photo"), UIAlertActionStyleDefault)};
  for (const auto &a : actions)
    sheet->addAction(a);
  root->presentViewControllerAnimatedCompletion(sheet, true);
  settle();
  std::vector<std::pair<CGFloat, QString>> shown;
  for (const auto &a : actions) {
    const UIViewPtr v = sheet->buttonViewForAction(a);
    ASSERT_TRUE(v) << a->title().toStdString();
    shown.push_back({onScreen(v).origin.y, a->title()});
  }
  std::sort(shown.begin(), shown.end());
  QStringList order;
  for (const auto &[y, title] : shown)
    order << title;
  EXPECT_EQ(order, (QStringList{"Take Photo", "Delete Photo", "Choose Photo", "Cancel"}));
  const CGRect last = onScreen(sheet->buttonViewForAction(actions[0]));
  EXPECT_EQ(CGRectGetMaxY(last), 667 - 8);
  UIEventGenerator(window).tapView(sheet->buttonViewForAction(actions[0]));
  advance(1);
  EXPECT_EQ(log, QStringList{QStringLiteral("Cancel")});
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The photo choice of a tablet: a 7.1 system gets an action sheet in a popover from the rectangle,
// arrow up, its cancel button left out; a tap outside answers the cancel index.
TEST_F(UIAlertControllerTest, ThePhotoChoiceBeforeOS8IsASheetInAPopover) {
  showRoot("tablet", QStringLiteral("7.1"));
  class Recorder : public UIActionSheetDelegate {
  public:
    void clickedButtonAtIndex(const UIActionSheetPtr &, NSInteger i) override { clicked << i; }
    QList<NSInteger> clicked;
  };
  auto delegate = std::make_shared<Recorder>();
  const CGRect rect = CGRectMake(200, 200, 100, 100);
  const auto show = [&] {
    auto sheet = std::make_shared<UIActionSheet>(
        QStringLiteral("Photo"), delegate, QStringLiteral("Cancel"), QStringLiteral("Delete Photo"),
        QStringList{QStringLiteral("Take Photo"), QStringLiteral("Choose Photo")});
    sheet->presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
        rect, root->view(), UIPopoverArrowDirectionUp, {}, 0, true);
    settle();
    return sheet;
  };
  auto sheet = show();
  EXPECT_EQ(sheet->popoverController()->popoverArrowDirection(), UIPopoverArrowDirectionUp);
  EXPECT_EQ(sheet->buttonAtIndex(sheet->cancelButtonIndex()), nullptr);
  UIEventGenerator(window).tapView(sheet->buttonAtIndex(2));
  settle();
  sheet = show();
  UIEventGenerator(window).tap({700, 1000});
  settle();
  EXPECT_EQ(delegate->clicked, (QList<NSInteger>{2, 3}));
}

struct PopoverCase {
  const char *name;
  bool withCancel;
  QStringList afterTapOutside;
};

class AlertControllerInPopover : public UIAlertControllerTest, public ::testing::WithParamInterface<PopoverCase> {};

// From OS 8 the choice is an alert controller presented in a popover at the rectangle, arrow up:
// a cancel action does not show there; a tap outside dismisses and runs it if there is one; a
// tapped action runs its handler after the dismissal.
TEST_P(AlertControllerInPopover, ATapOutsideRunsTheCancelActionIfAny) {
  const PopoverCase &c = GetParam();
  showRoot("tablet", QStringLiteral("8.1"));
  UIAlertActionPtr cancel;
  const auto show = [&] {
    auto sheet = UIAlertController::alertControllerWithTitleMessagePreferredStyle(QStringLiteral("Photo"), QString(),
                                                                                  UIAlertControllerStyleActionSheet);
    sheet->addAction(action(QStringLiteral("Take Photo"), UIAlertActionStyleDefault));
    sheet->addAction(action(QStringLiteral("Choose Photo"), UIAlertActionStyleDefault));
    sheet->addAction(action(QStringLiteral("Delete Photo"), UIAlertActionStyleDestructive));
    cancel = c.withCancel ? action(QStringLiteral("Cancel"), UIAlertActionStyleCancel) : nullptr;
    if (cancel) sheet->addAction(cancel);
    sheet->setModalPresentationStyle(UIModalPresentationPopover);
    const auto popover = sheet->popoverPresentationController();
    popover->setSourceView(root->view());
    popover->setSourceRect(CGRectMake(200, 200, 100, 100));
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
    root->presentViewControllerAnimatedCompletion(sheet, true);
    settle();
    return sheet;
  };
  auto sheet = show();
  const auto popover = sheet->popoverPresentationController();
  EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUp);
  ASSERT_TRUE(popover->popoverView());
  EXPECT_EQ(sheet->view()->bounds().size.width, UIAlertController::kPopoverWidth);
  if (cancel) {
    EXPECT_EQ(sheet->buttonViewForAction(cancel), nullptr);
  }
  UIEventGenerator(window).tap({700, 1000});
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(log, c.afterTapOutside);
  log.clear();

  sheet = show();
  UIEventGenerator(window).tapView(sheet->buttonViewForAction(sheet->actions()[1]));
  settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(log, QStringList{QStringLiteral("Choose Photo")});
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertControllerInPopover,
                         ::testing::Values(PopoverCase{"WithoutCancel", false, {}},
                                           PopoverCase{"WithCancel", true, {QStringLiteral("Cancel")}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

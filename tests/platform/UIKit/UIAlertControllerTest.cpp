#include "LumoraTest.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIEventGenerator.h"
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
  void showRoot(const char *device) {
    useDevice(QString::fromLatin1(device));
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

} // namespace

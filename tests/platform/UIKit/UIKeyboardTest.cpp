#include "LumoraTest.h"
#include "UIResponderTestViews.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIKeyboardWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

QString rect(const CGRect &r) {
  return QStringLiteral("%1,%2,%3,%4").arg(r.origin.x).arg(r.origin.y).arg(r.size.width).arg(r.size.height);
}

class UIKeyboardTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    UIKeyboard::reset();
    for (const QString &name :
         {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, UIKeyboardWillHideNotification,
          UIKeyboardDidHideNotification, UIKeyboardWillChangeFrameNotification, UIKeyboardDidChangeFrameNotification})
      NSNotificationCenter::defaultCenter()->addObserver(
          this, [this](const NSNotification &n) { note(n); }, name);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (window) (void)window->endEditing(true);
    advance(1);
    window.reset();
    UIKeyboard::reset();
    LumoraTest::TearDown();
  }
  void useSystem(const QString &version) {
    UIDeviceProfile p = UIDeviceProfile::current();
    p.systemVersion = version;
    useProfile(p);
  }
  // A root controller on a full-screen key window, holding two fields.
  void showForm() {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->addSubview(a);
    root->view()->addSubview(b);
  }
  void note(const NSNotification &n) {
    const QVariantMap info = n.userInfo();
    QString name = n.name();
    name.remove(QStringLiteral("UIKeyboard")).remove(QStringLiteral("Notification"));
    log << name + u' ' + rect(info.value(UIKeyboardFrameBeginUserInfoKey).value<CGRect>()) + u' ' +
               rect(info.value(UIKeyboardFrameEndUserInfoKey).value<CGRect>());
    EXPECT_EQ(info.value(UIKeyboardAnimationDurationUserInfoKey).toDouble(), 0.25);
    EXPECT_EQ(info.value(UIKeyboardAnimationCurveUserInfoKey).toLongLong(), 7);
    lastEnd = info.value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  }
  QStringList take() { return std::exchange(log, {}); }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<FakeField> a = std::make_shared<FakeField>(CGRectMake(10, 100, 200, 30));
  std::shared_ptr<FakeField> b = std::make_shared<FakeField>(CGRectMake(10, 500, 200, 30));
  QStringList log;
  CGRect lastEnd{};
};

// Show, move to the next field (shown again, never hidden), hide; the did-notifications wait for
// the animation.
TEST_F(UIKeyboardTest, ShowSwitchAndHideOnThePhone) {
  showForm();
  ASSERT_TRUE(a->becomeFirstResponder());
  EXPECT_EQ(take(),
            (QStringList{"WillChangeFrame 0,667,375,216 0,451,375,216", "WillShow 0,667,375,216 0,451,375,216"}));
  EXPECT_TRUE(UIKeyboard::isVisible());
  advance(0.2);
  EXPECT_EQ(take(), QStringList{});
  advance(0.1);
  EXPECT_EQ(take(), (QStringList{"DidChangeFrame 0,667,375,216 0,451,375,216", "DidShow 0,667,375,216 0,451,375,216"}));

  ASSERT_TRUE(b->becomeFirstResponder());
  advance(0.3);
  EXPECT_EQ(take(), (QStringList{"WillChangeFrame 0,451,375,216 0,451,375,216", "WillShow 0,451,375,216 0,451,375,216",
                                 "DidChangeFrame 0,451,375,216 0,451,375,216", "DidShow 0,451,375,216 0,451,375,216"}));
  ASSERT_TRUE(b->becomeFirstResponder());
  EXPECT_EQ(take(), QStringList{}) << "already first";

  ASSERT_TRUE(b->resignFirstResponder());
  EXPECT_EQ(take(),
            (QStringList{"WillChangeFrame 0,451,375,216 0,667,375,216", "WillHide 0,451,375,216 0,667,375,216"}));
  EXPECT_FALSE(UIKeyboard::isVisible());
  EXPECT_TRUE(_UIKeyboardWindow::current()) << "the keys slide down";
  advance(0.3);
  EXPECT_EQ(take(), (QStringList{"DidChangeFrame 0,451,375,216 0,667,375,216", "DidHide 0,451,375,216 0,667,375,216"}));
  EXPECT_FALSE(_UIKeyboardWindow::current()) << "down, the keys' window goes";
  ASSERT_TRUE(b->resignFirstResponder());
  EXPECT_EQ(take(), QStringList{});
}

TEST_F(UIKeyboardTest, AHardwareKeyboardOrAResponderWithoutTypingPostsNothing) {
  showForm();
  a->keyboard = false;
  ASSERT_TRUE(a->becomeFirstResponder());
  ASSERT_TRUE(a->resignFirstResponder());
  UIDeviceProfile p = UIDeviceProfile::current();
  p.hardwareKeyboard = true;
  useProfile(p);
  ASSERT_TRUE(b->becomeFirstResponder());
  ASSERT_TRUE(b->resignFirstResponder());
  advance(1);
  EXPECT_EQ(take(), QStringList{});
  EXPECT_FALSE(UIKeyboard::isVisible());
}

struct FrameCase {
  const char *name;
  const char *device;
  const char *os;
  bool landscape;
  const char *willShow; // begin and end
};

class UIKeyboardFrameTest : public UIKeyboardTest, public ::testing::WithParamInterface<FrameCase> {};

// Screen coordinates: before OS 8 they stay portrait, so a landscape keyboard stands along the
// portrait screen's left edge (the interface's bottom when turned to landscape right).
TEST_P(UIKeyboardFrameTest, FramesInScreenCoordinates) {
  const FrameCase c = GetParam();
  useDevice(QString::fromLatin1(c.device));
  useSystem(QString::fromLatin1(c.os));
  showForm();
  if (c.landscape) {
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    advance(1);
  }
  ASSERT_TRUE(a->becomeFirstResponder());
  const QStringList events = take();
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[1], QString::fromLatin1(c.willShow));
  // The drawn keys stand where the notifications say, in a window above the application's.
  advance(1);
  const auto keys = _UIKeyboardWindow::keyboardView();
  ASSERT_TRUE(keys && _UIKeyboardWindow::current());
  EXPECT_EQ(rect(keys->window()->convertRectToWindow(keys->convertRectToView(keys->bounds(), nullptr), nullptr)),
            rect(lastEnd));
  EXPECT_GT(keys->window()->windowLevel(), window->windowLevel());

  // Riding above the keyboard: the end frame converted into the root view says where it starts.
  const CGRect inRoot = root->view()->convertRectFromView(lastEnd, nullptr);
  const CGRect interface = root->view()->bounds();
  EXPECT_EQ(inRoot.size.width, interface.size.width);
  EXPECT_NEAR(CGRectGetMaxY(inRoot), interface.size.height, 1e-9);
  EXPECT_NEAR(inRoot.size.height, UIKeyboard::height(), 1e-9);
  // A bar moved to sit on the keyboard's top edge stays visible above it, in any orientation.
  const auto bar = std::make_shared<UIView>(CGRectMake(0, interface.size.height - 44, interface.size.width, 44));
  root->view()->addSubview(bar);
  bar->setFrame({{0, CGRectGetMinY(inRoot) - 44}, {interface.size.width, 44}});
  const CGRect onScreen = bar->convertRectToView(bar->bounds(), nullptr);
  EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(onScreen, 0.5, 0.5), lastEnd)) << rect(onScreen).toStdString();
  EXPECT_TRUE(CGRectIntersectsRect(CGRectInset(onScreen, -1, -1), lastEnd)) << "touches it";
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIKeyboardFrameTest,
    ::testing::Values(FrameCase{"phone7Portrait", "phone-small", "7.1", false, "WillShow 0,480,320,216 0,264,320,216"},
                      FrameCase{"phone7Landscape", "phone-small", "7.1", true, "WillShow -162,0,162,480 0,0,162,480"},
                      FrameCase{"phone8Landscape", "phone", "8.4", true, "WillShow 0,375,667,162 0,213,667,162"},
                      FrameCase{"tablet7Landscape", "tablet", "7.1", true, "WillShow -352,0,352,1024 0,0,352,1024"},
                      FrameCase{"tablet8Landscape", "tablet", "8.4", true, "WillShow 0,768,1024,352 0,416,1024,352"},
                      FrameCase{"tablet8Portrait", "tablet", "8.4", false, "WillShow 0,1024,768,264 0,760,768,264"}),
    [](const auto &info) { return std::string(info.param.name); });

// The field leaves while the keyboard is still coming up: it goes down at once, and the show's
// did-notifications never arrive.
TEST_F(UIKeyboardTest, AResponderRemovedWhileTheKeyboardAnimates) {
  showForm();
  ASSERT_TRUE(a->becomeFirstResponder());
  advance(0.1);
  a->canResign = false; // leaving the window resigns it anyway
  a->removeFromSuperview();
  advance(0.1);
  EXPECT_EQ(take(),
            (QStringList{"WillChangeFrame 0,667,375,216 0,451,375,216", "WillShow 0,667,375,216 0,451,375,216",
                         "WillChangeFrame 0,451,375,216 0,667,375,216", "WillHide 0,451,375,216 0,667,375,216"}));
  advance(1);
  EXPECT_EQ(take(), (QStringList{"DidChangeFrame 0,451,375,216 0,667,375,216", "DidHide 0,451,375,216 0,667,375,216"}));
}

// A form sheet keeps the keyboard up between its fields' resigns, and takes it down when it goes.
TEST_F(UIKeyboardTest, AFormSheetKeepsTheKeyboardUntilItIsDismissed) {
  useDevice(QStringLiteral("tablet"));
  showForm();
  const auto sheet = std::make_shared<UIViewController>();
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  root->presentViewControllerAnimatedCompletion(sheet, false);
  const auto field = std::make_shared<FakeField>();
  sheet->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  advance(1);
  take();
  ASSERT_TRUE(field->resignFirstResponder());
  advance(1);
  EXPECT_EQ(take(), QStringList{});
  EXPECT_TRUE(UIKeyboard::isVisible());
  ASSERT_TRUE(field->becomeFirstResponder());
  advance(1);
  EXPECT_EQ(take().size(), 4) << "shown again";
  ASSERT_TRUE(field->resignFirstResponder());
  sheet->dismissViewControllerAnimatedCompletion(false);
  advance(1);
  EXPECT_EQ(take(),
            (QStringList{"WillChangeFrame 0,760,768,264 0,1024,768,264", "WillHide 0,760,768,264 0,1024,768,264",
                         "DidChangeFrame 0,760,768,264 0,1024,768,264", "DidHide 0,760,768,264 0,1024,768,264"}));

  // A full-screen controller lets it go at once.
  ASSERT_TRUE(a->becomeFirstResponder());
  ASSERT_TRUE(a->resignFirstResponder());
  EXPECT_FALSE(UIKeyboard::isVisible());
}

// The presented controller answers, not the screen inside it: a navigation controller in a form
// sheet keeps the keyboard whatever its top screen would say, unless the class-wide answer (an
// application's category) asks the top screen.
TEST_F(UIKeyboardTest, AFormSheetNavigationControllerAnswersForItsScreens) {
  struct Letting : UIViewController {
    bool disablesAutomaticKeyboardDismissal() const override { return false; }
  };
  useDevice(QStringLiteral("tablet"));
  showForm();
  const auto screen = std::make_shared<Letting>();
  const auto sheet = std::make_shared<UINavigationController>(screen);
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  root->presentViewControllerAnimatedCompletion(sheet, false);
  const auto field = std::make_shared<FakeField>();
  screen->view()->addSubview(field);
  const auto resignKeeps = [&] {
    EXPECT_TRUE(field->becomeFirstResponder());
    advance(1);
    EXPECT_TRUE(field->resignFirstResponder());
    advance(1);
    return UIKeyboard::isVisible();
  };
  EXPECT_TRUE(resignKeeps());

  UINavigationController::setDisablesAutomaticKeyboardDismissalAnswer([](const UINavigationController &n) {
    return n.childViewControllers().back()->disablesAutomaticKeyboardDismissal();
  });
  EXPECT_FALSE(resignKeeps());
  UINavigationController::setDisablesAutomaticKeyboardDismissalAnswer(nullptr);
  EXPECT_TRUE(resignKeeps());
  (void)field->resignFirstResponder();
  sheet->dismissViewControllerAnimatedCompletion(false);
}

} // namespace

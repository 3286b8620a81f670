#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/_UIAlertWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

// Notes every delegate call as "call index".
class SheetRecorder : public UIActionSheetDelegate {
public:
  void clickedButtonAtIndex(const UIActionSheetPtr &, NSInteger i) override { note("clicked", i); }
  void willDismissWithButtonIndex(const UIActionSheetPtr &, NSInteger i) override { note("willDismiss", i); }
  void didDismissWithButtonIndex(const UIActionSheetPtr &, NSInteger i) override {
    note("didDismiss", i);
    if (onDidDismiss) onDidDismiss(i);
  }
  QStringList take() { return std::exchange(log, {}); }
  std::function<void(NSInteger)> onDidDismiss;
  QStringList log;

private:
  void note(const char *what, NSInteger i) { log.append(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i)); }
};

class UIActionSheetTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
  }
  void TearDown() override {
    EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "a sheet was left up";
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  // A device and a key window with a root controller filling it.
  void showMain(const char *device) {
    useDevice(QString::fromLatin1(device));
    main = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    root = std::make_shared<UIViewController>();
    main->setRootViewController(root);
    main->makeKeyAndVisible();
    main->layoutIfNeeded();
  }
  UIActionSheetPtr sheet(const QString &cancel, const QString &destructive, const QStringList &others) {
    return std::make_shared<UIActionSheet>(QString(), delegate, cancel, destructive, others);
  }

  std::shared_ptr<SheetRecorder> delegate = std::make_shared<SheetRecorder>();
  UIWindowPtr main;
  UIViewControllerPtr root;
};

struct OrderCase {
  const char *name;
  QString cancel, destructive;
  QStringList others;
  QStringList titles; // "Added" is appended last by the test
  NSInteger cancelIndex, destructiveIndex, firstOther;
};

class SheetButtonOrder : public UIActionSheetTest, public ::testing::WithParamInterface<OrderCase> {};

// Destructive first, others, cancel last; an added button goes after the cancel button, whose
// index stays.
TEST_P(SheetButtonOrder, DestructiveOthersCancelThenAdded) {
  const OrderCase &c = GetParam();
  auto s = sheet(c.cancel, c.destructive, c.others);
  EXPECT_EQ(s->addButtonWithTitle(QStringLiteral("Added")), c.titles.size());
  QStringList titles;
  for (NSInteger i = 0; i < s->numberOfButtons(); ++i)
    titles << s->buttonTitleAtIndex(i);
  EXPECT_EQ(titles, c.titles + QStringList{QStringLiteral("Added")});
  EXPECT_EQ(s->cancelButtonIndex(), c.cancelIndex);
  EXPECT_EQ(s->destructiveButtonIndex(), c.destructiveIndex);
  EXPECT_EQ(s->firstOtherButtonIndex(), c.firstOther);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetButtonOrder,
    ::testing::Values(OrderCase{"CancelAfterOthers",
                                QStringLiteral("Cancel"),
                                QString(),
                                {QStringLiteral("Enroll in a Course"), QStringLiteral("Create a Course")},
                                {QStringLiteral("Enroll in a Course"), QStringLiteral("Create a Course"),
                                 QStringLiteral("Cancel")},
                                2,
                                -1,
                                0},
                      OrderCase{"EmptyCancelTitleIsAButton",
                                QStringLiteral(""),
                                QString(),
                                {QStringLiteral("Duplicate"), QStringLiteral("Send a Copy")},
                                {QStringLiteral("Duplicate"), QStringLiteral("Send a Copy"), QString()},
                                2,
                                -1,
                                0},
                      OrderCase{"DestructiveFirst",
                                QStringLiteral("Cancel"),
                                QStringLiteral("Delete this Post"),
                                {},
                                {QStringLiteral("Delete this Post"), QStringLiteral("Cancel")},
                                1,
                                0,
                                2},
                      OrderCase{"NoCancel",
                                QString(),
                                QStringLiteral("Delete Photo"),
                                {QStringLiteral("Take Photo")},
                                {QStringLiteral("Delete Photo"), QStringLiteral("Take Photo")},
                                -1,
                                0,
                                1}),
    [](const auto &info) { return std::string(info.param.name); });

// On a phone the sheet rises along the bottom of the alert window with its cancel button; a tap
// clicks and dismisses, did-dismiss coming after the fade.
TEST_F(UIActionSheetTest, OnAPhoneItShowsAlongTheBottomWithCancel) {
  showMain("phone");
  struct Tap {
    NSInteger index;
  };
  for (const Tap t : {Tap{0}, Tap{1}, Tap{2}}) {
    auto s = sheet(QStringLiteral("Cancel"), QString(), {QStringLiteral("Enroll"), QStringLiteral("Create")});
    s->showInView(root->view());
    advance(1);
    const auto window = _UIAlertWindow::current();
    ASSERT_TRUE(window);
    EXPECT_EQ(s->window(), window);
    EXPECT_EQ(s->popoverController(), nullptr);
    const CGRect frame = s->convertRectToView(s->bounds(), nullptr);
    EXPECT_EQ(frame.origin.x, 8);
    EXPECT_EQ(frame.size.width, 375 - 16);
    EXPECT_EQ(CGRectGetMaxY(frame), 667 - 8);
    ASSERT_TRUE(s->buttonAtIndex(2)) << "the cancel button shows";
    UIEventGenerator(window).tapView(s->buttonAtIndex(t.index));
    EXPECT_EQ(delegate->take(),
              (QStringList{QStringLiteral("clicked %1").arg(t.index), QStringLiteral("willDismiss %1").arg(t.index)}));
    EXPECT_FALSE(s->isVisible());
    advance(1);
    EXPECT_EQ(delegate->take(), QStringList{QStringLiteral("didDismiss %1").arg(t.index)});
    EXPECT_EQ(s->window(), nullptr);
  }
}

// Dismissing with 2147483647 names no button: no click, will/did with that index, and at once
// when not animated; a second dismissal does nothing.
TEST_F(UIActionSheetTest, DismissWithNoButtonClicksNothing) {
  showMain("phone");
  auto s = sheet(QStringLiteral("Cancel"), QString(), {QStringLiteral("A")});
  s->showInView(root->view());
  advance(1);
  s->dismissWithClickedButtonIndexAnimated(2147483647, false);
  s->dismissWithClickedButtonIndexAnimated(2147483647, false);
  EXPECT_EQ(delegate->take(), (QStringList{"willDismiss 2147483647", "didDismiss 2147483647"}));
  EXPECT_EQ(_UIAlertWindow::current(), nullptr);
}

// A caller's restyled button view survives the showing.
TEST_F(UIActionSheetTest, AButtonViewKeepsTheFontACallerGaveIt) {
  showMain("phone");
  auto s = sheet(QStringLiteral("Cancel"), QStringLiteral("Delete this Post"), {});
  const UIButtonPtr button = s->buttonAtIndex(0);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->currentTitle(), QStringLiteral("Delete this Post"));
  EXPECT_NE(button->titleLabel()->font()->pointSize(), 17);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  s->showInView(root->view());
  advance(1);
  EXPECT_EQ(s->buttonAtIndex(0), button);
  EXPECT_EQ(s->buttonAtIndex(0)->titleLabel()->font()->pointSize(), 17);
  EXPECT_EQ(s->buttonAtIndex(2), nullptr);
  s->dismissWithClickedButtonIndexAnimated(1, false);
}

} // namespace

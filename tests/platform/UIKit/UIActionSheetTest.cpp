#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"
#include "UIAlertTestSupport.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UIToolbar.h"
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
  // Time passes and the screen is drawn (laid out) as the host would.
  void settle() {
    advance(1);
    main->layoutIfNeeded();
  }
  // A view of the root to anchor popovers at.
  UIViewPtr anchor() {
    auto view = std::make_shared<UIView>(CGRectMake(300, 300, 40, 40));
    root->view()->addSubview(view);
    return view;
  }
  // A tap well away from any popover: on its dimming layer.
  void tapOutside(const UIActionSheetPtr &s) {
    ASSERT_TRUE(s->popoverController() && s->popoverController()->dimmingView());
    UIEventGenerator(s->popoverController()->dimmingView()->window()).tap({700, 1000});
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

// On a tablet the sheet shows in a popover at the anchor without its cancel button; a tapped
// button clicks and dismisses, did-dismiss coming once the popover has faded.
TEST_F(UIActionSheetTest, InAPopoverTheCancelButtonIsLeftOut) {
  showMain("tablet");
  auto s = sheet(QStringLiteral("Cancel"), QString(), {QStringLiteral("Enroll"), QStringLiteral("Create")});
  const UIViewPtr at = anchor();
  s->showFromRectInViewAnimated(at->bounds(), at, true);
  settle();
  const auto popover = s->popoverController();
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "not in the alert window";
  EXPECT_EQ(s->window(), main);
  EXPECT_EQ(s->buttonAtIndex(2), nullptr) << "no cancel button";
  ASSERT_TRUE(s->buttonAtIndex(1));
  EXPECT_EQ(s->bounds().size, (CGSize{UIActionSheet::kPopoverWidth, 88}));
  UIEventGenerator(main).tapView(s->buttonAtIndex(1));
  EXPECT_EQ(delegate->take(), (QStringList{"clicked 1", "willDismiss 1"}));
  advance(UIPopoverController::kFadeDuration / 2);
  EXPECT_TRUE(delegate->take().isEmpty()) << "not before the fade is over";
  advance(1);
  EXPECT_EQ(delegate->take(), QStringList{"didDismiss 1"});
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(s->popoverController(), nullptr);
  EXPECT_EQ(s->window(), nullptr);
}

struct OutsideCase {
  const char *name;
  QString cancel;
  NSInteger expected;
};

class SheetTapOutside : public UIActionSheetTest, public ::testing::WithParamInterface<OutsideCase> {};

// A tap outside the popover answers the cancel index, -1 without a cancel button.
TEST_P(SheetTapOutside, AnswersTheCancelIndex) {
  const OutsideCase &c = GetParam();
  showMain("tablet");
  auto s = sheet(c.cancel, QStringLiteral("Delete"), {QStringLiteral("Keep")});
  const UIViewPtr at = anchor();
  s->presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
      at->bounds(), at, UIPopoverArrowDirectionLeft, {}, 0, true);
  advance(1);
  EXPECT_EQ(s->popoverController()->popoverArrowDirection(), UIPopoverArrowDirectionLeft);
  tapOutside(s);
  advance(1);
  const QString i = QString::number(c.expected);
  EXPECT_EQ(delegate->take(), (QStringList{"clicked " + i, "willDismiss " + i, "didDismiss " + i}));
  EXPECT_FALSE(s->isVisible());
  EXPECT_EQ(s->popoverController(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetTapOutside,
                         ::testing::Values(OutsideCase{"WithCancel", QStringLiteral("Cancel"), 2},
                                           OutsideCase{"WithoutCancel", QString(), -1}),
                         [](const auto &info) { return std::string(info.param.name); });

struct CourseSheetCase {
  const char *name;
  bool canTransfer, canAddToCatalog;
  QStringList shown;
  QStringList actions; // what each index does in the course sheet's table, cancel included
};

class CourseActionSheet : public UIActionSheetTest, public ::testing::WithParamInterface<CourseSheetCase> {};

// The course action sheet: an untitled cancel button after the entries, shown in a popover from a
// rectangle (any arrow, nothing else touchable, background style 0). Each entry answers the index
// the sheet's table expects, a tap outside the (hidden) cancel index, which acts on nothing, and
// dismissing with no button acts on nothing either.
TEST_P(CourseActionSheet, IndexesFollowTheEntries) {
  const CourseSheetCase &c = GetParam();
  showMain("tablet");
  const auto actionFor = [&](NSInteger index) -> QString {
    switch (index) {
    case 0: return QStringLiteral("duplicate");
    case 1: return QStringLiteral("sendCopy");
    case 2:
      return c.canTransfer ? QStringLiteral("transfer") : c.canAddToCatalog ? QStringLiteral("catalog") : QString();
    case 3: return c.canTransfer && c.canAddToCatalog ? QStringLiteral("catalog") : QString();
    default: return QString();
    }
  };
  QStringList done;
  delegate->onDidDismiss = [&](NSInteger index) { done << actionFor(index); };
  const auto make = [&] {
    QStringList others{QStringLiteral("Duplicate"), QStringLiteral("Send a Copy")};
    if (c.canTransfer) others << QStringLiteral("Transfer");
    if (c.canAddToCatalog) others << QStringLiteral("Add to Public Catalog");
    auto s = sheet(QStringLiteral(""), QString(), others);
    const UIViewPtr at = anchor();
    s->presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
        at->bounds(), at, UIPopoverArrowDirectionAny, {}, 0, true);
    settle();
    return s;
  };
  for (int i = 0; i < c.shown.size(); ++i) {
    auto s = make();
    ASSERT_TRUE(s->buttonAtIndex(i)) << i;
    EXPECT_EQ(s->buttonAtIndex(i)->currentTitle(), c.shown[i]);
    UIEventGenerator(main).tapView(s->buttonAtIndex(i));
    advance(1);
  }
  EXPECT_EQ(done, c.actions.mid(0, c.shown.size()));
  done.clear();

  auto s = make();
  EXPECT_EQ(s->cancelButtonIndex(), c.shown.size());
  EXPECT_EQ(s->buttonAtIndex(s->cancelButtonIndex()), nullptr);
  tapOutside(s);
  advance(1);
  EXPECT_EQ(done, QStringList{QString()}) << "the cancel index acts on nothing";
  done.clear();

  s = make();
  s->dismissWithClickedButtonIndexAnimated(2147483647, false);
  EXPECT_FALSE(s->popoverController());
  EXPECT_EQ(done, QStringList{QString()});
  EXPECT_FALSE(delegate->log.join(u',').contains(QLatin1String("clicked 2147483647")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CourseActionSheet,
    ::testing::Values(
        CourseSheetCase{
            "PendingTransferNoCatalog", false, false, {"Duplicate", "Send a Copy"}, {"duplicate", "sendCopy"}},
        CourseSheetCase{"PendingTransferCatalog",
                        false,
                        true,
                        {"Duplicate", "Send a Copy", "Add to Public Catalog"},
                        {"duplicate", "sendCopy", "catalog"}},
        CourseSheetCase{"TransferAndCatalog",
                        true,
                        true,
                        {"Duplicate", "Send a Copy", "Transfer", "Add to Public Catalog"},
                        {"duplicate", "sendCopy", "transfer", "catalog"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UIActionSheetTest, GoldenSheetInAPopover) {
  showMain("tablet");
  root->view()->setBackgroundColor(UIColor::whiteColor());
  auto s = std::make_shared<UIActionSheet>(QStringLiteral("Course photo"), delegate, QStringLiteral("Cancel"),
                                           QStringLiteral("Delete Photo"),
                                           QStringList{QStringLiteral("Take Photo"), QStringLiteral("Choose Photo")});
  const UIViewPtr at = anchor();
  s->presentFromRectInViewDirectionAllowInteractionWithViewsBackgroundStyleAnimated(
      at->bounds(), at, UIPopoverArrowDirectionUp, {}, 0, true);
  advance(1);
  main->layoutIfNeeded();
  const UIViewPtr frameView = s->popoverController()->popoverView();
  ASSERT_TRUE(frameView);
  const CGRect frame = CGRectInset(frameView->convertRectToView(frameView->bounds(), nullptr), -12, -12);
  const QImage image = pictureOfWindowRect(main, frame);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("sheet-in-popover"), QStringLiteral("alerts")));
  s->dismissWithClickedButtonIndexAnimated(3, false);
}

enum class ShowForm { InView, FromTabBar, FromToolbar, FromBarItem, FromRect };

struct FormCase {
  const char *name;
  const char *device;
  ShowForm form;
  bool inPopover;
};

class SheetShowForms : public UIActionSheetTest, public ::testing::WithParamInterface<FormCase> {};

// Every way of showing: a popover on a tablet, along the bottom on a phone; either way a tap on a
// button answers its index.
TEST_P(SheetShowForms, ShowInAPopoverOnATabletAlongTheBottomOnAPhone) {
  const FormCase &c = GetParam();
  showMain(c.device);
  auto toolbar = std::make_shared<UIToolbar>();
  auto item = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction, nullptr, QStringLiteral("share:"));
  toolbar->setItems({item});
  auto tabBar = std::make_shared<UITabBar>();
  const CGFloat width = root->view()->bounds().size.width;
  toolbar->setFrame(CGRectMake(0, 20, width, 44));
  tabBar->setFrame(CGRectMake(0, root->view()->bounds().size.height - 49, width, 49));
  root->view()->addSubview(toolbar);
  root->view()->addSubview(tabBar);
  main->layoutIfNeeded();

  auto s = sheet(QStringLiteral("Cancel"), QString(), {QStringLiteral("A"), QStringLiteral("B")});
  switch (c.form) {
  case ShowForm::InView: s->showInView(root->view()); break;
  case ShowForm::FromTabBar: s->showFromTabBar(tabBar); break;
  case ShowForm::FromToolbar: s->showFromToolbar(toolbar); break;
  case ShowForm::FromBarItem: s->showFromBarButtonItemAnimated(item, true); break;
  case ShowForm::FromRect: s->showFromRectInViewAnimated(CGRectMake(100, 300, 10, 10), root->view(), true); break;
  }
  settle();
  EXPECT_TRUE(s->isVisible());
  EXPECT_EQ(s->popoverController() != nullptr, c.inPopover);
  if (c.inPopover) {
    EXPECT_TRUE(s->popoverController()->isPopoverVisible());
  }
  EXPECT_EQ(s->window(), c.inPopover ? main : UIWindowPtr(_UIAlertWindow::current()));
  EXPECT_EQ(s->buttonAtIndex(2) != nullptr, !c.inPopover) << "the cancel button";
  UIEventGenerator(s->window()).tapView(s->buttonAtIndex(1));
  advance(1);
  EXPECT_EQ(delegate->take(), (QStringList{"clicked 1", "willDismiss 1", "didDismiss 1"}));
  EXPECT_EQ(s->window(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetShowForms,
                         ::testing::Values(FormCase{"TabletInView", "tablet", ShowForm::InView, true},
                                           FormCase{"TabletTabBar", "tablet", ShowForm::FromTabBar, true},
                                           FormCase{"TabletToolbar", "tablet", ShowForm::FromToolbar, true},
                                           FormCase{"TabletBarItem", "tablet", ShowForm::FromBarItem, true},
                                           FormCase{"TabletRect", "tablet", ShowForm::FromRect, true},
                                           FormCase{"PhoneBarItem", "phone", ShowForm::FromBarItem, false},
                                           FormCase{"PhoneRect", "phone", ShowForm::FromRect, false},
                                           FormCase{"PhoneToolbar", "phone", ShowForm::FromToolbar, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

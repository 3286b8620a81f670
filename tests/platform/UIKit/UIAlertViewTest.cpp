#include "../QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"
#include "UIAlertTestSupport.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"
#include "UIKit/_UIAlertWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

// Notes every delegate call as "name:call index".
class Recorder : public UIAlertViewDelegate {
public:
  Recorder(QString name, std::shared_ptr<QStringList> log) : m_name(std::move(name)), m_log(std::move(log)) {}
  void clickedButtonAtIndex(const UIAlertViewPtr &alert, NSInteger i) override {
    note("clicked", i);
    if (onClicked) onClicked(alert, i);
  }
  void willDismissWithButtonIndex(const UIAlertViewPtr &, NSInteger i) override { note("willDismiss", i); }
  void didDismissWithButtonIndex(const UIAlertViewPtr &, NSInteger i) override { note("didDismiss", i); }
  std::function<void(const UIAlertViewPtr &, NSInteger)> onClicked;

private:
  void note(const char *what, NSInteger i) {
    m_log->append(QStringLiteral("%1:%2 %3").arg(m_name, QLatin1String(what)).arg(i));
  }
  QString m_name;
  std::shared_ptr<QStringList> m_log;
};

// Counts the appearance calls it hears.
class CountingController : public UIViewController {
public:
  void viewWillAppear(bool) override { ++appearanceCalls; }
  void viewDidAppear(bool) override { ++appearanceCalls; }
  void viewWillDisappear(bool) override { ++appearanceCalls; }
  void viewDidDisappear(bool) override { ++appearanceCalls; }
  int appearanceCalls = 0;
};

class UIAlertViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    useDevice(QStringLiteral("tablet"));
    main = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    main->setRootViewController(root);
    main->makeKeyAndVisible();
    advance(1);
    root->appearanceCalls = 0;
  }
  void TearDown() override {
    EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "an alert was left up";
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  std::shared_ptr<Recorder> recorder(const QString &name) { return std::make_shared<Recorder>(name, log); }
  void tap(const UIAlertViewPtr &alert, NSInteger index) {
    ASSERT_TRUE(_UIAlertWindow::current());
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(index));
  }
  QStringList take() { return std::exchange(*log, {}); }

  UIWindowPtr main;
  std::shared_ptr<CountingController> root = std::make_shared<CountingController>();
  std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
};

struct IndexCase {
  const char *name;
  QString cancel;
  QStringList others;
  QStringList titles;
  NSInteger cancelIndex, firstOther;
};

class ButtonIndexes : public UIAlertViewTest, public ::testing::WithParamInterface<IndexCase> {};

// The cancel button comes first when given (an empty title is a button, a null one is none); the
// others follow, and added buttons append without moving the cancel index.
TEST_P(ButtonIndexes, CancelFirstOthersInOrderAddedAppended) {
  const IndexCase &c = GetParam();
  auto alert = std::make_shared<UIAlertView>(QStringLiteral("T"), QString(), std::weak_ptr<UIAlertViewDelegate>(),
                                             c.cancel, c.others);
  EXPECT_EQ(alert->addButtonWithTitle(QStringLiteral("Added")), c.titles.size() - 1);
  ASSERT_EQ(alert->numberOfButtons(), c.titles.size());
  for (int i = 0; i < c.titles.size(); ++i)
    EXPECT_EQ(alert->buttonTitleAtIndex(i), c.titles[i]) << i;
  EXPECT_EQ(alert->buttonTitleAtIndex(c.titles.size()), QString());
  EXPECT_EQ(alert->buttonTitleAtIndex(-1), QString());
  EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
  EXPECT_EQ(alert->firstOtherButtonIndex(), c.firstOther);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonIndexes,
    ::testing::Values(
        IndexCase{"CancelAndTwo",
                  QStringLiteral("Cancel"),
                  {QStringLiteral("A"), QStringLiteral("B")},
                  {QStringLiteral("Cancel"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Added")},
                  0,
                  1},
        IndexCase{"NoCancel", QString(), {QStringLiteral("A")}, {QStringLiteral("A"), QStringLiteral("Added")}, -1, 0},
        IndexCase{"EmptyCancelIsAButton", QStringLiteral(""), {}, {QString(), QStringLiteral("Added")}, 0, 1},
        IndexCase{"OnlyAdded", QString(), {}, {QStringLiteral("Added")}, -1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A tap: clicked, will-dismiss, and did-dismiss once the fade is over, even though nobody kept the
// alert; then the alert window goes and the main window is key again. The screen below hears no
// appearance calls.
TEST_F(UIAlertViewTest, ATapClicksThenDismissesAndTheWindowGoes) {
  auto delegate = recorder(QStringLiteral("a"));
  std::weak_ptr<UIAlertView> weak;
  {
    auto alert = std::make_shared<UIAlertView>(QStringLiteral("Title"), QStringLiteral("Message"), delegate,
                                               QStringLiteral("Cancel"), QStringList{QStringLiteral("OK")});
    alert->setTag(7);
    alert->show();
    weak = alert;
  }
  const auto alert = weak.lock();
  ASSERT_TRUE(alert) << "the window holds a shown alert";
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->tag(), 7);
  const auto window = _UIAlertWindow::current();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowLevel(), UIWindowLevelAlert);
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(alert->window(), window);
  advance(1);
  // Centred on the screen.
  const CGRect frame = alert->convertRectToView(alert->bounds(), nullptr);
  EXPECT_DOUBLE_EQ(CGRectGetMidX(frame), 384);
  EXPECT_NEAR(CGRectGetMidY(frame), 512, 0.5);

  tap(alert, 1);
  EXPECT_EQ(take(), (QStringList{"a:clicked 1", "a:willDismiss 1"}));
  EXPECT_FALSE(alert->isVisible());
  advance(1);
  EXPECT_EQ(take(), (QStringList{"a:didDismiss 1"}));
  EXPECT_EQ(_UIAlertWindow::current(), nullptr);
  EXPECT_EQ(alert->window(), nullptr);
  EXPECT_TRUE(main->isKeyWindow());
  EXPECT_TRUE(window->isHidden());
  EXPECT_EQ(root->appearanceCalls, 0);
}

// Dismissing by code tells will/did with the index but never clicked; a second dismissal or one
// of an alert not shown does nothing; not animated, it is gone at once.
TEST_F(UIAlertViewTest, DismissByCodeSendsNoClickAndOnlyOnce) {
  auto delegate = recorder(QStringLiteral("a"));
  auto alert = std::make_shared<UIAlertView>(QStringLiteral("T"), QString(), delegate, QStringLiteral("OK"));
  alert->dismissWithClickedButtonIndexAnimated(0, true);
  EXPECT_TRUE(take().isEmpty()) << "not shown";
  alert->show();
  alert->show();
  alert->dismissWithClickedButtonIndexAnimated(2147483647, false);
  alert->dismissWithClickedButtonIndexAnimated(0, false);
  EXPECT_EQ(take(), (QStringList{"a:willDismiss 2147483647", "a:didDismiss 2147483647"}));
  EXPECT_EQ(_UIAlertWindow::current(), nullptr);
  // It can be shown again.
  alert->show();
  EXPECT_TRUE(alert->isVisible());
  alert->dismissWithClickedButtonIndexAnimated(0, false);
  EXPECT_EQ(take(), (QStringList{"a:willDismiss 0", "a:didDismiss 0"}));
}

// Two alerts stack: the newer one is on top and answers with its own indexes; the older one comes
// back when it goes. A delegate that shows another alert from clicked gets it on top, and the
// window stays up for it.
TEST_F(UIAlertViewTest, AlertsStackAndAHandlerMayShowTheNext) {
  auto aDelegate = recorder(QStringLiteral("a"));
  auto first = std::make_shared<UIAlertView>(QStringLiteral("First"), QString(), aDelegate, QStringLiteral("Cancel"),
                                             QStringList{QStringLiteral("One")});
  auto bDelegate = recorder(QStringLiteral("b"));
  auto second =
      std::make_shared<UIAlertView>(QStringLiteral("Second"), QString(), bDelegate, QString(),
                                    QStringList{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
  first->show();
  advance(1);
  second->show();
  advance(1);
  EXPECT_TRUE(_UIAlertWindow::isTop(second.get()));
  EXPECT_TRUE(first->isHidden()) << "under the newer one";
  EXPECT_TRUE(first->isVisible());
  tap(second, 2);
  advance(1);
  EXPECT_EQ(take(), (QStringList{"b:clicked 2", "b:willDismiss 2", "b:didDismiss 2"}));
  EXPECT_FALSE(first->isHidden());
  EXPECT_EQ(first->alpha(), 1);

  // The first alert's delegate shows the second again from clicked.
  aDelegate->onClicked = [&](const UIAlertViewPtr &, NSInteger) { second->show(); };
  tap(first, 0);
  advance(1);
  EXPECT_EQ(take(), (QStringList{"a:clicked 0", "a:willDismiss 0", "a:didDismiss 0"}));
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(_UIAlertWindow::isTop(second.get()));
  EXPECT_EQ(second->window(), _UIAlertWindow::current());
  EXPECT_EQ(second->alpha(), 1);
  tap(second, 0);
  advance(1);
  EXPECT_EQ(take(), (QStringList{"b:clicked 0", "b:willDismiss 0", "b:didDismiss 0"}));
}

// The plain-text style has one field, which takes the keys when the alert shows (the alert moves
// above the keyboard); what is typed is there when clicked is heard. Login and password give two, the second secure.
TEST_F(UIAlertViewTest, TextInputStylesGiveTheirFields) {
  auto delegate = recorder(QStringLiteral("a"));
  auto alert = std::make_shared<UIAlertView>(QStringLiteral("EnrollCodeEntryTitle"), QString(), delegate,
                                             QStringLiteral("Cancel"), QStringList{QStringLiteral("OK")});
  EXPECT_EQ(alert->textFieldAtIndex(0), nullptr);
  alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
  const auto field = alert->textFieldAtIndex(0);
  ASSERT_TRUE(field);
  EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
  EXPECT_FALSE(field->isSecureTextEntry());
  QString seen;
  delegate->onClicked = [&](const UIAlertViewPtr &a, NSInteger) { seen = a->textFieldAtIndex(0)->text(); };
  alert->show();
  advance(1);
  EXPECT_TRUE(field->isFirstResponder());
  // Centred in what the keyboard leaves free.
  ASSERT_TRUE(UIKeyboard::isVisible());
  _UIAlertWindow::current()->layoutIfNeeded();
  EXPECT_NEAR(CGRectGetMidY(alert->convertRectToView(alert->bounds(), nullptr)), (1024 - UIKeyboard::height()) / 2,
              0.5);
  UIEventGenerator(_UIAlertWindow::current()).typeText(QStringLiteral("ab12"));
  tap(alert, 1);
  EXPECT_EQ(seen, QStringLiteral("ab12"));
  EXPECT_FALSE(field->isFirstResponder());
  advance(1);
  EXPECT_FALSE(UIKeyboard::isVisible());

  alert->setAlertViewStyle(UIAlertViewStyleLoginAndPasswordInput);
  ASSERT_TRUE(alert->textFieldAtIndex(1));
  EXPECT_FALSE(alert->textFieldAtIndex(0)->isSecureTextEntry());
  EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
  EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
}

// An alert that is its own delegate and carries a handler, as application subclasses do: each
// button answers its index.
TEST_F(UIAlertViewTest, ASubclassMayBeItsOwnDelegate) {
  class Handled : public UIAlertView, public UIAlertViewDelegate {
  public:
    using UIAlertView::UIAlertView;
    void clickedButtonAtIndex(const UIAlertViewPtr &, NSInteger i) override {
      if (handler) handler(i);
    }
    std::function<void(NSInteger)> handler;
  };
  for (NSInteger index : {0, 1, 2}) {
    auto alert =
        std::make_shared<Handled>(QStringLiteral("T"), QStringLiteral("M"), std::weak_ptr<UIAlertViewDelegate>(),
                                  QStringLiteral("Cancel"), QStringList{QStringLiteral("A"), QStringLiteral("B")});
    alert->setDelegate(alert);
    NSInteger got = -1;
    alert->handler = [&](NSInteger i) { got = i; };
    alert->show();
    tap(alert, index);
    advance(1);
    EXPECT_EQ(got, index);
  }
}

TEST_F(UIAlertViewTest, GoldenAlertWithTextInput) {
  auto alert = std::make_shared<UIAlertView>(QStringLiteral("New Institution"), QStringLiteral("Enter its name."),
                                             std::weak_ptr<UIAlertViewDelegate>(), QStringLiteral("Cancel"),
                                             QStringList{QStringLiteral("OK")});
  alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
  alert->textFieldAtIndex(0)->setText(QStringLiteral("Hillside College"));
  alert->show();
  alert->textFieldAtIndex(0)->resignFirstResponder();
  advance(1);
  const auto window = _UIAlertWindow::current();
  window->layoutIfNeeded();
  // The alert and a margin round it, over the dimming.
  const CGRect frame = CGRectInset(alert->frame(), -10, -10);
  const QImage image = pictureOfWindowRect(window, frame);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("alert-text-input"), QStringLiteral("alerts")));
  alert->dismissWithClickedButtonIndexAnimated(0, false);
}

class AlertTurns : public UIAlertViewTest, public ::testing::WithParamInterface<const char *> {};

// When the interface turns the alert stays centred in it, before OS 8 (the window stays portrait and
// its interface view turns) and from OS 8 (the window turns).
TEST_P(AlertTurns, TheAlertStaysCentredInTheTurnedInterface) {
  UIDeviceProfile p = UIDeviceProfile::current();
  p.systemVersion = QString::fromLatin1(GetParam());
  useProfile(p);
  main = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  main->setRootViewController(std::make_shared<UIViewController>());
  main->makeKeyAndVisible();
  auto alert = std::make_shared<UIAlertView>(QStringLiteral("T"), QString(), std::weak_ptr<UIAlertViewDelegate>(),
                                             QStringLiteral("OK"));
  alert->show();
  advance(1);
  main->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  advance(1);
  const UIViewPtr interface = alert->superview();
  ASSERT_TRUE(interface);
  EXPECT_EQ(interface->bounds().size, (CGSize{1024, 768}));
  EXPECT_NEAR(alert->center().x, 512, 0.5);
  EXPECT_NEAR(alert->center().y, 384, 0.5);
  alert->dismissWithClickedButtonIndexAnimated(0, false);
}

INSTANTIATE_TEST_SUITE_P(Systems, AlertTurns, ::testing::Values("7.1", "8.1"),
                         [](const auto &info) { return std::string(info.param[0] == '7' ? "OS7" : "OS8"); });

} // namespace

// The reader's escape anywhere in an alert answers it as its cancel button does; an alert
// without a cancel button stays up.
TEST_F(UIAlertViewTest, EscapeTapsTheCancelButton) {
  auto delegate = recorder(QStringLiteral("a"));
  const auto alert = std::make_shared<UIAlertView>(QStringLiteral("Title"), QStringLiteral("Message"), delegate,
                                                   QStringLiteral("Cancel"), QStringList{QStringLiteral("OK")});
  alert->show();
  advance(1);
  EXPECT_TRUE(UIAccessibilityInspector::escape(alert->buttonViewAtIndex(1)));
  EXPECT_EQ(take(), (QStringList{"a:clicked 0", "a:willDismiss 0"}));
  advance(1);
  EXPECT_EQ(take(), (QStringList{"a:didDismiss 0"}));

  const auto stays = std::make_shared<UIAlertView>(QStringLiteral("Title"), QStringLiteral("Message"), delegate,
                                                   QString(), QStringList{QStringLiteral("OK")});
  stays->show();
  advance(1);
  EXPECT_FALSE(UIAccessibilityInspector::escape(stays->buttonViewAtIndex(0)));
  EXPECT_TRUE(stays->isVisible());
  EXPECT_TRUE(take().isEmpty());
  stays->dismissWithClickedButtonIndexAnimated(0, false);
  advance(1);
  take();
}

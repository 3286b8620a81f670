#include "../../../platform/UIKit/UIViewControllerTestTrace.h"

#include "Device/QVDevice.h"
#include "Shell/Controllers/EDBlockBasedModalViewController.h"
#include "Shell/Controllers/EDModalNavigationViewController.h"
#include "Shell/Controllers/EDNavigationController.h"
#include "Shell/Controllers/EDViewController.h"
#include "Shell/Controllers/UINavigationController+DelegateAutomaticKeyboardDismissal.h"
#include "Shell/Controllers/UIViewController+EDAdditions.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UITextField.h"

using namespace lumora::test;

namespace {

// Notes `visible` right after each appearance call of the base.
class VisibleScreen : public EDViewController {
public:
  VisibleScreen(QString name, std::shared_ptr<QStringList> log) : m_name(std::move(name)), m_log(std::move(log)) {}
  void viewWillAppear(bool animated) override {
    EDViewController::viewWillAppear(animated);
    note("willAppear");
  }
  void viewDidAppear(bool animated) override {
    EDViewController::viewDidAppear(animated);
    note("didAppear");
  }
  void viewWillDisappear(bool animated) override {
    EDViewController::viewWillDisappear(animated);
    note("willDisappear");
  }
  void viewDidDisappear(bool animated) override {
    EDViewController::viewDidDisappear(animated);
    note("didDisappear");
  }

private:
  void note(const char *what) {
    m_log->append(m_name + u':' + QLatin1String(what) + (isVisible() ? QStringLiteral(" visible") : QString()));
  }
  QString m_name;
  std::shared_ptr<QStringList> m_log;
};

// A screen that says whether a form sheet keeps the keyboard.
class KeyboardScreen : public UIViewController {
public:
  explicit KeyboardScreen(bool keeps) : m_keeps(keeps) {}
  bool disablesAutomaticKeyboardDismissal() const override { return m_keeps; }

private:
  bool m_keeps;
};

class EDBaseControllersTest : public ControllerTest {
protected:
  void TearDown() override {
    if (window) (void)window->endEditing(true);
    ControllerTest::TearDown();
    UIKeyboard::reset();
    QV::testing::resetDeviceAnswers();
  }
  void useOS(const char *version) {
    useSystem(QString::fromLatin1(version));
    QV::testing::resetDeviceAnswers();
  }
  std::shared_ptr<VisibleScreen> screen(const QString &name) { return std::make_shared<VisibleScreen>(name, log); }
};

} // namespace

// NO at creation, YES from will-appear, NO again after did-disappear, through pushes and pops.
TEST_F(EDBaseControllersTest, VisibleFollowsTheAppearanceCalls) {
  const auto a = screen(QStringLiteral("a")), b = screen(QStringLiteral("b"));
  EXPECT_FALSE(a->isVisible());
  const auto navigation = std::make_shared<UINavigationController>(a);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  advance(1);
  EXPECT_EQ(take(), "a:willAppear visible, a:didAppear visible");
  navigation->pushViewControllerAnimated(b, true);
  EXPECT_EQ(take(), "a:willDisappear visible, b:willAppear visible");
  advance(1);
  EXPECT_EQ(take(), "a:didDisappear, b:didAppear visible");
  EXPECT_FALSE(a->isVisible());
  navigation->popViewControllerAnimated(false);
  advance(1);
  EXPECT_EQ(take(), "b:willDisappear visible, a:willAppear visible, b:didDisappear, a:didAppear visible");
  EXPECT_FALSE(b->isVisible());
}

struct LayoutCase {
  const char *device;
  NSUInteger edges;
};

class EDViewControllerLayout : public EDBaseControllersTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(EDViewControllerLayout, LoadsWithoutInsetAdjustmentAndWithTheIdiomsEdges) {
  useDevice(QString::fromLatin1(GetParam().device));
  QV::testing::resetDeviceAnswers();
  const auto s = screen(QStringLiteral("s"));
  (void)s->view();
  EXPECT_FALSE(s->automaticallyAdjustsScrollViewInsets());
  EXPECT_EQ(s->edgesForExtendedLayout(), GetParam().edges);
}

INSTANTIATE_TEST_SUITE_P(Idioms, EDViewControllerLayout,
                         ::testing::Values(LayoutCase{"phone", UIRectEdgeNone}, LayoutCase{"tablet", UIRectEdgeBottom}),
                         [](const auto &info) { return std::string(info.param.device); });

// The handler hears the reason while the dismissal animation still runs, at every dismissal.
TEST_F(EDBaseControllersTest, TheModalHandlerRunsBeforeTheDismissalEnds) {
  const auto root = showRoot();
  const auto modal = std::make_shared<EDBlockBasedModalViewController>();
  std::vector<std::pair<unsigned, bool>> heard; // reason, completion already run
  bool completed = false;
  modal->setModalDismissHandler([&](unsigned reason) {
    heard.emplace_back(reason, completed);
    EXPECT_EQ(root->presentedViewController(), modal) << "still on screen";
  });
  for (unsigned reason : {EDBlockBasedModalViewController::kDismissReasonFinished,
                          EDBlockBasedModalViewController::kDismissReasonCancelled}) {
    completed = false;
    root->presentViewControllerAnimatedCompletion(modal, false);
    modal->dismissViewControllerAnimatedDismissReasonCompletion(true, reason, [&] { completed = true; });
    ASSERT_EQ(heard.size(), reason == 1 ? 1u : 2u);
    EXPECT_EQ(heard.back(), std::make_pair(reason, false));
    EXPECT_FALSE(completed);
    advance(1);
    EXPECT_TRUE(completed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
  }

  // Without a handler the dismissal is all there is.
  const auto plain = std::make_shared<EDBlockBasedModalViewController>();
  root->presentViewControllerAnimatedCompletion(plain, false);
  plain->dismissViewControllerAnimatedDismissReasonCompletion(false, 1);
  advance(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The window turns only as far as the top screen of the stack allows; the bar is opaque.
TEST_F(EDBaseControllersTest, NavigationControllerRotatesAsItsTopScreen) {
  const auto portraitOnly = make(QStringLiteral("portrait"));
  portraitOnly->autorotates = false;
  portraitOnly->mask = UIInterfaceOrientationMaskPortrait;
  const auto any = make(QStringLiteral("any"));
  const auto navigation = std::make_shared<EDNavigationController>(portraitOnly);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  advance(1);
  EXPECT_FALSE(navigation->navigationBar()->isTranslucent());
  EXPECT_FALSE(navigation->shouldAutorotate());
  EXPECT_EQ(navigation->supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskPortrait));

  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
  advance(1);
  EXPECT_EQ(navigation->interfaceOrientation(), UIInterfaceOrientationPortrait);

  navigation->pushViewControllerAnimated(any, false);
  advance(1);
  EXPECT_TRUE(navigation->shouldAutorotate());
  UIViewController::attemptRotationToDeviceOrientation();
  advance(1);
  EXPECT_EQ(navigation->interfaceOrientation(), UIInterfaceOrientationLandscapeRight);
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
  advance(1);

  // An empty stack answers as the base does, never "no orientation".
  const auto empty = std::make_shared<EDNavigationController>();
  EXPECT_EQ(empty->supportedInterfaceOrientations(), UIViewController().supportedInterfaceOrientations());
  EXPECT_TRUE(empty->shouldAutorotate());
}

struct SheetCase {
  const char *what;
  bool modalNavigation; // EDModalNavigationViewController, else a plain navigation controller
  bool topKeeps;        // the top screen's own answer
  bool keyboardStays;
};

class FormSheetKeyboard : public EDBaseControllersTest, public ::testing::WithParamInterface<SheetCase> {};

// A text field resigning in a form sheet: the modal navigation controller lets the keyboard go
// whatever its screen says; any other navigation controller asks its top screen.
TEST_P(FormSheetKeyboard, ResigningInAFormSheet) {
  const SheetCase c = GetParam();
  ED::installDelegateAutomaticKeyboardDismissal();
  const auto root = showRoot();
  const auto top = std::make_shared<KeyboardScreen>(c.topKeeps);
  const UINavigationControllerPtr sheet = c.modalNavigation ? std::make_shared<EDModalNavigationViewController>(top)
                                                            : std::make_shared<UINavigationController>(top);
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  root->presentViewControllerAnimatedCompletion(sheet, false);
  const auto field = std::make_shared<UITextField>(CGRectMake(20, 80, 200, 30));
  top->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  advance(1);
  ASSERT_TRUE(UIKeyboard::isVisible());
  ASSERT_TRUE(field->resignFirstResponder());
  advance(1);
  EXPECT_EQ(UIKeyboard::isVisible(), c.keyboardStays) << c.what;
  sheet->dismissViewControllerAnimatedCompletion(false);
}

INSTANTIATE_TEST_SUITE_P(Sheets, FormSheetKeyboard,
                         ::testing::Values(SheetCase{"modal navigation, screen keeps", true, true, false},
                                           SheetCase{"modal navigation, screen lets go", true, false, false},
                                           SheetCase{"navigation, screen keeps", false, true, true},
                                           SheetCase{"navigation, screen lets go", false, false, false}),
                         [](const auto &info) {
                           std::string name = info.param.what;
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

struct ReplaceCase {
  const char *os;
  bool presenting;      // the receiver presents a screen already
  bool replaced;        // the new screen ends up presented
  bool oldStillPresent; // the old one was left alone
};

class ReplacePresented : public EDBaseControllersTest, public ::testing::WithParamInterface<ReplaceCase> {};

// From OS 8 the old screen goes first and the new one comes after; before, the new one is asked
// for at once (the platform refuses it while the old one shows).
TEST_P(ReplacePresented, DismissesFirstFromOS8) {
  const ReplaceCase c = GetParam();
  useOS(c.os);
  const auto root = showRoot();
  const auto old = make(QStringLiteral("old"));
  const auto fresh = make(QStringLiteral("new"));
  if (c.presenting) root->presentViewControllerAnimatedCompletion(old, false);
  advance(1);
  take();
  int completions = 0;
  ED::dismissExistingAndPresentNewViewController(root, fresh, true, [&] { ++completions; });
  if (c.presenting && c.replaced) {
    EXPECT_EQ(root->presentedViewController(), old) << "the old one animates out first";
  }
  advance(2);
  EXPECT_EQ(root->presentedViewController(), c.replaced ? fresh : old);
  EXPECT_EQ(completions, c.replaced ? 1 : 0);
  EXPECT_EQ(old->presentingViewController() != nullptr, c.oldStillPresent);
}

INSTANTIATE_TEST_SUITE_P(Systems, ReplacePresented,
                         ::testing::Values(ReplaceCase{"8.1", true, true, false},
                                           ReplaceCase{"8.1", false, true, false},
                                           ReplaceCase{"7.1", true, false, true},
                                           ReplaceCase{"7.1", false, true, false}),
                         [](const auto &info) {
                           return std::string(info.param.os[0] == '8' ? "OS8" : "OS7") +
                                  (info.param.presenting ? "_Presenting" : "_Nothing");
                         });
